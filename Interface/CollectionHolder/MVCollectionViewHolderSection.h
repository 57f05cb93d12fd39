/*
 * Holds one section of a grid: its items, and the layout values and fallback cell class that apply
 * to them. It is plain data without checks or notifications. MVCollectionViewHolder reads it
 * whenever the collection view asks, so a change shows only when the view asks again.
 */
#pragma once

#include "Interface/CollectionHolder/MVCollectionViewHolderItem.h"

#include <memory>
#include <optional>
#include <vector>

// A group of items with the spacing, insets and defaults they share.
class MVCollectionViewHolderSection {
public:
    // The list itself, for filling in place. The holder accepts null entries and shows them as
    // blank cells.
    std::vector<MVCollectionViewHolderItemRef>& items() { return items_; }
    const std::vector<MVCollectionViewHolderItemRef>& items() const { return items_; }
    // For items without a class of their own.
    const std::optional<MVCellClass>& cellClass() const { return cellClass_; }
    // New classes or items need the holder's registerItems() before the next reload.
    void setCellClass(std::optional<MVCellClass> cellClass) { cellClass_ = std::move(cellClass); }
    // Consulted only together with the section's cell class; an item with its own class uses its
    // own flag.
    bool isFromXib() const { return isFromXib_; }
    void setIsFromXib(bool fromXib) { isFromXib_ = fromXib; }
    double minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(double spacing) { minimumLineSpacing_ = spacing; }
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double spacing) { minimumInteritemSpacing_ = spacing; }
    ui::EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(ui::EdgeInsets inset) { sectionInset_ = inset; }
    // For items whose own size is zero.
    ui::Size itemSize() const { return itemSize_; }
    void setItemSize(ui::Size size) { itemSize_ = size; }

private:
    std::vector<MVCollectionViewHolderItemRef> items_;
    std::optional<MVCellClass> cellClass_;
    bool isFromXib_ = true;
    double minimumLineSpacing_ = 0;
    double minimumInteritemSpacing_ = 0;
    ui::EdgeInsets sectionInset_;
    ui::Size itemSize_;
};

using MVCollectionViewHolderSectionRef = std::shared_ptr<MVCollectionViewHolderSection>;
