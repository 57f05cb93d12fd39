/*
 * Shows the signed-in teacher's own profile header: avatar, title, three figures and the button
 * that switches availability. detailView() builds the view and connects its taps, then
 * setViewWithDelegate() copies the current values out of the shared profile and account managers.
 * The view does not follow those managers by itself, so it must be filled again after they change.
 * Filling also stores two widths that layoutSubviews() later turns into frames. Taps change
 * nothing here and are passed on to the delegate.
 */
#include "PeopleUI/MVTeacherDetailForTeacherView.h"

#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVPeopleStyle.h"
#include "PeopleUI/MVPhotoCountText.h"

#include "Account/MVAccountManager.h"
#include "Base/MVUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "Push/PushService/QBPushService.h"
#include "platform/Localized.h"
#include "platform/LocalizedCount.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

namespace {

using platform::localized;

// Centring the text lets a figure and its caption line up, since both are given the same third of
// the width.
std::shared_ptr<ui::Label> forTeacherLabel(double size, const ui::Color& color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

constexpr double kTeacherDetailForTeacherViewAvatarSide = 80;
// The white disc is 8 wider than the avatar, which leaves a ring of (88 - 80) / 2 = 4 around it.
constexpr double kMaskSide = 88;
constexpr double kTeacherDetailForTeacherViewButtonHeight = 40;
// The host's own bar (status bar and title) lies over the header's top; the content starts below it.
constexpr double kTopBar = 64;

} // namespace

// Creation takes two steps because prepare() needs a shared owner of the view, and none exists
// while the constructor runs. A view made through create() alone has no placeholders and reacts to
// no taps.
std::shared_ptr<MVTeacherDetailForTeacherView> MVTeacherDetailForTeacherView::detailView() {
    auto view = ui::View::create<MVTeacherDetailForTeacherView>();
    view->prepare();
    return view;
}

MVTeacherDetailForTeacherView::MVTeacherDetailForTeacherView() {
    backgroundImageView_ = ui::View::create<ui::ImageView>();
    avatarMaskImageView_ = ui::View::create<ui::ImageView>();
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    crownImageView_ = ui::View::create<MVImageView>();
    statusView_ = ui::View::create<MVOnlineStatusView>();
    titleLabel_ = forTeacherLabel(14, ui::Color::whiteColor());
    bnPhotoCount_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    // The figures sit on the light background picture: dark type.
    leftLabel_ = forTeacherLabel(20, MVPeopleStyle::kOwnFigure);
    middleLabel_ = forTeacherLabel(20, MVPeopleStyle::kOwnFigure);
    rightLabel_ = forTeacherLabel(20, MVPeopleStyle::kOwnFigure);
    leftTitleLabel_ = forTeacherLabel(12, MVPeopleStyle::kOwnFigureCaption);
    middleTitleLabel_ = forTeacherLabel(12, MVPeopleStyle::kOwnFigureCaption);
    rightTitleLabel_ = forTeacherLabel(12, MVPeopleStyle::kOwnFigureCaption);
    rateButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    followerButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    onlineButton_ = ui::View::create<MVOnlineButton>();
    // The element type is spelled out because the pointers have different types and a mixed braced
    // list cannot be deduced. The background comes first, the disc precedes the avatar, and the
    // two figure buttons follow the labels they cover; keep that order where later subviews lie on
    // top.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             backgroundImageView_, avatarMaskImageView_, avatarImageView_, crownImageView_, statusView_, titleLabel_,
             bnPhotoCount_, leftLabel_, leftTitleLabel_, middleLabel_, middleTitleLabel_, rightLabel_, rightTitleLabel_,
             rateButton_, followerButton_, onlineButton_})
        addSubview(view);
}

// Run once per view, as another call would add a second recogniser to the crown. The caption of
// the middle figure is not set here because it contains the number of ratings, known only when the
// view is filled.
void MVTeacherDetailForTeacherView::prepare() {
    leftLabel_->setText("--");
    middleLabel_->setText("--");
    rightLabel_->setText("--");
    leftTitleLabel_->setText(localized("授课小时"));
    rightTitleLabel_->setText(localized("粉丝"));
    // The closures are held by subviews that this view owns, so capturing a strong pointer would
    // form a cycle and the view would never be freed.
    auto weak = weakFrom(this);
    avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->onAvatar();
    });
    avatarMaskImageView_->setClipsToBounds(true);
    avatarMaskImageView_->setBackgroundColor(ui::Color::whiteColor());
    crownImageView_->setUserInteractionEnabled(true);
    crownImageView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->onCrown();
    }));
    bnPhotoCount_->setBackgroundColor(MVPeopleStyle::kPhotoCount);
    bnPhotoCount_->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
    bnPhotoCount_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    rateButton_->addTarget(weak.lock(), &MVTeacherDetailForTeacherView::onRateDetail, ui::ControlEventTouchUpInside);
    followerButton_->addTarget(weak.lock(), &MVTeacherDetailForTeacherView::onFollower, ui::ControlEventTouchUpInside);
    onlineButton_->addTarget(weak.lock(), &MVTeacherDetailForTeacherView::onOnline, ui::ControlEventTouchUpInside);
}

void MVTeacherDetailForTeacherView::setViewWithDelegate(
    const std::shared_ptr<MVTeacherDetailForTeacherViewDelegate>& delegate) {
    // Stored before the managers are checked, so taps reach the delegate even when the method
    // returns early and the placeholders stay.
    delegate_ = delegate;
    // Only a teacher has this profile; anyone else keeps the placeholders.
    auto own = MVTeacherProfileManager::sharedManager();
    auto account = MVAccountManager::sharedManager();
    if (!own || !account)
        return;
    backgroundImageView_->setImage(QBSkin::sharedManager()->imageForKey("profile_background"));
    // The count is used twice: as a number for the text lookup and as a string for the
    // placeholder. With 12 ratings the pattern as written gives "12人评分".
    middleTitleLabel_->setText(
        platform::fillPlaceholders(localized("%@人评分", own->evaluateCount), {std::to_string(own->evaluateCount)}));
    avatarImageView_->setAvatarUrl(account->avatarThumbUrl());
    leftLabel_->setText(MVUtils::durationByHourStringWithDuration(static_cast<double>(own->duration)));
    rightLabel_->setText(std::to_string(own->followerCount));
    // Without the push connection an available teacher can take no call.
    auto push = QBPushService::sharedInstance();
    const int64_t status = own->status();
    // Only status 1 depends on the push connection: it is shown as 3 when the service is null or
    // not ready. A status of 2 stays 2 either way. The online button below reads isOffLine()
    // instead, so this substitution does not affect it.
    statusView_->setStatus(status == 1 && !(push && push->isReady()) ? 3 : status);
    const auto hatImage = account->hatTypeImageUrl();
    // Set on every fill, so a crown hidden earlier comes back once there is an address, and an old
    // picture is hidden when there is none.
    crownImageView_->setHidden(hatImage.empty());
    if (!hatImage.empty())
        crownImageView_->setImageUrl(hatImage);
    bnPhotoCount_->setTitle(MVPhotoCountText(own->photoCount()), ui::ControlStateNormal);
    // A score of zero or below counts as no score and shows the same dashes as the placeholder.
    middleLabel_->setText(own->score > 0 ? MVUtils::scoreStringWithScore(own->score) : "--");
    // The button offers the opposite of the present state: an offline teacher gets the action for
    // going online.
    onlineButton_->setAction(own->isOffLine() ? MVOnlineButton::kActionOnline : MVOnlineButton::kActionOffline);
    onlineButton_->setVerifyStatus(own->verifyStatus);
    // Read after the action and verify status are set, so the width matches the enabled state
    // those calls leave behind.
    onlineButtonWidth_ = onlineButton_->isEnabled() ? kEnabledButtonWidth : kDisabledButtonWidth;
    // Based on the screen's width, not the view's. On a screen 360 wide the margin is 60, which
    // leaves 240 for the title if the view spans the screen.
    titleMargin_ = ui::Screen::main().bounds().size.width / 6;
    // A missing title and an empty one are treated alike, and clearing the label removes text left
    // by an earlier fill.
    if (!own->title || own->title->empty()) {
        titleLabel_->setText("");
    } else {
        // The title itself appears only in state 1; states 0 and 2 replace it with a notice in
        // another colour. State 1 sets white again because an earlier fill may have left the
        // notice colour.
        switch (own->titleVerifyStatus) {
        case 1:
            titleLabel_->setText(*own->title);
            titleLabel_->setTextColor(ui::Color::whiteColor());
            break;
        case 0:
            titleLabel_->setText(localized("头衔审核中"));
            titleLabel_->setTextColor(MVPeopleStyle::kPendingTitle);
            break;
        case 2:
            titleLabel_->setText(localized("头衔审核未通过"));
            titleLabel_->setTextColor(MVPeopleStyle::kPendingTitle);
            break;
        default:
            break; // other states leave the label as it was
        }
    }
    // The button width and title margin stored above have no effect until layoutSubviews() runs
    // again.
    setNeedsLayout();
}

// Computes each frame afresh from the bounds and the two stored widths, so repeated passes give
// the same result. The vertical positions hang from kTopBar, except for the online button, which
// hangs from the bottom edge.
void MVTeacherDetailForTeacherView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto size = bounds().size;
    backgroundImageView_->setFrame({0, 0, size.width, size.height});
    const double centerX = size.width / 2;
    avatarMaskImageView_->setFrame({centerX - kMaskSide / 2, kTopBar, kMaskSide, kMaskSide});
    avatarMaskImageView_->layer().setCornerRadius(kMaskSide / 2);
    // Gives 64 + 4 = 68, centring the avatar vertically in the disc.
    const double avatarY = kTopBar + (kMaskSide - kTeacherDetailForTeacherViewAvatarSide) / 2;
    avatarImageView_->setFrame({centerX - kTeacherDetailForTeacherViewAvatarSide / 2, avatarY,
                                kTeacherDetailForTeacherViewAvatarSide, kTeacherDetailForTeacherViewAvatarSide});
    // In a view 360 wide this spans x 200 to 228 and starts at y 54, so the crown sticks out 8
    // past the avatar's right edge at 220 and 10 above the disc.
    crownImageView_->setFrame({centerX + kTeacherDetailForTeacherViewAvatarSide / 2 - 20, kTopBar - 10, 28, 28});
    // Ends 2 inside the right and bottom edges of the avatar's frame.
    statusView_->setFrame({centerX + kTeacherDetailForTeacherViewAvatarSide / 2 - 16,
                           avatarY + kTeacherDetailForTeacherViewAvatarSide - 16, 14, 14});
    bnPhotoCount_->setFrame({size.width - 70, kTopBar + 8, 60, 22});
    bnPhotoCount_->layer().setCornerRadius(11);
    titleLabel_->setFrame({titleMargin_, kTopBar + kMaskSide + 8, size.width - 2 * titleMargin_, 20});
    const double third = size.width / 3;
    // Evaluates to 190, which is 10 below the title's bottom edge at 180.
    const double figuresY = kTopBar + kMaskSide + 38;
    leftLabel_->setFrame({0, figuresY, third, 28});
    middleLabel_->setFrame({third, figuresY, third, 28});
    rightLabel_->setFrame({2 * third, figuresY, third, 28});
    leftTitleLabel_->setFrame({0, figuresY + 30, third, 18});
    middleTitleLabel_->setFrame({third, figuresY + 30, third, 18});
    rightTitleLabel_->setFrame({2 * third, figuresY + 30, third, 18});
    // The height of 48 covers the figure (28), the gap (2) and the caption (18), so a tap on
    // either text counts. Change it together with those frames.
    rateButton_->setFrame({third, figuresY, third, 48});
    followerButton_->setFrame({2 * third, figuresY, third, 48});
    // Leaves 28 below the button. Its top is at height - 68 and the captions end at 238, so the
    // view must be at least 306 high to keep them apart.
    onlineButton_->setFrame({centerX - onlineButtonWidth_ / 2,
                             size.height - kTeacherDetailForTeacherViewButtonHeight - 28, onlineButtonWidth_,
                             kTeacherDetailForTeacherViewButtonHeight});
    onlineButton_->layer().setCornerRadius(kTeacherDetailForTeacherViewButtonHeight / 2);
}

// As in the handlers below, the delegate is taken into a local first, so the check and the call
// use the same object and a tap without a delegate does nothing.
void MVTeacherDetailForTeacherView::onRateDetail(ui::Control& /*sender*/) {
    if (auto d = delegate())
        d->rateDetailClicked();
}

void MVTeacherDetailForTeacherView::onFollower(ui::Control& /*sender*/) {
    if (auto d = delegate())
        d->followerClicked();
}

// Sends the action the button holds at the moment of the tap. The button keeps its look until the
// view is filled again.
void MVTeacherDetailForTeacherView::onOnline(ui::Control& /*sender*/) {
    if (auto d = delegate())
        d->onlineButtonClickedWithAction(onlineButton_->action());
}

// Takes no sender because it is called from a gesture closure, not as a control's target;
// onCrown() works the same way.
void MVTeacherDetailForTeacherView::onAvatar() {
    if (auto d = delegate())
        d->avatarClicked();
}

void MVTeacherDetailForTeacherView::onCrown() {
    if (auto d = delegate())
        d->crownClicked();
}
