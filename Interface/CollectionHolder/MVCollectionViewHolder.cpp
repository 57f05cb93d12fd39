/*
 * Feeds a collection view from a list of section and item objects. create() builds the holder and
 * connects it as data source and delegate; the caller then fills the sections, calls
 * registerItems() and reloads. From there the collection view pulls: counts, cells, sizes and
 * spacing are read from the description at each request, and a tap runs the item's block.
 * Registration and cell creation both go through cellSource, so the identifier a cell is dequeued
 * with is the one it was registered with.
 */
#include "Interface/CollectionHolder/MVCollectionViewHolder.h"

#include "Interface/Skin/QBSkin.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

#include <spdlog/spdlog.h>

#include <algorithm>

using ui::LayoutAttribute;

std::shared_ptr<MVCollectionViewHolder> MVCollectionViewHolder::create() {
    // The connection is made here and not in the constructor, because a shared pointer to the
    // holder exists only once make_shared has returned.
    auto holder = std::make_shared<MVCollectionViewHolder>(Passkey{});
    holder->collectionView_->setDataSource(holder);
    holder->collectionView_->setDelegate(holder);
    return holder;
}

MVCollectionViewHolder::MVCollectionViewHolder(Passkey)
    : collectionView_(
          std::make_shared<ui::CollectionView>(ui::Rect{}, std::make_shared<ui::CollectionViewFlowLayout>())) {
    collectionView_->setBackgroundColor(QBSkin::sharedManager()->colorForKey("view_background"));
    collectionView_->setAlwaysBounceVertical(true);
}

void MVCollectionViewHolder::addCollectionViewToSuperview(const ui::ViewRef& superview,
                                                          const std::shared_ptr<ui::ViewController>& viewController) {
    // Held weakly, so the holder does not keep the screen alive. It is stored even when there is
    // no superview to attach to.
    viewController_ = viewController;
    if (viewController)
        viewController->setAutomaticallyAdjustsScrollViewInsets(false);
    if (!superview)
        return;
    // The view must be in the superview before the constraints below are activated, since they tie
    // the two together.
    superview->insertSubviewAt(collectionView_, 0);
    // Otherwise the autoresizing mask would add constraints of its own that compete with the four
    // edges.
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        ui::anchor(collectionView_, LayoutAttribute::Top).equalTo(ui::anchor(superview, LayoutAttribute::Top)),
        ui::anchor(collectionView_, LayoutAttribute::Bottom).equalTo(ui::anchor(superview, LayoutAttribute::Bottom)),
        ui::anchor(collectionView_, LayoutAttribute::Leading).equalTo(ui::anchor(superview, LayoutAttribute::Leading)),
        ui::anchor(collectionView_, LayoutAttribute::Trailing)
            .equalTo(ui::anchor(superview, LayoutAttribute::Trailing)),
    });
}

// The item's own class wins and brings the item's identifier and loading mode. With the section's
// class, the identifier is the class name and the mode is the section's; an identifier set on an
// item without a class is then ignored.
std::optional<MVCollectionViewHolder::CellSource>
MVCollectionViewHolder::cellSource(const MVCollectionViewHolderSection& section,
                                   const MVCollectionViewHolderItem& item) {
    if (item.cellClass())
        return CellSource{*item.cellClass(), item.identifier(), item.isFromXib()};
    if (section.cellClass())
        return CellSource{*section.cellClass(), section.cellClass()->name, section.isFromXib()};
    return std::nullopt;
}

void MVCollectionViewHolder::registerItems() {
    for (const auto& section : sections_) {
        if (!section)
            continue;
        for (const auto& item : section->items()) {
            if (!item)
                continue;
            auto source = cellSource(*section, *item);
            if (!source) {
                spdlog::warn("MVCollectionViewHolder: an item without a cell class shows an empty cell");
                continue;
            }
            // Class and identifier together, so one class under two identifiers is registered
            // twice: "PhotoCell" with identifiers "a" and "b" gives the keys "PhotoCell a" and
            // "PhotoCell b". The loading mode is not part of the key, so a pair keeps the mode of
            // the item that registered it.
            auto key = source->cellClass.name + " " + source->identifier;
            if (std::find(registeredArray_.begin(), registeredArray_.end(), key) != registeredArray_.end())
                continue;
            if (source->fromXib) {
                // The name is captured by value because the loader runs later, when source no
                // longer exists.
                collectionView_->registerNibForCellWithReuseIdentifier(
                    [name = source->cellClass.name] { return ui::Nib::loadFirst<ui::CollectionViewCell>(name); },
                    source->identifier);
            } else {
                collectionView_->registerClassForCellWithReuseIdentifier(source->cellClass.make, source->identifier);
            }
            registeredArray_.push_back(std::move(key));
        }
    }
}

// Null means either an index out of range or an empty entry in the list; callers treat both alike.
// The size is cast to signed so that the comparison with a long stays signed.
MVCollectionViewHolderSectionRef MVCollectionViewHolder::sectionAt(long section) const {
    if (section < 0 || section >= static_cast<long>(sections_.size()))
        return nullptr;
    return sections_[static_cast<size_t>(section)];
}

MVCollectionViewHolderItemRef MVCollectionViewHolder::itemAt(ui::IndexPath indexPath) const {
    auto section = sectionAt(indexPath.section);
    if (!section || indexPath.item() < 0 || indexPath.item() >= static_cast<long>(section->items().size()))
        return nullptr;
    return section->items()[static_cast<size_t>(indexPath.item())];
}

long MVCollectionViewHolder::numberOfSectionsInCollectionView(ui::CollectionView&) {
    return static_cast<long>(sections_.size());
}

// Null items are counted too, which keeps the positions in step with itemAt; such a place gets a
// blank cell.
long MVCollectionViewHolder::numberOfItemsInSection(ui::CollectionView&, long section) {
    auto found = sectionAt(section);
    return found ? static_cast<long>(found->items().size()) : 0;
}

std::shared_ptr<ui::CollectionViewCell>
MVCollectionViewHolder::cellForItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) {
    auto section = sectionAt(indexPath.section);
    auto item = itemAt(indexPath);
    std::optional<CellSource> source;
    if (section && item)
        source = cellSource(*section, *item);
    std::shared_ptr<ui::CollectionViewCell> cell;
    // Relies on registerItems() having run since the item was added, as the identifier must be
    // known to the collection view.
    if (source)
        cell = collectionView.dequeueReusableCellWithReuseIdentifier(source->identifier, indexPath);
    // An item without a class, or a layout that built nothing, leaves an empty place rather than no cell.
    if (!cell)
        cell = std::make_shared<ui::CollectionViewCell>();
    if (item && item->configCellBlock())
        item->configCellBlock()(cell);
    return cell;
}

void MVCollectionViewHolder::didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath indexPath) {
    auto item = itemAt(indexPath);
    if (item && item->cellClickedBlock())
        item->cellClickedBlock()();
}

std::optional<ui::Size> MVCollectionViewHolder::sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                                       ui::IndexPath indexPath) {
    auto item = itemAt(indexPath);
    auto section = sectionAt(indexPath.section);
    if (!item || !section)
        return std::nullopt;
    auto size = item->size();
    // Both sides must be zero for the section's size to apply: 0 by 50 is returned as it is.
    if (size.width == 0 && size.height == 0)
        return section->itemSize();
    return size;
}

std::optional<ui::EdgeInsets> MVCollectionViewHolder::insetForSectionAtIndex(ui::CollectionView&,
                                                                             ui::CollectionViewLayout&, long section) {
    auto found = sectionAt(section);
    // No value for an unknown section leaves the answer to the collection view; a known section
    // gives its own value, even zero.
    return found ? std::optional(found->sectionInset()) : std::nullopt;
}

std::optional<double> MVCollectionViewHolder::minimumLineSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                  ui::CollectionViewLayout&,
                                                                                  long section) {
    auto found = sectionAt(section);
    return found ? std::optional(found->minimumLineSpacing()) : std::nullopt;
}

std::optional<double> MVCollectionViewHolder::minimumInteritemSpacingForSectionAtIndex(ui::CollectionView&,
                                                                                       ui::CollectionViewLayout&,
                                                                                       long section) {
    auto found = sectionAt(section);
    return found ? std::optional(found->minimumInteritemSpacing()) : std::nullopt;
}
