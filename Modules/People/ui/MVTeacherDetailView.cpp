/*
 * Builds the header of a teacher page, fills it from a teacher model and passes taps to a weakly
 * held delegate. The constructor creates the child views, prepare() wires them,
 * setViewWithDelegate() pushes the model's values into them, and layoutSubviews() places them
 * using the insets set by the two steps before it. Following is handled here: onFollow() changes
 * the button and the count and posts a notification before the service answers, then
 * followFinished() confirms the change or reverses it. The model is shared with the caller, so a
 * changed follower count is visible there too.
 */
#include "PeopleUI/MVTeacherDetailView.h"

#include "People/MVFailureText.h"
#include "People/MVUserActionRequest.h"
#include "PeopleUI/MVPeopleStyle.h"
#include "PeopleUI/MVPhotoCountText.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Controls/UIButton+AsyncSelect.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cstdio>

namespace {

using platform::localized;

bool isPad() {
    return ui::Screen::main().isPad();
}

// The title, photo count, follow and chat buttons are all placed from this side, so changing it
// moves them together; the three figures hang from the bottom edge and stay put.
constexpr double kTeacherDetailViewAvatarSide = 70;
constexpr double kTeacherDetailViewFigureFontSize = 18;
constexpr double kTeacherDetailViewCaptionFontSize = 12;
constexpr double kTitleFontSize = 13;
constexpr double kTeacherDetailViewButtonSide = 36;

// Centring matters for the figures: a figure and its caption get frames of the same column, so
// their texts line up.
std::shared_ptr<ui::Label> teacherDetailLabel(double size, const ui::Color& color) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

} // namespace

std::shared_ptr<MVTeacherDetailView> MVTeacherDetailView::detailView() {
    auto view = ui::View::create<MVTeacherDetailView>();
    // Has to run after create() has returned an owning pointer, because prepare() makes weak
    // references to the view and a constructor has no owner yet.
    view->prepare();
    return view;
}

// Static, so a page can reserve the space before it has a header: 300 on iPad, 260 elsewhere.
double MVTeacherDetailView::viewHeight() {
    return isPad() ? kPadHeight : kPhoneHeight;
}

// The order of the addSubview() calls is the stacking order: background first, then the avatar,
// with crown and status mark above it.
MVTeacherDetailView::MVTeacherDetailView() {
    setBackgroundColor(ui::Color::whiteColor());
    backgroundImageView_ = ui::View::create<ui::ImageView>();
    addSubview(backgroundImageView_);
    // Added before the avatar so that it lies beneath; the 3 points it sticks out on each side
    // show as a white ring.
    avatarMaskImageView_ = ui::View::create<ui::ImageView>();
    addSubview(avatarMaskImageView_);
    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    addSubview(avatarImageView_);
    crownImageView_ = ui::View::create<MVImageView>();
    addSubview(crownImageView_);
    statusView_ = ui::View::create<MVOnlineStatusView>();
    addSubview(statusView_);
    colorBarButton_ = ui::View::create<ui::Button>();
    colorBarButton_->setBackgroundColor(MVPalette::kOrange);
    colorBarButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    colorBarButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(kTeacherDetailViewCaptionFontSize));
    addSubview(colorBarButton_);
    titleLabel_ = teacherDetailLabel(kTitleFontSize, MVPalette::kTextGray);
    titleLabel_->setNumberOfLines(2);
    addSubview(titleLabel_);
    // The loop runs over the addresses of the members, so each new label is stored in its own
    // field.
    for (auto* slot : {&priceLabel_, &followerLabel_, &timeLabel_}) {
        *slot = teacherDetailLabel(kTeacherDetailViewFigureFontSize, MVPalette::kTextDark);
        addSubview(*slot);
    }
    for (auto* slot : {&priceTitleLabel_, &followerTitleLabel_, &timeTitleLabel_}) {
        *slot = teacherDetailLabel(kTeacherDetailViewCaptionFontSize, MVPalette::kTextGray);
        addSubview(*slot);
    }
    // Added after the labels and given no title or image, so it catches taps over the followers
    // column without hiding the text.
    followerButton_ = ui::View::create<ui::Button>();
    addSubview(followerButton_);
    bnPhotoCount_ = ui::View::create<ui::Button>();
    bnPhotoCount_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnPhotoCount_->titleLabel()->setFont(ui::Font::systemFontOfSize(kTeacherDetailViewCaptionFontSize));
    bnPhotoCount_->setBackgroundColor(MVPeopleStyle::kPhotoCount);
    addSubview(bnPhotoCount_);
    followButton_ = ui::View::create<ui::Button>();
    // Titles and colours are registered per state, so setSelected() alone switches both.
    followButton_->setTitle(localized("关注"), ui::ControlStateNormal);
    followButton_->setTitle(localized("已关注"), ui::ControlStateSelected);
    followButton_->setTitleColor(MVPalette::kGreen, ui::ControlStateNormal);
    followButton_->setTitleColor(MVPalette::kTextLight, ui::ControlStateSelected);
    followButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(kTitleFontSize));
    addSubview(followButton_);
    chatButton_ = ui::View::create<ui::Button>();
    addSubview(chatButton_);
}

void MVTeacherDetailView::prepare() {
    // These dashes stay until a fill brings a teacher; a fill with a null teacher leaves them.
    for (const auto& label : {followerLabel_, priceLabel_, timeLabel_})
        label->setText("--");
    colorBarButton_->setHidden(true);
    // The price slot shows a rating in the kids app. setViewWithDelegate() makes the same
    // isKidsApp() choice for the figure, and the two must agree or the caption will not match its
    // number.
    priceTitleLabel_->setText(localized(MVAppConfigManager::isKidsApp() ? "好评度" : "每分钟（元）"));
    followerTitleLabel_->setText(localized("粉丝"));
    timeTitleLabel_->setText(localized("授课小时"));

    // The closures are kept by child views that this view owns, so a strong capture would form a
    // cycle and the header would never be freed.
    auto weak = weakFrom(this);
    avatarImageView_->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->onAvatar();
    });
    avatarMaskImageView_->setClipsToBounds(true);
    avatarMaskImageView_->setBackgroundColor(ui::Color::whiteColor());
    auto skin = QBSkin::sharedManager();
    backgroundImageView_->setImage(skin->imageForKey("profile_background"));
    backgroundImageView_->setBackgroundColor(ui::Color::whiteColor());

    auto chat = skin->imageForKey("button_chat");
    chatButton_->setImage(chat, ui::ControlStateNormal);
    // The pressed look is the same picture at 40% opacity, so a skin needs just one chat image.
    chatButton_->setImage(UIImageQBAdditions::imageWithImageAlpha(chat, 0.4), ui::ControlStateHighlighted);

    crownImageView_->setUserInteractionEnabled(true);
    crownImageView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->onCrown();
    }));

    // Depends on the device alone, so it is set once here; layoutSubviews() uses it to lift both
    // figures and captions.
    captionBottomGap_ = isPad() ? 20 : 10;

    // detailView() holds the view while prepare() runs, so weak.lock() gives a real target here.
    followButton_->addTarget(weak.lock(), &MVTeacherDetailView::onFollow, ui::ControlEventTouchUpInside);
    chatButton_->addTarget(weak.lock(), &MVTeacherDetailView::onChat, ui::ControlEventTouchUpInside);
    followerButton_->addTarget(weak.lock(), &MVTeacherDetailView::onFollowerPage, ui::ControlEventTouchUpInside);
}

// Can be called again to refill the header. A null teacher still replaces the delegate and drops
// the model, which turns following off, but the texts and images already shown stay as they are.
void MVTeacherDetailView::setViewWithDelegate(const std::shared_ptr<MVTeacherDetailViewDelegate>& delegate,
                                              const std::shared_ptr<MVTeacherModel>& teacher) {
    delegate_ = delegate;
    teacher_ = teacher;
    if (!teacher)
        return;
    // One sixth of the screen on each side: on a 390-point screen the inset is 65, which leaves
    // the title 260 in a header of full width.
    titleInset_ = ui::Screen::main().bounds().size.width / 6;
    avatarImageView_->setAvatarUrl(teacher->avatarThumbUrl);
    statusView_->setStatus(teacher->status);
    timeLabel_->setText(MVUtils::durationByHourStringWithDuration(static_cast<double>(teacher->duration)));
    showFollowerCount();
    if (MVAppConfigManager::isKidsApp()) {
        char text[64];
        // The score is scaled by ten to make a percentage, so 9.2 shows as "92.0%"; snprintf cuts
        // off at the buffer size instead of writing past it.
        std::snprintf(text, sizeof text, "%.1f%%", teacher->score * 10);
        priceLabel_->setText(text);
    } else {
        priceLabel_->setText(MVUtils::priceStringWithPrice(teacher->nominalPrice));
    }
    bnPhotoCount_->setTitle(MVPhotoCountText(teacher->photoCount), ui::ControlStateNormal);
    // The colour bar wins over the hat, and a missing text counts as empty. Every path sets the
    // hidden flag of both views, so nothing from an earlier teacher stays visible after a refill.
    const auto colorBar = teacher->colorBarText.value_or("");
    if (!colorBar.empty()) {
        colorBarButton_->setTitle(colorBar, ui::ControlStateNormal);
        colorBarButton_->setHidden(false);
        crownImageView_->setHidden(true);
    } else {
        colorBarButton_->setHidden(true);
        const auto hat = teacher->hatTypeImageUrl();
        if (!hat.empty()) {
            crownImageView_->setImageUrl(hat);
            crownImageView_->setHidden(false);
        } else {
            crownImageView_->setHidden(true);
        }
    }
    followButton_->setSelected(teacher->isFollowed);
    titleLabel_->setText(teacher->title.value_or(""));
    // The new title inset and the follow button's border colour take effect in layoutSubviews(),
    // not here.
    setNeedsLayout();
}

void MVTeacherDetailView::showFollowerCount() {
    if (teacher_)
        followerLabel_->setText(MVUtils::readableNumberWithNumber(teacher_->followerCount));
}

// The message carries one boolean under "followStatus". onFollow() posts it before the service
// answers, so observers may get a second post with the opposite value if the request fails.
void MVTeacherDetailView::postFollowStatus(bool following) {
    platform::NotificationCenter::defaultCenter().post(kGlobalNotificationFollowStatusUpdate, nullptr,
                                                       {{"followStatus", following}});
}

void MVTeacherDetailView::onFollow(ui::Control&) {
    auto& button = *followButton_;
    // The ready flag blocks further taps while a request is running; followFinished() sets it
    // again on both outcomes.
    if (!UIButtonAsyncSelect::AS_isReady(button) || !teacher_)
        return;
    UIButtonAsyncSelect::setAS_isReady(button, false);
    // The direction comes from what the button shows: a selected button means this tap unfollows.
    const bool following = !button.isSelected();
    button.setSelected(following);
    setNeedsLayout();
    postFollowStatus(following);
    // Changes the shared model, not just the label: 120 followers become 121 on a follow, and a
    // failure takes it back to 120.
    teacher_->followerCount += following ? 1 : -1;
    showFollowerCount();
    if (following)
        UIButtonAsyncSelect::animationZoomIn(button);

    // The answer may arrive after the header is gone; the weak reference then makes both callbacks
    // do nothing.
    auto weak = weakFrom(this);
    // The direction is captured by value, so the answer is handled for the tap that caused it and
    // not for whatever the button shows by then.
    auto success = [weak, following] {
        if (auto self = weak.lock())
            self->followFinished(following, true, {});
    };
    auto failure = [weak, following](const QBError& error) {
        if (auto self = weak.lock())
            self->followFinished(following, false, error.errMessage.value_or(""));
    };
    if (following)
        MVUserActionRequest::followTeacherWithTeacherId(teacher_->mid, success, failure);
    else
        MVUserActionRequest::unFollowTeacherWithTeacherId(teacher_->mid, success, failure);
}

// Takes the direction that was attempted, not the resulting state, which is why the failure path
// uses its negation throughout.
void MVTeacherDetailView::followFinished(bool following, bool succeeded, const std::string& message) {
    auto& button = *followButton_;
    if (succeeded) {
        // The toast waits for the service: telling the user it worked before it did would be wrong half the time
        // the network is poor.
        QBToast::showText(localized(following ? "关注成功，对方有新播客会通知你" : "取消关注成功"));
        // The delegate hears of a follow on success only, unlike the notification's observers; its
        // boolean answer is ignored.
        if (auto delegate = delegate_.lock())
            following ? delegate->followAction() : delegate->unFollowAction();
        UIButtonAsyncSelect::setAS_isReady(button, true);
        return;
    }
    QBToast::showText(failureText(message));
    // From here the steps of onFollow() are reversed: button, border, notification and count.
    button.setSelected(!following);
    setNeedsLayout();
    postFollowStatus(!following);
    UIButtonAsyncSelect::setAS_isReady(button, true);
    if (teacher_) {
        teacher_->followerCount += following ? -1 : 1;
        showFollowerCount();
    }
}

// Locking keeps the delegate alive for the length of the call; with no delegate the tap is
// dropped. The handlers below work the same way.
void MVTeacherDetailView::onChat(ui::Control&) {
    if (auto delegate = delegate_.lock())
        delegate->chatButtonClicked();
}

void MVTeacherDetailView::onFollowerPage(ui::Control&) {
    if (auto delegate = delegate_.lock())
        delegate->enterFollowerPage();
}

void MVTeacherDetailView::onAvatar() {
    if (auto delegate = delegate_.lock())
        delegate->avatarClicked();
}

void MVTeacherDetailView::onCrown() {
    if (auto delegate = delegate_.lock())
        delegate->crownClicked();
}

void MVTeacherDetailView::layoutSubviews() {
    ui::View::layoutSubviews();
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // Measured up from the bottom: at height 260 with a gap of 10 the figures start at 190 and the
    // captions at 232.
    const double figuresTop = height - 60 - captionBottomGap_;
    // The page's clear bar lies over the top of the header: the avatar starts below it, or the title there
    // would be drawn across the avatar.
    const double avatarY = UIViewControllerCustomNavigationBar::kBarHeight + 8;
    // The picture ends at the avatar's middle, so the avatar sits half on it and half on the white
    // below.
    backgroundImageView_->setFrame({0, 0, width, avatarY + kTeacherDetailViewAvatarSide / 2});

    const double avatarX = (width - kTeacherDetailViewAvatarSide) / 2;
    avatarMaskImageView_->setFrame(
        {avatarX - 3, avatarY - 3, kTeacherDetailViewAvatarSide + 6, kTeacherDetailViewAvatarSide + 6});
    // The mask is 76 points square, so half its width, 38, turns it into a circle.
    avatarMaskImageView_->layer().setCornerRadius(avatarMaskImageView_->bounds().size.width / 2);
    avatarImageView_->setFrame({avatarX, avatarY, kTeacherDetailViewAvatarSide, kTeacherDetailViewAvatarSide});
    const double offset = MVAvatarImageView::statusOffset(kTeacherDetailViewAvatarSide);
    // Subtracting 6, half the mark's side, puts its centre at the offset from the avatar's centre
    // on both axes.
    statusView_->setFrame({width / 2 + offset - 6, avatarY + kTeacherDetailViewAvatarSide / 2 + offset - 6, 12, 12});
    // Starts 26 points inside the avatar's right edge and is 30 wide, so it overhangs by 4 on the
    // right and 8 at the top.
    crownImageView_->setFrame({avatarX + kTeacherDetailViewAvatarSide - 26, avatarY - 8, 30, 30});
    // The colour bar takes the free side of the avatar's top (the photo count has the other).
    colorBarButton_->setFrame({16, avatarY, std::max(0.0, avatarX - 8 - 16), 22});
    // Half the bar's height of 22, for round ends. At width 390 the avatar starts at 160, so the
    // bar is 160 - 8 - 16 = 136 wide; the clamp keeps a narrow view from giving a negative width.
    colorBarButton_->layer().setCornerRadius(11);

    titleLabel_->setFrame(
        {titleInset_, avatarY + kTeacherDetailViewAvatarSide + 4, std::max(0.0, width - 2 * titleInset_), 36});
    // The photo count sits on the background picture, clear of the title under the avatar.
    bnPhotoCount_->setFrame({width - 70, avatarY + kTeacherDetailViewAvatarSide / 2 - 30, 60, 22});
    bnPhotoCount_->layer().setCornerRadius(11);

    const double column = width / 3;
    // Figures and captions are paired by index. Followers must stay in the middle, because
    // followerButton_ is placed over the second column.
    const std::shared_ptr<ui::Label> figures[] = {priceLabel_, followerLabel_, timeLabel_};
    const std::shared_ptr<ui::Label> captions[] = {priceTitleLabel_, followerTitleLabel_, timeTitleLabel_};
    for (int i = 0; i < 3; ++i) {
        figures[i]->setFrame({column * i, figuresTop, column, 26});
        captions[i]->setFrame({column * i, height - captionBottomGap_ - 18, column, 18});
    }
    followerButton_->setFrame({column, figuresTop, column, height - figuresTop});

    // Its centre is 57 points below avatarY, the same as the chat button's (43 + 14 and 39 + 18),
    // so the two stay level despite their different heights.
    followButton_->setFrame({16, avatarY + kTeacherDetailViewAvatarSide / 2 + 8, 64, 28});
    followButton_->layer().setCornerRadius(14);
    followButton_->layer().setBorderWidth(1);
    // The border has no per-state colour as the title does, so it is chosen on each layout; code
    // that changes the selection must ask for a layout.
    followButton_->layer().setBorderColor(followButton_->isSelected() ? MVPalette::kTextLight : MVPalette::kGreen);
    chatButton_->setFrame({width - 16 - kTeacherDetailViewButtonSide, avatarY + kTeacherDetailViewAvatarSide / 2 + 4,
                           kTeacherDetailViewButtonSide, kTeacherDetailViewButtonSide});
}
