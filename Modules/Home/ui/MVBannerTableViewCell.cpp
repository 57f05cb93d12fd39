/*
 * Shows the courses that have a banner picture as a carousel and opens the tapped one. setCourses
 * filters the courses and builds a new slide show from their pictures; the slide show reports a
 * page index, which pageTapped looks up in the filtered list.
 */
#include "Home/MVBannerTableViewCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

double MVBannerTableViewCell::cellHeight() {
    // The height follows the screen width in a fixed proportion: a width of 375 gives 154, and 750
    // gives 308.
    return ui::Screen::main().size().width * 154 / 375;
}

MVBannerTableViewCell::MVBannerTableViewCell() {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void MVBannerTableViewCell::setCourses(const std::vector<MVBannerCourse>& courses) {
    validCourses_.clear();
    std::vector<std::string> urls;
    for (const auto& course : courses)
        if (!course.bannerImageUrl.empty()) {
            // Both lists grow together, so a page index is also an index into validCourses_. If
            // the second of three courses has no picture, page 1 is the third course.
            validCourses_.push_back(course);
            urls.push_back(course.bannerImageUrl);
        }
    // One carousel at a time: the old one goes with its timer.
    if (slideShow_) {
        slideShow_->stop();
        slideShow_->removeFromSuperview();
    }
    slideShow_ = std::make_shared<SlideShow>(ui::Rect{0, 0, ui::Screen::main().size().width, cellHeight()});
    slideShow_->setImageUrls(std::move(urls));
    // The cell owns the slide show, so the block holds the cell weakly to avoid a cycle.
    // sharedFrom needs the cell to be owned by a shared_ptr already.
    std::weak_ptr<MVBannerTableViewCell> weakSelf = sharedFrom(this);
    slideShow_->setPageTappedBlock([weakSelf](long index) {
        if (auto self = weakSelf.lock())
            self->pageTapped(index);
    });
    contentView()->addSubview(slideShow_);
}

void MVBannerTableViewCell::pageTapped(long index) {
    // A page of a list replaced while the old one still showed opens nothing.
    if (index < 0 || static_cast<size_t>(index) >= validCourses_.size())
        return;
    auto visible = QBViewControllerUtils::currentViewController();
    auto navigation = visible ? visible->navigationController() : nullptr;
    if (!navigation)
        return;
    auto screen =
        MVScreenRegistry::makeScreen("MVOfficialCourseDetailController", {{"courseId", validCourses_[index].courseId}});
    if (!screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
    // Reached only after the push, so a tap that opened nothing is not counted.
    MVAnalyticsHelper::studentEvent(kEvent, kTag);
}
