#pragma once

#include "Podcast/MVPodcastModel.h"
#include "PodcastUI/MVPodcastCell.h"

#include "Base/QBListModel.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Menu/MVDropdownView.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>

// The teacher's "我的播客": her own podcasts from the teacher's podcast store, the profile's podcast count in the
// title, and an add button whose drop-down opens the audio or the video editor. It keeps no rows of its own: the
// store's pages and its updated notification reload it.
class MVTeacherMyPodcastListViewController : public MVCustomTableViewController,
                                             public QBListModelDelegate,
                                             public MVDropdownViewDelegate,
                                             public MVPodcastCellDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherMyPodcastListViewController";
    // The drop-down's frame: this far from the right edge, this wide, below the bar.
    static constexpr double kDropdownWidth = 140;
    static constexpr double kDropdownRightGap = 6;
    static constexpr double kDropdownTop = 64;
    static constexpr double kDropdownHeight = 88;

    ~MVTeacherMyPodcastListViewController() override;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadMore() override;

    void buildUI();
    void buildTableView();
    void buildModel();
    void reloadInfo();
    void reloadData();
    void onAdd();

    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) override;
    void getListFailureWithListModel(const std::shared_ptr<QBListModel>& listModel, const QBError& error) override;
    void dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView, unsigned long index) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVDropdownView>& dropdownView() const { return dropdownView_; }

private:
    std::shared_ptr<MVPodcastModel> podcastAt(long row) const;

    std::shared_ptr<MVDropdownView> dropdownView_;
    // The store this screen listens to, for letting go of it without making one.
    std::weak_ptr<QBListModel> store_;
    platform::NotificationToken updatedToken_;
};
