/*
 * Shows a paged grid of the teachers that match one tag. viewDidLoad prepares the grid, a list
 * model filtered by the tag, an observer for teacher status and a load-more footer, then requests
 * the first page; loadMore requests the following ones. After either succeeds, the grid is
 * reloaded and updateLoadMoreLater decides whether the footer shows. The grid's counts, cells and
 * taps are answered straight from the model's list, so there is no second copy to keep in step.
 * Asynchronous callbacks hold the controller weakly and do nothing once it is gone.
 */
#include "Discovery/MVFilterTeacherController.h"

#include "Discovery/MVDiscoveryStyle.h"
#include "Discovery/MVUserCell.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/QBHttpRequest/QBError.h"
#include "platform/RunLoop.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/CollectionView.h"
#include "ui/InfiniteScrolling.h"
#include "ui/Label.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

constexpr ui::Color kHighlightColor = MVDiscoveryStyle::kTouchedFilter;

// shared_from_this returns a pointer to a base type, hence the cast. The controller must already
// be owned by a shared_ptr, so this cannot be used in the constructor.
std::shared_ptr<MVFilterTeacherController> selfOf(MVFilterTeacherController* controller) {
    return std::static_pointer_cast<MVFilterTeacherController>(controller->shared_from_this());
}

} // namespace

// A null tag is replaced by an empty one, so later code can read teacherLabel_ without checking
// it.
MVFilterTeacherController::MVFilterTeacherController(std::shared_ptr<MVUserLabelModel> teacherLabel)
    : teacherLabel_(teacherLabel ? std::move(teacherLabel) : MVUserLabelModel::create()) {}

MVFilterTeacherController::~MVFilterTeacherController() = default;

ui::Size MVFilterTeacherController::itemSizeForScreenWidth(double screenWidth, bool pad) {
    // Five columns on a pad, three otherwise, after setting aside width for the gaps. For a phone
    // width of 375, (375 - 5) / 3 is 123.33, giving a cell of 123 by 169; the height comes from
    // the unrounded width. Rounding down keeps the columns from adding up to more than the row.
    const double width = pad ? (screenWidth - 10) / 5 : (screenWidth - 5) / 3;
    return {std::floor(width), std::floor(width * 288 / 210)};
}

void MVFilterTeacherController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(teacherLabel_->name.value_or(""));
    const auto& grid = collectionView();
    // The identifier has to match the one used to dequeue in cellForItemAtIndexPath.
    grid->registerNibForCellWithReuseIdentifier([] { return MVUserCell::cell(); }, MVUserCell::kClassName);
    grid->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    // A model of its own, never written to the home tab's file.
    myFavorTeacherListModel_ = MVRecommendUserListModel::create();
    myFavorTeacherListModel_->setSavesToDisk(false);
    std::vector<std::string> labels;
    // The id is optional; without one the model receives an empty filter list.
    if (teacherLabel_->labelID)
        labels.push_back(*teacherLabel_->labelID);
    myFavorTeacherListModel_->setFilterLabels(std::move(labels));
    myFavorTeacherListModel_->setSortRank(MVTeacherSortRankDefault);

    // The notification center can outlive this screen, and a strong capture would keep the
    // controller alive as long as the observer is registered. The model is created above, so
    // teacherStatusChanged can rely on it.
    std::weak_ptr<MVFilterTeacherController> weak = selfOf(this);
    statusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kTeacherStatusChangedNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->teacherStatusChanged(notification);
        });
    auto footer =
        ui::InfiniteScrollingView::attach(grid, platform::weakCall(weak, &MVFilterTeacherController::loadMore));
    // Hidden until a page has arrived and the model reports more, so scrolling cannot ask for a
    // further page ahead of the first.
    footer->setShowsInfiniteScrolling(false);

    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    loadFirstPage();
}

std::shared_ptr<ui::View> MVFilterTeacherController::createNoDataView() {
    auto label = ui::View::create<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setNumberOfLines(0);
    label->setText(platform::StringTable::shared().localizedString("没有符合条件的老师"));
    label->sizeToFit();
    return label;
}

void MVFilterTeacherController::loadFirstPage() {
    std::weak_ptr<MVFilterTeacherController> weak = selfOf(this);
    myFavorTeacherListModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // An empty first page swaps the loading hint for the no-data one; otherwise the hint
            // is removed to uncover the grid.
            UIViewControllerLoad::setHintType(*self, self->myFavorTeacherListModel_->list().empty() ? QBHintTypeNoData
                                                                                                    : QBHintTypeNone);
            self->collectionView()->reloadData();
            self->updateLoadMoreLater();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // The loading hint is cleared without claiming that there are no teachers, since a
            // failed request does not tell.
            QBToast::showText(error.errMessage);
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
        });
}

void MVFilterTeacherController::loadMore() {
    std::weak_ptr<MVFilterTeacherController> weak = selfOf(this);
    // Shared by both outcomes: ends the footer's animation and returns the controller, or null if
    // the screen has gone. The callers use that result to skip the reload, or the error toast, for
    // a closed screen.
    auto stop = [weak] {
        auto self = weak.lock();
        if (!self)
            return std::shared_ptr<MVFilterTeacherController>();
        if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
            footer->stopAnimating();
        return self;
    };
    myFavorTeacherListModel_->getListAtFirst(
        false,
        [stop] {
            if (auto self = stop()) {
                self->collectionView()->reloadData();
                self->updateLoadMoreLater();
            }
        },
        [stop](const QBError& error) {
            if (stop())
                QBToast::showText(error.errMessage);
        });
}

void MVFilterTeacherController::updateLoadMoreLater() {
    std::weak_ptr<MVFilterTeacherController> weak = selfOf(this);
    // hasMore is read when the delayed block runs, not when it is scheduled, so overlapping calls
    // all settle on the model's current state.
    platform::RunLoop::main().dispatchAfter(kLoadMoreDelay, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
            footer->setShowsInfiniteScrolling(self->myFavorTeacherListModel_->hasMore());
    });
}

void MVFilterTeacherController::teacherStatusChanged(const platform::Notification& notification) {
    // Each teacher is given the notification and decides whether it applies; the reload then
    // redraws the cells from the updated models.
    for (const auto& teacher : myFavorTeacherListModel_->teachers())
        teacher->updateTeacherIfNeeded(notification);
    collectionView()->reloadData();
}

long MVFilterTeacherController::numberOfItemsInSection(ui::CollectionView&, long) {
    // The base viewDidLoad runs before the model is created, so a grid that asks this early is
    // told there are no items.
    return myFavorTeacherListModel_ ? static_cast<long>(myFavorTeacherListModel_->list().size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell>
MVFilterTeacherController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVUserCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVUserCell::kClassName, indexPath));
    const auto& list = myFavorTeacherListModel_->list();
    // An index outside the list still returns the cell, only unfilled, because the grid expects
    // one for each item it asks about. The false leaves the crown off.
    if (cell && indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < list.size())
        cell->setCellWithTeacher(std::dynamic_pointer_cast<MVTeacherModel>(list[indexPath.item()]), false);
    return cell;
}

void MVFilterTeacherController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    const auto& list = myFavorTeacherListModel_->list();
    // The negative test comes first because the cast to size_t would turn -1 into a huge number.
    // With 30 teachers, items 0 to 29 pass.
    if (indexPath.item() < 0 || static_cast<size_t>(indexPath.item()) >= list.size())
        return;
    MVPageJumpHelper::pushDetailWithUser(std::dynamic_pointer_cast<MVTeacherModel>(list[indexPath.item()]),
                                         navigationController());
}

void MVFilterTeacherController::didHighlightItemAtIndexPath(ui::CollectionView& collectionView,
                                                            ui::IndexPath indexPath) {
    // There may be no cell at this path any more, in which case nothing is animated. The option
    // keeps the grid responsive to touches while the colour fades in.
    if (auto cell = collectionView.cellForItemAtIndexPath(indexPath))
        ui::View::animateWithDuration(kHighlightDuration, 0, ui::AnimationOptionAllowUserInteraction,
                                      [cell] { cell->setBackgroundColor(kHighlightColor); });
}

void MVFilterTeacherController::didUnhighlightItemAtIndexPath(ui::CollectionView& collectionView,
                                                              ui::IndexPath indexPath) {
    // Fades back to white, the grid's own background, over the same duration as the highlight.
    if (auto cell = collectionView.cellForItemAtIndexPath(indexPath))
        ui::View::animateWithDuration(kHighlightDuration, 0, ui::AnimationOptionAllowUserInteraction,
                                      [cell] { cell->setBackgroundColor(ui::Color::whiteColor()); });
}

std::optional<ui::Size> MVFilterTeacherController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                          ui::CollectionViewLayout&, ui::IndexPath) {
    // Worked out from the screen at each request instead of being stored, so no cached size has to
    // be refreshed.
    const auto& screen = ui::Screen::main();
    return itemSizeForScreenWidth(screen.size().width, screen.isPad());
}

std::optional<ui::EdgeInsets> MVFilterTeacherController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                ui::CollectionViewLayout&, long) {
    return ui::EdgeInsets{kSpacing, 0, 0, 0};
}

std::optional<double> MVFilterTeacherController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                     ui::CollectionViewLayout&, long) {
    return kSpacing;
}

std::optional<double> MVFilterTeacherController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                          ui::CollectionViewLayout&,
                                                                                          long) {
    // Tied to the widths in itemSizeForScreenWidth: at 375, three cells of 123 take 369 and leave
    // 6 for two gaps, so a spacing above 3 would no longer fit three in a row.
    return kSpacing;
}
