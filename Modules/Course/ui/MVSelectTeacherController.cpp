/*
 * Shows a course's teachers in a grid, loads them page by page and hands each pick to the select
 * block. The list model is the one source of data: a load, a status notification or a new choice
 * is followed by a reload, in which each cell reads its teacher and its mark afresh. Tapping a
 * card opens the teacher's page, while the switch on the card makes the choice.
 */
#include "CourseUI/MVSelectTeacherController.h"

#include "Discovery/MVRecommendUserListModel.h"
#include "Discovery/MVUserCell.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/QBHttpRequest/QBError.h"
#include "platform/Localized.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/CollectionView.h"
#include "ui/InfiniteScrolling.h"
#include "ui/Screen.h"

#include <cmath>

std::shared_ptr<MVSelectTeacherController>
MVSelectTeacherController::initWithCourseTeacherListModel(std::shared_ptr<MVCourseTeacherListModel> list) {
    return std::make_shared<MVSelectTeacherController>(std::move(list));
}

// A null list is replaced by a new model, so the other methods use the list without a null check.
MVSelectTeacherController::MVSelectTeacherController(std::shared_ptr<MVCourseTeacherListModel> courseTeacherListModel)
    : courseTeacherListModel_(courseTeacherListModel ? std::move(courseTeacherListModel)
                                                     : MVCourseTeacherListModel::create()) {}

MVSelectTeacherController::~MVSelectTeacherController() {
    // The grid may be held elsewhere and outlive the controller, so it must not keep a delegate
    // that is being destroyed.
    if (collectionView())
        collectionView()->setDelegate(nullptr);
}

// Four cards per row on a pad leave three gaps, 7.5 in all; three cards on a phone leave two, 5 in
// all. A phone 375 wide gives 370 / 3 = 123.33, so 123, and a height of 123.33 * 288 / 210 =
// 169.14, so 169. Rounding down keeps the cards of a row from outgrowing the screen.
ui::Size MVSelectTeacherController::itemSizeForScreenWidth(double screenWidth, bool pad) {
    const double width = pad ? (screenWidth - 7.5) / 4 : (screenWidth - 5) / 3;
    return {std::floor(width), std::floor(width * 288 / (pad ? 240 : 210))};
}

void MVSelectTeacherController::viewDidLoad() {
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(platform::localized("选择老师"));
    const auto& grid = collectionView();
    // The name has to be registered before the first reload, because the cells are dequeued by it.
    grid->registerNibForCellWithReuseIdentifier([] { return MVUserCell::cell(); }, MVUserCell::kClassName);
    grid->setBackgroundColor(ui::Color::whiteColor());
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    auto weak = weakFrom(this);
    auto footer =
        ui::InfiniteScrollingView::attach(grid, platform::weakCall(weak, &MVSelectTeacherController::loadMore));
    // The footer stays hidden until a finished load tells whether there is more, so scrolling the
    // still empty grid does not ask for a further page.
    footer->setShowsInfiniteScrolling(false);
    loadFirstPage();

    statusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kTeacherStatusChangedNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->teacherStatusChanged(notification);
        });
}

void MVSelectTeacherController::loadFirstPage() {
    // The list belongs to the chooser and keeps its request: callbacks holding the chooser would close a cycle
    // that a request which never ends keeps for good.
    auto weak = weakFrom(this);
    // True asks for the list from its start; loadMore passes false to go on from there. A failure
    // only shows its message and leaves the footer hidden.
    courseTeacherListModel_->getListAtFirst(
        true,
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->collectionView()->reloadData();
            self->updateLoadMoreLater();
        },
        [](const QBError& error) { QBToast::showText(error.errMessage); });
}

void MVSelectTeacherController::loadMore() {
    auto weak = weakFrom(this);
    // Shared by success and failure, so the footer's animation ends either way. It holds the
    // chooser weakly for the same reason as the first load does.
    auto stop = [weak] {
        if (auto self = weak.lock())
            if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
                footer->stopAnimating();
    };
    courseTeacherListModel_->getListAtFirst(
        false,
        [weak, stop] {
            stop();
            auto self = weak.lock();
            if (!self)
                return;
            self->collectionView()->reloadData();
            self->updateLoadMoreLater();
        },
        [stop](const QBError& error) {
            QBToast::showText(error.errMessage);
            stop();
        });
}

// Unlike the request callbacks, this block may hold the chooser strongly: it runs once after the
// delay and is then released. hasMore() is read when the block runs, so the footer follows the
// list's state at that moment.
void MVSelectTeacherController::updateLoadMoreLater() {
    auto self = sharedFrom(this);
    platform::RunLoop::main().dispatchAfter(kLoadMoreDelay, [self] {
        if (auto footer = ui::InfiniteScrollingView::of(*self->collectionView()))
            footer->setShowsInfiniteScrolling(self->courseTeacherListModel_->hasMore());
    });
}

// Every teacher in the list gets the notification and entries of other types are skipped. The grid
// then reloads whether or not a teacher changed.
void MVSelectTeacherController::teacherStatusChanged(const platform::Notification& notification) {
    for (const auto& item : courseTeacherListModel_->list())
        if (auto teacher = std::dynamic_pointer_cast<MVTeacherModel>(item))
            teacher->updateTeacherIfNeeded(notification);
    if (collectionView())
        collectionView()->reloadData();
}

void MVSelectTeacherController::setSelectedTeacher(std::shared_ptr<MVTeacherModel> teacher) {
    selectedTeacher_ = std::move(teacher);
    if (isViewLoaded())
        collectionView()->reloadData();
}

// Gives null both for an index past the end and for an entry that is no teacher, so callers need a
// single check.
std::shared_ptr<MVTeacherModel> MVSelectTeacherController::teacherAt(size_t index) const {
    const auto& list = courseTeacherListModel_->list();
    return index < list.size() ? std::dynamic_pointer_cast<MVTeacherModel>(list[index]) : nullptr;
}

// Entries are compared with isEqual and not by pointer, so a preset teacher need not be the list's
// own object. While the page with that teacher is not loaded the result is kNotFound, and a reload
// after a later page finds it.
size_t MVSelectTeacherController::selectedIndex() const {
    if (!selectedTeacher_)
        return kNotFound;
    const auto& list = courseTeacherListModel_->list();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->isEqual(*selectedTeacher_))
            return i;
    return kNotFound;
}

void MVSelectTeacherController::chooseTeacherAt(size_t index) {
    // The index was captured when the cell was set up and the list may have changed since, so it
    // is looked up again; without a teacher there, the choice stays as it was.
    auto teacher = teacherAt(index);
    if (!teacher)
        return;
    setSelectedTeacher(teacher);
    collectionView()->reloadData();
    // A copy: the host may drop this chooser (and its block) while the block runs.
    auto block = teacherSelectBlock_;
    if (block && selectedTeacher_)
        block(selectedTeacher_);
}

// Counts entries that are no teachers too, so that a grid position is also the list index
// teacherAt takes.
long MVSelectTeacherController::numberOfItemsInSection(ui::CollectionView&, long) {
    return static_cast<long>(courseTeacherListModel_->list().size());
}

std::shared_ptr<ui::CollectionViewCell>
MVSelectTeacherController::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVUserCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVUserCell::kClassName, indexPath));
    // A negative item has to leave before the cast, which would turn it into a huge index.
    if (!cell || indexPath.item() < 0)
        return cell;
    const auto index = static_cast<size_t>(indexPath.item());
    if (auto teacher = teacherAt(index))
        cell->setCellWithTeacher(teacher, true, MVTeacherSortRankTeachingTime);
    cell->setEnableSelect(true);
    // Cells are reused, so the mark is set both ways; otherwise a card could keep the mark of the
    // teacher it showed before.
    cell->setSelectedFlag(index == selectedIndex(), false);
    // The switch always chooses, whatever state it reports: choosing the chosen teacher again runs the callback
    // again. The chooser is held weakly: the grid keeps the item, which would otherwise keep the chooser.
    std::weak_ptr<MVUserCell> weakCell = cell;
    auto weak = weakFrom(this);
    // The block is replaced on each setup, because a reused cell would otherwise choose its former
    // index.
    cell->setSelectCellBlock([weakCell, weak, index](bool) {
        // The switch is put on at once, even when the tap turned it off. The reload in
        // chooseTeacherAt then clears the mark of the former choice.
        if (auto item = weakCell.lock())
            item->setSelectedFlag(true, false);
        if (auto self = weak.lock())
            self->chooseTeacherAt(index);
    });
    return cell;
}

void MVSelectTeacherController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    if (indexPath.item() < 0)
        return;
    if (auto teacher = teacherAt(static_cast<size_t>(indexPath.item())))
        MVPageJumpHelper::pushDetailWithUser(teacher, navigationController());
}

std::optional<ui::Size> MVSelectTeacherController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                          ui::CollectionViewLayout&, ui::IndexPath) {
    // The width comes from the main screen and not from the grid, so the columns fit only as long
    // as the grid is as wide as the screen.
    const auto& screen = ui::Screen::main();
    return itemSizeForScreenWidth(screen.size().width, screen.isPad());
}

std::optional<ui::EdgeInsets> MVSelectTeacherController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                ui::CollectionViewLayout&, long) {
    // There is no inset at the sides because the card width leaves room only for the gaps between
    // cards.
    return ui::EdgeInsets{kSpacing, 0, 0, 0};
}

std::optional<double> MVSelectTeacherController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                     ui::CollectionViewLayout&, long) {
    return kSpacing;
}

std::optional<double> MVSelectTeacherController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                          ui::CollectionViewLayout&,
                                                                                          long) {
    // This gap has to agree with the numbers in itemSizeForScreenWidth: on a width of 375 three
    // cards of 123 leave 6 for two gaps, so a gap above 3 would push the third card to the next
    // row.
    return kSpacing;
}
