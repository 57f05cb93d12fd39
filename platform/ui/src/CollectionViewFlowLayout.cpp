/*
 * Computes where the items, headers and footers of a collection view go, by filling lines with
 * items and stacking the lines. prepareLayout does all the work: it asks the view and its delegate
 * for counts, sizes and spacings, then stores finished attributes per section along with the
 * content size. The layoutAttributes queries only read that stored result, so they reflect the
 * last prepareLayout and not later property changes. Each property setter therefore calls
 * invalidateLayout, which marks the layout as stale and asks the view for a new layout pass.
 */
#include "ui/CollectionViewFlowLayout.h"

#include "ui/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace ui {

// --- base layout ---

std::vector<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForElementsInRect(const Rect&) const {
    return {};
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewLayout::layoutAttributesForItemAtIndexPath(IndexPath) const {
    return std::nullopt;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(const std::string&, IndexPath) const {
    return std::nullopt;
}

void CollectionViewLayout::invalidateLayout() {
    // The flag is set even with no view attached, so a detached layout still remembers that it is
    // stale.
    needsPrepare_ = true;
    if (collectionView_)
        collectionView_->setNeedsLayout();
}

// --- flow layout ---

void CollectionViewFlowLayout::setItemSize(Size size) {
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    minimumLineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    minimumInteritemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset) {
    sectionInset_ = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(Size size) {
    headerReferenceSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(Size size) {
    footerReferenceSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    scrollDirection_ = direction;
    invalidateLayout();
}

namespace {

// The layout is computed along two axes: "along" a line (x when scrolling vertically) and "across" lines,
// the direction lines stack in (y when scrolling vertically). These turn axis values back into rectangles.
struct Axes {
    // With vertical true, rect(10, 40, 90, 50) gives x 10, y 40, width 90, height 50; with false,
    // the same call gives x 40, y 10, width 50, height 90.
    bool vertical;
    Rect rect(double along, double across, double alongLength, double acrossLength) const {
        return vertical ? Rect{along, across, alongLength, acrossLength}
                        : Rect{across, along, acrossLength, alongLength};
    }
    double alongLength(Size s) const { return vertical ? s.width : s.height; }
    double acrossLength(Size s) const { return vertical ? s.height : s.width; }
    // Inset at the start and end of a line, and before and after the lines.
    double alongStart(const EdgeInsets& in) const { return vertical ? in.left : in.top; }
    double alongEnd(const EdgeInsets& in) const { return vertical ? in.right : in.bottom; }
    double acrossStart(const EdgeInsets& in) const { return vertical ? in.top : in.left; }
    double acrossEnd(const EdgeInsets& in) const { return vertical ? in.bottom : in.right; }
};

// Lets a line take an item whose end lands on the line's end up to rounding.
constexpr double kFitTolerance = 1e-9;

// How many items of this length a line holds at the minimum spacing.
size_t fitsInLine(double length, double available, double minimumSpacing) {
    // The negated comparisons also catch NaN, which fails every comparison. Zero lengths and items
    // longer than the line end up here too, so the division below has a positive length.
    if (!(length > 0) || !(available >= length))
        return 1;
    // n items need n * length + (n - 1) * spacing, so adding one spacing to the available length
    // lets a plain division count them. With length 90, spacing 10 and 320 available, 330 / 100
    // gives 3.
    const double fit = std::floor((available + minimumSpacing + kFitTolerance) / (length + minimumSpacing));
    // The upper bound keeps the double within what size_t can hold before the cast.
    return fit < 1 ? 1 : static_cast<size_t>(std::min(fit, 1e6));
}

} // namespace

void CollectionViewFlowLayout::prepareLayout() {
    // Old results go before the check for a view, so a layout without one reports no elements and
    // an empty content size.
    sections_.clear();
    contentSize_ = {};
    CollectionView* view = collectionView();
    if (!view)
        return;

    Axes axes{scrollDirection_ == CollectionViewScrollDirection::Vertical};
    EdgeInsets viewInset = view->contentInset();
    Size viewSize = view->bounds().size;
    // The length of a line is what the view shows between its content insets.
    double lineLength = axes.vertical ? viewSize.width - viewInset.left - viewInset.right
                                      : viewSize.height - viewInset.top - viewInset.bottom;
    // Insets larger than the view would otherwise give a negative line length.
    lineLength = std::max(0.0, lineLength);

    // The result is null when there is no delegate or it does not implement the flow layout
    // interface; the layout's own properties then apply to every section.
    auto flowDelegate = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(view->delegate());
    double across = 0;
    long sectionCount = view->numberOfSections();
    sections_.resize(static_cast<size_t>(std::max(0L, sectionCount)));

    for (long s = 0; s < sectionCount; ++s) {
        Section& section = sections_[static_cast<size_t>(s)];
        // Taken before the header is placed, so that the section's bounds include it.
        double sectionStart = across;

        EdgeInsets inset = sectionInset_;
        double lineSpacing = minimumLineSpacing_;
        double itemSpacing = minimumInteritemSpacing_;
        Size headerSize = headerReferenceSize_;
        Size footerSize = footerReferenceSize_;
        if (flowDelegate) {
            // Each delegate answer is optional, and an empty one falls back to the layout's
            // property for that value alone.
            inset = flowDelegate->insetForSectionAtIndex(*view, *this, s).value_or(inset);
            lineSpacing = flowDelegate->minimumLineSpacingForSectionAtIndex(*view, *this, s).value_or(lineSpacing);
            itemSpacing = flowDelegate->minimumInteritemSpacingForSectionAtIndex(*view, *this, s).value_or(itemSpacing);
            headerSize = flowDelegate->referenceSizeForHeaderInSection(*view, *this, s).value_or(headerSize);
            footerSize = flowDelegate->referenceSizeForFooterInSection(*view, *this, s).value_or(footerSize);
        }

        // A header without length in the scroll direction is left out altogether. One that is
        // present spans the whole line, as the section inset applies only to the items.
        if (double headerLength = axes.acrossLength(headerSize); headerLength > 0) {
            CollectionViewLayoutAttributes header;
            header.indexPath = IndexPath::forItem(0, s);
            header.representedElementCategory = CollectionElementCategory::SupplementaryView;
            header.representedElementKind = kCollectionElementKindSectionHeader;
            header.frame = axes.rect(0, across, lineLength, headerLength);
            section.header = header;
            across += headerLength;
        }

        across += axes.acrossStart(inset);
        double lineStart = axes.alongStart(inset);
        double available = lineLength - axes.alongStart(inset) - axes.alongEnd(inset);

        long itemCount = view->numberOfItemsInSection(s);
        // Sizes are gathered first because breaking lines looks ahead and reads them several
        // times, while the delegate is asked just once per item.
        std::vector<Size> sizes;
        sizes.reserve(static_cast<size_t>(std::max(0L, itemCount)));
        for (long i = 0; i < itemCount; ++i) {
            Size size = itemSize_;
            if (flowDelegate)
                size = flowDelegate->sizeForItemAtIndexPath(*view, *this, IndexPath::forItem(i, s)).value_or(size);
            sizes.push_back(size);
        }

        size_t first = 0;
        bool firstLine = true;
        // Gap of the latest line that was spread out, which a short last line reuses to stay in
        // the same columns.
        double fullLineGap = itemSpacing;
        auto uniformLengths = [&](size_t from, size_t to) {
            for (size_t i = from + 1; i < to; ++i)
                if (axes.alongLength(sizes[i]) != axes.alongLength(sizes[from]))
                    return false;
            return true;
        };
        while (first < sizes.size()) {
            // Fill the line.
            size_t end = first + 1;
            // The first item is taken without a test, so an item longer than the line gets a line
            // of its own and the loop moves forward.
            double used = axes.alongLength(sizes[first]);
            while (end < sizes.size() &&
                   used + itemSpacing + axes.alongLength(sizes[end]) <= available + kFitTolerance) {
                used += itemSpacing + axes.alongLength(sizes[end]);
                ++end;
            }
            size_t count = end - first;
            bool lastLine = end == sizes.size();
            double gap = itemSpacing;
            if (!lastLine && count > 1) {
                // Take the minimum gaps back out to get the bare item lengths, then share the rest
                // out evenly. With three items of 90, spacing 10 and 320 available, used is 290,
                // lengths is 270 and the gap becomes 50 / 2 = 25, so the items start at 0, 115 and
                // 230 and end flush at 320.
                double lengths = used - itemSpacing * static_cast<double>(count - 1);
                gap = (available - lengths) / static_cast<double>(count - 1);
                fullLineGap = gap;
            } else if (lastLine && count > 1 && uniformLengths(first, end)) {
                // The last line of a grid keeps its columns: spread like any other when it is as full as a line
                // can be, on the lines above when it is short. A short line alone, or one of items of several
                // sizes, has no columns to keep and closes up to the minimum.
                const double lengths = used - itemSpacing * static_cast<double>(count - 1);
                // Continuing that example, a last line of three is full and also gets 25. A last
                // line of two is short, so it takes 25 from the line above and its items start at
                // 0 and 115, under the first two columns.
                if (fitsInLine(axes.alongLength(sizes[first]), available, itemSpacing) == count)
                    gap = (available - lengths) / static_cast<double>(count - 1);
                else if (!firstLine)
                    gap = fullLineGap;
            }
            // The largest item sets the thickness of the line, and smaller ones are centred in it:
            // an item of 30 in a line of 50 is moved in by 10.
            double thickness = 0;
            for (size_t i = first; i < end; ++i)
                thickness = std::max(thickness, axes.acrossLength(sizes[i]));

            // Line spacing goes between lines only, not before the first or after the last.
            if (!firstLine)
                across += lineSpacing;
            double along = lineStart;
            for (size_t i = first; i < end; ++i) {
                CollectionViewLayoutAttributes item;
                item.indexPath = IndexPath::forItem(static_cast<long>(i), s);
                double alongLength = axes.alongLength(sizes[i]);
                double acrossLength = axes.acrossLength(sizes[i]);
                item.frame = axes.rect(along, across + (thickness - acrossLength) / 2, alongLength, acrossLength);
                section.items.push_back(std::move(item));
                along += alongLength + gap;
            }
            across += thickness;
            firstLine = false;
            first = end;
        }
        // Both across insets are added even when the section has no items, so an empty section
        // still takes up their space.
        across += axes.acrossEnd(inset);

        if (double footerLength = axes.acrossLength(footerSize); footerLength > 0) {
            CollectionViewLayoutAttributes footer;
            footer.indexPath = IndexPath::forItem(0, s);
            footer.representedElementCategory = CollectionElementCategory::SupplementaryView;
            footer.representedElementKind = kCollectionElementKindSectionFooter;
            footer.frame = axes.rect(0, across, lineLength, footerLength);
            section.footer = footer;
            across += footerLength;
        }

        // Items wider than the line stick out past it; the section's bounds cover them too.
        Rect bounds = axes.rect(0, sectionStart, lineLength, across - sectionStart);
        for (auto& item : section.items)
            bounds = bounds.unionWith(item.frame);
        section.bounds = bounds;
    }
    contentSize_ = axes.vertical ? Size{lineLength, across} : Size{across, lineLength};
}

std::vector<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> result;
    auto take = [&](const CollectionViewLayoutAttributes& a) {
        if (a.frame.intersects(rect))
            result.push_back(a);
    };
    // The section bounds rule out whole sections before their items are tested. Results come out
    // in section order, each with header, items, then footer.
    for (auto& section : sections_) {
        // A section of zero length still holds zero-length items; they meet nothing.
        if (!section.bounds.intersects(rect))
            continue;
        if (section.header)
            take(*section.header);
        for (auto& item : section.items)
            take(item);
        if (section.footer)
            take(*section.footer);
    }
    return result;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(IndexPath path) const {
    // Checked while still signed, because a negative index would turn into a huge one in the cast
    // below.
    if (path.section < 0 || path.section >= static_cast<long>(sections_.size()))
        return std::nullopt;
    auto& items = sections_[static_cast<size_t>(path.section)].items;
    if (path.item() < 0 || path.item() >= static_cast<long>(items.size()))
        return std::nullopt;
    return items[static_cast<size_t>(path.item())];
}

// Only the section of the path counts here, as a section has at most one header and one footer.
// The result is empty when that element was left out for having no length.
std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind, IndexPath path) const {
    if (path.section < 0 || path.section >= static_cast<long>(sections_.size()))
        return std::nullopt;
    auto& section = sections_[static_cast<size_t>(path.section)];
    if (kind == kCollectionElementKindSectionHeader)
        return section.header;
    if (kind == kCollectionElementKindSectionFooter)
        return section.footer;
    return std::nullopt;
}

} // namespace ui
