#pragma once

#include "Call/MVCallStatus.h"
#include "People/MVCallStatusNotification.h"
#include "People/MVTeacherModel.h"
#include "People/MVUserModel.h"

#include "ui/CollectionView.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/NavigationController.h"
#include "ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// Posted by the learning targets and the banners (and the call manager, above); the home teacher tabs listen for them.
inline constexpr char kGlobalNotificationTargetUpdate[] = "GlobalNotificationTargetUpdate";
inline constexpr char kMVBannerManagerUpdateFinishNotification[] = "MVBannerManagerUpdateFinishNotification";

// What the home teacher tabs need of the subsystems that are built elsewhere: calls, lives, learning targets,
// the evaluation offer's popup and bar, course purchases, banners and the customer-service account. Each
// subsystem installs its part when it lands; until then the stand-in has nothing to show, so a tab lays out
// as it does with no lives, no target, no purchase and no banners. Main run loop only.
class MVHomeTabSource {
public:
    using Done = std::function<void()>;
    using Action = std::function<void()>;

    virtual ~MVHomeTabSource() = default;

    // ---- calls
    virtual int64_t callStatus() { return MVCallStatusIdle; }
    virtual void showCallPage() {}
    virtual void startEvaluationCall(const std::shared_ptr<MVTeacherModel>& /*teacher*/, double /*dealPrice*/) {}

    // ---- the evaluation offer: a popup with OK and cancel, and a bar along the bottom of a view that hides
    // itself after the given seconds
    virtual void showEvaluationChancePopup(Action /*onOk*/, Action /*onCancel*/) {}
    virtual void hideEvaluationChancePopup() {}
    virtual void showEvaluationChanceTip(const std::shared_ptr<ui::View>& /*inView*/, double /*hideAfter*/,
                                         Action /*onTap*/) {}
    virtual void hideEvaluationChanceTip() {}

    // ---- recommended lives (the student tab)
    // All recommended lives, and those that have been loaded.
    virtual int64_t livesCount() { return 0; }
    virtual long loadedLives() { return 0; }
    // The first page of lives; done runs only on success.
    virtual void fetchLives(Done /*done*/) {}
    virtual void registerLiveCells(ui::CollectionView& /*collectionView*/) {}
    // The lives title ("推荐直播(%@)" with the count) in the title section, and a live in the lives section.
    virtual std::shared_ptr<ui::CollectionViewCell> liveCell(ui::CollectionView& /*collectionView*/,
                                                             ui::IndexPath /*indexPath*/) {
        return nullptr;
    }
    virtual ui::Size liveCellSize(bool /*title*/) { return {}; }
    virtual double liveCellSpacing() { return 0; }
    // The lives title and a live; each gives the screen to push, none when there is none yet.
    virtual std::shared_ptr<ui::ViewController> allLivesScreen() { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> liveScreen(long /*index*/) { return nullptr; }

    // ---- learning targets (the student tab)
    // The target card: the current target, or the invitation whose button runs onAddTarget. The stand-in card
    // is empty and takes no room.
    virtual void fetchTargets(Done /*done*/) {}
    virtual void registerTargetCells(ui::CollectionView& /*collectionView*/) {}
    virtual std::shared_ptr<ui::CollectionViewCell> targetCell(ui::CollectionView& collectionView,
                                                               ui::IndexPath indexPath, Action onAddTarget);
    virtual ui::Size targetCellSize(double screenWidth) { return {screenWidth, 0}; }
    // The screen a tap on the card pushes (the target's details), none for the invitation.
    virtual std::shared_ptr<ui::ViewController> targetScreen() { return nullptr; }

    // ---- the kids tab's top: the latest course purchase, else the banners
    virtual bool hasPurchase() { return false; }
    virtual bool hasBanners() { return false; }
    // The latest purchase; done runs only on success.
    virtual void fetchPurchase(Done /*done*/) {}
    virtual void registerTopCells(ui::CollectionView& /*collectionView*/) {}
    virtual std::shared_ptr<ui::CollectionViewCell> topCell(ui::CollectionView& /*collectionView*/,
                                                            ui::IndexPath /*indexPath*/,
                                                            const std::shared_ptr<ui::ViewController>& /*host*/) {
        return nullptr;
    }
    // The purchase's course page, none without a purchase.
    virtual std::shared_ptr<ui::ViewController> purchaseScreen() { return nullptr; }

    // ---- the customer-service account (the kids tab): success with none when the service names nobody
    virtual void fetchServicer(std::function<void(std::shared_ptr<MVUserModel>)> /*success*/,
                               std::function<void(const std::string&)> /*failure*/) {}

    // The installed source, the stand-in until one is set.
    static std::shared_ptr<MVHomeTabSource> shared();
    static void setShared(std::shared_ptr<MVHomeTabSource> source);
};

// A source that hands everything to the one installed before it; a subsystem's source derives from it and
// overrides only its own part, so the parts installed earlier are kept. Main run loop only.
class MVForwardingHomeTabSource : public MVHomeTabSource {
public:
    // None wraps the stand-in.
    explicit MVForwardingHomeTabSource(std::shared_ptr<MVHomeTabSource> inner);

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

protected:
    std::shared_ptr<MVHomeTabSource> inner_;
};
