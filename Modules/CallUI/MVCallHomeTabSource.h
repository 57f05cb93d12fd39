/*
 * Puts a wrapper in front of another MVHomeTabSource, taking over callStatus, showCallPage and
 * startEvaluationCall. The remaining overrides pass their arguments to inner_ and hand back its
 * answer, with no caching or change on the way. Callbacks are moved along, so the wrapped source
 * decides when they run. The wrapper keeps no state besides inner_, so counts, cells and screens
 * stay consistent as long as one source answers them together. A virtual with a default body in
 * the base needs a forwarder here as well, or that default answers in place of the wrapped source.
 */
#pragma once

#include "Discovery/MVHomeTabSource.h"

#include <memory>

// The home tabs' source with the call manager's part: the call status, the running call's screen and the
// evaluation call. Everything else goes to the source installed before it. Main run loop only.
class MVCallHomeTabSource : public MVHomeTabSource {
public:
    // Needs a non-null source: the forwarding methods dereference inner_ without a check.
    explicit MVCallHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once (installCallHomeTabSource).
    static void install();

    // Refers to the member itself, so copy the pointer if it has to outlive this wrapper.
    const std::shared_ptr<MVHomeTabSource>& inner() const { return inner_; }

    // The call part.
    int64_t callStatus() override;
    void showCallPage() override;
    // Without a finish: the tabs follow the call through the status notification.
    void startEvaluationCall(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice) override;

    // Both actions are taken by value and moved on, which spares a copy of what they capture;
    // nothing of them is kept here.
    void showEvaluationChancePopup(Action onOk, Action onCancel) override {
        inner_->showEvaluationChancePopup(std::move(onOk), std::move(onCancel));
    }
    void hideEvaluationChancePopup() override { inner_->hideEvaluationChancePopup(); }
    void showEvaluationChanceTip(const std::shared_ptr<ui::View>& inView, double hideAfter, Action onTap) override {
        inner_->showEvaluationChanceTip(inView, hideAfter, std::move(onTap));
    }
    void hideEvaluationChanceTip() override { inner_->hideEvaluationChanceTip(); }
    int64_t livesCount() override { return inner_->livesCount(); }
    long loadedLives() override { return inner_->loadedLives(); }
    void fetchLives(Done done) override { inner_->fetchLives(std::move(done)); }
    void registerLiveCells(ui::CollectionView& collectionView) override { inner_->registerLiveCells(collectionView); }
    // The cell has to come from the same source that registered the live cells, so this and
    // registerLiveCells must keep going to the same place. The index path is passed on unshifted.
    std::shared_ptr<ui::CollectionViewCell> liveCell(ui::CollectionView& collectionView,
                                                     ui::IndexPath indexPath) override {
        return inner_->liveCell(collectionView, indexPath);
    }
    ui::Size liveCellSize(bool title) override { return inner_->liveCellSize(title); }
    double liveCellSpacing() override { return inner_->liveCellSpacing(); }
    std::shared_ptr<ui::ViewController> allLivesScreen() override { return inner_->allLivesScreen(); }
    // The index counts in the wrapped source's own numbering and is not checked here.
    std::shared_ptr<ui::ViewController> liveScreen(long index) override { return inner_->liveScreen(index); }
    void fetchTargets(Done done) override { inner_->fetchTargets(std::move(done)); }
    void registerTargetCells(ui::CollectionView& collectionView) override {
        inner_->registerTargetCells(collectionView);
    }
    // Tied to registerTargetCells in the same way as the live cells; onAddTarget ends up with the
    // wrapped source.
    std::shared_ptr<ui::CollectionViewCell> targetCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                       Action onAddTarget) override {
        return inner_->targetCell(collectionView, indexPath, std::move(onAddTarget));
    }
    ui::Size targetCellSize(double screenWidth) override { return inner_->targetCellSize(screenWidth); }
    std::shared_ptr<ui::ViewController> targetScreen() override { return inner_->targetScreen(); }
    bool hasPurchase() override { return inner_->hasPurchase(); }
    bool hasBanners() override { return inner_->hasBanners(); }
    void fetchPurchase(Done done) override { inner_->fetchPurchase(std::move(done)); }
    void registerTopCells(ui::CollectionView& collectionView) override { inner_->registerTopCells(collectionView); }
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                    const std::shared_ptr<ui::ViewController>& host) override {
        return inner_->topCell(collectionView, indexPath, host);
    }
    std::shared_ptr<ui::ViewController> purchaseScreen() override { return inner_->purchaseScreen(); }
    // The two callbacks go on as a pair, so the wrapped source alone settles which of them runs.
    void fetchServicer(std::function<void(std::shared_ptr<MVUserModel>)> success,
                       std::function<void(const std::string&)> failure) override {
        inner_->fetchServicer(std::move(success), std::move(failure));
    }

private:
    // Shared ownership keeps the wrapped source alive for as long as this wrapper.
    std::shared_ptr<MVHomeTabSource> inner_;
};
