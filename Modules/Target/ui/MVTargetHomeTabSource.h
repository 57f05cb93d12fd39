#pragma once

#include "Target/MVTargetListModels.h"

#include "Course/MVCourseDealInfoListModel.h"

#include "Discovery/MVHomeTabSource.h"

#include <cstdint>
#include <memory>

// The home tabs' source with the student's learning target added: the target card (the first target with its
// progress, else the invitation with the number of targets students have set) over the account's saved target
// list, which is read from the account's file, reloaded from the service and saved after every reload; and the
// kids tab's top card, the latest purchase shown the same way. Everything else goes to the source installed
// before it. Main run loop only.
class MVTargetHomeTabSource : public MVForwardingHomeTabSource {
public:
    explicit MVTargetHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once.
    static void install();

    // The first page; a reply is saved before done runs, a failure is silent.
    void fetchTargets(Done done) override;
    void registerTargetCells(ui::CollectionView& collectionView) override;
    std::shared_ptr<ui::CollectionViewCell> targetCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                       Action onAddTarget) override;
    ui::Size targetCellSize(double screenWidth) override;
    // The target's detail, none for the invitation.
    std::shared_ptr<ui::ViewController> targetScreen() override;

    // The kids tab's top: the first of the account's purchases, in the kids' order.
    bool hasPurchase() override;
    // The first page; done runs only on success.
    void fetchPurchase(Done done) override;
    void registerTopCells(ui::CollectionView& collectionView) override;
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                    const std::shared_ptr<ui::ViewController>& host) override;
    // The kids course page: the purchases and the bookings.
    std::shared_ptr<ui::ViewController> purchaseScreen() override;
    std::shared_ptr<MVCourseDealInfoModel> purchase();

    // The signed-in account's list, read from its file when first asked for or when the account has changed.
    const std::shared_ptr<MVMyTargetListModel>& myTargetListModel();

private:
    std::shared_ptr<MVMyTargetListModel> targets_;
    int64_t targetsAccount_ = 0;
    std::shared_ptr<MVCourseDealInfoListModel> purchases_;
};
