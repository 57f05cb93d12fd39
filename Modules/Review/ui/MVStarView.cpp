/*
 * Shows a score as a row of five images. The constructors build the stars once, all empty, and
 * setScore then only swaps pictures: halfStarsForScore turns the score into whole points, and
 * showStar sets an image and records its name in step. layoutSubviews fits the row to the view's
 * size.
 */
#include "ReviewUI/MVStarView.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <cmath>

MVStarView::MVStarView() {
    buildStars();
}

MVStarView::MVStarView(const ui::Rect& frame) : ui::View(frame) {
    buildStars();
}

void MVStarView::buildStars() {
    setBackgroundColor(ui::Color::clearColor());
    for (size_t i = 0; i < starImageViews_.size(); ++i) {
        // Pictures, not buttons: the stars are drawn at any size and touches go to whatever holds them.
        auto star = ui::View::create<ui::ImageView>();
        star->setContentMode(ui::ContentMode::ScaleAspectFit);
        star->setUserInteractionEnabled(false);
        addSubview(star);
        starImageViews_[i] = star;
        showStar(i, kEmptyStar);
    }
}

int MVStarView::halfStarsForScore(double score) {
    // NaN is caught first: clamp would pass it through, and converting it to int is undefined.
    const double clamped = std::isnan(score) ? 0 : std::clamp(score, 0.0, 10.0);
    return static_cast<int>(std::ceil(static_cast<float>(clamped)));
}

void MVStarView::setScore(double score) {
    MV_CHECK_MAIN_LOOP();
    score_ = score;
    // Later passes overwrite earlier ones. For 7, stars 0 to 3 turn full, 3 and 4 empty, then star
    // 3 half.
    const int n = halfStarsForScore(score);
    for (int c = 0; c < n; c += 2)
        showStar(static_cast<size_t>(c / 2), kFullStar);
    if (n <= 9)
        for (int c = n; c < 10; c += 2)
            showStar(static_cast<size_t>(c / 2), kEmptyStar);
    if (n % 2 == 1)
        showStar(static_cast<size_t>(n / 2), kHalfStar);
}

void MVStarView::showStar(size_t index, const char* name) {
    if (index >= starImageViews_.size())
        return;
    starImageNames_[index] = name;
    starImageViews_[index]->setImage(QBSkin::sharedManager()->imageForKey(name));
}

void MVStarView::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    ui::View::layoutSubviews();
    // A view of 108 by 20 gives (108 - 8) / 5 = 20 a star.
    const double side = std::max(0.0, std::min(bounds().height(), (bounds().width() - 4 * kStarGap) / 5));
    const double top = (bounds().height() - side) / 2;
    for (size_t i = 0; i < starImageViews_.size(); ++i)
        starImageViews_[i]->setFrame({static_cast<double>(i) * (side + kStarGap), top, side, side});
}
