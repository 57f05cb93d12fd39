/*
 * Lets a teacher switch the slots of one weekday open or closed and send the result in one
 * request. The constructor copies the day's slot pointers into dayTimes_ and sorts their stamps
 * into openArray_ and closeArray_. Taps only move stamps between these two arrays, and the cells
 * draw from them. onOk hands both arrays to the schedule model and leaves the screen when the
 * request succeeds.
 */
#include "BookingUI/MVScheduleSelectTimeViewController.h"

#include "BookingUI/MVScheduleTimeCell.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"

#include <algorithm>

namespace {

using platform::localized;

constexpr double kSelectInset = 15;

bool selectTimeHolds(const std::vector<int64_t>& stamps, int64_t stamp) {
    return std::find(stamps.begin(), stamps.end(), stamp) != stamps.end();
}

void selectTimeRemove(std::vector<int64_t>& stamps, int64_t stamp) {
    std::erase(stamps, stamp);
}

} // namespace

// A null model is replaced by a new one, so myScheduleModel_ can be used without a check. A
// weekday the table does not hold leaves the grid empty.
MVScheduleSelectTimeViewController::MVScheduleSelectTimeViewController(
    std::shared_ptr<MVMyScheduleModel> myScheduleModel, int64_t weekDay)
    : myScheduleModel_(myScheduleModel ? std::move(myScheduleModel) : MVMyScheduleModel::create()) {
    if (const auto* day = myScheduleModel_->reserveListWithWeekDay(weekDay))
        for (const auto& reserve : *day) {
            // Null entries are dropped here, which is why the other methods use the elements of
            // dayTimes_ unchecked.
            if (!reserve)
                continue;
            // A repeated stamp still gets its own cell, but its first slot alone decides whether
            // it starts open or closed.
            dayTimes_.push_back(reserve);
            // A stamp the table holds twice is still one choice, in one array.
            if (selectTimeHolds(openArray_, reserve->stamp) || selectTimeHolds(closeArray_, reserve->stamp))
                continue;
            (reserve->isOpen ? openArray_ : closeArray_).push_back(reserve->stamp);
        }
}

void MVScheduleSelectTimeViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("设置预约时间"));
    // The bar button holds the screen weakly; a strong pointer would make the screen own itself
    // through its own button.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        *this, localized("完成"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weak, &MVScheduleSelectTimeViewController::onOk));
    collectionView()->registerNibForCellWithReuseIdentifier([] { return MVScheduleTimeCell::cell(); },
                                                            MVScheduleTimeCell::kClassName);
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
}

long MVScheduleSelectTimeViewController::numberOfItemsInSection(ui::CollectionView&, long) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(dayTimes_.size());
}

std::shared_ptr<ui::CollectionViewCell>
MVScheduleSelectTimeViewController::cellForItemAtIndexPath(ui::CollectionView& grid, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVScheduleTimeCell>(
        grid.dequeueReusableCellWithReuseIdentifier(MVScheduleTimeCell::kClassName, indexPath));
    if (cell && indexPath.item() >= 0 && indexPath.item() < static_cast<long>(dayTimes_.size())) {
        const auto& reserve = dayTimes_[static_cast<size_t>(indexPath.item())];
        // The state comes from openArray_, not from the slot's isOpen, which does not follow taps
        // made here.
        cell->setCellWithReserve(reserve, selectTimeHolds(openArray_, reserve->stamp));
    }
    return cell;
}

void MVScheduleSelectTimeViewController::didSelectItemAtIndexPath(ui::CollectionView& grid, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(dayTimes_.size()))
        return;
    // Each stamp of the day is in exactly one of the arrays, and a tap keeps it so by removing
    // before adding. With 10 and 20 open and 30 closed, tapping 20 leaves 10 open and 30, 20
    // closed. Moved stamps go to the end, so the arrays are not in time order.
    const int64_t stamp = dayTimes_[static_cast<size_t>(indexPath.item())]->stamp;
    const bool wasOpen = selectTimeHolds(openArray_, stamp);
    selectTimeRemove(wasOpen ? openArray_ : closeArray_, stamp);
    (wasOpen ? closeArray_ : openArray_).push_back(stamp);
    MVAnalyticsHelper::teacherEvent(kEvent, wasOpen ? "t_tag_取消时间" : "t_tag_选择时间");
    // Every cell of that stamp shows the new choice.
    std::vector<ui::IndexPath> changed;
    // Item i of the grid is element i of dayTimes_, so the index serves directly as the path. If
    // stamps run 10, 20, 20, tapping item 1 reloads items 1 and 2.
    for (size_t i = 0; i < dayTimes_.size(); ++i)
        if (dayTimes_[i]->stamp == stamp)
            changed.push_back(ui::IndexPath::forItem(static_cast<long>(i), 0));
    grid.reloadItemsAtIndexPaths(changed);
}

// Both arrays go out even if nothing was tapped, so the request states the whole day and not just
// the changes.
void MVScheduleSelectTimeViewController::onOk() {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            myScheduleModel_->batchSettingScheduleWithOpenArray(openArray_, closeArray_, done, failed);
        },
        [weak] {
            // If the screen has gone before the reply arrives, there is nothing left to pop.
            if (auto self = weak.lock())
                self->popSelf();
        });
}

std::optional<ui::Size> MVScheduleSelectTimeViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                   ui::CollectionViewLayout&,
                                                                                   ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVScheduleTimeCell::sizeForWidth(ui::Screen::main().size().width);
}

std::optional<ui::EdgeInsets>
MVScheduleSelectTimeViewController::insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    return ui::EdgeInsets{kSelectInset, kSelectInset, kSelectInset, kSelectInset};
}

std::optional<double> MVScheduleSelectTimeViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                              ui::CollectionViewLayout&,
                                                                                              long) {
    MV_CHECK_MAIN_LOOP();
    // Line and item spacing come from the same function and the same width as the cell size;
    // change them together, or the columns no longer fit as computed.
    return MVScheduleTimeCell::spacingForWidth(ui::Screen::main().size().width);
}

std::optional<double>
MVScheduleSelectTimeViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    return MVScheduleTimeCell::spacingForWidth(ui::Screen::main().size().width);
}
