/*
 * Common behaviour of the home teacher tabs: a teacher grid with a filter and sort bar, a button
 * showing the call state, and the evaluation offer. The filter choice and sort index are the
 * shared state: loads copy them into userListModel_, and fillBar turns them into titles, colours
 * and arrows. Completed loads redraw the grid, and a load from the top also checks for an offer.
 * Notifications drive the call button, the cell refreshes and the reload on returning to the
 * application. Calls and popups go through MVHomeTabSource.
 */
#include "Discovery/MVHomeTeacherTabController.h"

#include "Discovery/MVHomeTabSource.h"
#include "Discovery/MVUserCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "MainStores/MVNewerGuideManager.h"
#include "People/MVFailureText.h"
#include "People/MVTeacherModel.h"
#include "Resource/MVCountryInfoManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "Base/QBHttpRequest/QBError.h"
#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/CollectionView.h"
#include "ui/InfiniteScrolling.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

constexpr const char* kHomeTeacherTabListPage = "s_teacher_list_page";
constexpr const char* kEvaluationEvent = "s_evaluation_chance";

using platform::localized;

// Green marks a filter or sort that is set and grey the default, while the direction tells whether
// the menu is open. The two are independent, so an open menu with the default sort gives a grey
// arrow pointing up.
ui::ImageRef arrow(bool set, bool up) {
    return QBSkin::sharedManager()->imageForKey(up ? (set ? "icon_arrow_up_green" : "icon_arrow_up_grey")
                                                   : (set ? "icon_arrow_down_green" : "icon_arrow_down_grey"));
}

} // namespace

// The grid is shared and may outlive this object, so its delegate is cleared to stop it calling a
// destroyed controller.
MVHomeTeacherTabController::~MVHomeTeacherTabController() {
    MVNewerGuideManager::sharedManager()->hide();
    if (const auto& grid = collectionView())
        grid->setDelegate(nullptr);
}

// Takes 2.5 per gap off the width: two gaps for three phone columns, three for four pad columns.
// The height uses the width before rounding, and both are then rounded down so a row cannot
// overflow. A phone width of 375 gives 123.33, hence 123 by 169; a pad width of 768 gives 190.125,
// hence 190 by 228.
ui::Size MVHomeTeacherTabController::teacherItemSize(double screenWidth, bool pad) {
    const double width = pad ? (screenWidth - 7.5) / 4 : (screenWidth - 5) / 3;
    return {std::floor(width), std::floor(width * 288 / (pad ? 240 : 210))};
}

// Asks for the shared source on each call and keeps no copy, so a source installed after the tab
// was built is used from then on.
std::shared_ptr<MVHomeTabSource> MVHomeTeacherTabController::source() const {
    return MVHomeTabSource::shared();
}

void MVHomeTeacherTabController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    // buildUI
    UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
    hintButton_ = ui::View::create<ui::Button>();
    hintButton_->setBackgroundColor(kHintColor.withAlpha(kHintAlpha));
    hintButton_->setTitleColor(kNormalColor, ui::ControlStateNormal);
    hintButton_->setFrame({0, kTopInset, view()->bounds().size.width, kHintHeight});
    hintButton_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // Bound through a weak pointer, because the tab holds the button and a strong one in its
    // action would keep both alive.
    hintButton_->addAction(platform::weakCall(weakFrom(this), [](MVHomeTeacherTabController& self, ui::Control&,
                                                                 const ui::Event*) { self.onHint(); }),
                           ui::ControlEventTouchUpInside);
    view()->addSubview(hintButton_);
    // Reads the present call state once, since the notification observed below only reports later
    // changes. It must follow the button's creation, as setHint returns early without a button.
    setHint();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    observeNotifications();
    buildCollectionView();
    buildModel();
}

// Adapts a handler that ignores the notification. The lambda takes two arguments, so this call
// resolves to the overload below and does not recurse.
void MVHomeTeacherTabController::observe(const std::string& name,
                                         std::function<void(MVHomeTeacherTabController&)> handler) {
    observe(name, [handler = std::move(handler)](MVHomeTeacherTabController& self, const platform::Notification&) {
        handler(self);
    });
}

// The tokens are collected in tokens_, so the registrations are held as long as the tab. The
// handler is bound weakly and does not extend the tab's life.
void MVHomeTeacherTabController::observe(
    const std::string& name, std::function<void(MVHomeTeacherTabController&, const platform::Notification&)> handler) {
    tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, platform::weakCall(weakFrom(this), std::move(handler))));
}

void MVHomeTeacherTabController::observeNotifications() {
    observe(kMVCallManagerCallStatusChangedNotification, [](MVHomeTeacherTabController& self) { self.setHint(); });
    observe(kMVCountryInfoManagerUpdatedNotification,
            [](MVHomeTeacherTabController& self) { self.refreshShownCells(); });
    observe(kTeacherStatusChangedNotification,
            [](MVHomeTeacherTabController& self, const platform::Notification& notification) {
                self.teacherStatusChanged(notification);
            });
    observe(platform::Application::DidBecomeActiveNotification,
            [](MVHomeTeacherTabController& self) { self.didBecomeActive(); });
    observe(platform::Application::WillResignActiveNotification,
            [](MVHomeTeacherTabController& self) { self.willResignActive(); });
}

// Both cell names must be registered before the grid asks for cells, since barCell and teacherCell
// dequeue by them.
void MVHomeTeacherTabController::buildCollectionView() {
    const auto& grid = collectionView();
    grid->registerNibForCellWithReuseIdentifier([] { return MVTeacherHeaderCollectionViewCell::cell(); },
                                                MVTeacherHeaderCollectionViewCell::kClassName);
    grid->registerNibForCellWithReuseIdentifier([] { return MVUserCell::cell(); }, MVUserCell::kClassName);
    grid->setBackgroundColor(ui::Color::whiteColor());
}

// Needs userListModel_ to exist already, because the last line reads hasMore from it to decide
// whether the footer shows.
void MVHomeTeacherTabController::buildGridLoads() {
    const auto& grid = collectionView();
    auto weak = weakFrom(this);
    ui::PullToRefreshView::attach(
        grid, platform::weakCall(weak, [](MVHomeTeacherTabController& self) { self.reloadDataAtFirst(); }));
    MVUtilsScreen::configPullToRefreshViewWithScrollView(*grid);
    ui::InfiniteScrollingView::attach(
        grid, platform::weakCall(weak, [](MVHomeTeacherTabController& self) { self.loadNextPage(); }));
    setListLoadMoreShown(userListModel_->hasMore());
}

// Without an attached footer this does nothing, so it may be called before buildGridLoads.
void MVHomeTeacherTabController::setListLoadMoreShown(bool shown) {
    if (auto footer = ui::InfiniteScrollingView::of(*collectionView()))
        footer->setShowsInfiniteScrolling(shown);
}

// Counts zero while there is no model, so the grid can ask for its size before the model is built.
long MVHomeTeacherTabController::teacherCount() const {
    return userListModel_ ? static_cast<long>(userListModel_->list().size()) : 0;
}

// ---- loads

void MVHomeTeacherTabController::reloadDataAtFirst() {
    auto weak = weakFrom(this);
    // The true argument asks for the list from its start; loadNextPage passes false to continue
    // it.
    userListModel_->getListAtFirst(true,
                                   platform::weakCall(weak,
                                                      [](MVHomeTeacherTabController& self) {
                                                          const auto& grid = self.collectionView();
                                                          // The spinner is stopped on success and on failure
                                                          // alike, otherwise it would go on turning after the
                                                          // request had ended.
                                                          if (auto refresh = ui::PullToRefreshView::of(*grid))
                                                              refresh->stopAnimating();
                                                          if (self.userListModel_->list().empty())
                                                              QBToast::showText(localized("没有符合条件的老师"));
                                                          else
                                                              UIViewControllerLoad::setHintType(self, QBHintTypeNone);
                                                          // This switch applies to all views, not just the
                                                          // grid, so it must be turned back on right after the
                                                          // reload.
                                                          ui::View::setAnimationsEnabled(false);
                                                          grid->reloadData();
                                                          ui::View::setAnimationsEnabled(true);
                                                          self.checkEvaluationChance();
                                                          // Read after the load, because the new first page
                                                          // decides whether there is anything further to
                                                          // fetch.
                                                          self.setListLoadMoreShown(self.userListModel_->hasMore());
                                                      }),
                                   platform::weakCall(weak, [](MVHomeTeacherTabController& self, const QBError& error) {
                                       QBToast::showText(error.errMessage);
                                       if (auto refresh = ui::PullToRefreshView::of(*self.collectionView()))
                                           refresh->stopAnimating();
                                   }));
}

void MVHomeTeacherTabController::loadNextPage() {
    auto weak = weakFrom(this);
    // Shared by the success and failure callbacks, so the footer's spinner ends either way. It
    // captures nothing and takes the tab as its argument, which makes it cheap to copy into both.
    auto stop = [](MVHomeTeacherTabController& self) {
        if (auto footer = ui::InfiniteScrollingView::of(*self.collectionView()))
            footer->stopAnimating();
    };
    userListModel_->getListAtFirst(
        false,
        platform::weakCall(weak,
                           [stop, weak](MVHomeTeacherTabController& self) {
                               stop(self);
                               ui::View::setAnimationsEnabled(false);
                               self.collectionView()->reloadData();
                               ui::View::setAnimationsEnabled(true);
                               // The footer is shown or hidden a moment after the reload and not
                               // in the same pass. The delayed call is bound weakly too, so
                               // nothing happens if the tab has gone by then.
                               platform::RunLoop::main().dispatchAfter(
                                   kLoadMoreDelay, platform::weakCall(weak, [](MVHomeTeacherTabController& self) {
                                       self.setListLoadMoreShown(self.userListModel_->hasMore());
                                   }));
                           }),
        platform::weakCall(weak, [stop](MVHomeTeacherTabController& self, const QBError& error) {
            QBToast::showText(error.errMessage);
            stop(self);
        }));
}

// Stores the labels and the sort rank in the model first, then moves the grid to its top and
// starts the refresh animation. It does not call getListAtFirst itself. A load begun after this
// point picks up the new values.
void MVHomeTeacherTabController::fetchUserWithFilterLabels(const std::vector<std::string>& labels) {
    userListModel_->setFilterLabels(labels);
    userListModel_->setSortRank(listRankForIndex(sortIndex_));
    // The offset is negative by the top inset, so the content starts below the inset and not
    // underneath it.
    collectionView()->setContentOffset({0, -kTopInset});
    if (auto refresh = ui::PullToRefreshView::of(*collectionView()))
        refresh->startAnimating();
}

// Used when the filter or sort changes while the tab is in use. Unlike fetchUserWithFilterLabels
// it asks for the list directly and leaves the scroll position and the refresh spinner alone.
void MVHomeTeacherTabController::reloadRecommendTeachersList() {
    std::vector<std::string> labels;
    // Only the ids go to the model: a choice of "3" in one group and "7" in another is sent as
    // those two ids, without the group names.
    for (const auto& [group, id] : selectedLabels_)
        labels.push_back(id);
    userListModel_->setFilterLabels(std::move(labels));
    userListModel_->setSortRank(listRankForIndex(sortIndex_));
    auto weak = weakFrom(this);
    userListModel_->getListAtFirst(true,
                                   platform::weakCall(weak,
                                                      [](MVHomeTeacherTabController& self) {
                                                          // Reloads just the teacher section, so the bar and
                                                          // the other sections keep their cells.
                                                          self.collectionView()->reloadSections(
                                                              {self.teacherSection()});
                                                          if (self.userListModel_->list().empty())
                                                              QBToast::showText(localized("没有符合条件的老师"));
                                                      }),
                                   [](const QBError& error) { QBToast::showText(error.errMessage); });
}

// The sort index has to be reset before the fetch, which reads it for the rank. The empty upload
// then clears the labels through the label model as well, with no callbacks for its outcome.
void MVHomeTeacherTabController::resetTeacherFilterAndFetchUser() {
    selectedLabels_.clear();
    sortIndex_ = 0;
    fetchUserWithFilterLabels({});
    teacherLabelListModel_->uploadLabelsWithSuccess({}, {});
}

// ---- application life

void MVHomeTeacherTabController::didBecomeActive() {
    // Time away is measured on the run loop's clock, the same one willResignActive stores. Only an
    // absence longer than kResetAfterSeconds drops the filter and sort; at exactly that length
    // they are kept and the list is fetched with them.
    const double now = platform::RunLoop::main().now();
    if (now - lastResignActiveTime_ > kResetAfterSeconds) {
        resetTeacherFilterAndFetchUser();
    } else {
        std::vector<std::string> labels;
        for (const auto& [group, id] : selectedLabels_)
            labels.push_back(id);
        fetchUserWithFilterLabels(labels);
    }
    // Runs after either branch, so the filter and sort are already settled by then.
    afterActivation();
}

void MVHomeTeacherTabController::willResignActive() {
    lastResignActiveTime_ = platform::RunLoop::main().now();
}

// Offers the notification to each loaded teacher, then refreshes the cells once at the end and not
// once per teacher.
void MVHomeTeacherTabController::teacherStatusChanged(const platform::Notification& notification) {
    for (const auto& teacher : userListModel_->teachers())
        teacher->updateTeacherIfNeeded(notification);
    refreshShownCells();
}

void MVHomeTeacherTabController::refreshShownCells() {
    // Only what the cells draw changed, not the items: a whole reload would drop the finger on a teacher (the
    // country table comes in from its worker at any time) and the tap with it.
    const auto& grid = collectionView();
    const long sections = numberOfSectionsInCollectionView(*grid);
    // Compares the sections and then the items of each with what the grid last knew. Reloading
    // single items is valid only while these counts agree. If the grid holds 30 teachers and the
    // model now has 60, the counts differ and the whole grid is reloaded. The loop ends at the
    // first mismatch.
    bool sameItems = grid->numberOfSections() == sections;
    for (long section = 0; sameItems && section < sections; ++section)
        sameItems = grid->numberOfItemsInSection(section) == numberOfItemsInSection(*grid, section);
    if (!sameItems) {
        grid->reloadData();
        return;
    }
    if (auto shown = grid->indexPathsForVisibleItems(); !shown.empty())
        grid->reloadItemsAtIndexPaths(shown);
}

// ---- call-state button and evaluation offer

void MVHomeTeacherTabController::setHint() {
    if (!hintButton_)
        return;
    const int64_t status = source()->callStatus();
    // The button is visible in every state but idle. Dialing has its own title, and any other
    // state that is not idle reads as a call in progress.
    hintButton_->setHidden(status == MVCallStatusIdle);
    if (status != MVCallStatusIdle)
        hintButton_->setTitle(localized(status == MVCallStatusDialing ? "正在呼叫中..." : "正在语音通话..."),
                              ui::ControlStateNormal);
}

void MVHomeTeacherTabController::onHint() {
    source()->showCallPage();
}

// Decides how an offer is presented: the popup the first time, the bottom bar once the flag in the
// app config is set. The order of the checks matters, because the flag may change only when there
// is an offer and no call.
void MVHomeTeacherTabController::checkEvaluationChance() {
    if (!userListModel_->hasEvaluationChance())
        return;
    // An offer that arrives during a call shows nothing, so it must not use up the one popup either.
    if (source()->callStatus() != MVCallStatusIdle)
        return;
    auto config = MVAppConfigManager::sharedManager();
    if (config->hasShowEvaluationChanceView()) {
        showEvaluationChanceTipView();
    } else {
        // Marked as shown before the popup opens, so the next successful reload takes the bar
        // instead of a second popup.
        config->setHasShowEvaluationChanceView(true);
        showEvaluationChanceView();
    }
}

void MVHomeTeacherTabController::showEvaluationChanceTipView() {
    if (source()->callStatus() != MVCallStatusIdle)
        return;
    source()->showEvaluationChanceTip(view(), kTipHideSeconds,
                                      platform::weakCall(weakFrom(this), [](MVHomeTeacherTabController& self) {
                                          self.clickedWithEvaluationChanceTipView();
                                      }));
    MVAnalyticsHelper::studentEvent(kEvaluationEvent, "s_tag_底部评测长条展示");
}

// Checks the call state again because a tap on the bar comes here directly, and a call may have
// started since the bar appeared. The event is logged only past that check, so it counts popups
// that were requested.
void MVHomeTeacherTabController::showEvaluationChanceView() {
    if (source()->callStatus() != MVCallStatusIdle)
        return;
    auto weak = weakFrom(this);
    source()->showEvaluationChancePopup(
        platform::weakCall(weak, [](MVHomeTeacherTabController& self) { self.okClickedWithEvaluationChanceView(); }),
        platform::weakCall(weak,
                           [](MVHomeTeacherTabController& self) { self.cancelClickedWithEvaluationChanceView(); }));
    MVAnalyticsHelper::studentEvent(kEvaluationEvent, "s_tag_评测弹窗弹出");
}

// Closes the popup before the waiting indicator goes up, then asks the service for a teacher to
// call.
void MVHomeTeacherTabController::okClickedWithEvaluationChanceView() {
    MVAnalyticsHelper::studentEvent(kEvaluationEvent, "s_tag_点击“呼叫老师”");
    source()->hideEvaluationChancePopup();
    QBHub::showHubOnWindow();
    // The success callback captures nothing and fetches the shared source itself, so the call can
    // start even if the tab has been destroyed meanwhile. Without a teacher it only hides the
    // indicator and logs the event.
    userListModel_->getEvaluationChanceTeacherWithSuccess(
        [](std::shared_ptr<MVTeacherModel> teacher) {
            QBHub::hideHud();
            MVAnalyticsHelper::studentEvent(kEvaluationEvent, "s_tag_呼叫到有符合条件老师的");
            if (teacher)
                MVHomeTabSource::shared()->startEvaluationCall(teacher, teacher->dealPrice);
        },
        MVRequestWithHud::failure(nullptr, failureText));
}

void MVHomeTeacherTabController::cancelClickedWithEvaluationChanceView() {
    source()->hideEvaluationChancePopup();
}

// The bar is hidden before the popup is requested, so the two do not show together.
void MVHomeTeacherTabController::clickedWithEvaluationChanceTipView() {
    source()->hideEvaluationChanceTip();
    showEvaluationChanceView();
    MVAnalyticsHelper::studentEvent(kEvaluationEvent, "s_tag_底部评测长条点击");
}

// ---- bar and sort menu

void MVHomeTeacherTabController::fillBar(MVTeacherHeaderCollectionViewCell& bar) {
    bar.setBackgroundColor(ui::Color::whiteColor());
    const bool filtered = !selectedLabels_.empty();
    bar.btnFilter()->setTitle(localized("老师筛选"), ui::ControlStateNormal);
    bar.btnFilter()->setTitleColor(filtered ? kSelectedColor : kNormalColor, ui::ControlStateNormal);
    bar.filterArrowImageView()->setImage(arrow(filtered, false));
    // Index 0 is the default order and counts as not sorted, so its title stays in the normal
    // colour.
    const bool sorted = sortIndex_ != 0;
    // The range check guards the array access: index 3 with three titles gives an empty title
    // instead of a read past the end.
    const std::string title =
        sortIndex_ >= 0 && static_cast<size_t>(sortIndex_) < sortArray_.size() ? sortArray_[sortIndex_] : "";
    bar.btnSort()->setTitle(title, ui::ControlStateNormal);
    bar.btnSort()->setTitleColor(sorted ? kSelectedColor : kNormalColor, ui::ControlStateNormal);
    bar.sortArrowImageView()->setImage(arrow(sorted, false));
}

void MVHomeTeacherTabController::reloadBar() {
    // The grid shows the one kept bar: fill it now rather than when the grid next asks for it.
    if (teacherHeaderCell_)
        fillBar(*teacherHeaderCell_);
    // Animations are off for all views during the reload and must be switched on again straight
    // after.
    ui::View::setAnimationsEnabled(false);
    collectionView()->reloadSections({barSection()});
    ui::View::setAnimationsEnabled(true);
}

// Turns the arrow in place without reloading the bar. The colour still follows the sort index, so
// opening the menu does not make the default sort look set.
void MVHomeTeacherTabController::updateSortArrow(bool up) {
    if (teacherHeaderCell_)
        teacherHeaderCell_->sortArrowImageView()->setImage(arrow(sortIndex_ != 0, up));
}

void MVHomeTeacherTabController::updateFilterArrow(bool up) {
    if (teacherHeaderCell_)
        teacherHeaderCell_->filterArrowImageView()->setImage(arrow(!selectedLabels_.empty(), up));
}

std::shared_ptr<ui::CollectionViewCell> MVHomeTeacherTabController::barCell(ui::CollectionView& collectionView,
                                                                            ui::IndexPath indexPath) {
    // One bar for the tab's life, so the menu's arrow can be turned in place.
    if (!teacherHeaderCell_) {
        // Dequeued on the first request only; later requests return the same cell. If the cast
        // fails the member stays null, and the next request tries again.
        teacherHeaderCell_ = std::dynamic_pointer_cast<MVTeacherHeaderCollectionViewCell>(
            collectionView.dequeueReusableCellWithReuseIdentifier(MVTeacherHeaderCollectionViewCell::kClassName,
                                                                  indexPath));
        if (!teacherHeaderCell_)
            return nullptr;
        auto weak = weakFrom(this);
        // Added only when the bar is created. Adding it on each request would pile up actions, and
        // a single tap would then run onSort several times.
        teacherHeaderCell_->btnSort()->addAction(
            platform::weakCall(weak,
                               [](MVHomeTeacherTabController& self, ui::Control&, const ui::Event*) { self.onSort(); }),
            ui::ControlEventTouchUpInside);
        configureBar(*teacherHeaderCell_);
    }
    // Runs on every request, so the kept bar also picks up selection or sort changes made since it
    // was last shown.
    fillBar(*teacherHeaderCell_);
    return teacherHeaderCell_;
}

std::shared_ptr<ui::CollectionViewCell> MVHomeTeacherTabController::teacherCell(ui::CollectionView& collectionView,
                                                                                ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVUserCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVUserCell::kClassName, indexPath));
    const auto& list = userListModel_->list();
    // An index outside the list leaves the cell unfilled, which covers a request that arrives
    // after the list has shrunk. The rank passed on follows the current sort, so the cells change
    // with the order.
    if (cell && indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < list.size())
        cell->setCellWithTeacher(std::dynamic_pointer_cast<MVTeacherModel>(list[indexPath.item()]), true,
                                 cellRankForIndex(sortIndex_));
    return cell;
}

// The index is checked against the current list, since a reload may have replaced it between the
// drawing of the cell and the tap.
void MVHomeTeacherTabController::openTeacherAt(long item) {
    const auto& list = userListModel_->list();
    if (item < 0 || static_cast<size_t>(item) >= list.size())
        return;
    MVPageJumpHelper::pushDetailWithUser(std::dynamic_pointer_cast<MVTeacherModel>(list[item]), navigationController());
}

// A null screen is a normal case, as the source returns none when it has nothing to open. Hiding
// the bottom bar must be set before the push, because the navigation controller reads it while
// pushing.
void MVHomeTeacherTabController::push(const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = navigationController();
    if (!screen || !navigation)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

void MVHomeTeacherTabController::onSort() {
    if (!teacherHeaderCell_)
        return;
    updateSortArrow(true);
    const auto button = teacherHeaderCell_->btnSort();
    // The button sits inside a scrolling cell, so its position is converted to the tab's view to
    // place the menu under where it is now.
    const ui::Rect inView = button->convertRectTo(button->bounds(), view().get());
    const double screenWidth = ui::Screen::main().size().width;
    // The left edge counts back from the right side of the screen, so the gap on the right is the
    // same at any width. Only the vertical position follows the button.
    const ui::Rect frame{screenWidth - kMenuWidth - kMenuRightGap, inView.origin.y + kMenuBelowButton, kMenuWidth,
                         kMenuHeight};
    // A new menu is made for each opening, with the current titles and sort index, so it shows the
    // present choice. The tab is passed as the delegate that hears the selection and the tap
    // outside.
    dropdownView_ =
        QBPopView::create<MVDropdownView>(sortArray_, sortIndex_, kSelectedColor, frame,
                                          std::static_pointer_cast<MVDropdownViewDelegate>(sharedFrom(this)));
    dropdownView_->show();
    MVAnalyticsHelper::studentEvent(kHomeTeacherTabListPage, "s_tag_点击展开排序项");
}

void MVHomeTeacherTabController::dropdownViewDidSelectRowAtIndex(MVDropdownView& dropdownView, unsigned long index) {
    dropdownView.hide();
    const auto chosen = static_cast<int64_t>(index);
    // Choosing the row already in force, or one outside the titles, changes nothing and starts no
    // request.
    if (chosen != sortIndex_ && chosen >= 0 && static_cast<size_t>(chosen) < sortArray_.size()) {
        // The index must be stored before the two reloads: the bar takes its title and colour from
        // it, and the list request takes its rank.
        sortIndex_ = chosen;
        reloadBar();
        reloadRecommendTeachersList();
    }
    // The arrow turns down whether or not the sort changed. Coming after the assignment, it
    // already has the colour of the new choice.
    updateSortArrow(false);
    // Logged for the tapped row even when it was already chosen, provided that row has a tag.
    if (auto tag = sortTagForIndex(chosen))
        MVAnalyticsHelper::studentEvent(kHomeTeacherTabListPage, *tag);
}

// Closing the menu without a choice leaves the sort as it was, so only the arrow turns back.
void MVHomeTeacherTabController::backdropDidClicked(QBPopView&) {
    updateSortArrow(false);
}
