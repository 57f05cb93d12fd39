#pragma once

#include "LiveUI/MVLiveBarView.h"
#include "LiveUI/MVLiveChatPanel.h"
#include "LiveUI/MVLiveInfoViewController.h"
#include "LiveUI/MVLiveVideoViewController.h"

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveModel.h"

#include "Interface/Base/MVViewController.h"

#include "Funtion/Kit/M80TimerHolder.h"

#include "ui/NavigationController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What both live rooms share: the panels over each other (video and whiteboard at the back, then the header, the
// comments and the bottom bar), the remaining time, the bottom bar's buttons, the phone kept awake and the back
// swipe off while the room is on top. From its making until it closes the room marks the signed-in user as being
// in its live, which refuses calls meanwhile. The live is always read through the session, which may replace it.
// Main run loop only.
class MVLiveBaseViewController : public MVViewController,
                                 public M80TimerHolderDelegate,
                                 public MVLiveChatViewControllerDelegate {
public:
    static constexpr double kTickSeconds = 0.5;
    static constexpr const char* kStudentPage = "s_live_room_page";
    static constexpr const char* kTeacherPage = "t_live_room_page";
    static constexpr const char* kUsersClassName = "MVLiveBuyersOrInLiveUsersViewController";

    // initWithLive: marks the live as the profile's current one.
    explicit MVLiveBaseViewController(const std::shared_ptr<MVLiveModel>& live);
    ~MVLiveBaseViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void chatViewControllerDidBecomeFirstResponder(ui::ViewController& chatViewController) override;
    void chatViewControllerDidResignFirstResponder(ui::ViewController& chatViewController) override;
    // Clears the mark, then closes as a plain screen does.
    void popSelf() override;
    void timeElapse();
    // Each room shows the text its own way.
    virtual void updateTimeLabel(const std::string& timeString);
    virtual void setWhiteBoardImageWithUrl(const std::optional<std::string>& url);
    void onM80TimerFired(M80TimerHolder& holder) override;

    // ---- the bottom bar's buttons

    void onUsers();
    void onReward();
    void onShare();
    void onKeyboard();

    // ---- properties

    const std::shared_ptr<MVLiveBaseSession>& liveSession() const { return liveSession_; }
    std::shared_ptr<MVLiveModel> live() const { return liveSession_ ? liveSession_->live() : nullptr; }
    const std::string& timeString() const { return timeString_; }
    const std::optional<std::string>& whiteBoardImageWithUrl() const { return whiteBoardImageWithUrl_; }
    M80TimerHolder& timeHolder() { return *timeHolder_; }
    // Each made and attached on first use.
    std::shared_ptr<MVLiveVideoViewController> videoViewController();
    std::shared_ptr<MVLiveInfoViewController> infoViewController();
    std::shared_ptr<MVLiveChatPanel> chatViewController();
    std::shared_ptr<MVLiveBarView> barView();
    // What the session's engine draws in: a clear view filling the video panel's video view.
    const std::shared_ptr<ui::View>& previewView() const { return previewView_; }

    // The live this room marked as the profile's current one.
    const std::shared_ptr<MVLiveModel>& markedLive() const { return markedLive_; }

protected:
    void setLiveSession(std::shared_ptr<MVLiveBaseSession> session) { liveSession_ = std::move(session); }
    // Once, from viewDidLoad.
    virtual void configUI();
    // Turns the screen back to portrait when the top screen no longer allows the present orientation.
    void attemptRotationToDeviceOrientation();
    // Clears the profile's current live only while it is still this room's mark: a room closing late never
    // clears the mark of a room opened after it.
    void clearCurrentLive();

private:
    void wireBar();

    std::unique_ptr<M80TimerHolder> timeHolder_;
    std::string timeString_;
    std::shared_ptr<MVLiveBaseSession> liveSession_;
    std::shared_ptr<MVLiveVideoViewController> videoViewController_;
    std::shared_ptr<MVLiveInfoViewController> infoViewController_;
    std::shared_ptr<MVLiveChatPanel> chatViewController_;
    std::shared_ptr<MVLiveBarView> barView_;
    std::shared_ptr<ui::View> previewView_;
    std::optional<std::string> whiteBoardImageWithUrl_;
    std::shared_ptr<MVLiveModel> markedLive_;
    uint64_t markNumber_ = 0;
    // The stack the room was last shown in, still known after it has left it.
    std::weak_ptr<ui::NavigationController> lastNavigation_;
};
