/*
 * Draws the teacher's own header, reports its taps to a delegate, and lets another header type
 * take its place. MVTeacherHomeHeader::make tries the maker in a shared slot first and falls back
 * to the view built here. The constructor only creates and styles the subviews;
 * setViewWithDelegate connects the taps, stores the delegate weakly and fills in the texts, so the
 * header has no figures and answers no tap until that call. It is also the refresh, and can be
 * called again whenever the profile changes.
 */
#include "Home/MVTeacherHomeHeader.h"

#include "People/MVTeacherProfileManager.h"

#include "Base/Services/QBAccountService.h"

#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <cstdio>

namespace {

// One slot reached through platform::Shared by both make and setMaker; while the maker is empty,
// make builds the view below.
struct HeaderHook {
    MVTeacherHomeHeader::Maker maker;
};

std::string localized(const char* key) {
    return platform::StringTable::shared().localizedString(key);
}

std::shared_ptr<ui::Button> figureButton() {
    auto button = std::make_shared<ui::Button>();
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    // Room for the two lines that figure() produces: the value over its caption.
    button->titleLabel()->setNumberOfLines(2);
    button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    return button;
}

std::string figure(const std::string& value, const char* caption) {
    return value + "\n" + localized(caption);
}

} // namespace

std::shared_ptr<MVTeacherHomeHeader> MVTeacherHomeHeader::make() {
    // A maker that returns null also falls through to the built-in view, so the caller still gets
    // a header.
    if (auto& maker = platform::Shared<HeaderHook>::get()->maker)
        if (auto header = maker())
            return header;
    return std::make_shared<MVTeacherHomeHeaderView>();
}

// Affects later calls of make only; a header already handed out stays as it is. Passing an empty
// function brings the built-in view back.
void MVTeacherHomeHeader::setMaker(Maker maker) {
    platform::Shared<HeaderHook>::get()->maker = std::move(maker);
}

MVTeacherHomeHeaderView::MVTeacherHomeHeaderView() {
    setBackgroundColor(ui::Color::fromHex(0x3BB36B));
    setClipsToBounds(true);
    avatarButton_ = std::make_shared<ui::Button>();
    avatarButton_->setBackgroundColor(ui::Color::fromHex(0xD5D5D5));
    // Half of the 64 side set in layoutSubviews, which makes the avatar a circle; change the two
    // together. The online button's radius of 18 is half its height of 36 in the same way.
    avatarButton_->layer().setCornerRadius(32);
    avatarButton_->setClipsToBounds(true);
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(ui::Font::boldSystemFontOfSize(17));
    nameLabel_->setTextColor(ui::Color::whiteColor());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    rateButton_ = figureButton();
    followerButton_ = figureButton();
    durationButton_ = figureButton();
    durationButton_->setUserInteractionEnabled(false);
    onlineButton_ = std::make_shared<ui::Button>();
    onlineButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    onlineButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    onlineButton_->setTitleColor(ui::Color::fromHex(0xEEEEEE), ui::ControlStateDisabled);
    onlineButton_->layer().setCornerRadius(18);
    // The casts give the braced list a single element type; buttons and a label side by side would
    // not deduce one.
    for (const auto& view :
         {std::static_pointer_cast<ui::View>(avatarButton_), std::static_pointer_cast<ui::View>(nameLabel_),
          std::static_pointer_cast<ui::View>(rateButton_), std::static_pointer_cast<ui::View>(followerButton_),
          std::static_pointer_cast<ui::View>(durationButton_), std::static_pointer_cast<ui::View>(onlineButton_)})
        addSubview(view);
}

double MVTeacherHomeHeaderView::viewHeight() const {
    return ui::Screen::main().isPad() ? kPadHeight : kHeight;
}

void MVTeacherHomeHeaderView::setViewWithDelegate(const std::shared_ptr<MVTeacherHomeHeaderDelegate>& delegate) {
    // Targets are added here and not in the constructor, because sharedFrom needs an object that a
    // shared_ptr already owns. The flag keeps later refreshes from adding them again.
    if (targetsEmpty_) {
        auto self = sharedFrom(this);
        onlineButton_->addTarget(self, &MVTeacherHomeHeaderView::onOnline, ui::ControlEventTouchUpInside);
        avatarButton_->addTarget(self, &MVTeacherHomeHeaderView::onAvatar, ui::ControlEventTouchUpInside);
        rateButton_->addTarget(self, &MVTeacherHomeHeaderView::onRate, ui::ControlEventTouchUpInside);
        followerButton_->addTarget(self, &MVTeacherHomeHeaderView::onFollower, ui::ControlEventTouchUpInside);
        targetsEmpty_ = false;
    }
    delegate_ = delegate;
    auto profile = MVTeacherProfileManager::sharedManager();
    nameLabel_->setText(QBAccountService::shared()->name().value_or(""));
    char score[32];
    // One decimal: 4.76 reads "4.8", and a missing profile reads "0.0".
    std::snprintf(score, sizeof score, "%.1f", profile ? profile->score : 0.0);
    rateButton_->setTitle(figure(score, "评分"), ui::ControlStateNormal);
    followerButton_->setTitle(figure(std::to_string(profile ? profile->followerCount : 0), "粉丝"),
                              ui::ControlStateNormal);
    // Divided by 60 to suit a caption in minutes: 5400 gives 90.
    durationButton_->setTitle(figure(std::to_string((profile ? profile->duration : 0) / 60), "辅导分钟"),
                              ui::ControlStateNormal);

    // A missing profile counts as under review, so it takes the disabled branch, and the else
    // branch can use profile without a null check.
    const int64_t verify = profile ? profile->verifyStatus : MVTeacherProfileManager::kVerifyReviewing;
    if (verify != MVTeacherProfileManager::kVerifyApproved) {
        // Any status other than rejected or 2 reads as under review.
        const char* state = verify == MVTeacherProfileManager::kVerifyRejected ? "审核未通过"
                            : verify == 2                                      ? "资料未完善"
                                                                               : "审核中";
        onlineButton_->setTitle(localized(state), ui::ControlStateNormal);
        onlineButton_->setEnabled(false);
        onlineButton_->setBackgroundColor(ui::Color::fromHex(0xAAAAAA));
    } else {
        const bool offline = profile->isOffLine();
        onlineButton_->setTitle(localized(offline ? "开始接单" : "停止接单"), ui::ControlStateNormal);
        onlineButton_->setEnabled(true);
        onlineButton_->setBackgroundColor(ui::Color::fromHex(offline ? 0xFF8A00 : 0xE64340));
    }
    setNeedsLayout();
}

void MVTeacherHomeHeaderView::onOnline(ui::Control& /*sender*/) {
    auto profile = MVTeacherProfileManager::sharedManager();
    // Approval is read again at the tap, since the profile may have changed after the button was
    // last refreshed. The action below likewise follows the current state, not the title on show.
    if (!profile || profile->verifyStatus != MVTeacherProfileManager::kVerifyApproved)
        return;
    if (auto delegate = delegate_.lock())
        delegate->onlineButtonClickedWithAction(profile->isOffLine() ? MVTeacherHomeHeaderDelegate::kActionGoOnline
                                                                     : MVTeacherHomeHeaderDelegate::kActionGoOffline);
}

void MVTeacherHomeHeaderView::onAvatar(ui::Control& /*sender*/) {
    if (auto delegate = delegate_.lock())
        delegate->avatarClicked();
}

void MVTeacherHomeHeaderView::onRate(ui::Control& /*sender*/) {
    if (auto delegate = delegate_.lock())
        delegate->rateDetailClicked();
}

void MVTeacherHomeHeaderView::onFollower(ui::Control& /*sender*/) {
    if (auto delegate = delegate_.lock())
        delegate->followerClicked();
}

void MVTeacherHomeHeaderView::layoutSubviews() {
    MVTeacherHomeHeader::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    // The content sits at the bottom, so a stretched header grows at its top.
    const double bottom = h;
    onlineButton_->setFrame({(w - 140) / 2, bottom - 48, 140, 36});
    // Each row is measured up from the button, whose top is at bottom - 48. With a height of 270
    // the button starts at 222 and the figures span 170 to 210, leaving a gap of 12.
    const double figureTop = bottom - 48 - 12 - 40;
    const double third = w / 3;
    rateButton_->setFrame({0, figureTop, third, 40});
    followerButton_->setFrame({third, figureTop, third, 40});
    durationButton_->setFrame({2 * third, figureTop, third, 40});
    // Continuing with a height of 270, the name spans 140 to 164 and the avatar 70 to 134. At a
    // height of 320 every row moves down by 50 and the extra space opens above the avatar.
    nameLabel_->setFrame({15, figureTop - 30, w - 30, 24});
    avatarButton_->setFrame({(w - 64) / 2, figureTop - 30 - 70, 64, 64});
}
