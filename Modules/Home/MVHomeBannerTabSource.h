#pragma once

#include "Discovery/MVHomeTabSource.h"

#include <memory>

// The home tabs' source with the activity banners added: the kids tab's top shows the banner store's carousel
// when there is no course purchase to show. Everything else goes to the source installed before it, so a
// subsystem that installed its part keeps it. Main run loop only.
class MVHomeBannerTabSource : public MVHomeTabSource {
public:
    explicit MVHomeBannerTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once and makes the banner store, which fetches the banners at once.
    static void install();

    const std::shared_ptr<MVHomeTabSource>& inner() const { return inner_; }

    int64_t callStatus() override { return inner_->callStatus(); }
    void showCallPage() override { inner_->showCallPage(); }
    void startEvaluationCall(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice) override {
        inner_->startEvaluationCall(teacher, dealPrice);
    }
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
    std::shared_ptr<ui::CollectionViewCell> liveCell(ui::CollectionView& collectionView,
                                                     ui::IndexPath indexPath) override {
        return inner_->liveCell(collectionView, indexPath);
    }
    ui::Size liveCellSize(bool title) override { return inner_->liveCellSize(title); }
    double liveCellSpacing() override { return inner_->liveCellSpacing(); }
    std::shared_ptr<ui::ViewController> allLivesScreen() override { return inner_->allLivesScreen(); }
    std::shared_ptr<ui::ViewController> liveScreen(long index) override { return inner_->liveScreen(index); }
    void fetchTargets(Done done) override { inner_->fetchTargets(std::move(done)); }
    void registerTargetCells(ui::CollectionView& collectionView) override {
        inner_->registerTargetCells(collectionView);
    }
    std::shared_ptr<ui::CollectionViewCell> targetCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                       Action onAddTarget) override {
        return inner_->targetCell(collectionView, indexPath, std::move(onAddTarget));
    }
    ui::Size targetCellSize(double screenWidth) override { return inner_->targetCellSize(screenWidth); }
    std::shared_ptr<ui::ViewController> targetScreen() override { return inner_->targetScreen(); }
    bool hasPurchase() override { return inner_->hasPurchase(); }
    void fetchPurchase(Done done) override { inner_->fetchPurchase(std::move(done)); }
    std::shared_ptr<ui::ViewController> purchaseScreen() override { return inner_->purchaseScreen(); }
    void fetchServicer(std::function<void(std::shared_ptr<MVUserModel>)> success,
                       std::function<void(const std::string&)> failure) override {
        inner_->fetchServicer(std::move(success), std::move(failure));
    }

    // The banner part.
    bool hasBanners() override;
    void registerTopCells(ui::CollectionView& collectionView) override;
    // The purchase's cell while there is one, else the banner carousel; its taps run the banner from the host.
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                    const std::shared_ptr<ui::ViewController>& host) override;

private:
    std::shared_ptr<MVHomeTabSource> inner_;
};
