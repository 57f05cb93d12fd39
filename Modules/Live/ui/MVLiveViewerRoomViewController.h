#pragma once

#include "LiveUI/MVLiveBaseViewController.h"
#include "LiveUI/MVLiveViewerPayTipViewController.h"

#include "Live/MVLiveViewerSession.h"

#include "Interface/ImageView/MVImageView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The live room as a viewer sees it: the broadcast behind the comments, the information panel telling what the
// stream does, a head view naming the teacher with the remaining time while the broadcast plays, a follow button
// at its end, and a "more" menu (the live's details, the comments on or off, a report). When the service wants the
// live bought first, or the free time is used up, the pay sheet covers the room. A call that connects, a removal
// from the room or a confirmed exit closes it. Main run loop only.
class MVSpectatorLiveViewController final : public MVLiveBaseViewController,
                                            public MVLiveSpectatorSessionDelegate,
                                            public MVSpectatorPayLiveTipViewControllerDelegate {
public:
    static constexpr const char* kClassName = "MVSpectatorLiveViewController";
    static constexpr const char* kDetailClassName = "MVLiveDetailViewController";
    static constexpr const char* kStudentPage = "s_live_room_page";
    static constexpr const char* kTeacherPage = "t_live_room_page";
    // The call status at which a call has been answered and joins: the room gives way.
    static constexpr int64_t kCallConnectingStatus = 3;
    static constexpr double kHeadHeight = 36;
    static constexpr double kHeadHeightPad = 46;

    // The player adapter is a new one on the process's player unless one is given.
    static std::shared_ptr<MVSpectatorLiveViewController>
    initWithLive(const std::shared_ptr<MVLiveModel>& live, std::shared_ptr<MVLivePlayerKitProtocol> kit = nullptr);
    explicit MVSpectatorLiveViewController(const std::shared_ptr<MVLiveModel>& live);
    ~MVSpectatorLiveViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;

    // The dismiss button: asks before leaving.
    void popSelf() override;
    void updateTimeLabel(const std::string& timeString) override;
    void setWhiteBoardImageWithUrl(const std::optional<std::string>& url) override;

    // ---- the session
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override;
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override;
    // Shown as a toast over whichever screen is up.
    void failureAtSession(const std::shared_ptr<MVLiveBaseSession>& session, const std::string& message) override;
    void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveSpectatorSession>& session, int64_t status,
                                                 int64_t oldStatus) override;
    void sessionNeedBuy(const std::shared_ptr<MVLiveSpectatorSession>& session) override;

    // ---- the pay sheet
    void paySuccessWithViewController(MVSpectatorPayLiveTipViewController& controller) override;
    void cancelWithViewController(MVSpectatorPayLiveTipViewController& controller) override;

    // ---- controls and handlers
    void onFollow();
    void onMore();
    void onTeacherDetail();
    void updateFollowButton();
    void callStatusChanged(const platform::Notification& notification);
    void accountWillSignOut();
    void didEnterBackground();
    void willEnterForeground();
    void followStatusUpdate(const platform::Notification& notification);

    // ---- properties
    std::shared_ptr<MVLiveSpectatorSession> spectatorSession() const;
    // The opener's refer id, sent with a purchase; set before the room shows.
    void setReferId(int64_t referId) { referId_ = referId; }
    int64_t referId() const { return referId_; }
    bool isHideText() const { return isHideText_; }
    const std::shared_ptr<ui::Button>& bnFollow() const { return bnFollow_; }
    const std::shared_ptr<ui::View>& bnFollowContainerView() const { return bnFollowContainerView_; }
    const std::shared_ptr<ui::View>& headView() const { return headView_; }
    const std::shared_ptr<MVImageView>& headAvataImageView() const { return headAvataImageView_; }
    const std::shared_ptr<ui::Label>& headNameLabel() const { return headNameLabel_; }
    const std::shared_ptr<ui::Label>& headTimeLabel() const { return headTimeLabel_; }
    const std::shared_ptr<MVSpectatorPayLiveTipViewController>& payLiveTipViewController() const {
        return payLiveTipViewController_;
    }

private:
    void buildViews();
    void buildUI();
    // Fills the head view from the live's owner.
    void showOwner();
    // The head view shows only while neither a whiteboard picture nor the information panel names the teacher.
    void updateHeadView();
    void showDetail();
    void switchComments();
    void reportLive();
    // Leaves the room and closes it without a question; once.
    void leaveAndClose();

    std::shared_ptr<ui::Button> bnFollow_;
    std::shared_ptr<ui::View> bnFollowContainerView_;
    std::shared_ptr<ui::View> headView_;
    std::shared_ptr<MVImageView> headAvataImageView_;
    std::shared_ptr<ui::Label> headNameLabel_;
    std::shared_ptr<ui::Label> headTimeLabel_;
    std::shared_ptr<MVSpectatorPayLiveTipViewController> payLiveTipViewController_;
    bool isHideText_ = false;
    int64_t referId_ = 0;
    // Set once the room has begun to close: a second way out (a call, a removal, a cancelled sheet) is nothing.
    bool closing_ = false;
    std::vector<platform::NotificationToken> observers_;
};
