/*
 * Lays out an eight-section grid and keeps it fresh. The section number alone decides an item's
 * cell, size, spacing and tap, so the methods that switch on it have to agree with one another.
 * Targets and lives are asked of source(), while the teachers, the sort menu and the bar come
 * through the base class. A repeating timer, a pull-to-refresh, a target notification and the end
 * of a call start the fetches, whose callbacks reload the grid and so have the counts asked for
 * again. Those callbacks go through a weak reference, so they do not keep the page alive.
 */
#include "Discovery/MVRecommendTeacherTabViewController.h"

#include "Discovery/MVDiscoveryStyle.h"
#include "Discovery/MVHomeTabSource.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVHeaderCollectionViewCell.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/CollectionView.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

// The page name sent with every tap event reported here.
constexpr const char* kListPage = "s_teacher_list_page";
constexpr ui::Color kBandColor = MVDiscoveryStyle::kBand;

} // namespace

MVRecommendTeacherTabViewController::~MVRecommendTeacherTabViewController() {
    // The timer repeats and has this page as its delegate, so it has to end with the page.
    timeHolder_.stopTimer();
}

// Clamps to the range from zero to the device's limit: 5 loaded lives give 2 on a phone and 3 on a
// pad, 1 gives 1 on both, and a negative count gives 0.
long MVRecommendTeacherTabViewController::shownLives(long loaded, bool pad) {
    return std::max(0L, std::min(loaded, pad ? 3L : 2L));
}

// Decides whether the lives title and the spacers in sections 1 and 4 exist, so that they come and
// go together with the lives.
bool MVRecommendTeacherTabViewController::hasLives() const {
    return source()->loadedLives() > 0;
}

void MVRecommendTeacherTabViewController::observeNotifications() {
    // The base registers its own observers here; leaving the call out would lose them.
    MVHomeTeacherTabController::observeNotifications();
    // The callback gets the page as its base type. The cast down holds because this class
    // registers the callback on itself.
    observe(kGlobalNotificationTargetUpdate, [](MVHomeTeacherTabController& self) {
        static_cast<MVRecommendTeacherTabViewController&>(self).targetUpdate();
    });
    observe(kMVCallManagerCallStatusChangedNotification, [](MVHomeTeacherTabController& self) {
        static_cast<MVRecommendTeacherTabViewController&>(self).callStatusChanged();
    });
}

void MVRecommendTeacherTabViewController::buildCollectionView() {
    // Runs first, since the grid has to exist before cells can be registered on it.
    MVHomeTeacherTabController::buildCollectionView();
    const auto& grid = collectionView();
    // This one cell class backs sections 1, 4 and 5, which fall through the switch in
    // cellForItemAtIndexPath. The target and live cells are registered by source(), which also
    // hands them out.
    grid->registerNibForCellWithReuseIdentifier([] { return MVHeaderCollectionViewCell::cell(); },
                                                MVHeaderCollectionViewCell::kClassName);
    source()->registerTargetCells(*grid);
    source()->registerLiveCells(*grid);
}

void MVRecommendTeacherTabViewController::buildModel() {
    teacherLabelListModel_ = MVTeacherLabelListModel::modelFromDisk();
    // Both callbacks are empty, so nothing here waits for the reply: onFilter works with whatever
    // groups the model holds when the button is tapped.
    teacherLabelListModel_->uploadLabelsWithSuccess({}, {});
    // The order matters. A title's position is sent as the rank unchanged and also picks the tag
    // in sortTagForIndex, so moving or inserting an entry means changing both.
    for (const char* entry : {"综合排序", "价格排序", "学生好评", "授课时长"})
        sortArray_.push_back(platform::StringTable::shared().localizedString(entry));
    userListModel_ = MVRecommendUserListModel::modelFromDiskForKids(false);
    buildGridLoads();
    // Ticks far more often than the lives may be fetched; fetchRecommendListImmediately turns most
    // ticks away.
    timeHolder_.startTimer(kTimerInterval, std::static_pointer_cast<M80TimerHolderDelegate>(sharedFrom(this)), true);
    // The first fetch of the target. Later ones come from the notification and from
    // callStatusChanged.
    targetUpdate();
    if (auto refresh = ui::PullToRefreshView::of(*collectionView()))
        refresh->startAnimating();
}

void MVRecommendTeacherTabViewController::viewWillAppear(bool animated) {
    MVHomeTeacherTabController::viewWillAppear(animated);
    // Undoes the arrow state that onFilter set, so okPressedWithSelectedLabels does not have to.
    updateFilterArrow(false);
}

void MVRecommendTeacherTabViewController::reloadDataAtFirst() {
    // Forced, so a reload gets new lives even within the minute; the base then loads the rest.
    fetchRecommendListImmediately(true);
    MVHomeTeacherTabController::reloadDataAtFirst();
}

void MVRecommendTeacherTabViewController::fetchRecommendListImmediately(bool force) {
    const double now = platform::RunLoop::main().now();
    // With a fetch at 100 seconds, unforced calls up to 159 return here and one at 160 goes
    // through. A forced call skips the test.
    if (!force && now - lastFetchLiveRecommend_ < kLivesInterval)
        return;
    // Set when the request is sent, not when it is answered. A forced fetch therefore restarts the
    // minute too, and the timer does not retry a failed one before the minute is over.
    lastFetchLiveRecommend_ = now;
    source()->fetchLives(platform::weakCall(
        weakFrom(this), [](MVRecommendTeacherTabViewController& self) { self.collectionView()->reloadData(); }));
}

void MVRecommendTeacherTabViewController::onM80TimerFired(M80TimerHolder&) {
    fetchRecommendListImmediately(false);
}

void MVRecommendTeacherTabViewController::targetUpdate() {
    source()->fetchTargets(platform::weakCall(
        weakFrom(this), [](MVRecommendTeacherTabViewController& self) { self.collectionView()->reloadData(); }));
}

void MVRecommendTeacherTabViewController::callStatusChanged() {
    // The status is read from source() rather than from the notification, and all but idle are
    // ignored.
    if (source()->callStatus() != MVCallStatusIdle)
        return;
    // Each change to idle schedules a refresh of its own; an earlier one still waiting is not
    // cancelled.
    platform::RunLoop::main().dispatchAfter(
        kTargetRefreshDelay,
        platform::weakCall(weakFrom(this), [](MVRecommendTeacherTabViewController& self) { self.targetUpdate(); }));
}

// Reached through the callback given to the target cell. A tap on the cell itself goes to
// didSelectItemAtIndexPath and opens targetScreen() instead.
void MVRecommendTeacherTabViewController::addTarget() {
    MVAnalyticsHelper::studentEvent(kListPage, "s_tag_点击“制定学习目标”");
    push(MVScreenRegistry::makeScreen("MVCreateOrEditTargetController"));
}

// Cases are menu positions in the order of sortArray_. Position 0, the overall order, has no tag,
// and neither has a position past the menu.
std::optional<std::string> MVRecommendTeacherTabViewController::sortTagForIndex(int64_t index) const {
    switch (index) {
    case 1:
        return "s_tag_选择“价格排序”";
    case 2:
        return "s_tag_选择“学生好评”";
    case 3:
        return "s_tag_选择“授课时长”";
    default:
        return std::nullopt;
    }
}

// ---- filter

void MVRecommendTeacherTabViewController::onFilter() {
    // Leaves before the arrow is changed, so it is not left switched on with no filter opened.
    if (!teacherLabelListModel_ || teacherLabelListModel_->groups.empty())
        return;
    updateFilterArrow(true);
    // The filter starts from the current selection and reports back through
    // okPressedWithSelectedLabels.
    auto filter = std::make_shared<MVHomeFilterTeacherController>(
        teacherLabelListModel_, selectedLabels_,
        std::static_pointer_cast<MVHomeFilterTeacherControllerDelegate>(sharedFrom(this)));
    filter->setShowDismissButton(true);
    presentViewController(std::make_shared<MVNavigationController>(filter), true);
}

void MVRecommendTeacherTabViewController::okPressedWithSelectedLabels(MVHomeFilterTeacherController& controller,
                                                                      const MVSelectedLabels& selection) {
    // Stored before the two reloads: they are not handed the selection, so they depend on the page
    // already holding it.
    selectedLabels_ = selection;
    reloadBar();
    reloadRecommendTeachersList();
    auto config = MVAppConfigManager::sharedManager();
    // Only the first non-empty choice is reported. Confirming with nothing selected leaves the
    // flag alone, so a later real choice still counts.
    if (!selection.empty() && !config->hasFilterTeacher()) {
        // Set before the request goes out, and the request has no failure handler, so a report
        // that fails is not repeated.
        config->setHasFilterTeacher(true);
        nlohmann::json labels = nlohmann::json::array();
        // Only the id of each pair is sent; the group it was chosen under is dropped.
        for (const auto& [group, id] : selection)
            labels.push_back(id);
        MVCommonRequest::reportFirstFilterTeacherWithFilterLabels(labels, {}, {});
    }
    controller.dismissViewControllerAnimated(true);
}

void MVRecommendTeacherTabViewController::configureBar(MVTeacherHeaderCollectionViewCell& bar) {
    // The action holds the page weakly, so the bar's button does not keep it alive.
    bar.btnFilter()->addAction(
        platform::weakCall(weakFrom(this), [](MVRecommendTeacherTabViewController& self, ui::Control&,
                                              const ui::Event*) { self.onFilter(); }),
        ui::ControlEventTouchUpInside);
}

// ---- grid

long MVRecommendTeacherTabViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return kSectionCount;
}

long MVRecommendTeacherTabViewController::numberOfItemsInSection(ui::CollectionView&, long section) {
    // The section count stays at eight and sections without lives just become empty, which keeps
    // the section constants valid. On a phone with 5 lives loaded, sections 0 to 6 hold 1, 1, 1,
    // 2, 1, 1 and 1 items; with none loaded they hold 1, 0, 0, 0, 0, 1 and 1.
    const long lives = hasLives() ? 1 : 0;
    switch (section) {
    case kTargetSection:
    case kBandSection:
    case kBarSection:
        return 1;
    case 1:
    case kLivesTitleSection:
    case 4:
        return lives;
    case kLivesSection:
        return shownLives(source()->loadedLives(), ui::Screen::main().isPad());
    case kTeacherSection:
        return teacherCount();
    default:
        return 0;
    }
}

std::shared_ptr<ui::CollectionViewCell>
MVRecommendTeacherTabViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                            ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case kTargetSection:
        return source()->targetCell(
            collectionView, indexPath,
            platform::weakCall(weakFrom(this), [](MVRecommendTeacherTabViewController& self) { self.addTarget(); }));
    case kLivesTitleSection:
    case kLivesSection:
        return source()->liveCell(collectionView, indexPath);
    case kBarSection:
        return barCell(collectionView, indexPath);
    case kTeacherSection:
        return teacherCell(collectionView, indexPath);
    default:
        break;
    }
    // Spacers, the lives title and the band.
    auto cell = std::dynamic_pointer_cast<MVHeaderCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVHeaderCollectionViewCell::kClassName, indexPath));
    if (!cell)
        return nullptr;
    // Sections 1 and 4 arrive here as well and stay plain white; the lives title was already
    // served by source() above.
    const bool band = indexPath.section == kBandSection;
    // All three values are set for both kinds because cells are reused: a former band would
    // otherwise keep its colour and lines as a spacer.
    cell->setBackgroundColor(band ? kBandColor : ui::Color::whiteColor());
    cell->setSeparatorTopHidden(!band);
    cell->setSeparatorBottomHidden(!band);
    return cell;
}

void MVRecommendTeacherTabViewController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case kTargetSection:
        push(source()->targetScreen());
        break;
    case kLivesTitleSection:
        MVAnalyticsHelper::studentEvent(kListPage, "s_tag_点击全部直播");
        push(source()->allLivesScreen());
        break;
    case kLivesSection:
        MVAnalyticsHelper::studentEvent(kListPage, "s_tag_点击直播");
        push(source()->liveScreen(indexPath.item()));
        break;
    case kTeacherSection:
        openTeacherAt(indexPath.item());
        break;
    // Spacers, the band and the bar do nothing when selected; the bar's filter button has its own
    // action.
    default:
        break;
    }
}

std::optional<ui::Size> MVRecommendTeacherTabViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                    ui::CollectionViewLayout&,
                                                                                    ui::IndexPath indexPath) {
    const auto& screen = ui::Screen::main();
    const double width = screen.size().width;
    switch (indexPath.section) {
    case kTargetSection:
        return source()->targetCellSize(width);
    case kLivesTitleSection:
    case kLivesSection:
        return source()->liveCellSize(indexPath.section == kLivesTitleSection);
    case kBandSection:
        // Ten points plus two physical pixels, for the one plain cell that shows both separators:
        // 11 points at scale 2, about 10.67 at scale 3.
        return ui::Size{width, 10 + 2 / screen.scale()};
    case kBarSection:
        return MVTeacherHeaderCollectionViewCell::cellSize();
    case kTeacherSection:
        return teacherItemSize(width, screen.isPad());
    // Sections 1 and 4, the spacers around the lives.
    default:
        return ui::Size{width, kSpacerHeight};
    }
}

std::optional<ui::EdgeInsets> MVRecommendTeacherTabViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                          ui::CollectionViewLayout&,
                                                                                          long section) {
    if (section == kLivesSection) {
        // The gap at the sides is the one minimumLineSpacingForSectionAtIndex uses for the lives,
        // so both follow source().
        const double spacing = source()->liveCellSpacing();
        return ui::EdgeInsets{0, spacing, 0, spacing};
    }
    if (section == kTeacherSection)
        return ui::EdgeInsets{kGridSpacing, 0, 0, 0};
    // No inset, so the remaining sections touch and the gaps between them come from the spacer and
    // band cells.
    return ui::EdgeInsets{};
}

std::optional<double>
MVRecommendTeacherTabViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                         long section) {
    if (section == kLivesSection)
        return source()->liveCellSpacing();
    return section == kTeacherSection ? kGridSpacing : 0;
}

std::optional<double>
MVRecommendTeacherTabViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                              ui::CollectionViewLayout&, long section) {
    // Zero for the lives too; their spacing is given by the inset and the line spacing.
    return section == kTeacherSection ? kGridSpacing : 0;
}
