/*
 * Drives the call screen: session callbacks and button taps become a status, two video flags and a
 * whiteboard picture, and these decide which layers are hidden. setStatus stores the state and
 * reloadViews derives the layers from it, while the video setters and the whiteboard callback
 * adjust the same layers, so a change to one has to agree with the others. Video flags set before
 * the view loads are kept and applied in viewDidLoad. The session is held weakly and locked where
 * it is needed, and the chat panel reports back through the host methods. The work belongs on the
 * main loop.
 */
#include "CallUI/MVCallController.h"

#include "CallUI/MVBalanceView.h"
#include "CallUI/MVCallStyle.h"

#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallStatus.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseLevelModel.h"
#include "MainStores/MVNewerGuideManager.h"
#include "People/MVTeacherProfileManager.h"
#include "People/MVUserModel.h"

#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVCommonRequest.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>
#include <vector>

using platform::localized;

namespace {

void studentEvent(const std::string& event, const std::string& tag) {
    MVAnalyticsHelper::studentEvent(event, tag);
}

void teacherEvent(const std::string& event, const std::string& tag) {
    MVAnalyticsHelper::teacherEvent(event, tag);
}

void endEditingOfKeyWindow() {
    if (auto window = ui::Window::keyWindow())
        window->endEditing(true);
}

} // namespace

MVCallController::MVCallController() = default;

MVCallController::~MVCallController() {
    // A screen torn down while shown must not keep the phone awake.
    if (shown_)
        platform::Application::shared().setIdleTimerDisabled(false);
}

void MVCallController::setSession(const std::weak_ptr<MVCallSession>& session) {
    MV_CHECK_MAIN_LOOP();
    session_ = session;
}

// False for a teacher and also when the session is gone, so a false answer alone does not prove
// that a teacher is using the screen.
bool MVCallController::isStudentEdition() const {
    auto session = session_.lock();
    return session && !session->context()->isTeacher();
}

// ---- building

void MVCallController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    // The order matters: statusInit chooses the state that reloadViews draws, buildUI makes the
    // views, and buildChat hands the finished table to the chat panel. The starting state comes
    // from the session's role and replaces a status set before loading.
    statusInit();
    buildUI();
    buildChat();
    reloadViews();
    // Before loading, the two setters only store their flag and return. Passing the stored values
    // in again applies them to the views that now exist.
    setIsMyVideoOn(isMyVideoOn_);
    setIsPeerVideoOn(isPeerVideoOn_);
    showTipIfNeeded();
    setUserInfo();
}

void MVCallController::statusInit() {
    auto session = session_.lock();
    // A missing session is treated like an outgoing call, so the screen still gets a defined state
    // and hint.
    if (!session || session->isCaller()) {
        status_ = MVCallViewStatusSend;
        hint_ = localized("等待对方接听...");
        hintType_ = MVCallHintTypeNone;
        return;
    }
    status_ = MVCallViewStatusReceive;
    teacherEvent("t_call_receive_page", "t_tag_页面进入");
    // Evaluation is tested before video, so such a call keeps its own hint even when it would be
    // answered with video. The hint type matters beyond the text: reloadViews uses it to choose
    // the icon and to show or hide the audio-only answer button.
    if (session->callType() == MVCallTypeEvaluation) {
        hint_ = localized("群请求进行口语评测...");
        hintType_ = MVCallHintTypeEvaluation;
    } else if (isAnswerAtVideo()) {
        hint_ = localized("请求和你视频通话...");
        hintType_ = MVCallHintTypeVideo;
    } else {
        hint_ = localized("请求和你语音通话...");
        hintType_ = MVCallHintTypeVoice;
    }
}

void MVCallController::buildChat() {
    // The panel keeps its host as a weak pointer, so this screen owning the panel makes no cycle.
    // shared_from_this needs a shared owner to exist already, which rules out doing this in the
    // constructor.
    chatPanel_ = MVCallChatPanel::create(std::dynamic_pointer_cast<MVCallController>(shared_from_this()), session_,
                                         view(), icvTableView_);
    setAutomaticallyAdjustsScrollViewInsets(false);
    inCallViewTopGap_ = kInCallViewTopGapClosed;
    icvTableViewBottomGap_ = kChatListBottomGapClosed;
}

bool MVCallController::isInputOpen() const {
    // The bar's visibility is the single record of whether the input is open; there is no separate
    // flag to keep in step. Without a panel the answer is false.
    const auto& bar = chatPanel_ ? chatPanel_->composeBarView() : nullptr;
    return bar && !bar->isHidden();
}

// ---- the chat panel's host

void MVCallController::chatPanelInputDidClose() {
    MV_CHECK_MAIN_LOOP();
    showInputBox(false);
}

void MVCallController::chatPanelComposeBarDidMove(QBLInputBarView& bar) {
    MV_CHECK_MAIN_LOOP();
    // The bar's frame is in this view's coordinates, so the gap runs from the bottom of the view
    // to 15 points above the bar. With a view 800 high and the bar's top at 500 the gap is 800 -
    // 500 + 15 = 315.
    icvTableViewBottomGap_ = view()->bounds().height() - bar.frame().minY() + 15;
    view()->setNeedsLayout();
    // Layout is forced now so that the table has its new height before the panel scrolls it to the
    // end.
    view()->layoutIfNeeded();
    chatPanel_->scrollChatToBottom(false);
}

void MVCallController::chatPanelLinesDidChange() {
    MV_CHECK_MAIN_LOOP();
    // The first line moves the peer's picture out of the chat's way.
    view()->setNeedsLayout();
}

void MVCallController::chatPanelPresent(const std::shared_ptr<ui::ViewController>& screen) {
    MV_CHECK_MAIN_LOOP();
    presentOverCall(screen);
}

// ---- the peer and the titles

void MVCallController::setUserInfo() {
    // Back to the layout without a subtitle first; showSubtitle changes both again if the course
    // detail brings one.
    ivTitleLabelTopGap_ = kTitleTopGap;
    ivSubTitleLabel_->setHidden(true);
    auto session = session_.lock();
    if (!session)
        return;
    if (const auto& peer = session->peerUser()) {
        avNameLabel_->setText(peer->nickname());
        avAvatarImageView_->setAvatarUrl(peer->avatarThumbUrl);
    }
    if (session->callType() == MVCallTypeEvaluation) {
        ivTitleLabel_->setText(localized("口语评测"));
    } else if (session->callType() == MVCallTypeCourse && session->courseDealInfo()) {
        const auto& deal = session->courseDealInfo();
        // The deal may come with an id but no course object, so one is made and given the id
        // before the detail is requested. On failure the title simply stays as it was.
        if (!deal->courseInfo)
            deal->courseInfo = MVCourseInfoModel::create();
        deal->courseInfo->courseId = deal->courseId;
        deal->courseInfo->getCourseDetailWithChannel(
            static_cast<int64_t>(kCourseDetailChannel),
            [weak = weakFrom(this)](const std::shared_ptr<MVCourseDealInfoModel>&) {
                if (auto self = weak.lock())
                    self->courseDetailDidArrive();
            },
            [](const QBError&) {});
    }
    view()->setNeedsLayout();
}

void MVCallController::courseDetailDidArrive() {
    auto session = session_.lock();
    if (!session || !session->courseDealInfo() || !session->courseDealInfo()->courseInfo)
        return;
    const auto& deal = session->courseDealInfo();
    const auto& course = deal->courseInfo;
    ivTitleLabel_->setText(course->title.value_or(""));
    // The caller sees just the course title; the callee also gets a line on the level and on how
    // far the student has come.
    if (!session->isCaller()) {
        std::string subtitle;
        const std::string learnt =
            platform::fillPlaceholders(localized("上次学到%@分钟"), {deal->elapseByMinuteString()});
        // An official course puts the level's title first. A level called "L2" gives "L2 试听" for a
        // free trial and otherwise "L2" followed by the minutes learnt. With level id 0 or no
        // matching level the first part stays empty, and no leading space is added. Other course
        // types show just the minutes.
        if (course->type == MVCourseTypeOfficial) {
            if (deal->levelId != 0)
                for (const auto& level : course->levels)
                    if (level && level->levelId == deal->levelId) {
                        subtitle = level->title.value_or("");
                        break;
                    }
            if (!subtitle.empty())
                subtitle += " ";
            subtitle += deal->dealType == MVCourseDealTypeFreeTrial ? localized("试听") : learnt;
        } else {
            subtitle = learnt;
        }
        showSubtitle(subtitle);
    }
    // The pictures may have arrived with the detail, so the photo button's rule is applied once
    // more.
    updateNavbarPhotoButtonVisibility();
}

void MVCallController::showSubtitle(const std::string& subtitle) {
    ivSubTitleLabel_->setText(subtitle);
    ivSubTitleLabel_->setHidden(false);
    ivTitleLabelTopGap_ = kTitleTopGapWithSubtitle;
    view()->setNeedsLayout();
}

void MVCallController::showTipIfNeeded() {
    auto session = session_.lock();
    // The tip is for a student who is calling and waiting. The label is restyled only once the
    // text arrives, so a failed request leaves it as it was built.
    if (!session || !session->isCaller() || !isStudentEdition())
        return;
    MVCommonRequest::getCallTipWithsuccess(
        [weak = weakFrom(this)](const std::string& text) {
            auto self = weak.lock();
            if (!self)
                return;
            auto& label = *self->hintLabelForSendView_;
            label.setTextColor(MVCallStyle::kCallerHint);
            label.setFont(ui::Font::systemFontOfSize(16));
            label.setLineSpacing(3);
            label.setTextAlignment(ui::TextAlignment::Center);
            label.setBackgroundColor(ui::Color::clearColor());
            label.setText(text);
        },
        [](const QBError&) {});
}

// ---- states

void MVCallController::setStatus(int64_t status, const std::string& hint, int64_t hintType) {
    MV_CHECK_MAIN_LOOP();
    // Stored before the loaded check, so status_, hint_ and hintType_ are current even while there
    // is no view to draw them.
    status_ = status;
    hint_ = hint;
    hintType_ = hintType;
    if (!isViewLoaded())
        return;
    reloadViews();
    // The alert asks whether to stop waiting. Once the call leaves the sending state the question
    // is out of date, and its button could still hang up a call that was just answered. The handle
    // is weak, so an alert that is already gone is skipped.
    if (status != MVCallViewStatusSend)
        if (auto alert = alertViewHandle_.lock())
            alert->hide();
    if (status == MVCallViewStatusInCall && courseHasPhotos())
        MVNewerGuideManager::sharedManager()->showNewerGuideForCallPageCousePhoto();
    updateNavbarPhotoButtonVisibility();
}

void MVCallController::reloadViews() {
    MV_CHECK_MAIN_LOOP();
    if (!isViewLoaded())
        return;
    infoView_->setHidden(false);
    // The states differ in more than one layer, and some views are left alone on purpose of order:
    // a state that does not mention a view inherits what the state before it, or a callback, left
    // there.
    switch (status_) {
    case MVCallViewStatusSend:
    case MVCallViewStatusReceive:
        ivNetworkLabel_->setHidden(true);
        ivtimeLabel_->setHidden(true);
        audioView_->setHidden(false);
        videoView_->setHidden(true);
        sendView_->setHidden(status_ != MVCallViewStatusSend);
        receiveView_->setHidden(status_ != MVCallViewStatusReceive);
        inCallView_->setHidden(true);
        break;
    case MVCallViewStatusConnecting:
        // The time label is not touched in this state, so a call that drops back here to reconnect
        // keeps its last time on screen. The chat list is hidden until the call is talking again.
        ivNetworkLabel_->setHidden(false);
        audioView_->setHidden(!isAudioViewShow());
        videoView_->setHidden(!isVideoViewsShow());
        sendView_->setHidden(true);
        receiveView_->setHidden(true);
        inCallView_->setHidden(false);
        icvTableView_->setHidden(true);
        break;
    case MVCallViewStatusInCall:
        audioView_->setHidden(!isAudioViewShow());
        videoView_->setHidden(!isVideoViewsShow());
        sendView_->setHidden(true);
        receiveView_->setHidden(true);
        inCallView_->setHidden(false);
        // The whiteboard's picture keeps the chat out of its way.
        icvTableView_->setHidden(!whiteBoardImageView_->isHidden());
        // The rows are reloaded on entering the call because the list was hidden while connecting
        // and messages may have come in since.
        if (chatPanel_)
            chatPanel_->reloadDataAndScrollToBottomWithAnimated(false);
        break;
    default:
        break;
    }
    if (hint_.empty()) {
        ivHintButton_->setHidden(true);
    } else {
        ivHintButton_->setTitle(hint_, ui::ControlStateNormal);
        ivHintButton_->setHidden(false);
        // Evaluation and plain status hints have no icon. Setting null then matters, since it
        // removes the icon left by an earlier hint.
        const char* icon = hintType_ == MVCallHintTypeVoice   ? "icon_call_phone"
                           : hintType_ == MVCallHintTypeVideo ? "icon_call_video"
                                                              : nullptr;
        ivHintButton_->setImage(icon ? skinImage(icon) : nullptr, ui::ControlStateNormal);
    }
    // A voice hint means that the normal answer button already answers without video, so a second
    // audio button would do the same thing. With MVCallHintTypeNone the button keeps its earlier
    // state.
    if (hintType_ == MVCallHintTypeVoice)
        bnAnswerAtAudioForReceiveView_->setHidden(true);
    else if (hintType_ == MVCallHintTypeVideo || hintType_ == MVCallHintTypeEvaluation)
        bnAnswerAtAudioForReceiveView_->setHidden(false);
    view()->setNeedsLayout();
}

bool MVCallController::isAudioViewShow() const {
    MV_CHECK_MAIN_LOOP();
    // The audio layer is what remains when neither side sends video and no whiteboard picture is
    // up. The pointer is tested because this can be asked before the whiteboard view exists.
    return !isMyVideoOn_ && !isPeerVideoOn_ && (!whiteBoardImageView_ || whiteBoardImageView_->isHidden());
}

// ---- video

void MVCallController::setIsMyVideoOn(bool on) {
    MV_CHECK_MAIN_LOOP();
    // Changes the screen alone. The camera itself is switched through the session by onOnOffVideo
    // or answerWithEnableVideo, so calling this by itself starts or stops no video.
    isMyVideoOn_ = on;
    if (!isViewLoaded())
        return;
    vvMyVideoView_->setHidden(!on);
    vvMyVideoFlagImageView_->setHidden(on);
    vvMyVideoMaskImageView_->setHidden(on);
    // The picture names what a tap will do and not the current state: while the video is on, the
    // button shows "off".
    bnOnOffVideoInCallView_->setBackgroundImage(skinImage(on ? "button_phone_video_off" : "button_phone_video_on"),
                                                ui::ControlStateNormal);
    bnOnOffVideoInCallView_->setBackgroundImage(
        skinImage(on ? "button_phone_video_off_hl" : "button_phone_video_on_hl"), ui::ControlStateHighlighted);
    audioView_->setHidden(!isAudioViewShow());
    videoView_->setHidden(!isVideoViewsShow());
    auto session = session_.lock();
    // Switching cameras needs running video as well as a session that says it can switch; without
    // a session the button stays hidden.
    vvSwitchCameraButton_->setHidden(!(on && session && session->canSwitchCamera()));
    // With video on, the avatar is cleared to black so that it does not show before the first
    // frame. With video off, the user's own avatar stands in, or no picture if the account is
    // unknown.
    if (on) {
        vvMyVideoImageView_->setImage(nullptr);
        vvMyVideoImageView_->setBackgroundColor(ui::Color::blackColor());
    } else {
        auto me = session ? session->context()->accountUser() : nullptr;
        vvMyVideoImageView_->setImageUrl(me ? me->avatarThumbUrl : std::nullopt);
    }
    myVideoViewContainer_->setHidden(!on);
    view()->setNeedsLayout();
}

void MVCallController::setIsPeerVideoOn(bool on) {
    MV_CHECK_MAIN_LOOP();
    isPeerVideoOn_ = on;
    if (!isViewLoaded())
        return;
    backgroundMaskImageView_->setHidden(!on);
    // A whiteboard picture takes the place of the peer's video. The flag still records that the
    // video is on, so callSessionDidSetWhiteBoard can bring it back when the picture goes.
    vvPeerVideoView_->setHidden(!(on && whiteBoardImageView_->isHidden()));
    audioView_->setHidden(!isAudioViewShow());
    videoView_->setHidden(!isVideoViewsShow());
}

std::shared_ptr<ui::View> MVCallController::myVideoView() const {
    MV_CHECK_MAIN_LOOP();
    return vvMyVideoView_;
}

std::shared_ptr<ui::View> MVCallController::peerVideoView() const {
    MV_CHECK_MAIN_LOOP();
    return vvPeerVideoView_;
}

bool MVCallController::isAnswerAtVideo() const {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    // Only the teacher's profile chooses video answers; elsewhere no one has made that choice.
    if (!session || !session->context()->isTeacher())
        return false;
    auto profile = MVTeacherProfileManager::sharedManager();
    // Every condition must hold. A peer who supports video but is not on Wi-Fi is answered by
    // voice, even if the teacher prefers video.
    return session->isPeerSupportVideo() && session->isPeerInWifi() && profile && profile->answerUseVideo;
}

void MVCallController::answerWithEnableVideo(bool enableVideo) {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    if (!session)
        return;
    // The session is told first, and the peer's video flag is read from it afterwards, so the
    // screen shows the session's view of the peer after the answer.
    session->calleeAnswerWithEnableVideo(enableVideo);
    setIsMyVideoOn(enableVideo);
    setIsPeerVideoOn(session->isPeerEnableVideo());
}

void MVCallController::onOnOffVideo() {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    if (!session)
        return;
    const bool on = !isMyVideoOn_;
    // The peer's support is checked only when turning video on; turning it off must work whatever
    // the peer can do. The early return leaves both the flag and the button unchanged.
    if (on && !session->isPeerSupportVideo()) {
        session->context()->showToast(localized("对方版本过低，不支持视频哦"));
        return;
    }
    setIsMyVideoOn(on);
    if (on)
        session->enableMyVideo();
    else
        session->disableMyVideo();
    studentEvent("s_video_call", on ? "s_tag_开启摄像头" : "s_tag_关闭摄像头");
    teacherEvent("t_video_call", on ? "t_tag_开启摄像头" : "t_tag_关闭摄像头");
}

void MVCallController::onSwitchCamera() {
    MV_CHECK_MAIN_LOOP();
    if (auto session = session_.lock())
        session->switchCamera();
    studentEvent("s_video_call", "s_tag_点击“切换摄像头”");
    teacherEvent("t_video_call", "t_tag_点击“切换摄像头”");
}

// ---- the session's callbacks

void MVCallController::callSessionDidConnectingWithSession(MVCallSession& session) {
    MV_CHECK_MAIN_LOOP();
    // The fields are assigned directly so that reloadViews, called inside setStatus, already picks
    // the layers for the right video state. The setters below then update the buttons, avatars and
    // camera switch. In a teacher's call the flags keep what answering set.
    if (isStudentEdition()) {
        isMyVideoOn_ = session.isMyEnableVideo();
        isPeerVideoOn_ = session.isPeerEnableVideo();
    }
    setStatus(MVCallViewStatusConnecting, localized("正在连接..."), MVCallHintTypeNone);
    setIsMyVideoOn(isMyVideoOn_);
    setIsPeerVideoOn(isPeerVideoOn_);
}

void MVCallController::callSessionDidConnectedWithSession(MVCallSession&) {
    MV_CHECK_MAIN_LOOP();
    // An empty hint makes reloadViews hide the hint button.
    setStatus(MVCallViewStatusInCall, "", MVCallHintTypeNone);
}

void MVCallController::callSessionReConnectingWithSession(MVCallSession&) {
    MV_CHECK_MAIN_LOOP();
    // Reconnecting goes back through the connecting state, which hides the chat list. The video
    // flags are not changed, so the picture layers stay as they were chosen.
    setStatus(MVCallViewStatusConnecting, localized("正在重连中..."), MVCallHintTypeNone);
}

void MVCallController::callSessionTimeChangeWithSession(MVCallSession& session, int64_t elapse) {
    MV_CHECK_MAIN_LOOP();
    setTime(timeTextForElapse(elapse));
    remindLowBalanceIfNeeded(session, elapse);
}

void MVCallController::callSessionPeerVideoSwitchWithSession(MVCallSession&, bool isPeerEnableVideo) {
    MV_CHECK_MAIN_LOOP();
    setIsPeerVideoOn(isPeerEnableVideo);
}

void MVCallController::callSessionAudioMediaQualityWithSession(MVCallSession&, int quality) {
    MV_CHECK_MAIN_LOOP();
    // A higher number means a worse connection: from kPoorNetworkQuality upwards the warning
    // shows, and below it the text is emptied again.
    if (isViewLoaded())
        ivNetworkLabel_->setText(quality < kPoorNetworkQuality ? "" : localized("您的网络不太好，可能影响通话"));
}

void MVCallController::callSessionDidSetWhiteBoard(const std::optional<std::string>& imageUrl) {
    MV_CHECK_MAIN_LOOP();
    if (!isViewLoaded())
        return;
    auto session = session_.lock();
    const bool callee = session && !session->isCaller();
    // A missing address and an empty one both mean that the whiteboard is taken away.
    if (imageUrl && !imageUrl->empty()) {
        whiteBoardImageView_->setImageUrl(imageUrl);
        whiteBoardImageView_->setHidden(false);
        if (callee)
            myVideoViewContainer_->setHidden(true);
        audioView_->setHidden(true);
        updateNavbarPhotoButtonVisibility();
        // For the callee the peer's square picture is the way to end the whiteboard, through
        // peerSqureHeadPicTapped. It is raised above the other layers, and the navigation bar is
        // then raised again so that it is not covered.
        if (callee) {
            peerSquareHeadPicImageView_->setImageUrl(session->peerUser() ? session->peerUser()->avatarThumbUrl
                                                                         : std::nullopt);
            peerSquareHeadPicImageView_->setHidden(false);
            // Above the state's full-window layers, so that a tap on it reaches it.
            view()->bringSubviewToFront(peerSquareHeadPicImageView_);
            UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
        }
        vvPeerVideoView_->setHidden(true);
        icvTableView_->setHidden(true);
        return;
    }
    peerSquareHeadPicImageView_->setHidden(true);
    myVideoViewContainer_->setHidden(!isMyVideoOn_);
    // This has to come before isAudioViewShow is asked below: that method reads the whiteboard's
    // visibility and would keep the audio layer hidden.
    whiteBoardImageView_->setHidden(true);
    whiteBoardImageView_->setImageUrl(std::nullopt);
    updateNavbarPhotoButtonVisibility();
    audioView_->setHidden(!isAudioViewShow());
    vvPeerVideoView_->setHidden(!isPeerVideoOn_);
    // Before the call is talking the list stays as its state keeps it.
    if (status_ == MVCallViewStatusInCall)
        icvTableView_->setHidden(false);
}

void MVCallController::peerSqureHeadPicTapped() {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    // Only the callee may remove the picture. The views are not touched here; they change in
    // callSessionDidSetWhiteBoard.
    if (session && !session->isCaller())
        session->calleeRemoveWhiteBoardImage();
}

// ---- time and balance

std::string MVCallController::timeTextForElapse(int64_t elapse) const {
    MV_CHECK_MAIN_LOOP();
    // A negative elapse is shown as zero. Course calls add the time left in the deal, for which
    // getLeftTime may return an empty string.
    std::string text = hourMinuteSecondStringWithStamp(std::max<int64_t>(0, elapse));
    auto session = session_.lock();
    if (session && session->callType() == MVCallTypeCourse)
        text += getLeftTime();
    return text;
}

std::string MVCallController::getLeftTime() const {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    if (!session || !session->courseDealInfo())
        return "";
    const int64_t left = session->courseDealInfo()->left;
    // The remaining time appears only in the last hour: 3600 seconds are shown, 3601 are not. A
    // negative rest counts as zero.
    if (left > 3600)
        return "";
    return " / " + hourMinuteSecondStringWithStamp(std::max<int64_t>(0, left));
}

void MVCallController::setTime(const std::string& time) {
    MV_CHECK_MAIN_LOOP();
    time_ = time;
    if (!isViewLoaded())
        return;
    ivtimeLabel_->setText(time);
    // The sending and receiving states hide this label, so the first time tick is what reveals it.
    ivtimeLabel_->setHidden(false);
}

bool MVCallController::isBalanceLow(double balance, double price, int64_t elapse) {
    MV_CHECK_MAIN_LOOP();
    // The division is done in whole numbers before the cast, so 59 seconds count as 0 minutes and
    // 60 as 1.
    const double minutes = static_cast<double>(std::max<int64_t>(0, elapse) / 60);
    // The minute in progress is charged as a full one. With a balance of 20, a price of 2 and 150
    // seconds gone, 20 - 2 * 2 - 2 leaves 14, which is then compared with the price of
    // kReminderMinutes further minutes. At a price of 0 just a negative balance counts as low.
    return balance - minutes * price - price < kReminderMinutes * price;
}

void MVCallController::remindLowBalanceIfNeeded(MVCallSession& session, int64_t elapse) {
    if (hasReminded_ || session.context()->isTeacher())
        return;
    // Only free talk and evaluation calls are checked against the student's balance; course calls
    // leave here.
    if (session.callType() != MVCallTypeFreeTalk && session.callType() != MVCallTypeEvaluation)
        return;
    if (!isBalanceLow(session.context()->studentBalance(), session.dealPrice(), elapse))
        return;
    // Raised before the alert is made, so the following ticks stop at the first check and the
    // student is not asked again each time the clock moves.
    hasReminded_ = true;
    studentEvent("s_call_page", "s_tag_充值提示弹出");
    auto alert = MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
        platform::fillPlaceholders(localized("您的余额不足通话%@分钟，请充值"), {std::to_string(kReminderMinutes)}), "",
        true, localized("取消"), localized("立即充值"), {}, [weak = weakFrom(this)] {
            studentEvent("s_call_page", "s_tag_点击立即充值");
            if (auto self = weak.lock())
                self->openRecharge();
        });
    if (alert)
        alert->show();
}

void MVCallController::openRecharge() {
    // The call screen is laid over the window, not presented: the calls' presenter shows the recharge screen over
    // the top-most screen, which shows over the call screen too.
    if (auto session = session_.lock())
        session->context()->showRecharge();
}

void MVCallController::onMoneyTapped() {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    if (!session)
        return;
    auto balanceView = QBPopView::create<MVBalanceView>();
    balanceView->setBalance(session->context()->studentBalance(), session->dealPrice());
    balanceView->show();
}

// ---- hanging up

void MVCallController::onHangUpForSendView() {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    if (!session)
        return;
    const auto now = static_cast<int64_t>(std::floor(platform::now()));
    // A caller who has waited at least kHangUpWithoutAskingAfter seconds hangs up at once; one who
    // gives up sooner is asked to wait a little longer. The current time is cut to whole seconds
    // before the start time is taken off.
    if (now - session->startCallTimestamp() >= kHangUpWithoutAskingAfter) {
        session->hangUp();
        return;
    }
    studentEvent("s_call_page", "s_tag_挂断alert弹出");
    // Here the first button ends the call and the second keeps waiting. The action holds the
    // session weakly and not the screen, so it still works if the screen goes first and does
    // nothing once the session has gone.
    auto alert = MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap(
        localized("再等等吧"), MVAppConfigManager::sharedManager()->hangUpTip(), false, localized("不等了"),
        localized("再等会儿"),
        [weak = session_] {
            if (auto session = weak.lock())
                session->hangUp();
            studentEvent("s_call_page", "s_tag_点击“不等了”");
        },
        [] { studentEvent("s_call_page", "s_tag_点击\"坚持一下\""); });
    // Kept so that setStatus can take the question away when the peer answers.
    alertViewHandle_ = alert;
    if (alert)
        alert->show();
}

void MVCallController::onHangUpForReceiveView() {
    MV_CHECK_MAIN_LOOP();
    teacherEvent("t_call_receive_page", "t_tag_挂断提醒Alert弹出");
    // The buttons are the other way round from the caller's alert: the first cancels, with an
    // empty action, and the second refuses the call.
    auto alert = MVAlertViewHelper::alertViewWithTitleContentDismissesOnBackdropTap(
        localized("挂断提醒"), localized("您确定要挂断通话么？"), false, localized("取消"), localized("确定挂断"), {},
        [weak = session_] {
            if (auto session = weak.lock())
                session->calleeRefuse();
            teacherEvent("t_call_receive_page", "t_tag_点击Alert上的\"确认挂断\"");
        });
    if (alert)
        alert->show();
}

void MVCallController::onAnswer() {
    MV_CHECK_MAIN_LOOP();
    // The choice is made again at the moment of the tap, so it follows the peer's network and the
    // teacher's setting as they are now, which may differ from the hint chosen when the screen
    // loaded.
    answerWithEnableVideo(isAnswerAtVideo());
}

void MVCallController::onAnswerAtAudio() {
    MV_CHECK_MAIN_LOOP();
    teacherEvent("t_video_call", "t_tag_点击语音接听");
    answerWithEnableVideo(false);
}

void MVCallController::onHangUpForInCall() {
    MV_CHECK_MAIN_LOOP();
    if (auto session = session_.lock())
        session->hangUp();
}

void MVCallController::onChat() {
    MV_CHECK_MAIN_LOOP();
    studentEvent("s_call_page", "s_tag_点击键盘");
    showInputBox(true);
}

void MVCallController::fadeInputCoveredViews(double alpha) {
    // The back and photo buttons may not exist, so nulls are skipped. Only the opacity changes
    // here; showInputBox handles visibility separately.
    for (const auto& faded : std::vector<std::shared_ptr<ui::View>>{infoView_, containerView_, backButton_, bnPhoto_})
        if (faded)
            faded->setAlpha(alpha);
}

void MVCallController::showInputBox(bool show) {
    MV_CHECK_MAIN_LOOP();
    const auto& composeBarView = chatPanel_ ? chatPanel_->composeBarView() : nullptr;
    if (!composeBarView || !isViewLoaded())
        return;
    if (show) {
        // Showing the bar is what marks the input as open, so it happens before the focus is
        // taken: callbacks set off by the focus then find isInputOpen true.
        composeBarView->setHidden(false);
        inCallViewTopGap_ = kInCallViewTopGapOpen;
        view()->setNeedsLayout();
        composeBarView->becomeFirstResponder();
        ui::View::animateWithDuration(
            kInputFadeDuration,
            [weak = weakFrom(this)] {
                if (auto self = weak.lock())
                    self->fadeInputCoveredViews(0);
            },
            [weak = weakFrom(this)](bool) {
                auto self = weak.lock();
                // Closed again before the fade ended: the views stay.
                if (!self || !self->isInputOpen())
                    return;
                // Hidden only after the fade, or there would be nothing left to see fading. The
                // photo button is not hidden directly, because its own rule already takes the open
                // input into account.
                self->infoView_->setHidden(true);
                self->containerView_->setHidden(true);
                if (self->backButton_)
                    self->backButton_->setHidden(true);
                self->updateNavbarPhotoButtonVisibility();
            });
        return;
    }
    // Read before the bar is hidden. When losing the focus leads back here through
    // chatPanelInputDidClose, the second pass finds the bar hidden and does not give up the focus
    // again, which ends the recursion.
    const bool wasOpen = !composeBarView->isHidden();
    composeBarView->setHidden(true);
    // Closed from here rather than by the bar losing the focus: the keyboard goes too. The bar tells its
    // delegate again, which finds the input closed.
    if (wasOpen)
        composeBarView->resignFirstResponder();
    inCallViewTopGap_ = kInCallViewTopGapClosed;
    icvTableViewBottomGap_ = kChatListBottomGapClosed;
    // The closed gaps are laid out at once so that the list is scrolled to its end at its final
    // height.
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
    chatPanel_->scrollChatToBottom(false);
    // The reverse order of opening: the views are made visible first, still transparent, and then
    // faded in.
    infoView_->setHidden(false);
    containerView_->setHidden(false);
    if (backButton_)
        backButton_->setHidden(false);
    updateNavbarPhotoButtonVisibility();
    ui::View::animateWithDuration(kInputFadeDuration, [weak = weakFrom(this)] {
        if (auto self = weak.lock())
            self->fadeInputCoveredViews(1);
    });
}

// The call screen lies over the window outside the screens' stack, so what it opens it presents itself.
void MVCallController::presentOverCall(const std::shared_ptr<ui::ViewController>& screen) {
    if (screen)
        presentViewController(screen, true);
}

void MVCallController::assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) {
    MV_CHECK_MAIN_LOOP();
    picker.dismissViewControllerAnimated(true);
}

void MVCallController::assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                                   const Assets& assets) {
    MV_CHECK_MAIN_LOOP();
    auto weakPicker = std::weak_ptr<ui::ViewController>(picker.shared_from_this());
    auto dismissPicker = [weakPicker] {
        if (auto shown = weakPicker.lock())
            shown->dismissViewControllerAnimated(true);
    };
    // The tag tells which purpose a picker was opened for; a selection from a picker with another
    // tag is ignored and that picker is left open.
    if (picker.tag() != kWhiteBoardPickerTag)
        return;
    auto session = session_.lock();
    // An empty selection or a null first asset shares nothing, yet the picker is still closed
    // below.
    if (session && !assets.empty() && assets.front()) {
        session->calleeSetWhiteBoardWithImage(MVImageModel::initWithLocalAsset(assets.front()));
        teacherEvent("t_call_page", "t_tag_成功分享图片白板");
    }
    // Both levels when the device's photos were opened over the course photos.
    dismissPicker();
}

void MVCallController::assetsMultiSelectViewControllerWillCompleteWithImage(
    QBAssetsMultiSelectionViewController& picker, const std::shared_ptr<MVImageModel>& image) {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    if (session && image) {
        // Course pictures arrive as finished image models, so unlike the device's photos they need
        // no conversion from an asset.
        session->calleeSetWhiteBoardWithImage(image);
        teacherEvent("t_call_page", "t_tag_成功分享图片白板");
    }
    picker.dismissViewControllerAnimated(true);
}

void MVCallController::setViewControllerDelegete(QBAssetsMultiSelectionViewController& nestedPicker) {
    MV_CHECK_MAIN_LOOP();
    // The device's photo picker opened from the course pictures reports here as well. Without the
    // tag its selection would be dropped by the check in
    // assetsMultiSelectViewControllerWillComplete.
    nestedPicker.setDelegate(
        std::dynamic_pointer_cast<QBAssetsMultiSelectionViewControllerDelegate>(shared_from_this()));
    nestedPicker.setTag(kWhiteBoardPickerTag);
    nestedPicker.setBigImageFinishTitle(QBAssetsMultiSelectionViewController::kNestedFinishTitle);
}

void MVCallController::pickWhiteBoardImage() {
    MV_CHECK_MAIN_LOOP();
    teacherEvent("t_call_page", "t_tag_点击分享图片白板");
    auto session = session_.lock();
    std::shared_ptr<QBAssetsMultiSelectionViewController> picker;
    // A true answer means that the session, its deal and the course info are all present, which is
    // why they are used without further checks below. The session was locked before the question
    // so that it stays alive. The limit is one picture because the whiteboard holds one.
    if (courseHasPhotos()) {
        picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(
            1, session->courseDealInfo()->courseInfo->mvImages);
        picker->setTitle(localized("课程图片"));
    } else {
        picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(1);
    }
    picker->setTag(kWhiteBoardPickerTag);
    picker->setBigImageFinishTitle(QBAssetsMultiSelectionViewController::kNestedFinishTitle);
    picker->setDelegate(std::dynamic_pointer_cast<QBAssetsMultiSelectionViewControllerDelegate>(shared_from_this()));
    presentOverCall(std::make_shared<MVNavigationController>(picker));
}

void MVCallController::onBack() {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    // While the call is ringing the screen cannot be left this way. Otherwise it is just hidden
    // and the session is not told, so going back does not hang up.
    if (session && session->status() == MVCallStatusRinging)
        return;
    showView(false);
}

// ---- photos

bool MVCallController::courseHasPhotos() const {
    auto session = session_.lock();
    if (!session || !session->courseDealInfo() || !session->courseDealInfo()->courseInfo)
        return false;
    return !session->courseDealInfo()->courseInfo->mvImages.empty();
}

void MVCallController::updateNavbarPhotoButtonVisibility() {
    MV_CHECK_MAIN_LOOP();
    if (!bnPhoto_)
        return;
    auto session = session_.lock();
    // The rule depends on the session's status, the course pictures and the input, so code that
    // changes one of these has to call this method again.
    const bool show = session && session->status() == MVCallStatusTalking && courseHasPhotos() && !isInputOpen();
    bnPhoto_->setHidden(!show);
}

std::vector<std::string> MVCallController::coursePhotoUrls() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::string> urls;
    auto session = session_.lock();
    if (!courseHasPhotos())
        return urls;
    // Pictures without an original address are left out, so positions in this list can differ from
    // those in mvImages: if the second of three has none, index 1 here is the third picture.
    for (const auto& image : session->courseDealInfo()->courseInfo->mvImages)
        if (image && image->oriUrl && !image->oriUrl->empty())
            urls.push_back(*image->oriUrl);
    return urls;
}

size_t MVCallController::coursePhotoStartIndex(size_t photoCount) const {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    // The zero check comes first because photoCount - 1 would wrap round to a huge number.
    if (photoCount == 0 || !session || !session->courseDealInfo())
        return 0;
    const auto remembered =
        MVAppConfigManager::sharedManager()->coursePhotoIndexForDealId(session->courseDealInfo()->dealId);
    // The remembered page is cut to the last picture in case there are fewer now: page 5 with 3
    // pictures gives 2.
    return static_cast<size_t>(std::min<uint64_t>(remembered, photoCount - 1));
}

void MVCallController::onPhoto() {
    MV_CHECK_MAIN_LOOP();
    studentEvent("s_call_page", "s_tag_点击右上角图片");
    const auto urls = coursePhotoUrls();
    // Made once and kept, since later calls compare against it and showView closes it along with
    // the screen.
    if (!coursePhotoBrowserHelper_) {
        coursePhotoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
        coursePhotoBrowserHelper_->setDelegate(
            std::dynamic_pointer_cast<MVPhotoBrowserHelperDelegate>(shared_from_this()));
    }
    if (urls.empty())
        return;
    coursePhotoBrowserHelper_->setImagesWithImageUrls(urls, coursePhotoStartIndex(urls.size()), true,
                                                      shared_from_this());
}

void MVCallController::photoBrowserHelperDidDismissAtPageIndex(MVPhotoBrowserHelper& helper, size_t index) {
    MV_CHECK_MAIN_LOOP();
    auto session = session_.lock();
    // Only the course browser's page is remembered, so a report from another helper is ignored.
    // The page is stored under the deal's id, where coursePhotoStartIndex finds it on the next
    // opening.
    if (&helper != coursePhotoBrowserHelper_.get() || !session || !session->courseDealInfo())
        return;
    MVAppConfigManager::sharedManager()->setCoursePhotoIndex(index, session->courseDealInfo()->dealId);
}

// ---- showing and hiding

void MVCallController::showView(bool show) {
    MV_CHECK_MAIN_LOOP();
    auto& application = platform::Application::shared();
    if (show) {
        view()->setHidden(false);
        // Shown again while showing, the style to give back is still the one from before the first show.
        if (!shown_)
            lastStatusBarStyle_ = ui::Window::statusBarStyle();
        shown_ = true;
        // The phone must not go to sleep during a call. Hiding the screen or destroying it while
        // shown gives this back.
        application.setIdleTimerDisabled(true);
        endEditingOfKeyWindow();
        if (chatPanel_) {
            chatPanel_->reloadDataAndScrollToBottomWithAnimated(false);
            // Messages that arrive while the chat is in view should not raise the unread count;
            // hiding the screen lifts this again.
            chatPanel_->setForbidBadgeIncrease(true);
            chatPanel_->loadMoreIfNeeded();
        }
        ui::Window::setStatusBarStyle(ui::StatusBarStyle::LightContent);
        styleNavigationBar();
        // A second later the keyboard is dismissed once more, in case a field underneath took the
        // focus again meanwhile. A call that is already talking is left out, as its keyboard may
        // belong to the chat input.
        platform::RunLoop::main().dispatchAfter(1, [weak = weakFrom(this)] {
            auto self = weak.lock();
            if (self && (self->status_ == MVCallViewStatusReceive || self->status_ == MVCallViewStatusConnecting))
                endEditingOfKeyWindow();
        });
        studentEvent("s_call_page", "s_tag_页面进入");
        teacherEvent("t_call_page", "t_tag_页面进入");
        return;
    }
    view()->setHidden(true);
    shown_ = false;
    if (chatPanel_) {
        chatPanel_->setForbidBadgeIncrease(false);
        // Both image browsers are closed with the screen, so neither stays open over the app once
        // the call screen is hidden.
        chatPanel_->dismissBrowser();
    }
    if (coursePhotoBrowserHelper_)
        coursePhotoBrowserHelper_->dismiss();
    application.setIdleTimerDisabled(false);
    ui::Window::setStatusBarStyle(lastStatusBarStyle_, false);
    endEditingOfKeyWindow();
}
