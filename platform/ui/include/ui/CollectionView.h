#pragma once

#include "ui/BatchUpdatePlan.h"
#include "ui/CollectionViewCell.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/IndexPath.h"
#include "ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

class CollectionView;
class GestureRecognizer;
class LongPressGestureRecognizer;

inline constexpr const char* kCollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// A programming error in the use of a collection view: dequeuing an identifier nobody registered, a data
// source that gives no cell, or an update whose counts do not add up (the view has then reloaded from the
// data source). The message names what went wrong.
class CollectionViewError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView& /*collectionView*/) { return 1; }
    virtual long numberOfItemsInSection(CollectionView& collectionView, long section) = 0;
    // Must give a cell, usually one from dequeueReusableCellWithReuseIdentifier.
    virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& collectionView,
                                                                       IndexPath indexPath) = 0;
    // None leaves the place empty.
    virtual std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView& /*collectionView*/, const std::string& /*kind*/,
                                      IndexPath /*indexPath*/) {
        return nullptr;
    }
    // Interactive movement: whether the item may be picked up (no unless answered), and the move, told once
    // when the item is dropped at a new place. The data source then holds the item at destination.
    virtual bool canMoveItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) { return false; }
    virtual void moveItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*sourceIndexPath*/,
                                     IndexPath /*destinationIndexPath*/) {}
};

// Every operation has the platform's default answer.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {
        return true;
    }
    virtual void didHighlightItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {}
    virtual void didUnhighlightItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {}
    virtual bool shouldSelectItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {
        return true;
    }
    virtual bool shouldDeselectItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {
        return true;
    }
    virtual void didSelectItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {}
    virtual void didDeselectItemAtIndexPath(CollectionView& /*collectionView*/, IndexPath /*indexPath*/) {}
    virtual void willDisplayCell(CollectionView& /*collectionView*/, CollectionViewCell& /*cell*/,
                                 IndexPath /*indexPath*/) {}
    virtual void didEndDisplayingCell(CollectionView& /*collectionView*/, CollectionViewCell& /*cell*/,
                                      IndexPath /*indexPath*/) {}
    virtual void willDisplaySupplementaryView(CollectionView& /*collectionView*/, CollectionReusableView& /*view*/,
                                              const std::string& /*kind*/, IndexPath /*indexPath*/) {}
    // Where a moving item goes while the finger is over proposedIndexPath; answering the original index path
    // refuses the place (the item stays where it started).
    virtual IndexPath targetIndexPathForMoveFromItemAtIndexPath(CollectionView& /*collectionView*/,
                                                                IndexPath /*originalIndexPath*/,
                                                                IndexPath proposedIndexPath) {
        return proposedIndexPath;
    }
};

// Answers a flow layout asks for; std::nullopt means not answered, and the layout's own property applies.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& /*collectionView*/,
                                                       CollectionViewLayout& /*layout*/, IndexPath /*indexPath*/) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& /*collectionView*/,
                                                             CollectionViewLayout& /*layout*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& /*collectionView*/,
                                                                      CollectionViewLayout& /*layout*/,
                                                                      long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& /*collectionView*/,
                                                                           CollectionViewLayout& /*layout*/,
                                                                           long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& /*collectionView*/,
                                                                CollectionViewLayout& /*layout*/, long /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& /*collectionView*/,
                                                                CollectionViewLayout& /*layout*/, long /*section*/) {
        return std::nullopt;
    }
};

// Numbered as the platform numbers them; one vertical and one horizontal position may be combined.
enum CollectionViewScrollPosition : unsigned {
    CollectionViewScrollPositionNone = 0,
    CollectionViewScrollPositionTop = 1 << 0,
    CollectionViewScrollPositionCenteredVertically = 1 << 1,
    CollectionViewScrollPositionBottom = 1 << 2,
    CollectionViewScrollPositionLeft = 1 << 3,
    CollectionViewScrollPositionCenteredHorizontally = 1 << 4,
    CollectionViewScrollPositionRight = 1 << 5,
};

// A scroll view showing items placed by a layout. Only the cells and supplementary views whose frames meet
// the visible bounds are in the view tree; the others go back to reuse queues by identifier. Counts are read
// from the data source when first needed after a reload, and every insert or delete is checked against them.
//
// Touches on a cell highlight it on touch down and select it on touch up; a drag (the scroll view's pan, or
// the finger leaving the cell) ends the highlight without selecting. A reload under the finger keeps the touch
// on the item now at its index path.
//
// Interactive movement: a picked-up item's cell follows the finger while the others make room at the place
// under it; the data source hears of the move once, when the item is dropped.
class CollectionView : public ScrollView {
public:
    // Seconds of the animation of batch updates, when animations are on.
    static constexpr double kUpdateAnimationDuration = 0.3;

    using CellBuilder = std::function<std::shared_ptr<CollectionViewCell>()>;
    using SupplementaryViewBuilder = std::function<std::shared_ptr<CollectionReusableView>()>;

    explicit CollectionView(std::shared_ptr<CollectionViewLayout> layout);
    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    // Held weakly; the delegate is the scroll view delegate too.
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& delegate);

    // --- reuse ---
    void registerClassForCellWithReuseIdentifier(CellBuilder builder, const std::string& identifier);
    template <class Cell> void registerClassForCellWithReuseIdentifier(const std::string& identifier) {
        registerClassForCellWithReuseIdentifier([] { return std::make_shared<Cell>(); }, identifier);
    }
    // A builder from the nib registry; registered like a class.
    void registerNibForCellWithReuseIdentifier(CellBuilder builder, const std::string& identifier) {
        registerClassForCellWithReuseIdentifier(std::move(builder), identifier);
    }
    void registerClassForSupplementaryViewOfKind(SupplementaryViewBuilder builder, const std::string& kind,
                                                 const std::string& identifier);
    template <class ReusableView>
    void registerClassForSupplementaryViewOfKind(const std::string& kind, const std::string& identifier) {
        registerClassForSupplementaryViewOfKind([] { return std::make_shared<ReusableView>(); }, kind, identifier);
    }
    void registerNibForSupplementaryViewOfKind(SupplementaryViewBuilder builder, const std::string& kind,
                                               const std::string& identifier) {
        registerClassForSupplementaryViewOfKind(std::move(builder), kind, identifier);
    }
    // A recycled view of the identifier, else a new one; placed where the layout puts the index path.
    // Throws CollectionViewError for an identifier that was never registered.
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               IndexPath indexPath);
    std::shared_ptr<CollectionReusableView>
    dequeueReusableSupplementaryViewOfKind(const std::string& kind, const std::string& identifier, IndexPath indexPath);

    // --- data ---
    long numberOfSections();
    long numberOfItemsInSection(long section);
    // Forgets the counts and every shown view; the next layout asks the data source again.
    void reloadData();
    void reloadSections(const std::set<long>& sections);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    // The data source has already changed; its new counts must equal the old ones plus the inserted and minus
    // the deleted items and sections, or the view reloads from the data source and throws CollectionViewError.
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void insertSections(const std::set<long>& sections);
    void deleteSections(const std::set<long>& sections);
    // The changes made in updates are checked and applied together. completion(true) runs on a later turn of
    // the main run loop: after the update animation, or on the next turn with animations off.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion);

    // --- what is shown ---
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    // In index path order.
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // None unless the item is shown.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath indexPath) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // The item under a point of the content (this view's bounds coordinates), shown or not.
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(IndexPath indexPath);
    std::optional<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(const std::string& kind,
                                                                                                IndexPath indexPath);
    // None unless shown.
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind,
                                                                            IndexPath indexPath) const;
    std::vector<std::shared_ptr<CollectionReusableView>> visibleSupplementaryViewsOfKind(const std::string& kind) const;
    void scrollToItemAtIndexPath(IndexPath indexPath, unsigned scrollPosition, bool animated);

    // --- selection ---
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    // In index path order.
    std::vector<IndexPath> indexPathsForSelectedItems() const;
    // No delegate calls, as on the platform; none clears the selection.
    void selectItemAtIndexPath(std::optional<IndexPath> indexPath, bool animated, unsigned scrollPosition);
    void deselectItemAtIndexPath(IndexPath indexPath, bool animated);

    // --- interactive movement ---
    // Picks the item up; false when the data source does not let it move, it does not exist, or a move runs.
    bool beginInteractiveMovementForItemAtIndexPath(IndexPath indexPath);
    // The picked-up cell's centre goes to the point (content coordinates); the item takes the place under it
    // that the delegate allows.
    void updateInteractiveMovementTargetPosition(Point targetPosition);
    // Drops the item at the place it shows; the data source is told the move when the place is new.
    void endInteractiveMovement();
    // Puts the item back; the data source hears nothing.
    void cancelInteractiveMovement();
    bool isInteractivelyMoving() const { return movement_.has_value(); }
    // A long press on an item picks it up and the finger moves it (off by default).
    bool installsStandardGestureForInteractiveMovement() const { return reorderGesture_ != nullptr; }
    void setInstallsStandardGestureForInteractiveMovement(bool installs);
    const std::shared_ptr<LongPressGestureRecognizer>& reorderGestureRecognizer() const { return reorderGesture_; }

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;

protected:
    void contentOffsetDidChange(Point oldOffset) override;

private:
    using SupplementaryKey = std::pair<std::string, IndexPath>; // kind, index path

    // A running interactive movement: where the item started (the data source's numbering), where it shows
    // now, its cell and the counts before it was picked up.
    struct Movement {
        IndexPath original;
        IndexPath target;
        std::shared_ptr<CollectionViewCell> cell;
        std::vector<long> counts;
    };

    void init();
    void loadCountsIfNeeded();
    void prepareLayoutIfNeeded();
    void updateVisibleViews();
    void recycleCell(IndexPath path, bool tellDelegate);
    void recycleSupplementaryView(const SupplementaryKey& key);
    void beginUpdates();
    void endUpdates();
    void applyUpdates(BatchUpdate update);
    void moveTarget(IndexPath target);
    void handleReorderGesture(GestureRecognizer& recognizer);
    void setCellSelected(IndexPath path, bool selected);
    void finishTracking(bool select);
    // Selecting by touch: asks the delegate and tells it what changed.
    void userSelectItem(IndexPath path);

    std::shared_ptr<CollectionViewLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;

    std::unordered_map<std::string, CellBuilder> cellBuilders_;
    std::map<std::pair<std::string, std::string>, SupplementaryViewBuilder> supplementaryBuilders_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> cellQueue_;
    std::map<std::pair<std::string, std::string>, std::vector<std::shared_ptr<CollectionReusableView>>>
        supplementaryQueue_;

    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visibleCells_;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;

    std::optional<std::vector<long>> counts_; // items per section; none until read after a reload
    Size preparedSize_;
    EdgeInsets preparedInset_;
    bool updatingVisible_ = false;

    int updateDepth_ = 0;
    BatchUpdate pending_;

    std::optional<Movement> movement_;
    std::shared_ptr<LongPressGestureRecognizer> reorderGesture_;

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    std::set<IndexPath> selected_;

    // The touch that went down on an item and the item it highlights.
    const Touch* trackedTouch_ = nullptr;
    // The same touch while it lives, for handing it over when a reload drops the cell it went down on.
    std::weak_ptr<Touch> trackedTouchRef_;
    std::optional<IndexPath> trackedPath_;
};

using CollectionViewRef = std::shared_ptr<CollectionView>;

} // namespace ui
