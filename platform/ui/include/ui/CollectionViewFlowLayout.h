#pragma once

#include "ui/Geometry.h"
#include "ui/IndexPath.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

enum class CollectionElementCategory { Cell, SupplementaryView, DecorationView };

// Where one cell or supplementary view goes, in the collection view's content coordinates.
struct CollectionViewLayoutAttributes {
    IndexPath indexPath;
    CollectionElementCategory representedElementCategory = CollectionElementCategory::Cell;
    // Empty for cells.
    std::string representedElementKind;
    Rect frame;
    double alpha = 1;
    long zIndex = 0;
    bool hidden = false;

    Size size() const { return frame.size; }
    Point center() const { return frame.center(); }
    bool operator==(const CollectionViewLayoutAttributes&) const = default;
};

// Computes where everything goes. The collection view calls prepareLayout before it asks anything after an
// invalidation (its data or its size changed), then reads the content size and the attributes.
class CollectionViewLayout {
public:
    CollectionViewLayout() = default;
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;
    virtual ~CollectionViewLayout() = default;

    // The collection view using this layout, or none.
    CollectionView* collectionView() const { return collectionView_; }

    virtual void prepareLayout() {}
    virtual Size collectionViewContentSize() const { return {}; }
    virtual std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const;
    virtual std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath path) const;
    virtual std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryViewOfKind(const std::string& kind, IndexPath path) const;

    // Asks for a fresh prepareLayout before the next use and a new layout pass of the collection view.
    virtual void invalidateLayout();
    bool needsPrepare() const { return needsPrepare_; }

private:
    friend class CollectionView;
    CollectionView* collectionView_ = nullptr; // cleared by the collection view when it lets go
    bool needsPrepare_ = true;
};

enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

// Lines of items, one section after the other: each section has its header, its inset, its items in lines
// and its footer. Vertical lines run left to right and stack downwards; horizontal ones run top to bottom and
// stack rightwards. A line takes items while they fit with the minimum spacing; a line followed by another is
// justified across the available length, the last line of a section keeps the minimum spacing, and a line of
// one item starts at the inset. Items are centred across the line on its largest item.
//
// The collection view's delegate, when it is a CollectionViewDelegateFlowLayout, may answer per item and per
// section; what it leaves unanswered comes from the properties here.
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewFlowLayout() = default;

    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size);
    double minimumLineSpacing() const { return minimumLineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return minimumInteritemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(const EdgeInsets& inset);
    // Only the height counts in a vertical layout, only the width in a horizontal one; zero means none.
    Size headerReferenceSize() const { return headerReferenceSize_; }
    void setHeaderReferenceSize(Size size);
    Size footerReferenceSize() const { return footerReferenceSize_; }
    void setFooterReferenceSize(Size size);
    CollectionViewScrollDirection scrollDirection() const { return scrollDirection_; }
    void setScrollDirection(CollectionViewScrollDirection direction);

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const Rect& rect) const override;
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath path) const override;
    std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForSupplementaryViewOfKind(const std::string& kind, IndexPath path) const override;

private:
    struct Section {
        Rect bounds; // everything the section covers, for quick rejection
        std::vector<CollectionViewLayoutAttributes> items;
        std::optional<CollectionViewLayoutAttributes> header;
        std::optional<CollectionViewLayoutAttributes> footer;
    };

    Size itemSize_{50, 50};
    double minimumLineSpacing_ = 10;
    double minimumInteritemSpacing_ = 10;
    EdgeInsets sectionInset_;
    Size headerReferenceSize_;
    Size footerReferenceSize_;
    CollectionViewScrollDirection scrollDirection_ = CollectionViewScrollDirection::Vertical;

    std::vector<Section> sections_;
    Size contentSize_;
};

} // namespace ui
