/*
 * Builds the views of the call screen and places them on the window. buildUI hides the root view,
 * lets buildViews create the sections from back to front, and then adds images, navigation bar
 * items and button actions, which need those views to exist. Taps go through weak references to
 * the controller's action methods. On a layout pass viewDidLayoutSubviews recomputes the frames
 * from the root's bounds, the gap fields and the hidden flags of some views. A change to a gap or
 * to one of those flags therefore moves nothing until another pass runs.
 */
#include "CallUI/MVCallController.h"

#include "CallUI/MVCallStyle.h"

#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallStatus.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"

#include <algorithm>
#include <vector>

// The call screen's views: made once when the view loads, each section by its own builder, and laid out on every
// pass. What each state shows is the controller's.

using platform::localized;

namespace {

// Sizes here are in the layout's own units. The side also fixes the corner radius in roundButton,
// so the frames in layoutControls must use the same value for the controls to stay circular.
constexpr double kRoundButtonSide = 70;
constexpr double kBottomGap = 50;
constexpr double kMyVideoWidth = 96;
constexpr double kMyVideoHeight = 128;
// Used twice: for the own video's frame and, in layoutControls, for the lowest point the chat has
// to clear, 80 + 128 + 8 = 216.
constexpr double kMyVideoTop = 80;
// The peer's picture and name above the call's chat once it has lines.
constexpr double kCompactAvatarSide = 60;
// Picture, gap, name line and a margin below: 60 + 4 + 22 + 8 = 94. layoutPeerView repeats the 4
// and the 22 in the name's frame, so those numbers have to change together.
constexpr double kCompactAudioViewHeight = kCompactAvatarSide + 4 + 22 + 8;

// Makes a centred label for the dark screen; white is just the default colour, and the subtitle
// and the caller's hint pass their own.
std::shared_ptr<ui::Label> whiteLabel(double size, const ui::Color& colour = ui::Color::whiteColor()) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(size));
    label->setTextColor(colour);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

// A round control of the call's colours: red ends, green answers, a dim white one switches.
std::shared_ptr<ui::Button> roundButton(const ui::Color& colour, const std::string& title) {
    auto button = ui::View::create<ui::Button>(ui::Rect{0, 0, kRoundButtonSide, kRoundButtonSide});
    button->setBackgroundColor(colour);
    // Half the side, 35, turns the square into a circle. It is set once here and not on layout, so
    // a frame of another size would give a rounded box or a distorted shape instead.
    button->layer().setCornerRadius(kRoundButtonSide / 2);
    button->setClipsToBounds(true);
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->setTitleColor(MVCallStyle::kPressedTitle, ui::ControlStateHighlighted);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    return button;
}

} // namespace

// Runs in a fixed order: the sections first, since the lines after them dereference their views;
// then texts, images and bar items; then the actions; and the bar's style last, so that the bar is
// brought in front of the sections just added.
void MVCallController::buildUI() {
    // Shown only through showView.
    view()->setHidden(true);
    buildViews();
    bnAnswerAtAudioForReceiveView_->setTitle(localized("语音接听"), ui::ControlStateNormal);
    bnAnswerAtAudioForReceiveView_->setImage(skinImage("button_phone_change_talk"), ui::ControlStateNormal);
    // Highlighted, the image dims as the title does.
    bnAnswerAtAudioForReceiveView_->setAdjustsImageWhenHighlighted(true);
    bnAnswerAtAudioForReceiveView_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnAnswerAtAudioForReceiveView_->setTitleColor(MVCallStyle::kPressedTitle, ui::ControlStateHighlighted);
    backgroundImageView_->setImage(QBSkin::sharedManager()->imageForResourceName("phone_background.jpg"));

    // The bar's items drawn white over the call's dark background; the buttons are kept for their visibility.
    auto itemButton = [](const ui::BarButtonItemRef& item) {
        // Gives null when there is no item or its custom view is not a button, so the kept bar
        // buttons have to be checked before use, as is done for the photo button below.
        return item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
    };
    const auto white = ui::Color::whiteColor();
    backButton_ = itemButton(UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
        *this, skinImage("nav_button_back"), white, platform::weakCall(weakFrom(this), &MVCallController::onBack)));
    bnPhoto_ = itemButton(UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, skinImage("icon_photo_white"), white, platform::weakCall(weakFrom(this), &MVCallController::onPhoto)));
    if (bnPhoto_)
        bnPhoto_->setHidden(true);
    // The session is read once, while the views are built, so it must be set before that. Without
    // a session, outside the student edition or for another call type, bnMoney_ stays null.
    auto session = session_.lock();
    if (isStudentEdition() && session && session->callType() == MVCallTypeFreeTalk) {
        bnMoney_ = itemButton(UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
            *this, skinImage("icon_money_white"), white,
            platform::weakCall(weakFrom(this), &MVCallController::onMoneyTapped)));
    }
    // Fills the small portrait frame without distorting the picture; what sticks out is cut off by
    // the clipping on the next line.
    vvMyVideoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    vvMyVideoImageView_->setClipsToBounds(true);
    peerSquareHeadPicImageView_->layer().setBorderWidth(2);
    peerSquareHeadPicImageView_->layer().setBorderColor(ui::Color::whiteColor());
    peerSquareHeadPicImageView_->setUserInteractionEnabled(true);
    // The controller owns this view and the view its recogniser, so a strong capture would form a
    // cycle and the screen would not be freed. A tap arriving after the controller is gone does
    // nothing.
    peerSquareHeadPicImageView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak = weakFrom(this)](ui::GestureRecognizer&) {
            if (auto self = weak.lock())
                self->peerSqureHeadPicTapped();
        }));
    // These calls dereference the pointers, so a control added here must already have been created
    // by one of the section builders.
    wire(*bnHangUpForSendView_, &MVCallController::onHangUpForSendView);
    wire(*bnHangUpForReceiveView_, &MVCallController::onHangUpForReceiveView);
    wire(*bnAnswerForReceiveView_, &MVCallController::onAnswer);
    wire(*bnAnswerAtAudioForReceiveView_, &MVCallController::onAnswerAtAudio);
    wire(*bnOnOffVideoInCallView_, &MVCallController::onOnOffVideo);
    wire(*bnHangUpForInCallView_, &MVCallController::onHangUpForInCall);
    wire(*bnChatForInCallView_, &MVCallController::onChat);
    wire(*vvSwitchCameraButton_, &MVCallController::onSwitchCamera);
    styleNavigationBar();
}

// Removes the bar's image, colours and shadow so that the call's background shows through it, then
// raises it above the full-window sections, which would otherwise lie over its buttons. Does
// nothing when the controller has no custom bar.
void MVCallController::styleNavigationBar() {
    auto bar = UIViewControllerCustomNavigationBar::qb_navigationBar(*this);
    if (!bar)
        return;
    bar->setBackgroundImage(nullptr);
    bar->setBarTintColor(ui::Color::clearColor());
    bar->setBackgroundColor(ui::Color::clearColor());
    bar->setHidesShadow(true);
    bar->setTranslucent(true);
    UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

// Connects a button to a controller method that takes no arguments, run when a touch is released
// inside the button. The button keeps a weak reference, as the controller owns the button.
void MVCallController::wire(ui::Button& button, void (MVCallController::*action)()) {
    button.addAction(
        [weak = weakFrom(this), action](ui::Control&, const ui::Event*) {
            // The locked pointer keeps the controller alive until the action returns, even if the
            // action, such as hanging up, drops the last other owner.
            if (auto self = weak.lock())
                ((*self).*action)();
        },
        ui::ControlEventTouchUpInside);
}

// The layout: the background over the whole window, the peer's video full size under everything, the own video
// in a corner, the info lines at the top, the peer's picture in the middle and each state's controls at the
// bottom.
void MVCallController::buildViews() {
    auto root = view();
    root->setBackgroundColor(ui::Color::blackColor());
    // A view added later lies over the earlier ones, so reordering these calls changes what covers
    // what.
    buildVideoArea(*root);
    buildInfoLines(*root);
    // Takes no root because it adds to containerView_, which buildInfoLines creates; it has to
    // stay after that call.
    buildPeerView();
    buildCallerControls(*root);
    buildCalleeControls(*root);
    buildInCallControls(*root);
}

// The background, the peer's video with its dimming mask, the whiteboard, the peer's picture over a video call
// and one's own video in its corner.
void MVCallController::buildVideoArea(ui::View& root) {
    backgroundImageView_ = ui::View::create<ui::ImageView>();
    backgroundImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    backgroundImageView_->setClipsToBounds(true);
    root.addSubview(backgroundImageView_);

    videoView_ = ui::View::create();
    root.addSubview(videoView_);
    vvPeerVideoView_ = ui::View::create();
    vvPeerVideoView_->setBackgroundColor(ui::Color::blackColor());
    videoView_->addSubview(vvPeerVideoView_);
    // Added after videoView_, so it dims both videos as well as the background. The whiteboard and
    // the peer's square picture come after the mask and stay undimmed.
    backgroundMaskImageView_ = ui::View::create<ui::ImageView>();
    backgroundMaskImageView_->setBackgroundColor(MVCallStyle::kBackgroundMask);
    root.addSubview(backgroundMaskImageView_);

    whiteBoardImageView_ = ui::View::create<MVImageView>();
    whiteBoardImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    whiteBoardImageView_->setHidden(true);
    root.addSubview(whiteBoardImageView_);
    peerSquareHeadPicImageView_ = ui::View::create<MVImageView>();
    peerSquareHeadPicImageView_->setHidden(true);
    root.addSubview(peerSquareHeadPicImageView_);
    // Although built last, the own video goes into videoView_, so it lies above the peer's video
    // but below the mask and the whiteboard.
    buildOwnVideo();
}

void MVCallController::buildOwnVideo() {
    // Clips its contents and stacks them from the back: picture, video view, mask, flag, camera
    // button. The picture can be seen just where the video view above it is hidden or transparent.
    myVideoViewContainer_ = ui::View::create();
    myVideoViewContainer_->setClipsToBounds(true);
    videoView_->addSubview(myVideoViewContainer_);
    vvMyVideoImageView_ = ui::View::create<MVImageView>();
    vvMyVideoImageView_->setBackgroundColor(ui::Color::blackColor());
    myVideoViewContainer_->addSubview(vvMyVideoImageView_);
    vvMyVideoView_ = ui::View::create();
    myVideoViewContainer_->addSubview(vvMyVideoView_);
    vvMyVideoMaskImageView_ = ui::View::create<ui::ImageView>();
    vvMyVideoMaskImageView_->setBackgroundColor(MVCallStyle::kOwnVideoMask);
    myVideoViewContainer_->addSubview(vvMyVideoMaskImageView_);
    vvMyVideoFlagImageView_ = ui::View::create<ui::ImageView>();
    vvMyVideoFlagImageView_->setImage(skinImage("button_phone_video_on"));
    vvMyVideoFlagImageView_->setContentMode(ui::ContentMode::Center);
    myVideoViewContainer_->addSubview(vvMyVideoFlagImageView_);
    vvSwitchCameraButton_ = ui::View::create<ui::Button>();
    vvSwitchCameraButton_->setImage(skinImage("button_switch_camera"), ui::ControlStateNormal);
    myVideoViewContainer_->addSubview(vvSwitchCameraButton_);
}

// The lines at the top: the title, the subtitle, the hint, the network's warning and the time talked.
void MVCallController::buildInfoLines(ui::View& root) {
    containerView_ = ui::View::create();
    root.addSubview(containerView_);
    infoView_ = ui::View::create();
    containerView_->addSubview(infoView_);
    ivTitleLabel_ = whiteLabel(20);
    ivTitleLabel_->setText(localized("通话"));
    ivSubTitleLabel_ = whiteLabel(14, MVCallStyle::kSubtitle);
    ivHintButton_ = ui::View::create<ui::Button>();
    ivHintButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    ivHintButton_->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    // The hint is a button used for display, so touches are turned off and it cannot be pressed.
    ivHintButton_->setUserInteractionEnabled(false);
    ivNetworkLabel_ = whiteLabel(13);
    ivNetworkLabel_->setTextColor(MVCallStyle::kNetworkWarning);
    ivtimeLabel_ = whiteLabel(15);
    // The element type is spelled out because labels and a button share the list. The order does
    // not set their positions; layoutInfoView does.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{ivTitleLabel_, ivSubTitleLabel_, ivHintButton_,
                                                                   ivNetworkLabel_, ivtimeLabel_})
        infoView_->addSubview(view);
}

// The peer's picture and name, shown while no video is.
void MVCallController::buildPeerView() {
    // Sits in containerView_, which covers the whole window, so its frame can be given in the same
    // coordinates as the top of inCallView_.
    audioView_ = ui::View::create();
    containerView_->addSubview(audioView_);
    avAvatarImageView_ = ui::View::create<MVAvatarImageView>();
    audioView_->addSubview(avAvatarImageView_);
    avNameLabel_ = whiteLabel(18);
    audioView_->addSubview(avNameLabel_);
}

void MVCallController::buildCallerControls(ui::View& root) {
    sendView_ = ui::View::create();
    root.addSubview(sendView_);
    // Can run over several lines within the 60 units of height that layoutControls leaves it above
    // the hang-up button. The text set here tells the caller that charging starts once the teacher
    // answers.
    hintLabelForSendView_ = whiteLabel(16, MVCallStyle::kCallerHint);
    hintLabelForSendView_->setNumberOfLines(0);
    hintLabelForSendView_->setText(localized("老师接听后开始计费"));
    sendView_->addSubview(hintLabelForSendView_);
    bnHangUpForSendView_ = roundButton(MVCallStyle::kHangUp, localized("挂断"));
    sendView_->addSubview(bnHangUpForSendView_);
}

void MVCallController::buildCalleeControls(ui::View& root) {
    receiveView_ = ui::View::create();
    root.addSubview(receiveView_);
    bnHangUpForReceiveView_ = roundButton(MVCallStyle::kHangUp, localized("挂断"));
    bnAnswerForReceiveView_ = roundButton(MVPalette::kGreen, localized("接听"));
    // Gets just its font here; buildUI supplies its title, image and colours after the sections
    // are built.
    bnAnswerAtAudioForReceiveView_ = ui::View::create<MVVerticalButton>();
    bnAnswerAtAudioForReceiveView_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{bnHangUpForReceiveView_, bnAnswerForReceiveView_,
                                                                   bnAnswerAtAudioForReceiveView_})
        receiveView_->addSubview(view);
}

// The call's chat list and the controls of a call under way.
void MVCallController::buildInCallControls(ui::View& root) {
    inCallView_ = ui::View::create();
    root.addSubview(inCallView_);
    // Added before the three buttons so that they stay on top should the list ever reach down to
    // them. The list and the buttons are positioned relative to inCallView_, whose top moves with
    // inCallViewTopGap_.
    icvTableView_ = ui::View::create<ui::TableView>();
    icvTableView_->setBackgroundColor(ui::Color::clearColor());
    inCallView_->addSubview(icvTableView_);
    bnOnOffVideoInCallView_ = roundButton(MVCallStyle::kSwitchButton, "");
    bnHangUpForInCallView_ = roundButton(MVCallStyle::kHangUp, localized("挂断"));
    bnChatForInCallView_ = roundButton(MVCallStyle::kSwitchButton, localized("聊天"));
    for (const auto& view :
         std::vector<std::shared_ptr<ui::View>>{bnOnOffVideoInCallView_, bnHangUpForInCallView_, bnChatForInCallView_})
        inCallView_->addSubview(view);
}

// Needs the views from buildUI, as it dereferences them unchecked. The frame of infoView_ is set
// before layoutInfoView, which reads its width from there. The bar is raised again at the end, so
// it also stays above views added since the last pass.
void MVCallController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    layoutVideoArea(bounds);
    containerView_->setFrame(bounds);
    infoView_->setFrame({0, UIViewControllerCustomNavigationBar::kBarHeight, bounds.size.width, 150});
    layoutInfoView();
    layoutPeerView(bounds.size.width);
    layoutControls(bounds);
    UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

void MVCallController::layoutVideoArea(const ui::Rect& bounds) {
    const double width = bounds.size.width;
    backgroundImageView_->setFrame(bounds);
    backgroundMaskImageView_->setFrame(bounds);
    videoView_->setFrame(bounds);
    vvPeerVideoView_->setFrame(bounds);
    whiteBoardImageView_->setFrame(bounds);
    // Shares the own video's corner: on a width of 375 it spans 280 to 360 and the own video 264
    // to 360, both starting at 80. Where both show, this picture covers part of the video.
    peerSquareHeadPicImageView_->setFrame({width - 15 - 80, 80, 80, 80});
    myVideoViewContainer_->setFrame({width - 15 - kMyVideoWidth, kMyVideoTop, kMyVideoWidth, kMyVideoHeight});
    // Relative to the container, hence the zero origin. Moving the container moves the five views
    // inside it together.
    const ui::Rect mine{0, 0, kMyVideoWidth, kMyVideoHeight};
    vvMyVideoImageView_->setFrame(mine);
    vvMyVideoView_->setFrame(mine);
    vvMyVideoMaskImageView_->setFrame(mine);
    vvMyVideoFlagImageView_->setFrame(mine);
    vvSwitchCameraButton_->setFrame({kMyVideoWidth - 36, kMyVideoHeight - 36, 36, 36});
}

// Stacks the lines downwards, with hidden subtitle and hint taking no room. From the title's y,
// the time lies at +28 with both hidden, at +50 with the subtitle alone, and at +76 with both
// shown.
void MVCallController::layoutInfoView() {
    const double width = infoView_->bounds().size.width;
    double y = ivTitleLabelTopGap_ - UIViewControllerCustomNavigationBar::kBarHeight / 2;
    ivTitleLabel_->setFrame({15, y, width - 30, 26});
    y += 28;
    if (!ivSubTitleLabel_->isHidden()) {
        ivSubTitleLabel_->setFrame({15, y, width - 30, 20});
        y += 22;
    }
    // The time takes the hint's line once the hint is gone; while both show (reconnecting) it goes below.
    ivHintButton_->setFrame({15, y, width - 30, 24});
    if (!ivHintButton_->isHidden())
        y += 26;
    ivtimeLabel_->setFrame({15, y, width - 30, 24});
    // Placed 28 below the time's line whether or not a time is shown, so the warning does not jump
    // when the time first appears.
    ivNetworkLabel_->setFrame({15, y + 28, width - 30, 20});
}

void MVCallController::layoutPeerView(double width) {
    // Once the call's chat has lines the peer moves up, smaller, into the room above the chat, so no line
    // covers the face or the name.
    const bool chatShown = !inCallView_->isHidden() && !icvTableView_->isHidden() && chatPanel_ &&
                           !chatPanel_->currectMessageList().empty();
    // With the closed gap of 221 the top is 221 - 94 = 127. The name then ends at 127 + 60 + 4 +
    // 22 = 213, 8 above the chat.
    if (chatShown) {
        const double top = inCallViewTopGap_ - kCompactAudioViewHeight;
        audioView_->setFrame({0, top, width, kCompactAudioViewHeight});
        avAvatarImageView_->setFrame({(width - kCompactAvatarSide) / 2, 0, kCompactAvatarSide, kCompactAvatarSide});
        avNameLabel_->setFrame({15, kCompactAvatarSide + 4, width - 30, 22});
    } else {
        audioView_->setFrame({0, 230, width, 150});
        avAvatarImageView_->setFrame({(width - 90) / 2, 0, 90, 90});
        avNameLabel_->setFrame({15, 100, width - 30, 26});
    }
}

// Each state's controls along the bottom; the call's chat list above those of a call under way.
void MVCallController::layoutControls(const ui::Rect& bounds) {
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    // On a height of 667 this is 667 - 50 - 70 = 547. It serves the caller's and callee's
    // controls, whose parent views fill the window.
    const double buttonTop = height - kBottomGap - kRoundButtonSide;
    sendView_->setFrame(bounds);
    hintLabelForSendView_->setFrame({30, buttonTop - 90, width - 60, 60});
    bnHangUpForSendView_->setFrame({(width - kRoundButtonSide) / 2, buttonTop, kRoundButtonSide, kRoundButtonSide});
    receiveView_->setFrame(bounds);
    // Hanging up is centred on a quarter of the width and answering on three quarters, so the two
    // stay evenly spread on any width.
    bnHangUpForReceiveView_->setFrame(
        {width / 4 - kRoundButtonSide / 2, buttonTop, kRoundButtonSide, kRoundButtonSide});
    bnAnswerForReceiveView_->setFrame(
        {width * 3 / 4 - kRoundButtonSide / 2, buttonTop, kRoundButtonSide, kRoundButtonSide});
    // Half of its width of 90 is taken off, which centres it over the answer button; its lower
    // edge ends 20 above that button.
    bnAnswerAtAudioForReceiveView_->setFrame({width * 3 / 4 - 45, buttonTop - 100, 90, 80});
    inCallView_->setFrame({0, inCallViewTopGap_, width, height - inCallViewTopGap_});
    const double inCallHeight = height - inCallViewTopGap_;
    // The chat opened over the call starts below one's own picture, which would cover its lines.
    const double chatTop =
        myVideoViewContainer_->isHidden() ? 0.0 : std::max(0.0, kMyVideoTop + kMyVideoHeight + 8 - inCallViewTopGap_);
    // On a height of 667 with the gap at 221, the list starts at 0 and is 446 - 190 = 256 high.
    // With the gap at 30 it starts at 216 - 30 = 186, which is 216 in the window. The lower bound
    // of zero prevents a negative height when little room is left.
    icvTableView_->setFrame({0, chatTop, width, std::max(0.0, inCallHeight - icvTableViewBottomGap_ - chatTop)});
    // Measured inside inCallView_: 446 - 120 = 326, and 221 + 326 = 547 in the window, the same
    // line as the other states' buttons. The gap cancels out, so opening the chat's input does not
    // shift the buttons.
    const double inCallButtonTop = inCallHeight - kBottomGap - kRoundButtonSide;
    // The three centres lie at one, three and five sixths of the width; on 375 that is 62.5, 187.5
    // and 312.5.
    bnOnOffVideoInCallView_->setFrame(
        {width / 6 - kRoundButtonSide / 2, inCallButtonTop, kRoundButtonSide, kRoundButtonSide});
    bnHangUpForInCallView_->setFrame(
        {(width - kRoundButtonSide) / 2, inCallButtonTop, kRoundButtonSide, kRoundButtonSide});
    bnChatForInCallView_->setFrame(
        {width * 5 / 6 - kRoundButtonSide / 2, inCallButtonTop, kRoundButtonSide, kRoundButtonSide});
}
