#pragma once

#include "Podcast/MVPodcastListModel.h"
#include "PodcastUI/MVPodcastCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>

// One paged list of podcasts with their authors' avatars, without a bar of its own: a page of the podcast tabs.
// Reaching the end loads the next page; a row opens the podcast's page, an avatar the author's.
class MVMessageForPodcastListViewController : public MVCustomTableViewController,
                                              public MVPodcastCellDelegate,
                                              public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVMessageForPodcastListViewController";

    static std::shared_ptr<MVMessageForPodcastListViewController>
    initWithPodcastListModel(std::shared_ptr<MVPodcastListModel> listModel);

    void viewDidLoad() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;
    ui::Color hintViewBackgroundColorWith(int64_t hintType) override;
    void avatarClickedAtPodcastCell(MVPodcastCell& cell, const std::shared_ptr<MVUserModel>& user) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVPodcastListModel>& podcastListModel() const { return podcastListModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    std::shared_ptr<MVPodcastModel> podcastAt(long row) const;

    std::shared_ptr<MVPodcastListModel> podcastListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    platform::NotificationToken podcastEditsToken_;
};
