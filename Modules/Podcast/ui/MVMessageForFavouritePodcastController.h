#pragma once

#include "Podcast/MVPodcastHasNewManager.h"
#include "PodcastUI/MVPodcastCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>

// "我关注的播客": the podcasts of the teachers the user follows, over the shared followed-teachers entry. Every
// appearance clears the entry's unread count; an empty list says how to get podcasts here.
class MVMessageForFavouritePodcastController : public MVCustomTableViewController,
                                               public MVPodcastCellDelegate,
                                               public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVMessageForFavouritePodcastController";

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;
    ui::Color hintViewBackgroundColorWith(int64_t hintType) override;
    std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message) override;
    void avatarClickedAtPodcastCell(MVPodcastCell& cell, const std::shared_ptr<MVUserModel>& user) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    std::shared_ptr<MVPodcastModel> podcastAt(long row) const;

    // The shared entry, held for the page's life.
    std::shared_ptr<MVPodcastHasNewManager> manager_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    platform::NotificationToken podcastEditsToken_;
};
