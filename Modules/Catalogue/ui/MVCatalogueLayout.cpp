/*
 * Pure arithmetic for the catalogue's sizes: each result depends on the arguments and constants
 * alone, so equal input gives equal layout wherever it is asked. The group row functions build on
 * one another, from column count to tile size to row height.
 */
#include "CatalogueUI/MVCatalogueLayout.h"

#include <algorithm>
#include <cmath>

double MVCatalogueLayout::subjectHeaderHeight(double screenWidth) {
    return screenWidth * 154 / 375;
}

double MVCatalogueLayout::groupHeaderHeight(double screenWidth) {
    // A width of 320 gives 136.53, which becomes 137.
    return std::ceil(screenWidth * 160 / 375);
}

double MVCatalogueLayout::chipGap(double screenWidth) {
    return screenWidth == 320 ? 10 : 15;
}

double MVCatalogueLayout::chipMaxWidth(double viewWidth) {
    return std::max(0.0, viewWidth - 2 * kChipMargin);
}

std::vector<ui::Rect> MVCatalogueLayout::chipFrames(const std::vector<ui::Size>& sizes, double viewWidth, double gap) {
    std::vector<ui::Rect> frames;
    frames.reserve(sizes.size());
    double x = 0;
    double y = 0;
    for (const auto& size : sizes) {
        // x is 0 only before the first chip, which takes the margin instead of the gap.
        double left = x == 0 ? x + kChipMargin : x + gap;
        // With width 320, gap 10 and chips 100 wide, the lefts are 15 and 125; the third would
        // start at 235 and need 350, so it wraps to 15. A chip capped by chipMaxWidth needs
        // exactly viewWidth and does not wrap from the first place. The step down uses the
        // wrapping chip's height, so chips should share one height.
        if (left + size.width + kChipMargin > viewWidth) {
            y += size.height + gap;
            left = kChipMargin;
        }
        frames.push_back({left, y, size.width, size.height});
        x = left + size.width;
    }
    return frames;
}

long MVCatalogueLayout::subjectGridRowCount(long subjectCount) {
    return subjectCount <= 0 ? 0 : (subjectCount + 3) / 4;
}

double MVCatalogueLayout::subjectGridRowHeight(bool pad) {
    return pad ? 95 : 79;
}

MVCatalogueLayout::GroupRowItems MVCatalogueLayout::groupRowItems(long groupCount, bool showMore, bool pad) {
    groupCount = std::max(0L, groupCount);
    // The more-tile counts as one of the items and fills the block: 3 on a pad is one row, 4 on a
    // phone is two rows of two. Two groups on a pad thus give two pictures and the more-tile.
    if (showMore && pad && groupCount > 1)
        return {3, true};
    if (showMore && !pad && groupCount > 2)
        return {4, true};
    return {groupCount, false};
}

long MVCatalogueLayout::groupRowColumns(bool pad) {
    return pad ? 3 : 2;
}

ui::Size MVCatalogueLayout::groupTileSizeWithoutTitle(double screenWidth, bool pad) {
    const long columns = groupRowColumns(pad);
    const double width = (screenWidth - (columns + 1) * kTileSpacing) / columns;
    return {width, width * 70 / 165};
}

ui::Size MVCatalogueLayout::groupTileSizeWithTitle(double screenWidth) {
    const double width = (screenWidth - 3 * kTileSpacing) / 2;
    return {width, width * 107 / 165};
}

double MVCatalogueLayout::groupTileTitleHeight(double screenWidth) {
    return ((screenWidth - 3 * kTileSpacing) / 2) * 30 / 165;
}

double MVCatalogueLayout::groupRowHeight(long itemsCount, double screenWidth, bool pad) {
    const long columns = groupRowColumns(pad);
    // Rounds up, so a part-filled row takes full height.
    const long rows = itemsCount <= 0 ? 0 : (itemsCount + columns - 1) / columns;
    if (rows == 0)
        return 12;
    // Four items on a 375-point phone: two rows of 70, one gap of 15 and the fixed 12 make 167.
    return rows * groupTileSizeWithoutTitle(screenWidth, pad).height + (rows - 1) * kTileSpacing + 12;
}
