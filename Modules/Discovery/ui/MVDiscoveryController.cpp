/*
 * Shows the discovery page as one table fed by five hot lists: albums, programs, live replays,
 * podcasts and chat groups. A load cycle asks all five for their first page and touches the table
 * just once, after the fifth reply, whether it succeeded or failed. The table methods switch over
 * the same section constants and read their rows straight from the list models. Albums and replays
 * each fill a single shelf row that the controller keeps between reloads; the other lists get
 * ordinary reused rows. A return to the foreground sets needRefresh_, which is answered at once or
 * when the page next appears.
 */
#include "DiscoveryUI/MVDiscoveryController.h"

#include "DiscoveryUI/MVDiscoveryPageStyle.h"

#include "ChatGroupUI/MVChatGroupSearchCell.h"
#include "LiveUI/MVLiveCollectionViewCell.h"
#include "PodcastUI/MVPodcastDetailController.h"
#include "ProgramUI/MVProgramAlbumCell.h"
#include "ProgramUI/MVProgramCell.h"
#include "ProgramUI/MVProgramDetailController.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/PullToRefresh.h"

#include <algorithm>

namespace {

using platform::localized;

// The counters of one load cycle, shared by its five replies; a cycle started meanwhile keeps its own.
struct LoadCycle {
    // Must equal the number of lists requested in reloadDataAtFirst. If it were higher, the cycle
    // would not finish and the refresh control would keep spinning; if lower, the table would
    // reload before the last replies.
    static constexpr int kLists = 5;
    bool anySuccess = false;
    int finished = 0;
    bool errorShown = false;
};

// Limits what the page shows, not what the model holds: with a limit of 3, ten items give 3 rows
// and two items give 2.
long cappedRows(size_t count) {
    return static_cast<long>(std::min(count, MVDiscoveryController::kMaxListRows));
}

template <class T> std::shared_ptr<T> itemOf(const std::vector<std::shared_ptr<QBModel>>& list, long row) {
    // A list can change as soon as its own reply arrives, while the table waits for the fifth. A
    // row the table still knows may therefore be past the end of the list, and it yields null
    // instead of a bad access.
    if (row < 0 || static_cast<size_t>(row) >= list.size())
        return nullptr;
    return std::dynamic_pointer_cast<T>(list[static_cast<size_t>(row)]);
}

// Compares objects by identity and in order, so a reload that brings new objects with equal
// contents counts as a change.
template <class T>
bool sameItems(const std::vector<std::shared_ptr<T>>& shown, const std::vector<std::shared_ptr<QBModel>>& list) {
    if (shown.size() != list.size())
        return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != list[i])
            return false;
    return true;
}

} // namespace

MVDiscoveryController::~MVDiscoveryController() = default;

void MVDiscoveryController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    buildUI();
    // Comes after buildUI, because it attaches the refresh control to the table and starts the
    // first load.
    buildModel();
    foregroundToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::WillEnterForegroundNotification, nullptr,
        platform::weakCall(weakFrom(this),
                           [](MVDiscoveryController& self, const auto&) { self.applicationWillEnterForeground(); }));
}

void MVDiscoveryController::viewDidAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidAppear(animated);
    // Catches up on a return to the foreground that happened while another screen was on top.
    if (needRefresh_)
        reloadDataAtFirst();
}

void MVDiscoveryController::buildUI() {
    MV_CHECK_MAIN_LOOP();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("发现"));
    view()->setBackgroundColor(MVDiscoveryPageStyle::kPageBackground);
    auto& table = *tableView();
    table.setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table.setBackgroundColor(MVDiscoveryPageStyle::kPageBackground);
    // The identifiers registered here are the kClassName values that titleRow and
    // cellForRowAtIndexPath ask for, so a new kind of row needs both places.
    table.registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                            MVHeaderTableViewCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVHeaderTitleWithButtonTableViewCell::cell(); },
                                            MVHeaderTitleWithButtonTableViewCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVProgramCell::cell(); }, MVProgramCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVPodcastCell::cell(); }, MVPodcastCell::kClassName);
    table.registerNibForCellReuseIdentifier([] { return MVChatGroupSearchCell::cell(); },
                                            MVChatGroupSearchCell::kClassName);
}

void MVDiscoveryController::buildModel() {
    MV_CHECK_MAIN_LOOP();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint covers the page until loadAllData takes it away or swaps it for the no-data
    // hint.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    albums_ = MVProgramAlbumListModel::initWithType(MVProgramListTypeHot);
    programs_ = MVProgramListModel::initWithType(MVProgramListTypeHot);
    playbacks_ = MVLivePlaybackHotListModel::create();
    podcasts_ = MVPodcastListModel::initWithType(MVPodcastListTypeHot);
    groups_ = MVChatGroupHotListModel::create();
    const auto& table = tableView();
    auto refresh = ui::PullToRefreshView::attach(
        table, platform::weakCall(weakFrom(this), [](MVDiscoveryController& self) { self.reloadDataAtFirst(); }));
    MVUtilsScreen::configPullToRefreshViewWithScrollView(*table);
    // The state is checked right after this, so the direct call below runs just when the control
    // has not gone into loading by itself. Calling it regardless could request all five lists
    // twice.
    refresh->startAnimating();
    // The trigger refreshes only a shown view; the first cycle must not wait for that.
    if (refresh->state() != ui::PullToRefreshState::Loading)
        reloadDataAtFirst();
}

void MVDiscoveryController::reloadDataAtFirst() {
    MV_CHECK_MAIN_LOOP();
    // Cleared before the requests go out, so a return to the foreground during the cycle can set
    // it again.
    needRefresh_ = false;
    // Owned by the reply blocks together: the counters live until the last of them is released,
    // and an overlapping cycle cannot disturb the count.
    auto cycle = std::make_shared<LoadCycle>();
    auto weak = weakFrom(this);
    auto success = [weak, cycle] {
        auto self = weak.lock();
        if (!self)
            return;
        cycle->anySuccess = true;
        // Replies may come in any order; whichever is the fifth ends the cycle. One success and
        // four failures still give loadAllData(true).
        if (++cycle->finished == LoadCycle::kLists)
            self->loadAllData(cycle->anySuccess);
    };
    auto failure = [weak, cycle](const QBError& error) {
        auto self = weak.lock();
        if (!self)
            return;
        // One message per cycle: with no network, five failures would otherwise show five toasts.
        if (!cycle->errorShown) {
            QBToast::showText(error.errMessage);
            cycle->errorShown = true;
        }
        if (++cycle->finished == LoadCycle::kLists)
            self->loadAllData(cycle->anySuccess);
    };
    // Passing true asks for the first page. The order in this list has no effect on the result,
    // since the blocks just count.
    for (const auto& list :
         std::initializer_list<std::shared_ptr<QBListModel>>{albums_, programs_, playbacks_, podcasts_, groups_})
        list->getListAtFirst(true, success, failure);
}

void MVDiscoveryController::loadAllData(bool ok) {
    MV_CHECK_MAIN_LOOP();
    // True if at least one list loaded. The lists that failed are then shown with whatever their
    // models hold.
    if (ok) {
        UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
        stopPullToRefresh();
        tableView()->reloadData();
        return;
    }
    // After a complete failure the rows on screen stay as they are, and the no-data hint appears
    // just when there is nothing at all to show.
    const bool empty = albums_->list().empty() && programs_->list().empty() && playbacks_->list().empty() &&
                       podcasts_->list().empty() && groups_->list().empty();
    if (empty)
        UIViewControllerLoad::setHintType(*this, QBHintTypeNoData);
    stopPullToRefresh();
}

void MVDiscoveryController::stopPullToRefresh() {
    if (auto refresh = ui::PullToRefreshView::of(*tableView()))
        refresh->stopAnimating();
}

std::shared_ptr<ui::View> MVDiscoveryController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    auto label = hitLabelWithText(localized("点击屏幕刷新"));
    label->setFrame(view()->bounds());
    // The label fills the view and must accept touches, or the tap recognizer below would not see
    // the tap that starts a new load.
    label->setUserInteractionEnabled(true);
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(platform::weakCall(
        weakFrom(this), [](MVDiscoveryController& self, ui::GestureRecognizer&) { self.reloadDataAtFirst(); })));
    return label;
}

void MVDiscoveryController::applicationWillEnterForeground() {
    MV_CHECK_MAIN_LOOP();
    // Set even when the page is in front, where reloadDataAtFirst clears it at once. Otherwise it
    // waits for viewDidAppear.
    needRefresh_ = true;
    if (QBViewControllerUtils::currentViewController().get() == this)
        reloadDataAtFirst();
}

void MVDiscoveryController::avatarClickedAtPodcastCell(MVPodcastCell&, const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

// ---- shelves

const std::shared_ptr<MVProgramAlbumTableViewCell>& MVDiscoveryController::programAlbumTableViewCell() {
    MV_CHECK_MAIN_LOOP();
    // Like the replay row, the shelf keeps its own copy of the albums it was made with.
    const auto& albums = albums_->list();
    // Reloads that leave the album objects unchanged keep the same shelf; a changed, longer or
    // reordered list gets a new one.
    if (!albumShelf_ || !sameItems(albumShelf_->programAlbums(), albums)) {
        std::vector<std::shared_ptr<MVProgramAlbumModel>> shown;
        for (const auto& model : albums)
            if (auto album = std::dynamic_pointer_cast<MVProgramAlbumModel>(model))
                shown.push_back(std::move(album));
        albumShelf_ = MVProgramAlbumTableViewCell::initWithProgramAlbums(std::move(shown));
    }
    // Returns a reference to the member, so a caller that needs the shelf beyond the next rebuild
    // should copy the pointer.
    return albumShelf_;
}

const std::shared_ptr<MVLiveTableViewCell>& MVDiscoveryController::liveTableViewCell() {
    MV_CHECK_MAIN_LOOP();
    // The live row keeps its own copy of the lives it was made with, so a reload that changed the replays needs a
    // new row to show them.
    const auto& replays = playbacks_->list();
    // The comparison runs whenever the table asks for the row, so no one has to tell the shelf
    // about a reload.
    if (!liveShelf_ || !sameItems(liveShelf_->lives(), replays)) {
        std::vector<std::shared_ptr<MVLiveModel>> lives;
        for (const auto& model : replays)
            if (auto live = std::dynamic_pointer_cast<MVLiveModel>(model))
                lives.push_back(std::move(live));
        liveShelf_ = MVLiveTableViewCell::initWithLives(std::move(lives));
    }
    return liveShelf_;
}

// ---- table

long MVDiscoveryController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return kSectionCount;
}

long MVDiscoveryController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    switch (section) {
    case SectionAlbumShelf:
        // The whole shelf is one row, however many albums it holds. Without albums it disappears,
        // but its title row stays.
        return albums_->list().empty() ? 0 : 1;
    case SectionPrograms:
        return cappedRows(programs_->list().size());
    case SectionPlaybackShelf:
        return playbacks_->list().empty() ? 0 : 1;
    case SectionPodcasts:
        return cappedRows(podcasts_->list().size());
    case SectionGroups:
        return cappedRows(groups_->list().size());
    case SectionAlbumTitle:
    case SectionProgramTitle:
    case SectionProgramSpacer:
    case SectionPlaybackTitle:
    case SectionPlaybackSpacer:
    case SectionPodcastTitle:
    case SectionPodcastSpacer:
    case SectionGroupTitle:
        // Titles and spacers do not depend on the lists, so the frame of the page is there before
        // the first reply.
        return 1;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVDiscoveryController::titleRow(ui::TableView& tableView, const std::string& key) {
    auto cell = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleWithButtonTableViewCell::kClassName));
    // Covers both an empty reuse queue and a cell of another type, for which the cast gives null.
    if (!cell)
        cell = MVHeaderTitleWithButtonTableViewCell::cell();
    cell->setContentViewNormalColor(ui::Color::whiteColor());
    // The key is itself the Chinese caption. It is set on each use, because a reused row still
    // carries the title of another section.
    cell->titleLabel()->setText(localized(key));
    return cell;
}

std::shared_ptr<ui::TableViewCell> MVDiscoveryController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    const long row = indexPath.row;
    auto weak = weakFrom(this);
    switch (indexPath.section) {
    case SectionAlbumTitle:
        return titleRow(tableView, "专辑");
    case SectionProgramTitle:
        return titleRow(tableView, "节目");
    case SectionPlaybackTitle:
        return titleRow(tableView, "直播回放");
    case SectionPodcastTitle:
        return titleRow(tableView, "播客");
    case SectionGroupTitle:
        return titleRow(tableView, "群组");
    case SectionAlbumShelf: {
        const auto& shelf = programAlbumTableViewCell();
        // The controller owns the shelf and the shelf owns this block, so a strong pointer here
        // would be a cycle that frees neither. The handler is set again on each request because
        // the shelf may have been rebuilt.
        shelf->setCellClicked([weak] {
            if (weak.lock())
                MVAnalyticsHelper::event(kEvent, std::string("点击专辑"));
        });
        shelf->setProgramAlbumTableViewCellWithIndexPath(indexPath);
        return shelf;
    }
    case SectionPlaybackShelf: {
        // Same pattern as the album shelf: fetch or rebuild, attach the click handler, then pass
        // on the position.
        const auto& shelf = liveTableViewCell();
        shelf->setCellClicked([weak] {
            if (weak.lock())
                MVAnalyticsHelper::event(kEvent, std::string("点击回放"));
        });
        shelf->setLiveTableViewCellWithIndexPath(indexPath, true);
        return shelf;
    }
    case SectionPrograms: {
        auto cell = std::dynamic_pointer_cast<MVProgramCell>(
            tableView.dequeueReusableCellWithIdentifier(MVProgramCell::kClassName));
        if (!cell)
            cell = MVProgramCell::cell();
        // Null goes to the cell if the list has become shorter since the table counted its rows.
        cell->setCellWithProgram(itemOf<MVProgramModel>(programs_->list(), row), MVProgramCell::kTypeList);
        return cell;
    }
    case SectionPodcasts: {
        auto cell = std::dynamic_pointer_cast<MVPodcastCell>(
            tableView.dequeueReusableCellWithIdentifier(MVPodcastCell::kClassName));
        if (!cell)
            cell = MVPodcastCell::cell();
        // The separators are set on each use so that a reused row cannot bring along another
        // state.
        cell->setSeparatorTopHidden(true);
        cell->setSeparatorBottomHidden(true);
        cell->setCellWithPodcast(itemOf<MVPodcastModel>(podcasts_->list(), row), true,
                                 std::static_pointer_cast<MVPodcastCellDelegate>(sharedFrom(this)));
        return cell;
    }
    case SectionGroups: {
        auto cell = std::dynamic_pointer_cast<MVChatGroupSearchCell>(
            tableView.dequeueReusableCellWithIdentifier(MVChatGroupSearchCell::kClassName));
        if (!cell)
            cell = MVChatGroupSearchCell::cell();
        cell->setCellWithChatGroupBrief(itemOf<MVChatGroupBriefModel>(groups_->list(), row));
        return cell;
    }
    // Takes the three spacer sections. Their rows show both separators, which the table itself
    // does not draw because its style is None.
    default: {
        auto cell = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName));
        if (!cell)
            cell = MVHeaderTableViewCell::cell();
        cell->setSeparatorTopHidden(false);
        cell->setSeparatorBottomHidden(false);
        return cell;
    }
    }
}

// The cases have to stay in step with cellForRowAtIndexPath: a section left out here would get the
// spacer height.
std::optional<double> MVDiscoveryController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case SectionAlbumTitle:
    case SectionProgramTitle:
    case SectionPlaybackTitle:
    case SectionPodcastTitle:
    case SectionGroupTitle:
        return kTitleRowHeight;
    case SectionAlbumShelf:
        // A shelf row is as tall as one of the album cells inside it.
        return MVProgramAlbumCell::cellSize().height;
    case SectionPrograms:
        return MVProgramCell::cellHeight();
    case SectionPlaybackShelf:
        return MVLiveCollectionViewCell::cellSize().height;
    case SectionPodcasts:
        return MVPodcastCell::cellHeight();
    case SectionGroups:
        return MVChatGroupSearchCell::cellHeight();
    default:
        return kSpacerHeight;
    }
}

void MVDiscoveryController::pushScreen(const std::string& className, const nlohmann::json& arguments,
                                       const std::string& tag) {
    // The registry may return null for a screen, as the MVFilterTeacherController factory does
    // without a label id; the overload below then does nothing.
    pushScreen(MVScreenRegistry::makeScreen(className, arguments), tag);
}

void MVDiscoveryController::pushScreen(const std::shared_ptr<ui::ViewController>& screen, const std::string& tag) {
    auto navigation = navigationController();
    // With no navigation controller or no screen the method returns early, so the event is not
    // counted for a tap that opened nothing.
    if (!navigation || !screen)
        return;
    // Must be set before the push, which is when the navigation controller reads it.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
    MVAnalyticsHelper::event(kEvent, tag);
}

void MVDiscoveryController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    const long row = indexPath.row;
    switch (indexPath.section) {
    // Title rows act as the "more" buttons: a tap opens the full list of their section, with no
    // arguments.
    case SectionAlbumTitle:
        pushScreen(kAlbumListScreen, nlohmann::json::object(), "点击专辑更多");
        break;
    case SectionProgramTitle:
        pushScreen(kProgramListScreen, nlohmann::json::object(), "点击节目更多");
        break;
    case SectionPlaybackTitle:
        pushScreen(kPlaybackListScreen, nlohmann::json::object(), "点击回放更多");
        break;
    case SectionPodcastTitle:
        pushScreen(kPodcastListScreen, nlohmann::json::object(), "点击播客更多");
        break;
    case SectionGroupTitle:
        pushScreen(kGroupSearchScreen, nlohmann::json::object(), "点击群组更多");
        break;
    // Detail pages need a valid id, so a null item or an id of 0 leaves the tap without effect
    // beyond the deselection.
    case SectionPrograms:
        // The row's own object: a play counted on the page shows on the row.
        if (auto program = itemOf<MVProgramModel>(programs_->list(), row); program && program->programId > 0)
            pushScreen(MVProgramDetailController::initWithProgram(program), "点击节目");
        break;
    // As with programs, the detail page gets the very object the row shows.
    case SectionPodcasts:
        if (auto podcast = itemOf<MVPodcastModel>(podcasts_->list(), row); podcast && podcast->podcastId > 0)
            pushScreen(MVPodcastDetailController::initWithPodcast(podcast), "点击播客");
        break;
    case SectionGroups:
        // Opened by class name with just the dialog id, unlike the two detail pages above, which
        // receive the model itself.
        if (auto group = itemOf<MVChatGroupBriefModel>(groups_->list(), row))
            pushScreen("MVChatGroupBriefController", {{"dialog_id", group->dialogId}}, "点击群组");
        break;
    // Shelves and spacers end here. Taps on albums and replays are reported through the
    // cellClicked blocks set in cellForRowAtIndexPath.
    default:
        break;
    }
}
