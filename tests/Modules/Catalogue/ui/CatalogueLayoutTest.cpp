// The catalogue's sizes on the phone widths and a pad: headers, chip rows, the subject grid and group tiles.

#include "CatalogueUI/MVCatalogueLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Both headers grow with the width from their size at 375, where the subject header is 154 and the
// group header 160. The group header is expected whole: 400 * 160 / 375 = 170.67 becomes 171.
TEST(CatalogueLayoutTest, HeadersByWidth) {
    struct Case {
        double width;
        double subject;
        double group;
    };
    const Case cases[] = {
        {320, 320.0 * 154 / 375, 137}, // 136.53 up
        {375, 154, 160},
        {400, 400.0 * 154 / 375, 171},
        {414, 414.0 * 154 / 375, 177}, // 176.64 up
        {768, 768.0 * 154 / 375, 328}, // 327.68 up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The subject header keeps its fraction.
        EXPECT_DOUBLE_EQ(MVCatalogueLayout::subjectHeaderHeight(c.width), c.subject);
        EXPECT_DOUBLE_EQ(MVCatalogueLayout::groupHeaderHeight(c.width), c.group);
    }
}

TEST(CatalogueLayoutTest, ChipsWrapWithTheGapOfTheScreen) {
    EXPECT_EQ(MVCatalogueLayout::chipGap(320), 10);
    EXPECT_EQ(MVCatalogueLayout::chipGap(375), 15);
    EXPECT_EQ(MVCatalogueLayout::chipGap(768), 15);
    // The widest chip leaves a margin of 15 on both sides: 375 - 2 * 15 = 345.
    EXPECT_EQ(MVCatalogueLayout::chipMaxWidth(375), 345);

    // 375 wide, gap 15: 15 + 100 + 15 + 100 = 230, the third (100) would end at 345 + 15 = 360 ≤ 375: fits;
    // the fourth wraps to a new row 30 + 15 lower and starts at 15 again.
    const std::vector<ui::Size> sizes{{100, 30}, {100, 30}, {100, 30}, {60, 30}};
    auto frames = MVCatalogueLayout::chipFrames(sizes, 375, 15);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].origin.x, 15);
    EXPECT_EQ(frames[1].origin.x, 130);
    EXPECT_EQ(frames[2].origin.x, 245);
    EXPECT_EQ(frames[2].origin.y, 0);
    EXPECT_EQ(frames[3].origin.x, 15);
    EXPECT_EQ(frames[3].origin.y, 45);

    // On 320 with gap 10 the same chips keep three on the first row only while they fit: 15+100+10+100+10+100
    // ends at 335 > 320 - 15, so the third wraps.
    frames = MVCatalogueLayout::chipFrames(sizes, 320, 10);
    // The second chip starts at 15 + 100 + 10 = 125. The third opens a row 30 + 10 = 40 lower,
    // which leaves the place at 125 in that row to the fourth.
    EXPECT_EQ(frames[1].origin.x, 125);
    EXPECT_EQ(frames[2].origin.x, 15);
    EXPECT_EQ(frames[2].origin.y, 40);
    EXPECT_EQ(frames[3].origin.x, 125);
    EXPECT_EQ(frames[3].origin.y, 40);

    // A chip capped at the screen less 30 sits alone in its row, before and after.
    frames = MVCatalogueLayout::chipFrames({{40, 30}, {345, 30}, {40, 30}}, 375, 15);
    // The first chip ends at 55, so the wide one would run from 70 to 415 and wraps. It ends at
    // 360 itself, the next start would be 375, and so the last chip wraps as well, another 45
    // lower.
    EXPECT_EQ(frames[1].origin.x, 15);
    EXPECT_EQ(frames[1].origin.y, 45);
    EXPECT_EQ(frames[2].origin.x, 15);
    EXPECT_EQ(frames[2].origin.y, 90);
}

TEST(CatalogueLayoutTest, SubjectGridRows) {
    // Four subjects make a row and a started row counts whole, so 5 subjects need 2 rows. A count
    // below zero gives no rows instead of a negative number.
    const std::pair<long, long> rows[] = {{0, 0}, {1, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {-1, 0}};
    for (auto [subjects, expected] : rows)
        EXPECT_EQ(MVCatalogueLayout::subjectGridRowCount(subjects), expected) << subjects;
    EXPECT_EQ(MVCatalogueLayout::subjectGridRowHeight(false), 79);
    EXPECT_EQ(MVCatalogueLayout::subjectGridRowHeight(true), 95);
}

// Asking for the more-tile is not enough to get it: a phone with 2 groups and a pad with 1 show
// just those groups. With 3 groups a phone shows 4 tiles, the last being the more-tile, and a pad
// stops at 3 tiles for 2 groups as well as for 7. The columns follow the pad flag and not the
// width, which is why each width is tried with both.
TEST(CatalogueLayoutTest, GroupRowItemsAndHeights) {
    struct Case {
        long groups;
        bool showMore;
        bool pad;
        long items;
        bool more;
        long rows;
    };
    const Case cases[] = {
        {5, false, false, 5, false, 3}, {3, true, false, 4, true, 2},  {2, true, false, 2, false, 1},
        {2, true, true, 3, true, 1},    {1, true, true, 1, false, 1},  {7, true, true, 3, true, 1},
        {7, false, true, 7, false, 3},  {0, true, false, 0, false, 0},
    };
    for (double width : {320.0, 375.0, 414.0, 768.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << width << " groups " << c.groups << " more " << c.showMore << " pad " << c.pad);
            const auto items = MVCatalogueLayout::groupRowItems(c.groups, c.showMore, c.pad);
            EXPECT_EQ(items.itemsCount, c.items);
            EXPECT_EQ(items.showMore, c.more);
            const long columns = c.pad ? 3 : 2;
            // A gap of 15 stands at both edges and between the tiles, one gap more than there are
            // columns: (375 - 45) / 2 = 165 on a phone, (768 - 60) / 3 = 236 on a pad.
            const double tileWidth = (width - (columns + 1) * 15) / columns;
            const auto tile = MVCatalogueLayout::groupTileSizeWithoutTitle(width, c.pad);
            EXPECT_DOUBLE_EQ(tile.width, tileWidth);
            EXPECT_DOUBLE_EQ(tile.height, tileWidth * 70 / 165);
            // Rows lie 15 apart and 12 is added once, which is all that remains of a row without
            // tiles. Two phone rows at 375 take 2 * 70 + 15 + 12 = 167.
            const double expected = c.rows == 0 ? 12 : c.rows * tile.height + (c.rows - 1) * 15 + 12;
            EXPECT_DOUBLE_EQ(MVCatalogueLayout::groupRowHeight(items.itemsCount, width, c.pad), expected);
        }
    }
}

TEST(CatalogueLayoutTest, TitledTilesAreTwoColumnsEverywhere) {
    for (double width : {320.0, 375.0, 414.0, 768.0}) {
        SCOPED_TRACE(width);
        // The titled tile takes no pad flag, so 768 is split in two as well: (768 - 45) / 2 =
        // 361.5.
        const double tileWidth = (width - 45) / 2;
        const auto tile = MVCatalogueLayout::groupTileSizeWithTitle(width);
        EXPECT_DOUBLE_EQ(tile.width, tileWidth);
        EXPECT_DOUBLE_EQ(tile.height, tileWidth * 107 / 165);
        EXPECT_DOUBLE_EQ(MVCatalogueLayout::groupTileTitleHeight(width), tileWidth * 30 / 165);
    }
    EXPECT_DOUBLE_EQ(MVCatalogueLayout::groupTileSizeWithTitle(375).width, 165);
    EXPECT_DOUBLE_EQ(MVCatalogueLayout::groupTileSizeWithTitle(375).height, 107);
}

} // namespace
