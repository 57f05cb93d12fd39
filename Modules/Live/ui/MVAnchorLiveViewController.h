#pragma once

#include "LiveUI/MVLiveBaseViewController.h"

#include "Live/MVLiveAnchorSession.h"

#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <string>

// The live room of the teacher who broadcasts: the camera preview behind the comments, the start button once the
// stream channel is ready, the camera switch, a picture from the photo library shown to every viewer as a
// whiteboard, and closing, which ends the broadcast and leads to the income page in place of the room. A room left
// in the background for a minute closes itself; signing out ends the broadcast. Main run loop only.
class MVAnchorLiveViewController final : public MVLiveBaseViewController,
                                         public MVLiveAnchorSessionDelegate,
                                         public QBAssetsMultiSelectionViewControllerDelegate {
public:
    static constexpr const char* kClassName = "MVAnchorLiveViewController";
    static constexpr const char* kPage = "t_live_room_page";
    static constexpr double kBackgroundCloseSeconds = 60;
    // The camera button's right margin per 320 points of screen width.
    static constexpr double kCameraRightPer320 = 6;

    // The capture adapter is a new one on the process's engine unless one is given.
    static std::shared_ptr<MVAnchorLiveViewController>
    initWithLive(const std::shared_ptr<MVLiveModel>& live, std::shared_ptr<MVLiveCaptureKitProtocol> kit = nullptr);
    explicit MVAnchorLiveViewController(const std::shared_ptr<MVLiveModel>& live);
    ~MVAnchorLiveViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) override;

    // The dismiss button: asks before closing, whether or not the broadcast has started.
    void popSelf() override;
    void updateTimeLabel(const std::string& timeString) override;
    void setWhiteBoardImageWithUrl(const std::optional<std::string>& url) override;
    void chatViewControllerDidBecomeFirstResponder(ui::ViewController& chatViewController) override;
    void chatViewControllerDidResignFirstResponder(ui::ViewController& chatViewController) override;

    // ---- the session
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override;
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override;
    // Shown as a toast over whichever screen is up.
    void failureAtSession(const std::shared_ptr<MVLiveBaseSession>& session, const std::string& message) override;
    void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveAnchorSession>& session, int64_t status,
                                                 int64_t oldStatus) override;
    void sessionNetworkStatusChanged(const std::shared_ptr<MVLiveAnchorSession>& session,
                                     bool isInBadNetworking) override;

    // ---- the picker
    void assetsMultiSelectViewControllerWillCancel(QBAssetsMultiSelectionViewController& picker) override;
    void assetsMultiSelectViewControllerWillComplete(QBAssetsMultiSelectionViewController& picker,
                                                     const Assets& assets) override;

    // ---- controls and handlers
    void onStart();
    void onSwitch();
    void onMore();
    void onWhiteBoardButtonTapped();
    void closeWhiteBoardTapped();
    void pickImage();
    // A picture sets the whiteboard; none takes it away.
    void updateWhiteBoardWithImage(const std::shared_ptr<MVImageModel>& image);
    // Ends the broadcast if it runs, leaves the room and closes it: to the income page after a stop.
    void exitLiveRoom();
    void accountWillSignOut();
    void didEnterBackground();
    void willEnterForeground();
    void removeTimer();

    // ---- properties
    std::shared_ptr<MVLiveAnchorSession> anchorSession() const;
    const std::shared_ptr<ui::Button>& bnStart() const { return bnStart_; }
    const std::shared_ptr<ui::View>& bnStartContainerView() const { return bnStartContainerView_; }
    const std::shared_ptr<ui::ImageView>& zoomOutImageView() const { return zoomOutImageView_; }
    const std::shared_ptr<ui::Button>& bnCamera() const { return bnCamera_; }
    const std::shared_ptr<ui::Button>& bnCloseWhiteBoard() const { return bnCloseWhiteBoard_; }
    std::shared_ptr<ui::Button> bnWhiteBoardImage();
    const std::shared_ptr<ui::LayoutConstraint>& cameraRightCt() const { return cameraRightCt_; }
    bool isHideText() const { return isHideText_; }
    bool hasBackgroundTimer() const { return timer_ != nullptr; }

private:
    void buildViews();
    void buildUI();
    // The room as the base closes it, without a question.
    void closeRoom();

    std::shared_ptr<ui::Button> bnStart_;
    std::shared_ptr<ui::View> bnStartContainerView_;
    std::shared_ptr<ui::ImageView> zoomOutImageView_;
    std::shared_ptr<ui::Button> bnWhiteBoardImage_;
    std::shared_ptr<ui::Button> bnCamera_;
    std::shared_ptr<ui::Button> bnCloseWhiteBoard_;
    std::shared_ptr<ui::LayoutConstraint> cameraRightCt_;
    bool isHideText_ = false;
    platform::TimerRef timer_;
    // Set once the room has begun to close: a second close (the background timer, a removal, a sign-out) is
    // nothing.
    bool closing_ = false;
    std::vector<platform::NotificationToken> observers_;
};
