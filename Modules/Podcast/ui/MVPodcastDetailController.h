#pragma once

#include "PodcastUI/MVPodcastDetailCell.h"

#include "Podcast/MVPodcastModel.h"
#include "ReviewUI/MVReviewController.h"

#include "Interface/Base/MVCustomTableViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The page of one podcast, followed by its comment thread. Opened with a list's model it draws that object at
// once and refreshes the same object from the service, so the row shows the new values too. The signed-in
// author gets a menu (share, edit, delete); everyone else a share button; neither before the podcast has loaded.
// Deleting closes the page: dismissed when it is the first screen of its stack (it was presented), else popped.
class MVPodcastDetailController : public MVCustomTableViewController, public MVPodcastDetailCellDelegate {
public:
    static constexpr const char* kClassName = "MVPodcastDetailController";
    enum class RightButton { None, More, Share };

    static std::shared_ptr<MVPodcastDetailController> initWithPodcastId(int64_t podcastId);
    static std::shared_ptr<MVPodcastDetailController> initWithPodcast(std::shared_ptr<MVPodcastModel> podcast);
    ~MVPodcastDetailController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::shared_ptr<ui::View> createNoDataView() override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;

    void onMore();
    void followAction() override;
    void unFollowAction() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    int64_t podcastId() const { return podcastId_; }
    const std::shared_ptr<MVPodcastModel>& podcast() const { return podcast_; }
    const std::shared_ptr<MVPodcastDetailCell>& podcastDetailCell() const { return podcastDetailCell_; }
    const std::shared_ptr<MVReviewController>& reviewController() const { return reviewController_; }
    RightButton rightButton() const { return rightButton_; }
    bool isLoaded() const { return loaded_; }
    // Whether the bar's button takes taps (not while a load runs).
    bool isMoreEnabled() const { return moreEnabled_; }

private:
    void setUpReviewThread();
    void loadPodcast();
    void putRightButton();
    bool isAuthor() const;
    void share();
    void edit();
    void confirmDelete();
    void closeAfterDelete();
    std::shared_ptr<MVPodcastDetailCellDelegate> cellDelegate();

    int64_t podcastId_ = 0;
    std::shared_ptr<MVPodcastModel> podcast_;
    std::shared_ptr<MVPodcastDetailCell> podcastDetailCell_;
    std::shared_ptr<MVReviewController> reviewController_;
    RightButton rightButton_ = RightButton::None;
    bool loaded_ = false;
    bool moreEnabled_ = false;
};
