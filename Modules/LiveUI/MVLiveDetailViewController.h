#pragma once

#include "LiveUI/MVLiveDetailRules.h"

#include "Live/MVLiveModel.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVImageView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstdint>
#include <functional>
#include <memory>

// The page of one live: the header with cover, state and title, and one main button whose title and action follow
// the live's state and the viewer's relation to it (enter the room, enrol, buy or watch the playback). The owner
// gets a menu to share, edit or delete the live; everybody else a share button.
class MVLiveDetailViewController : public MVViewController {
public:
    static constexpr const char* kClassName = "MVLiveDetailViewController";
    // Screens opened by class name.
    static constexpr const char* kSpectatorScreen = "MVSpectatorLiveViewController";
    static constexpr const char* kAnchorScreen = "MVAnchorLiveViewController";
    static constexpr const char* kPlaybackScreen = "MVLivePlayBackViewController";
    static constexpr const char* kEditScreen = "MVTeacherEditLiveViewController";
    static constexpr const char* kShareScreen = "MVShareViewController";

    static std::shared_ptr<MVLiveDetailViewController> initWithLiveId(int64_t liveId);
    static std::shared_ptr<MVLiveDetailViewController> initWithLiveIdReferId(int64_t liveId, int64_t referId);
    ~MVLiveDetailViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void reloadInfo();
    void updateEnterButtonStatus();
    void onEnter();
    void onPlayBack();
    void onMore();
    void onShare();
    // `then` runs after a successful enrolment.
    void enroll(std::function<void()> then);
    // `then` runs once the playback may be watched.
    void buyPlayBackSuccessBlock(std::function<void()> then);

    int64_t liveId() const { return liveId_; }
    int64_t referId() const { return referId_; }
    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    const MVLiveDetailRules::MainButton& mainButton() const { return mainButton_; }
    bool isBuying() const { return buying_ != nullptr; }

    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::ImageView>& stateImageView() const { return stateImageView_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& countLabel() const { return countLabel_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<ui::Button>& bnEnter() const { return bnEnter_; }
    const std::shared_ptr<ui::Button>& bnPlayback() const { return bnPlayback_; }

private:
    void buildViews();
    void load();
    void buildRightBarButtonItem();
    void enter();
    void deleteLive();
    void pushScreen(const char* className, const nlohmann::json& arguments);
    void showBuyFailure(bool balanceTooLow, const std::string& message);

    int64_t liveId_ = 0;
    int64_t referId_ = 0;
    std::shared_ptr<MVLiveModel> live_;
    MVLiveDetailRules::MainButton mainButton_;
    std::shared_ptr<QBRequestHandle> loading_;
    std::shared_ptr<QBRequestHandle> buying_;
    platform::NotificationToken liveUpdated_;

    std::shared_ptr<ui::View> headerView_;
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::ImageView> stateImageView_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> countLabel_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<ui::Button> bnEnter_;
    std::shared_ptr<ui::Button> bnPlayback_;
};
