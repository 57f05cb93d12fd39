/*
 * Adds a learning-target card and a purchase card to the home tabs by wrapping the source that was
 * shared before. Target calls go through myTargetListModel, which changes lists when the signed-in
 * account changes. Purchase calls go through purchase(), and when that gives nothing the presence
 * check, top cell and screen are left to inner_. Cells must be registered on a collection view
 * before they are requested, and the fetch methods refill the lists that the cells read.
 */
#include "TargetUI/MVTargetHomeTabSource.h"

#include "TargetUI/MVStudentTargetCards.h"

#include "CourseUI/MVKidsCourseInfoController.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/MainLoopChecker.h"

#include <utility>

MVTargetHomeTabSource::MVTargetHomeTabSource(std::shared_ptr<MVHomeTabSource> inner)
    : MVForwardingHomeTabSource(std::move(inner)) {}

void MVTargetHomeTabSource::install() {
    MV_CHECK_MAIN_LOOP();
    auto current = MVHomeTabSource::shared();
    // A repeated call finds this class already outermost and leaves the chain as it is, so the
    // cards are not wrapped twice.
    if (std::dynamic_pointer_cast<MVTargetHomeTabSource>(current))
        return;
    MVHomeTabSource::setShared(std::make_shared<MVTargetHomeTabSource>(std::move(current)));
}

// The reference is to the member itself, which a later call may replace after an account change;
// copy the pointer to keep a list for longer.
const std::shared_ptr<MVMyTargetListModel>& MVTargetHomeTabSource::myTargetListModel() {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = QBAccountService::shared()->mid();
    // Another account reads its own file, never the previous account's targets.
    if (!targets_ || account != targetsAccount_) {
        targets_ = MVMyTargetListModel::modelFromDisk();
        targetsAccount_ = account;
    }
    return targets_;
}

void MVTargetHomeTabSource::fetchTargets(Done done) {
    MV_CHECK_MAIN_LOOP();
    // The callback holds the list weakly, so a pending request does not keep it alive through this
    // capture. Once the list has been replaced and released, a late reply neither saves nor calls
    // done.
    std::weak_ptr<MVMyTargetListModel> weak = myTargetListModel();
    myTargetListModel()->getMyTargetWithSuccessBlock(
        [weak, done = std::move(done)] {
            auto list = weak.lock();
            if (!list)
                return;
            list->saveToDisk();
            if (done)
                done();
        },
        {});
}

// Both cards are registered because targetCell may switch between them whenever the list changes.
void MVTargetHomeTabSource::registerTargetCells(ui::CollectionView& collectionView) {
    MV_CHECK_MAIN_LOOP();
    collectionView.registerNibForCellWithReuseIdentifier([] { return MVStudentTargetCreatedCell::cell(); },
                                                         MVStudentTargetCreatedCell::kClassName);
    collectionView.registerNibForCellWithReuseIdentifier([] { return MVStudentTargetUncreatedCell::cell(); },
                                                         MVStudentTargetUncreatedCell::kClassName);
}

// Gives the progress card when the list has a target, otherwise the invitation. onAddTarget is
// used by the invitation alone. The result is null if the dequeued cell is not of the expected
// class.
std::shared_ptr<ui::CollectionViewCell> MVTargetHomeTabSource::targetCell(ui::CollectionView& collectionView,
                                                                          ui::IndexPath indexPath, Action onAddTarget) {
    MV_CHECK_MAIN_LOOP();
    const auto& list = myTargetListModel();
    if (auto target = list->target()) {
        auto cell = std::dynamic_pointer_cast<MVStudentTargetCreatedCell>(
            collectionView.dequeueReusableCellWithReuseIdentifier(MVStudentTargetCreatedCell::kClassName, indexPath));
        if (cell)
            cell->setCellWithTarget(target);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MVStudentTargetUncreatedCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVStudentTargetUncreatedCell::kClassName, indexPath));
    if (!cell)
        return nullptr;
    cell->setCellWithTargetCreatedCount(list->allTargetsCount);
    if (const auto& button = cell->addTargetButton()) {
        // A reused card keeps one action: the tab's that asked last.
        button->removeTarget(nullptr, ui::ControlEventTouchUpInside);
        // The action is moved into the handler, so the button owns it until the next reuse
        // replaces it.
        button->addAction(
            [onAddTarget = std::move(onAddTarget)](ui::Control&, const ui::Event*) {
                if (onAddTarget)
                    onAddTarget();
            },
            ui::ControlEventTouchUpInside);
    }
    return cell;
}

// Both cards get the invitation's size, so a newly set target does not change the space taken. The
// screen width plays no part.
ui::Size MVTargetHomeTabSource::targetCellSize(double) {
    MV_CHECK_MAIN_LOOP();
    return MVStudentTargetUncreatedCell::cellSize();
}

// Uses the same test as targetCell, so a null screen goes with the invitation card.
std::shared_ptr<ui::ViewController> MVTargetHomeTabSource::targetScreen() {
    MV_CHECK_MAIN_LOOP();
    auto target = myTargetListModel()->target();
    if (!target)
        return nullptr;
    // The screen is made by its registered name, which spares this code a dependency on the detail
    // controller; it receives just the target's id.
    return MVScreenRegistry::makeScreen("MVTargetDetailController", {{"target_id", target->targetId}});
}

// ---- the kids tab's latest purchase

std::shared_ptr<MVCourseDealInfoModel> MVTargetHomeTabSource::purchase() {
    MV_CHECK_MAIN_LOOP();
    // Another account's purchases are never shown.
    if (!purchases_ || purchases_->userId != QBAccountService::shared()->mid() || purchases_->list().empty())
        return nullptr;
    // The cast gives null for an entry of another type, which callers treat like having no
    // purchase.
    return std::dynamic_pointer_cast<MVCourseDealInfoModel>(purchases_->list().front());
}

// Must agree with topCell and purchaseScreen, which also try purchase() first and then inner_.
bool MVTargetHomeTabSource::hasPurchase() {
    MV_CHECK_MAIN_LOOP();
    return purchase() != nullptr || inner_->hasPurchase();
}

void MVTargetHomeTabSource::fetchPurchase(Done done) {
    MV_CHECK_MAIN_LOOP();
    const int64_t account = QBAccountService::shared()->mid();
    // A different account gets a new list, while the same account keeps its list, so the card can
    // stay up during the reload.
    if (!purchases_ || purchases_->userId != account)
        purchases_ = MVCourseDealInfoListModel::initWithUserId(account, MVCourseDealListStrategyKids);
    purchases_->getListAtFirst(true,
                               [done = std::move(done)] {
                                   if (done)
                                       done();
                               },
                               {});
}

void MVTargetHomeTabSource::registerTopCells(ui::CollectionView& collectionView) {
    MV_CHECK_MAIN_LOOP();
    // The inner source's cells are registered as well, because topCell hands over to it while
    // there is no purchase.
    inner_->registerTopCells(collectionView);
    collectionView.registerNibForCellWithReuseIdentifier([] { return MVStudentTargetCreatedCell::cell(); },
                                                         MVStudentTargetCreatedCell::kClassName);
}

// Shows the purchase on the same card class that targets use, filled through setCourseDeal instead
// of setCellWithTarget.
std::shared_ptr<ui::CollectionViewCell>
MVTargetHomeTabSource::topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                               const std::shared_ptr<ui::ViewController>& host) {
    MV_CHECK_MAIN_LOOP();
    auto deal = purchase();
    if (!deal)
        return inner_->topCell(collectionView, indexPath, host);
    auto cell = std::dynamic_pointer_cast<MVStudentTargetCreatedCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(MVStudentTargetCreatedCell::kClassName, indexPath));
    if (cell)
        cell->setCourseDeal(deal);
    return cell;
}

// The purchase merely decides which source answers; the page itself is created without being told
// about it.
std::shared_ptr<ui::ViewController> MVTargetHomeTabSource::purchaseScreen() {
    MV_CHECK_MAIN_LOOP();
    if (!purchase())
        return inner_->purchaseScreen();
    // The card stands for all the parent arranged: the purchases with their calls and the bookings.
    auto page = std::make_shared<MVKidsCourseInfoController>();
    page->setHidesBottomBarWhenPushed(true);
    return page;
}
