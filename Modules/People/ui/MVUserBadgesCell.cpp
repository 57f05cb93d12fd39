/*
 * Shows one row of a badge list that is cut into rows of kSlots. cellCountWithBadges() gives the
 * number of rows, and setCellWithBadges() takes the whole list with a row index and keeps that
 * row's slice in currentBadges_. The slot controls are made once in the constructor and then shown
 * or hidden, so a cell can be filled again and again. A tap finds its badge through the control's
 * tag, which is the index into that slice.
 */
#include "PeopleUI/MVUserBadgesCell.h"

#include "PeopleUI/MVPeopleStyle.h"
#include "PeopleUI/MVUserBadgeTipView.h"

#include "Interface/PopView/QBPopView.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Font.h"

namespace {

constexpr double kUserBadgesCellBadgeSide = 56;
constexpr double kCountWidth = 26;
constexpr double kCountHeight = 14;

} // namespace

std::shared_ptr<MVUserBadgesCell> MVUserBadgesCell::cell() {
    return ui::View::create<MVUserBadgesCell>();
}

long MVUserBadgesCell::cellCountWithBadges(const Badges& badges) {
    // Rounds up: no badges give 0 rows, one badge gives 1, and kSlots + 1 badges give 2.
    return static_cast<long>((badges.size() + kSlots - 1) / kSlots);
}

MVUserBadgesCell::MVUserBadgesCell() : MVTableViewCell(ui::TableViewCellStyle::Default, kClassName) {
    setSeparatorsHidden(true);
    setCellBackgroundColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    for (int slot = 0; slot < kSlots; ++slot) {
        auto view = ui::View::create<ui::Control>();
        // onClieked() reads this back as the index into currentBadges_.
        view->setTag(slot);
        // The controls live inside the cell, so the cell outlives every action they send.
        view->addAction([this](ui::Control& sender, const ui::Event*) { onClieked(sender); },
                        ui::ControlEventTouchUpInside);
        auto image = ui::View::create<MVImageView>();
        // Lets the touch through to the control, which would otherwise miss taps on the picture.
        image->setUserInteractionEnabled(false);
        // A soft disc stands in while the picture loads.
        image->setBackgroundColor(MVPalette::kSectionBackground);
        image->layer().setCornerRadius(kUserBadgesCellBadgeSide / 2);
        image->setClipsToBounds(true);
        view->addSubview(image);
        auto countImage = ui::View::create<ui::ImageView>();
        countImage->setBackgroundColor(MVPeopleStyle::kBadgeCount);
        // Half the height of 14 rounds the ends fully into a pill.
        countImage->layer().setCornerRadius(kCountHeight / 2);
        countImage->setUserInteractionEnabled(false);
        view->addSubview(countImage);
        auto count = ui::View::create<ui::Label>();
        count->setFont(ui::Font::systemFontOfSize(10));
        count->setTextColor(ui::Color::whiteColor());
        count->setTextAlignment(ui::TextAlignment::Center);
        view->addSubview(count);
        contentView()->addSubview(view);
        views_[slot] = view;
        badgeImageViews_[slot] = image;
        numImageViews_[slot] = countImage;
        numLabels_[slot] = count;
    }
}

void MVUserBadgesCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double width = bounds.size.width / kSlots;
    for (int slot = 0; slot < kSlots; ++slot) {
        views_[slot]->setFrame({width * slot, 0, width, bounds.size.height});
        const double left = (width - kUserBadgesCellBadgeSide) / 2;
        const double top = (bounds.size.height - kUserBadgesCellBadgeSide) / 2;
        badgeImageViews_[slot]->setFrame({left, top, kUserBadgesCellBadgeSide, kUserBadgesCellBadgeSide});
        // The pill hangs 6 over the picture's right edge: it starts at left + 56 - 26 + 6 = left +
        // 36 and ends at left + 62.
        const ui::Rect count{left + kUserBadgesCellBadgeSide - kCountWidth + 6, top, kCountWidth, kCountHeight};
        numImageViews_[slot]->setFrame(count);
        numLabels_[slot]->setFrame(count);
    }
}

void MVUserBadgesCell::setCellWithBadges(const Badges& badges, long cellIndex,
                                         const std::shared_ptr<MVUserBadgesCellDelegate>& delegate) {
    // Cleared first, so a negative index or one past the last row leaves an empty slice and hides
    // all slots, whatever the cell showed before.
    currentBadges_.clear();
    delegate_ = delegate;
    if (cellIndex >= 0) {
        const size_t first = static_cast<size_t>(cellIndex) * kSlots;
        // The last row may hold fewer badges, so both the list's end and the row's end stop the
        // loop.
        for (size_t i = first; i < badges.size() && i < first + kSlots; ++i)
            currentBadges_.push_back(badges[i]);
    }
    for (size_t slot = 0; slot < kSlots; ++slot) {
        // A slot past the slice and a null entry are treated alike; null entries keep their place,
        // so tags still match.
        const auto badge = slot < currentBadges_.size() ? currentBadges_[slot] : nullptr;
        if (!badge) {
            views_[slot]->setHidden(true);
            // Stops a download begun for the badge this slot showed earlier.
            badgeImageViews_[slot]->cancelDownloadImage();
            continue;
        }
        views_[slot]->setHidden(false);
        // Count 0 shows the grey picture, 1 the coloured one alone, and 3 the coloured one with
        // "x3".
        badgeImageViews_[slot]->setImageUrl(badge->count < 1 ? badge->grayImageUrl : badge->imageUrl);
        const bool showCount = badge->count >= 2;
        numLabels_[slot]->setHidden(!showCount);
        numImageViews_[slot]->setHidden(!showCount);
        if (showCount)
            numLabels_[slot]->setText("x" + std::to_string(badge->count));
    }
}

void MVUserBadgesCell::onClieked(ui::Control& sender) {
    const long slot = sender.tag();
    // A slot without a badge has nothing to open; the sign is tested before the cast to unsigned.
    if (slot < 0 || static_cast<size_t>(slot) >= currentBadges_.size() || !currentBadges_[slot])
        return;
    // false marks the badge as not newly received, so the card describes it instead of
    // congratulating.
    auto card = QBPopView::create<MVUserBadgeTipView>(currentBadges_[slot], false);
    card->show();
    // Held weakly, so a delegate that is gone is skipped while the card still shows.
    if (auto delegate = delegate_.lock())
        delegate->badgeClicked();
}
