#pragma once

#include "ui/Geometry.h"

#include <vector>

// The sizes of the catalogue's headers, chips, grid rows and group tiles, from the screen width and idiom alone,
// so that every screen and row that shows them agrees.
struct MVCatalogueLayout {
    static constexpr double kTileSpacing = 15;
    static constexpr double kChipMargin = 15;

    // The subject page's header: width × 154 / 375, not rounded.
    static double subjectHeaderHeight(double screenWidth);
    // The group page's header: width × 160 / 375 rounded up to a whole point.
    static double groupHeaderHeight(double screenWidth);

    // 10 on a 320-point screen, else 15.
    static double chipGap(double screenWidth);
    // A chip is never wider than the chip view less 30.
    static double chipMaxWidth(double viewWidth);
    // The frames of chips of the given (already capped) sizes, in rows that start 15 from the left and wrap when a
    // chip would come closer than 15 to the right edge.
    static std::vector<ui::Rect> chipFrames(const std::vector<ui::Size>& sizes, double viewWidth, double gap);

    // The four-per-row subject grid.
    static long subjectGridRowCount(long subjectCount);
    static double subjectGridRowHeight(bool pad);

    // How many tiles a group row shows, and whether the last is the more-tile.
    struct GroupRowItems {
        long itemsCount = 0;
        bool showMore = false;
    };
    static GroupRowItems groupRowItems(long groupCount, bool showMore, bool pad);
    static long groupRowColumns(bool pad);
    // A tile of the group row (picture only).
    static ui::Size groupTileSizeWithoutTitle(double screenWidth, bool pad);
    // A tile of the all-groups screen (picture and title bar): two columns on every device.
    static ui::Size groupTileSizeWithTitle(double screenWidth);
    static double groupTileTitleHeight(double screenWidth);
    static double groupRowHeight(long itemsCount, double screenWidth, bool pad);
};
