#pragma once

#include "PeopleUI/MVTeacherDetailForTeacherView.h"

#include "Interface/Badge/MVBadgeView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/CollectionHolder/MVCollectionViewHolder.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// The teacher edition's first tab, the teacher's desk: the own header with the accept-calls button over a grid
// of functions, a title with the name and online state, sharing the own card, pending evaluations and the bar
// back to a running call.
class MVHomeForTeacherViewController : public MVViewController, public MVTeacherDetailForTeacherViewDelegate {
public:
    static constexpr char kEvent[] = "t_home_page";
    static constexpr double kSpacing = 3;
    // Above this offset the bar is white; the header is in sight below it.
    static constexpr double kBarSwitchOffset = -64;
    static constexpr int64_t kSupportAccountId = 133425;
    static constexpr double kTitleWidth = 220;
    static constexpr double kTitleHeight = 30;
    static constexpr double kSignedFlagSide = 16;
    static constexpr double kSignedFlagGap = 4;

    MVHomeForTeacherViewController();
    ~MVHomeForTeacherViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void reloadInfo();
    void updateData() { reloadInfo(); }
    void refreshNearLiveAndReserve();
    void changeNavigationBar();
    void setHint();
    void applicationWillEnterForeground();
    // "HH:mm" of a time later today; empty for none (below 0.001) or another day.
    static std::string recentTime(double time);
    // Columns of the function grid: 4 on a pad, else 3.
    static long columns();
    // The one-time photo tip: a signed-in teacher with a self-introduction and a voice introduction but at most
    // two album photos.
    static bool shouldShowPhotoTip();
    // The signed-in account is a signed teacher: the mark beside the title.
    static bool isSignedTeacher();

    bool crownClicked() override;
    bool avatarClicked() override;
    bool rateDetailClicked() override;
    bool followerClicked() override;
    // The accept-calls button's action: MVOnlineButton::kActionOnline goes online, any other stops.
    bool onlineButtonClickedWithAction(int64_t action) override;

    void onHint(ui::Control& sender);
    void onShare();
    void onEvaluate(ui::Control& sender);
    void onCallFeedback(ui::Control& sender);

    const std::shared_ptr<MVCollectionViewHolder>& collectionViewHolder() const { return collectionViewHolder_; }
    const std::shared_ptr<MVTeacherDetailForTeacherView>& userDetailView() const { return userDetailView_; }
    const std::shared_ptr<ui::Label>& navTitleLabel() const { return navTitleLabel_; }
    const std::shared_ptr<ui::ImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const std::shared_ptr<ui::Button>& hintButton() const { return hintButton_; }
    const std::shared_ptr<ui::Button>& evaluateButton() const { return evaluateButton_; }
    const std::shared_ptr<MVBadgeView>& evaluateButtonBadgeView() const { return evaluateButtonBadgeView_; }
    const std::shared_ptr<ui::Button>& callButton() const { return callButton_; }
    const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }
    double recentLiveTime() const { return recentLiveTime_; }
    double recentReserveTime() const { return recentReserveTime_; }

    MVCollectionViewHolderItemRef itemLive, itemReserve, itemCourse, itemPodcast, itemChatGroup, itemFollowing,
        itemOrder, itemDiscover, itemLiveAll, itemTargetAll;

private:
    void showPhotoTipIfNeeded();
    void buildModel();
    void buildUI();
    void buildCollectionView();
    void configureItems();
    // The grid always scrolls far enough for the header to pass under the bar (which then turns white) and for
    // its last row to clear what covers the bottom of the screen.
    void updateScrollRange();
    void layoutTitle();
    // Pushes the screen of the class, animated, without the bottom bar.
    void push(const std::string& className, const nlohmann::json& arguments = nlohmann::json::object(),
              const std::string& title = {});
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen);
    MVCollectionViewHolderItemRef makeItem(const std::string& className, const char* tag);
    const std::shared_ptr<ui::Button>& makeCallButton();
    bool isVerified() const;
    // Only a verified teacher shares the card. The bar skips hidden items as it lays out, so it lays out again.
    void updateShareButton();

    std::shared_ptr<MVCollectionViewHolder> collectionViewHolder_;
    std::shared_ptr<MVTeacherDetailForTeacherView> userDetailView_;
    std::shared_ptr<ui::View> navTitleView_;
    std::shared_ptr<ui::Label> navTitleLabel_;
    std::shared_ptr<ui::ImageView> signedFlagImageView_;
    std::shared_ptr<ui::Button> hintButton_;
    std::shared_ptr<ui::Button> evaluateButton_;
    std::shared_ptr<MVBadgeView> evaluateButtonBadgeView_;
    std::shared_ptr<ui::Button> callButton_;
    std::shared_ptr<ui::Button> shareButton_;
    double recentLiveTime_ = 0;
    double recentReserveTime_ = 0;
    bool barIsWhite_ = true;
    // The base screen paints the bar white at every appearance: the look is applied again then.
    bool barLookApplied_ = false;
    std::vector<platform::NotificationToken> tokens_;
};
