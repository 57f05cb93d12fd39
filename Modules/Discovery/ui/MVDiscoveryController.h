#pragma once

#include "ChatGroup/MVChatGroupHotListModel.h"
#include "Live/MVLivePlaybackHotListModel.h"
#include "LiveUI/MVLiveTableViewCell.h"
#include "Podcast/MVPodcastListModel.h"
#include "PodcastUI/MVPodcastCell.h"
#include "Program/MVProgramListModel.h"
#include "ProgramUI/MVProgramAlbumTableViewCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "platform/NotificationCenter.h"

#include <cstddef>
#include <memory>
#include <string>

// One scrolling page sampling five popular catalogues: program albums, programs, live replays, podcasts and chat
// groups, each under a title row that opens its full list. The five first pages load together and the page
// redraws once, when the last reply is in; a cycle shows at most one error toast, and a cycle in which nothing
// loaded keeps what an earlier one showed. It reloads on a pull, on a tap on the no-data hint, on a return from
// the background while it shows, and on its next appearance after one while it did not. Main run loop only.
class MVDiscoveryController : public MVCustomTableViewController, public MVPodcastCellDelegate {
public:
    static constexpr const char* kClassName = "MVDiscoveryController";
    static constexpr char kEvent[] = "discoveryPage";
    static constexpr long kSectionCount = 13;
    // The program, podcast and group sections show this many of their lists at most.
    static constexpr size_t kMaxListRows = 3;
    static constexpr double kTitleRowHeight = 44;
    static constexpr double kSpacerHeight = 10;
    // The full-list screens the title rows open.
    static constexpr const char* kAlbumListScreen = "MVDiscoveryProgramAlbumListController";
    static constexpr const char* kProgramListScreen = "MVDiscoveryProgramListController";
    static constexpr const char* kPlaybackListScreen = "MVDiscoveryLivePlaybackListController";
    static constexpr const char* kPodcastListScreen = "MVDiscoveryPodcastListController";
    static constexpr const char* kGroupSearchScreen = "MVChatGroupSearchController";

    enum Section : long {
        SectionAlbumTitle = 0,
        SectionAlbumShelf = 1,
        SectionProgramTitle = 2,
        SectionPrograms = 3,
        SectionProgramSpacer = 4,
        SectionPlaybackTitle = 5,
        SectionPlaybackShelf = 6,
        SectionPlaybackSpacer = 7,
        SectionPodcastTitle = 8,
        SectionPodcasts = 9,
        SectionPodcastSpacer = 10,
        SectionGroupTitle = 11,
        SectionGroups = 12,
    };

    ~MVDiscoveryController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void buildUI();
    void buildModel();
    // One load cycle: the first page of all five lists.
    void reloadDataAtFirst();
    // Ends a cycle; ok when at least one list loaded.
    void loadAllData(bool ok);
    // "点击屏幕刷新" over the whole page; a tap starts a cycle.
    std::shared_ptr<ui::View> createNoDataView() override;
    void applicationWillEnterForeground();

    void avatarClickedAtPodcastCell(MVPodcastCell& cell, const std::shared_ptr<MVUserModel>& user) override;

    const std::shared_ptr<MVProgramAlbumListModel>& programAlbumHotListModel() const { return albums_; }
    const std::shared_ptr<MVProgramListModel>& programHotListModel() const { return programs_; }
    const std::shared_ptr<MVLivePlaybackHotListModel>& livePlaybackHotListModel() const { return playbacks_; }
    const std::shared_ptr<MVPodcastListModel>& podcastHotListModel() const { return podcasts_; }
    const std::shared_ptr<MVChatGroupHotListModel>& chatGroupHotListModel() const { return groups_; }
    // Made on first use over the albums, and again whenever the album list holds other albums than it shows.
    const std::shared_ptr<MVProgramAlbumTableViewCell>& programAlbumTableViewCell();
    // Made on first use over the replays, and again whenever the replay list holds other replays than it shows.
    const std::shared_ptr<MVLiveTableViewCell>& liveTableViewCell();
    bool needRefresh() const { return needRefresh_; }

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    std::shared_ptr<ui::TableViewCell> titleRow(ui::TableView& tableView, const std::string& key);
    void pushScreen(const std::string& className, const nlohmann::json& arguments, const std::string& tag);
    void pushScreen(const std::shared_ptr<ui::ViewController>& screen, const std::string& tag);
    void stopPullToRefresh();

    std::shared_ptr<MVProgramAlbumListModel> albums_;
    std::shared_ptr<MVProgramListModel> programs_;
    std::shared_ptr<MVLivePlaybackHotListModel> playbacks_;
    std::shared_ptr<MVPodcastListModel> podcasts_;
    std::shared_ptr<MVChatGroupHotListModel> groups_;
    std::shared_ptr<MVProgramAlbumTableViewCell> albumShelf_;
    std::shared_ptr<MVLiveTableViewCell> liveShelf_;
    bool needRefresh_ = false;
    platform::NotificationToken foregroundToken_;
};
