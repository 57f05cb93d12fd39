/*
 * Builds a collection view that fills the screen, with this controller as its data source and
 * delegate. viewDidLoad creates and configures it, each layout pass sends it behind its sibling
 * views, and the destructor detaches the delegate.
 */
#include "Interface/Base/MVCustomCollectionViewController.h"

#include "Interface/Skin/QBSkin.h"

MVCustomCollectionViewController::~MVCustomCollectionViewController() {
    // The view is null when the screen was never loaded.
    if (collectionView_)
        collectionView_->setDelegate(nullptr);
}

void MVCustomCollectionViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    auto root = view();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    collectionView_ = ui::View::create<ui::CollectionView>(root->bounds(), layout);
    collectionView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(collectionView_);
    // Automatic insets would come on top of the fixed one of 64 set below.
    setAutomaticallyAdjustsScrollViewInsets(false);
    const ui::EdgeInsets inset{kTopInset, 0, 0, 0};
    collectionView_->setContentInset(inset);
    collectionView_->setScrollIndicatorInsets(inset);
    collectionView_->setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    collectionView_->setAlwaysBounceVertical(true);
    // The controller must already be held by a shared_ptr when its view loads, so this cannot run
    // from a constructor.
    auto self = shared_from_this();
    collectionView_->setDataSource(std::dynamic_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::dynamic_pointer_cast<ui::CollectionViewDelegate>(self));
}

void MVCustomCollectionViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    if (collectionView_)
        view()->sendSubviewToBack(collectionView_);
}
