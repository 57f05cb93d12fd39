/*
 * Shows a teacher's weekly table of open slots and leads to the screen that edits one day. Section
 * 0 carries only the time zone note; each later section is a weekday with its own header and open
 * slots. viewDidLoad registers the views and requests the table, and the reply reloads the grid.
 * Counts, cells and headers all ask the model through openSlotsOfSection, so this screen keeps no
 * copy. A tap in a day's header arrives at scheduleWeekView, which pushes the editor with the same
 * model.
 */
#include "BookingUI/MVScheduleSettingViewController.h"

#include "BookingUI/MVScheduleHeaderView.h"
#include "BookingUI/MVScheduleSelectTimeViewController.h"
#include "BookingUI/MVScheduleTimeCell.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Base/MVUtils.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using platform::localized;

constexpr double kSettingSideInset = 15;

} // namespace

std::string MVScheduleSettingViewController::headerTitle() {
    MV_CHECK_MAIN_LOOP();
    return platform::fillPlaceholders(localized("所有时间均按 “%@” 时区显示"), {MVUtils::localTimeZoneName()});
}

void MVScheduleSettingViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("设置时间表"));
    auto grid = collectionView();
    grid->setContentInset({MVCustomCollectionViewController::kTopInset, 0, kSettingSideInset, 0});
    grid->registerNibForSupplementaryViewOfKind([] { return MVScheduleHeaderView::view(); },
                                                ui::kCollectionElementKindSectionHeader,
                                                MVScheduleHeaderView::kClassName);
    // Both header types share one kind and differ only by identifier, which is how the section's
    // header is chosen later.
    grid->registerNibForSupplementaryViewOfKind([] { return MVScheduleWeekView::view(); },
                                                ui::kCollectionElementKindSectionHeader,
                                                MVScheduleWeekView::kClassName);
    grid->registerNibForCellWithReuseIdentifier([] { return MVScheduleTimeCell::cell(); },
                                                MVScheduleTimeCell::kClassName);
    // Comes after the registrations, since the reply reloads the grid and the grid then asks for
    // these cells and headers by name.
    buildModel();
    MVAnalyticsHelper::teacherEvent(kEvent, "t_tag_页面进入");
}

// Also runs before the first appearance, when the table may not have arrived yet; the days are
// then simply drawn without slots.
void MVScheduleSettingViewController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomCollectionViewController::viewWillAppear(animated);
    // A day saved on the select-time screen shows on return, from the table it changed.
    if (auto grid = collectionView())
        grid->reloadData();
}

void MVScheduleSettingViewController::buildModel() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The model is stored before the request starts, so the success block finds it in place when
    // it reloads the grid.
    myScheduleModel_ = MVMyScheduleModel::create();
    auto weak = weakFrom(this);
    myScheduleModel_->getMyScheduleWithSuccess(
        [weak] {
            // The request does not keep the screen alive; a reply that comes after it was closed
            // is dropped.
            auto self = weak.lock();
            if (!self)
                return;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            self->collectionView()->reloadData();
        },
        [](const QBError& error) { QBToast::showText(error.errMessage.value_or("")); });
}

// The one place where a section becomes a list of slots. Section 0, a section out of range and a
// missing model give an empty list, as does a weekday for which the model returns no value, so
// callers need no checks of their own.
MVMyScheduleModel::Reserves MVScheduleSettingViewController::openSlotsOfSection(long section) const {
    if (section <= 0 || section >= kSections || !myScheduleModel_)
        return {};
    return myScheduleModel_->openReserveListWithWeekDay(weekDayAtSection(section))
        .value_or(MVMyScheduleModel::Reserves{});
}

long MVScheduleSettingViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    MV_CHECK_MAIN_LOOP();
    return kSections;
}

long MVScheduleSettingViewController::numberOfItemsInSection(ui::CollectionView&, long section) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(openSlotsOfSection(section).size());
}

std::shared_ptr<ui::CollectionViewCell>
MVScheduleSettingViewController::cellForItemAtIndexPath(ui::CollectionView& grid, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto cell = std::dynamic_pointer_cast<MVScheduleTimeCell>(
        grid.dequeueReusableCellWithReuseIdentifier(MVScheduleTimeCell::kClassName, indexPath));
    // The list is fetched again for each cell, so the index is checked against its present length
    // and not the count the grid was given earlier.
    const auto open = openSlotsOfSection(indexPath.section);
    if (cell && indexPath.item() >= 0 && indexPath.item() < static_cast<long>(open.size()))
        cell->setCellWithReserve(open[static_cast<size_t>(indexPath.item())], false);
    return cell;
}

std::shared_ptr<ui::CollectionReusableView>
MVScheduleSettingViewController::viewForSupplementaryElementOfKind(ui::CollectionView& grid, const std::string& kind,
                                                                   ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (kind != ui::kCollectionElementKindSectionHeader)
        return nullptr;
    // The header chosen here must agree with the height returned by
    // referenceSizeForHeaderInSection, which makes the same split at section 0.
    if (indexPath.section == 0) {
        auto header = std::dynamic_pointer_cast<MVScheduleHeaderView>(
            grid.dequeueReusableSupplementaryViewOfKind(kind, MVScheduleHeaderView::kClassName, indexPath));
        if (header)
            header->setTitle(headerTitle());
        return header;
    }
    auto week = std::dynamic_pointer_cast<MVScheduleWeekView>(
        grid.dequeueReusableSupplementaryViewOfKind(kind, MVScheduleWeekView::kClassName, indexPath));
    // The header is told whether the day has no open slots and receives this screen as its
    // delegate. shared_from_this needs the screen to be owned by a shared_ptr, which holds for one
    // made with make_shared.
    if (week)
        week->setViewWithWeekDay(weekDayAtSection(indexPath.section), openSlotsOfSection(indexPath.section).empty(),
                                 std::dynamic_pointer_cast<MVScheduleWeekViewDelegate>(shared_from_this()));
    return week;
}

std::optional<ui::Size>
MVScheduleSettingViewController::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    // Size and spacing follow the same width rule as the select-time grid, and the side insets are
    // 15 in both.
    return MVScheduleTimeCell::sizeForWidth(ui::Screen::main().size().width);
}

std::optional<ui::EdgeInsets> MVScheduleSettingViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                      ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    // No inset at the top, because the section's header already stands there. The 15 points at the
    // bottom also apply to a day without slots, and separate it from the next header.
    return ui::EdgeInsets{0, kSettingSideInset, kSettingSideInset, kSettingSideInset};
}

std::optional<double> MVScheduleSettingViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                           ui::CollectionViewLayout&,
                                                                                           long) {
    MV_CHECK_MAIN_LOOP();
    return MVScheduleTimeCell::spacingForWidth(ui::Screen::main().size().width);
}

std::optional<double>
MVScheduleSettingViewController::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                          ui::CollectionViewLayout&, long) {
    MV_CHECK_MAIN_LOOP();
    return MVScheduleTimeCell::spacingForWidth(ui::Screen::main().size().width);
}

// Both heights are constants, so a header is as tall for a day without slots as for a full one.
std::optional<ui::Size> MVScheduleSettingViewController::referenceSizeForHeaderInSection(ui::CollectionView&,
                                                                                         ui::CollectionViewLayout&,
                                                                                         long section) {
    MV_CHECK_MAIN_LOOP();
    return ui::Size{ui::Screen::main().size().width,
                    section == 0 ? MVScheduleHeaderView::kHeight : MVScheduleWeekView::kHeight};
}

void MVScheduleSettingViewController::scheduleWeekView(MVScheduleWeekView&, int64_t weekDay) {
    MV_CHECK_MAIN_LOOP();
    if (!myScheduleModel_)
        return;
    // Only picks the event: a day with open slots is reported as a change, an empty one as an
    // addition. It is read before the editor opens, so it describes the day as it was when tapped.
    const bool hasOpen =
        !myScheduleModel_->openReserveListWithWeekDay(weekDay).value_or(MVMyScheduleModel::Reserves{}).empty();
    // The editor shares this model and does not get a copy, so what it saves is in the table this
    // screen reads on return.
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<MVScheduleSelectTimeViewController>(myScheduleModel_, weekDay),
                                       true);
    MVAnalyticsHelper::teacherEvent(kEvent, hasOpen ? "t_tag_点击修改" : "t_tag_点击添加");
}
