#pragma once

#include "Interface/Base/MVViewController.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"

#include <memory>

// The grid screen: a full-screen collection view with a flow layout under the own bar (content inset 64 at
// the top), bouncing vertically even when short. Subclasses give the items.
class MVCustomCollectionViewController : public MVViewController,
                                         public ui::CollectionViewDataSource,
                                         public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr double kTopInset = 64;

    ~MVCustomCollectionViewController() override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    void setCollectionView(std::shared_ptr<ui::CollectionView> collectionView) {
        collectionView_ = std::move(collectionView);
    }

    long numberOfItemsInSection(ui::CollectionView& /*collectionView*/, long /*section*/) override { return 0; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& /*collectionView*/,
                                                                   ui::IndexPath /*indexPath*/) override {
        return nullptr;
    }

private:
    std::shared_ptr<ui::CollectionView> collectionView_;
};
