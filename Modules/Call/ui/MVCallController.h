#pragma once

#include "CallUI/MVCallChatPanel.h"
#include "CallUI/MVCallComposeBarView.h"

#include "Call/MVCallHooks.h"
#include "Call/MVCallSessionDelegate.h"

#include "MediaUI/MVPhotoBrowserHelper.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Controls/MVVerticalButton.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QBAlertView;

enum MVCallViewStatus : int64_t {
    MVCallViewStatusSend = 0,
    MVCallViewStatusReceive = 1,
    MVCallViewStatusConnecting = 2,
    MVCallViewStatusInCall = 3,
};

enum MVCallHintType : int64_t {
    MVCallHintTypeNone = 0,
    MVCallHintTypeVoice = 1,
    MVCallHintTypeVideo = 2,
    MVCallHintTypeEvaluation = 3,
};

// The full-window screen of one call, laid over the key window when its session shows the call (never pushed or
// presented) and hidden and shown again while the call lasts: the peer, the call's state with a hint line, the time
// talked, both sides' video and the controls of each state. It tells the session what the user does and turns the
// session's callbacks into changes on the screen. Over the call: a text-and-image chat with the peer (its own
// panel, MVCallChatPanel), the course photos of a course call with the page remembered per purchase, and the
// whiteboard picture one side puts over the call. Main run loop only.
class MVCallController : public MVViewController,
                         public MVCallScreen,
                         public MVCallSessionDelegate,
                         public MVCallChatPanelHost,
                         public QBAssetsMultiSelectionViewControllerDelegate,
                         public MVPhotoBrowserHelperDelegate {
public:
    static constexpr const char* kClassName = "MVCallController";
    // A caller may hang up without being asked to wait once this many seconds passed since dialing.
    static constexpr int64_t kHangUpWithoutAskingAfter = 10;
    // The low-balance alert asks for this many minutes beyond the running one.
    static constexpr int64_t kReminderMinutes = 2;
    static constexpr int kPoorNetworkQuality = 3;
    static constexpr double kCourseDetailChannel = 10;
    static constexpr double kInCallViewTopGapClosed = 221;
    static constexpr double kInCallViewTopGapOpen = 30;
    static constexpr double kChatListBottomGapClosed = 190;
    static constexpr double kTitleTopGap = 30;
    static constexpr double kTitleTopGapWithSubtitle = 25;
    static constexpr double kInputFadeDuration = 0.3;
    static constexpr long kWhiteBoardPickerTag = 2;

    MVCallController();
    ~MVCallController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }

    // The session's `initWithSession:`: kept weakly.
    void setSession(const std::weak_ptr<MVCallSession>& session);

    // ---- MVCallScreen
    void showView(bool show) override;
    std::shared_ptr<ui::View> myVideoView() const override;
    std::shared_ptr<ui::View> peerVideoView() const override;

    // ---- MVCallSessionDelegate
    void callSessionDidConnectingWithSession(MVCallSession& session) override;
    void callSessionDidConnectedWithSession(MVCallSession& session) override;
    void callSessionReConnectingWithSession(MVCallSession& session) override;
    void callSessionTimeChangeWithSession(MVCallSession& session, int64_t elapse) override;
    void callSessionPeerVideoSwitchWithSession(MVCallSession& session, bool isPeerEnableVideo) override;
    void callSessionAudioMediaQualityWithSession(MVCallSession& session, int quality) override;
    void callSessionDidSetWhiteBoard(const std::optional<std::string>& imageUrl) override;

    // ---- the chat panel's host
    void chatPanelInputDidClose() override;
    void chatPanelComposeBarDidMove(QBLInputBarView& bar) override;
    void chatPanelLinesDidChange() override;
    void chatPanelPresent(const std::shared_ptr<ui::ViewController>& screen) override;

    // ---- the whiteboard's pickers and the course photos' browser
    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;
    void assetsMultiSelectViewControllerWillCompleteWithImage(QBAssetsMultiSelectionViewController& picker,
                                                              const std::shared_ptr<MVImageModel>& image) override;
    void setViewControllerDelegete(QBAssetsMultiSelectionViewController& nestedPicker) override;
    void photoBrowserHelperDidDismissAtPageIndex(MVPhotoBrowserHelper& helper, size_t index) override;

    // ---- course photos and the whiteboard
    void updateNavbarPhotoButtonVisibility();
    void onPhoto();
    // The course photos' addresses, in order.
    std::vector<std::string> coursePhotoUrls() const;
    // The page the course photos open at: the remembered one, the last photo when fewer are left.
    size_t coursePhotoStartIndex(size_t photoCount) const;
    void peerSqureHeadPicTapped();
    // The callee's way to put a picture over the call: the course photos (with the device's photos behind
    // them) or the device's photos.
    void pickWhiteBoardImage();

    // ---- the screen's operations
    void setStatus(int64_t status, const std::string& hint, int64_t hintType);
    void reloadViews();
    void setIsMyVideoOn(bool on);
    void setIsPeerVideoOn(bool on);
    bool isVideoViewsShow() const { return isMyVideoOn_ || isPeerVideoOn_; }
    bool isAudioViewShow() const;
    // The signed-in teacher answers a peer on Wi-Fi that can send video with video; never outside the teacher
    // edition.
    bool isAnswerAtVideo() const;
    void answerWithEnableVideo(bool enableVideo);
    // " / <left>" of a course call whose purchase has an hour or less left; empty otherwise.
    std::string getLeftTime() const;
    void setTime(const std::string& time);
    // The text of the time talked, with what is left of a course call.
    std::string timeTextForElapse(int64_t elapse) const;
    // Whether the balance left after paying the running minute covers less than the reminder's minutes.
    static bool isBalanceLow(double balance, double price, int64_t elapse);

    // The controls' actions.
    void onHangUpForSendView();
    void onHangUpForReceiveView();
    void onAnswer();
    void onAnswerAtAudio();
    void onOnOffVideo();
    void onHangUpForInCall();
    void onChat();
    void onSwitchCamera();
    void onBack();
    void onMoneyTapped();
    // Opens or closes the chat's input, making room for it.
    void showInputBox(bool show);

    // ---- state
    std::shared_ptr<MVCallSession> session() const { return session_.lock(); }
    int64_t status() const { return status_; }
    const std::string& hint() const { return hint_; }
    int64_t hintType() const { return hintType_; }
    const std::string& time() const { return time_; }
    bool isMyVideoOn() const { return isMyVideoOn_; }
    bool isPeerVideoOn() const { return isPeerVideoOn_; }
    bool hasReminded() const { return hasReminded_; }
    ui::StatusBarStyle lastStatusBarStyle() const { return lastStatusBarStyle_; }
    std::shared_ptr<QBAlertView> alertViewHandle() const { return alertViewHandle_.lock(); }
    double ivTitleLabelTopGap() const { return ivTitleLabelTopGap_; }
    double inCallViewTopGap() const { return inCallViewTopGap_; }
    double icvTableViewBottomGap() const { return icvTableViewBottomGap_; }
    // The chat with the peer; none before the view loads.
    const std::shared_ptr<MVCallChatPanel>& chatPanel() const { return chatPanel_; }
    const std::shared_ptr<MVPhotoBrowserHelper>& coursePhotoBrowserHelper() const { return coursePhotoBrowserHelper_; }

    // ---- views
    const std::shared_ptr<ui::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<ui::Button>& bnPhoto() const { return bnPhoto_; }
    const std::shared_ptr<ui::Button>& bnMoney() const { return bnMoney_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& backgroundMaskImageView() const { return backgroundMaskImageView_; }
    const std::shared_ptr<ui::View>& infoView() const { return infoView_; }
    const std::shared_ptr<ui::Label>& ivTitleLabel() const { return ivTitleLabel_; }
    const std::shared_ptr<ui::Label>& ivSubTitleLabel() const { return ivSubTitleLabel_; }
    const std::shared_ptr<ui::Button>& ivHintButton() const { return ivHintButton_; }
    const std::shared_ptr<ui::Label>& ivNetworkLabel() const { return ivNetworkLabel_; }
    const std::shared_ptr<ui::Label>& ivtimeLabel() const { return ivtimeLabel_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<ui::View>& audioView() const { return audioView_; }
    const std::shared_ptr<MVAvatarImageView>& avAvatarImageView() const { return avAvatarImageView_; }
    const std::shared_ptr<ui::Label>& avNameLabel() const { return avNameLabel_; }
    const std::shared_ptr<ui::View>& videoView() const { return videoView_; }
    const std::shared_ptr<ui::View>& vvMyVideoView() const { return vvMyVideoView_; }
    const std::shared_ptr<ui::View>& vvPeerVideoView() const { return vvPeerVideoView_; }
    const std::shared_ptr<MVImageView>& vvMyVideoImageView() const { return vvMyVideoImageView_; }
    const std::shared_ptr<ui::ImageView>& vvMyVideoMaskImageView() const { return vvMyVideoMaskImageView_; }
    const std::shared_ptr<ui::ImageView>& vvMyVideoFlagImageView() const { return vvMyVideoFlagImageView_; }
    const std::shared_ptr<ui::Button>& vvSwitchCameraButton() const { return vvSwitchCameraButton_; }
    const std::shared_ptr<ui::View>& myVideoViewContainer() const { return myVideoViewContainer_; }
    const std::shared_ptr<MVImageView>& whiteBoardImageView() const { return whiteBoardImageView_; }
    const std::shared_ptr<MVImageView>& peerSquareHeadPicImageView() const { return peerSquareHeadPicImageView_; }
    const std::shared_ptr<ui::View>& sendView() const { return sendView_; }
    const std::shared_ptr<ui::Label>& hintLabelForSendView() const { return hintLabelForSendView_; }
    const std::shared_ptr<ui::Button>& bnHangUpForSendView() const { return bnHangUpForSendView_; }
    const std::shared_ptr<ui::View>& receiveView() const { return receiveView_; }
    const std::shared_ptr<ui::Button>& bnHangUpForReceiveView() const { return bnHangUpForReceiveView_; }
    const std::shared_ptr<ui::Button>& bnAnswerForReceiveView() const { return bnAnswerForReceiveView_; }
    const std::shared_ptr<MVVerticalButton>& bnAnswerAtAudioForReceiveView() const {
        return bnAnswerAtAudioForReceiveView_;
    }
    const std::shared_ptr<ui::View>& inCallView() const { return inCallView_; }
    const std::shared_ptr<ui::Button>& bnOnOffVideoInCallView() const { return bnOnOffVideoInCallView_; }
    const std::shared_ptr<ui::Button>& bnHangUpForInCallView() const { return bnHangUpForInCallView_; }
    const std::shared_ptr<ui::Button>& bnChatForInCallView() const { return bnChatForInCallView_; }
    const std::shared_ptr<ui::TableView>& icvTableView() const { return icvTableView_; }

private:
    void statusInit();
    void buildUI();
    // The screen's sections, built in the order they stack.
    void buildViews();
    void buildVideoArea(ui::View& root);
    void buildOwnVideo();
    void buildInfoLines(ui::View& root);
    void buildPeerView();
    void buildCallerControls(ui::View& root);
    void buildCalleeControls(ui::View& root);
    void buildInCallControls(ui::View& root);
    void buildChat();
    void setUserInfo();
    void showTipIfNeeded();
    void showSubtitle(const std::string& subtitle);
    void courseDetailDidArrive();
    void fadeInputCoveredViews(double alpha);
    void presentOverCall(const std::shared_ptr<ui::ViewController>& screen);
    bool isInputOpen() const;
    void remindLowBalanceIfNeeded(MVCallSession& session, int64_t elapse);
    void openRecharge();
    void styleNavigationBar();
    void layoutVideoArea(const ui::Rect& bounds);
    void layoutInfoView();
    void layoutPeerView(double width);
    void layoutControls(const ui::Rect& bounds);
    bool isStudentEdition() const;
    bool courseHasPhotos() const;
    void wire(ui::Button& button, void (MVCallController::*action)());

    std::weak_ptr<MVCallSession> session_;
    int64_t status_ = MVCallViewStatusSend;
    std::string hint_;
    int64_t hintType_ = MVCallHintTypeNone;
    std::string time_;
    bool isMyVideoOn_ = false;
    bool isPeerVideoOn_ = false;
    bool hasReminded_ = false;
    bool shown_ = false;
    ui::StatusBarStyle lastStatusBarStyle_ = ui::StatusBarStyle::Default;
    std::weak_ptr<QBAlertView> alertViewHandle_;
    double ivTitleLabelTopGap_ = kTitleTopGap;
    double inCallViewTopGap_ = kInCallViewTopGapClosed;
    double icvTableViewBottomGap_ = kChatListBottomGapClosed;

    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::Button> bnPhoto_;
    std::shared_ptr<ui::Button> bnMoney_;

    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> backgroundMaskImageView_;
    std::shared_ptr<ui::View> infoView_;
    std::shared_ptr<ui::Label> ivTitleLabel_;
    std::shared_ptr<ui::Label> ivSubTitleLabel_;
    std::shared_ptr<ui::Button> ivHintButton_;
    std::shared_ptr<ui::Label> ivNetworkLabel_;
    std::shared_ptr<ui::Label> ivtimeLabel_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<ui::View> audioView_;
    std::shared_ptr<MVAvatarImageView> avAvatarImageView_;
    std::shared_ptr<ui::Label> avNameLabel_;
    std::shared_ptr<ui::View> videoView_;
    std::shared_ptr<ui::View> vvMyVideoView_;
    std::shared_ptr<ui::View> vvPeerVideoView_;
    std::shared_ptr<MVImageView> vvMyVideoImageView_;
    std::shared_ptr<ui::ImageView> vvMyVideoMaskImageView_;
    std::shared_ptr<ui::ImageView> vvMyVideoFlagImageView_;
    std::shared_ptr<ui::Button> vvSwitchCameraButton_;
    std::shared_ptr<ui::View> myVideoViewContainer_;
    std::shared_ptr<MVImageView> whiteBoardImageView_;
    std::shared_ptr<MVImageView> peerSquareHeadPicImageView_;
    std::shared_ptr<ui::View> sendView_;
    std::shared_ptr<ui::Label> hintLabelForSendView_;
    std::shared_ptr<ui::Button> bnHangUpForSendView_;
    std::shared_ptr<ui::View> receiveView_;
    std::shared_ptr<ui::Button> bnHangUpForReceiveView_;
    std::shared_ptr<ui::Button> bnAnswerForReceiveView_;
    std::shared_ptr<MVVerticalButton> bnAnswerAtAudioForReceiveView_;
    std::shared_ptr<ui::View> inCallView_;
    std::shared_ptr<ui::Button> bnOnOffVideoInCallView_;
    std::shared_ptr<ui::Button> bnHangUpForInCallView_;
    std::shared_ptr<ui::Button> bnChatForInCallView_;
    std::shared_ptr<ui::TableView> icvTableView_;

    std::shared_ptr<MVCallChatPanel> chatPanel_;
    std::shared_ptr<MVPhotoBrowserHelper> coursePhotoBrowserHelper_;
    std::weak_ptr<QBAssetsMultiSelectionViewController> whiteBoardCoursePicker_;
};
