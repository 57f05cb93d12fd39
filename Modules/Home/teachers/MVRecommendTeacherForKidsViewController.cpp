/*
 * Runs the kids teacher tab as a grid of three sections: an optional top item, the bar and the
 * teachers. The tab source supplies the top item's purchase and banner state, and the base class
 * does the list loading and teacher tiles. Building the model also asks for a customer-service
 * account, which decides whether the bar's extra button shows. Answers that arrive later are
 * stored or read back through the source, and the grid is reloaded so that the section methods see
 * the new state.
 */
#include "Discovery/MVRecommendTeacherForKidsViewController.h"

#include "Discovery/MVHomeTabSource.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/CollectionView.h"
#include "ui/PullToRefresh.h"
#include "ui/Screen.h"

// Indexes follow the order of the sort entries added in buildModel, so reordering one means
// changing the other; index 0 and unknown values give the default rank.
int64_t MVRecommendTeacherForKidsViewController::mappingRankFromIndex(int64_t index) {
    switch (index) {
    case 1:
        return MVTeacherSortRankRating;
    case 2:
        return MVTeacherSortRankTeachingTime;
    default:
        return MVTeacherSortRankDefault;
    }
}

// Differs from the mapping above at index 0: the list is asked for the default rank, while the
// tiles show teaching time.
int64_t MVRecommendTeacherForKidsViewController::cellRankFromIndex(int64_t index) {
    return index == 1 ? MVTeacherSortRankRating : MVTeacherSortRankTeachingTime;
}

std::optional<std::string> MVRecommendTeacherForKidsViewController::sortTagForIndex(int64_t index) const {
    if (index == 1)
        return "s_tag_选择“学生好评”";
    if (index == 2)
        return "s_tag_选择“授课时长”";
    return std::nullopt;
}

void MVRecommendTeacherForKidsViewController::observeNotifications() {
    MVHomeTeacherTabController::observeNotifications();
    // Banners can change the top section from no item to one, so the whole grid is reloaded.
    observe(kMVBannerManagerUpdateFinishNotification,
            [](MVHomeTeacherTabController& self) { self.collectionView()->reloadData(); });
}

void MVRecommendTeacherForKidsViewController::buildCollectionView() {
    MVHomeTeacherTabController::buildCollectionView();
    source()->registerTopCells(*collectionView());
}

void MVRecommendTeacherForKidsViewController::buildModel() {
    teacherLabelListModel_ = MVTeacherLabelListModel::modelFromDisk();
    // Both callbacks are empty, so nothing in this tab waits for the result.
    teacherLabelListModel_->uploadLabelsWithSuccess({}, {});
    for (const char* entry : {"综合排序", "学生好评", "授课时长"})
        sortArray_.push_back(platform::StringTable::shared().localizedString(entry));
    // The list model has to be in place before buildGridLoads sets up its refresh and paging.
    userListModel_ = MVRecommendUserListModel::modelFromDiskForKids(true);
    buildGridLoads();
    // Looked up after buildGridLoads, which sets up pull-to-refresh; without such a view the
    // spinner is skipped.
    if (auto refresh = ui::PullToRefreshView::of(*collectionView()))
        refresh->startAnimating();
    refreshServicer();
}

void MVRecommendTeacherForKidsViewController::reloadDataAtFirst() {
    // The purchase request goes out beside the shared first-page loads, and its answer reloads the
    // grid by itself. The controller is held weakly, so a pending request doesn't keep it alive.
    source()->fetchPurchase(platform::weakCall(
        weakFrom(this), [](MVRecommendTeacherForKidsViewController& self) { self.collectionView()->reloadData(); }));
    MVHomeTeacherTabController::reloadDataAtFirst();
}

void MVRecommendTeacherForKidsViewController::refreshServicer() {
    source()->fetchServicer(
        platform::weakCall(weakFrom(this),
                           [](MVRecommendTeacherForKidsViewController& self, std::shared_ptr<MVUserModel> servicer) {
                               // Stored before the reload, because the bar cell reads it to show
                               // or hide the button.
                               self.servicer_ = std::move(servicer);
                               ui::View::setAnimationsEnabled(false);
                               self.collectionView()->reloadData();
                               // The animation switch is global to all views, so it must be turned
                               // back on straight after the reload.
                               ui::View::setAnimationsEnabled(true);
                           }),
        [](const std::string& message) { QBToast::showText(message); });
}

void MVRecommendTeacherForKidsViewController::onServicer() {
    // No account has arrived yet, or the request failed, so there is no id to open a chat with.
    if (!servicer_)
        return;
    push(MVScreenRegistry::makeScreen("MVChatSingleController", {{"mid", servicer_->mid}}));
}

void MVRecommendTeacherForKidsViewController::configureBar(MVTeacherHeaderCollectionViewCell& bar) {
    bar.setHideFilter(true);
    bar.bnServicer()->setTitle(platform::StringTable::shared().localizedString("帮我找老师"), ui::ControlStateNormal);
    // Adding the action belongs in this one-time setup; repeated for the same bar, one tap could
    // open several chats.
    bar.bnServicer()->addAction(
        platform::weakCall(weakFrom(this), [](MVRecommendTeacherForKidsViewController& self, ui::Control&,
                                              const ui::Event*) { self.onServicer(); }),
        ui::ControlEventTouchUpInside);
}

// Purchase and banners share a single item, so having both still gives 1.
long MVRecommendTeacherForKidsViewController::topItems() const {
    return source()->hasPurchase() || source()->hasBanners() ? 1 : 0;
}

long MVRecommendTeacherForKidsViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return kSectionCount;
}

long MVRecommendTeacherForKidsViewController::numberOfItemsInSection(ui::CollectionView&, long section) {
    switch (section) {
    case kTopSection:
        return topItems();
    case kBarSection:
        // The bar stays even when the teacher list is empty, which keeps the sort menu within
        // reach.
        return 1;
    case kTeacherSection:
        return teacherCount();
    default:
        return 0;
    }
}

std::shared_ptr<ui::CollectionViewCell>
MVRecommendTeacherForKidsViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case kTopSection:
        return source()->topCell(collectionView, indexPath, shared_from_this());
    case kBarSection: {
        auto cell = barCell(collectionView, indexPath);
        // Set each time the bar cell is supplied, since the account may arrive after the bar's
        // one-time setup.
        if (teacherHeaderCell_)
            teacherHeaderCell_->setHideServicer(!servicer_);
        return cell;
    }
    default:
        break;
    }
    return teacherCell(collectionView, indexPath);
}

void MVRecommendTeacherForKidsViewController::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    // With banners but no purchase, a tap on the top item matches neither branch and does nothing
    // here.
    if (indexPath.section == kTopSection && source()->hasPurchase())
        push(source()->purchaseScreen());
    else if (indexPath.section == kTeacherSection)
        openTeacherAt(indexPath.item());
}

std::optional<ui::Size> MVRecommendTeacherForKidsViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                        ui::CollectionViewLayout&,
                                                                                        ui::IndexPath indexPath) {
    const auto& screen = ui::Screen::main();
    const double width = screen.size().width;
    switch (indexPath.section) {
    case kTopSection:
        // Keeps a 375:154 shape at any width: 375 gives 154 and 750 gives 308. Width is a double,
        // so the division keeps its fraction.
        return ui::Size{width, width * 154 / 375};
    case kBarSection:
        return MVTeacherHeaderCollectionViewCell::cellSize();
    default:
        break;
    }
    return teacherItemSize(width, screen.isPad());
}

std::optional<ui::EdgeInsets> MVRecommendTeacherForKidsViewController::insetForSectionAtIndex(ui::CollectionView&,
                                                                                              ui::CollectionViewLayout&,
                                                                                              long section) {
    // Line spacing only falls between rows, so this top inset supplies the same 2.5 gap between
    // the bar and the first row of teachers.
    return section == kTeacherSection ? ui::EdgeInsets{kGridSpacing, 0, 0, 0} : ui::EdgeInsets{};
}

std::optional<double>
MVRecommendTeacherForKidsViewController::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, long section) {
    return section == kTeacherSection ? kGridSpacing : 0;
}

std::optional<double> MVRecommendTeacherForKidsViewController::minimumInteritemSpacingForSectionAtIndex(
    ui::CollectionView&, ui::CollectionViewLayout&, long section) {
    // The same gap as between rows; the other sections hold at most one item and need none.
    return section == kTeacherSection ? kGridSpacing : 0;
}
