#pragma once

#include "Live/MVLiveModel.h"
#include "Live/MVLiveRecommendListModel.h"

#include "Discovery/MVHomeTabSource.h"

#include <memory>

// The home tabs' source with the recommended lives added: the student tab's lives title and tiles over the
// recommended list (kept on disk, so the last lives show until the first reply), and the screens their taps open.
// Everything else goes to the source installed before it. Main run loop only.
class MVLiveHomeTabSource : public MVHomeTabSource {
public:
    explicit MVLiveHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);

    // Wraps the installed source once.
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
    bool hasBanners() override { return inner_->hasBanners(); }
    void fetchPurchase(Done done) override { inner_->fetchPurchase(std::move(done)); }
    void registerTopCells(ui::CollectionView& collectionView) override { inner_->registerTopCells(collectionView); }
    std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView& collectionView, ui::IndexPath indexPath,
                                                    const std::shared_ptr<ui::ViewController>& host) override {
        return inner_->topCell(collectionView, indexPath, host);
    }
    std::shared_ptr<ui::ViewController> purchaseScreen() override { return inner_->purchaseScreen(); }
    void fetchServicer(std::function<void(std::shared_ptr<MVUserModel>)> success,
                       std::function<void(const std::string&)> failure) override {
        inner_->fetchServicer(std::move(success), std::move(failure));
    }

    // The lives part.
    int64_t livesCount() override;
    long loadedLives() override;
    // The first page; a reply is saved before done runs, a failure is silent.
    void fetchLives(Done done) override;
    void registerLiveCells(ui::CollectionView& collectionView) override;
    // "推荐直播(%@)" in the title section, else the tile of the live at the item.
    std::shared_ptr<ui::CollectionViewCell> liveCell(ui::CollectionView& collectionView,
                                                     ui::IndexPath indexPath) override;
    ui::Size liveCellSize(bool title) override;
    double liveCellSpacing() override;
    std::shared_ptr<ui::ViewController> allLivesScreen() override;
    // The viewer's room of a live that is broadcasting (for its owner too), else its detail page.
    std::shared_ptr<ui::ViewController> liveScreen(long index) override;

    // The recommended lives, read from disk when first asked for.
    const std::shared_ptr<MVLiveRecommendListModel>& liveRecommendListModel();
    std::shared_ptr<MVLiveModel> liveAtIndex(long index);

private:
    std::shared_ptr<MVHomeTabSource> inner_;
    std::shared_ptr<MVLiveRecommendListModel> lives_;
};
