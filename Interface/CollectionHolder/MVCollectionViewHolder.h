#pragma once

#include "Interface/CollectionHolder/MVCollectionViewHolderSection.h"
#include "ui/CollectionView.h"
#include "ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

// A grid page described as data: sections of items, each naming its cell class, size and blocks. The holder
// owns the collection view, registers each (class, identifier) pair once and answers the collection view from
// the description.
class MVCollectionViewHolder : public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegateFlowLayout,
                               public std::enable_shared_from_this<MVCollectionViewHolder> {
    struct Passkey {};

public:
    // The collection view answers to the holder, so a holder is always shared.
    static std::shared_ptr<MVCollectionViewHolder> create();
    explicit MVCollectionViewHolder(Passkey);

    const ui::CollectionViewRef& collectionView() const { return collectionView_; }
    std::vector<MVCollectionViewHolderSectionRef>& sections() { return sections_; }
    const std::vector<std::string>& registeredArray() const { return registeredArray_; }
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }

    // Puts the collection view behind the view's other subviews, edge to edge; registers and loads nothing.
    void addCollectionViewToSuperview(const ui::ViewRef& superview,
                                      const std::shared_ptr<ui::ViewController>& viewController);
    // Registers the cell classes of the description not registered yet; call before reloading.
    void registerItems();

    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;

private:
    // The class, identifier and loading mode an item's cell uses; none when neither it nor its section names
    // a class.
    struct CellSource {
        MVCellClass cellClass;
        std::string identifier;
        bool fromXib = true;
    };
    static std::optional<CellSource> cellSource(const MVCollectionViewHolderSection& section,
                                                const MVCollectionViewHolderItem& item);
    MVCollectionViewHolderSectionRef sectionAt(long section) const;
    MVCollectionViewHolderItemRef itemAt(ui::IndexPath indexPath) const;

    ui::CollectionViewRef collectionView_;
    std::vector<MVCollectionViewHolderSectionRef> sections_;
    std::vector<std::string> registeredArray_;
    std::weak_ptr<ui::ViewController> viewController_;
};
