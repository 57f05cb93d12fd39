/*
 * Checks the plan that turns a batch of insertions, deletions and reloads into a mapping from old
 * index paths to new ones. A plan is built from the counts before, the counts after and the
 * update, and it is then asked where old rows went. Its constructor also does the validation,
 * throwing when the counts and the update disagree.
 */
#include "ui/BatchUpdatePlan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace ui;

using Moves = std::map<IndexPath, std::optional<IndexPath>>;

// Only the rows listed in moves are checked, chosen around the change. With four rows and row 1
// deleted, row 0 stays, row 1 is gone, and rows 2 and 3 become 1 and 2.
TEST(BatchUpdatePlanTest, OldRowsLandWhereTheChangesPutThem) {
    struct Case {
        const char* name;
        // Number of rows in each section, by section index.
        std::vector<long> before, after;
        BatchUpdate update;
        Moves moves; // old index path -> new one (none: gone)
    };
    const std::vector<Case> cases = {
        {"insert at the front",
         {3},
         {4},
         {.insertedRows = {{0, 0}}},
         {{{0, 0}, IndexPath(0, 1)}, {{0, 2}, IndexPath(0, 3)}}},
        {"delete in the middle",
         {4},
         {3},
         {.deletedRows = {{0, 1}}},
         {{{0, 0}, IndexPath(0, 0)}, {{0, 1}, std::nullopt}, {{0, 2}, IndexPath(0, 1)}, {{0, 3}, IndexPath(0, 2)}}},
        // Deletions count in the old numbering, insertions in the new: old row 2 loses one above it (row 1)
        // and gains the new rows 0 and 1 above it.
        {"deletes and inserts together",
         {3},
         {4},
         {.insertedRows = {{0, 0}, {0, 1}}, .deletedRows = {{0, 1}}},
         {{{0, 0}, IndexPath(0, 2)}, {{0, 1}, std::nullopt}, {{0, 2}, IndexPath(0, 3)}}},
        {"section inserted before",
         {2, 1},
         {1, 2, 1},
         {.insertedSections = {0}},
         {{{0, 1}, IndexPath(1, 1)}, {{1, 0}, IndexPath(2, 0)}}},
        {"section deleted",
         {2, 1, 3},
         {2, 3},
         {.deletedSections = {1}},
         {{{1, 0}, std::nullopt}, {{2, 2}, IndexPath(1, 2)}, {{0, 1}, IndexPath(0, 1)}}},
        // A reloaded section may change its count; its rows have no place to keep.
        {"reloaded section",
         {2, 2},
         {2, 5},
         {.reloadedSections = {1}},
         {{{1, 0}, std::nullopt}, {{0, 1}, IndexPath(0, 1)}}},
        {"reloaded row stays", {3}, {3}, {.reloadedRows = {{0, 1}}}, {{{0, 1}, IndexPath(0, 1)}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BatchUpdatePlan plan(c.before, c.after, c.update);
        // A row that is gone is expected as nullopt, so the comparison covers both outcomes.
        for (auto& [from, to] : c.moves)
            EXPECT_EQ(plan.newIndexPath(from), to) << from.section << "." << from.row;
    }
    // A reloaded row keeps its place in the mapping, so the reload has to be asked for separately.
    BatchUpdatePlan reload({3}, {3}, {.reloadedRows = {{0, 1}}});
    EXPECT_TRUE(reload.isReloaded({0, 1}));
    EXPECT_FALSE(reload.isReloaded({0, 0}));
}

TEST(BatchUpdatePlanTest, CountsThatDoNotAddUpAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::vector<long> before, after;
        BatchUpdate update;
        // A part of the message that must appear, so the rest of the wording can change freely.
        const char* mentions;
    };
    // In the first case 3 rows and 1 insertion make 4, but the data still says 3. In the others an
    // index lies outside its numbering, such as row 5 of a section with 2, or a section appears
    // that no insertion accounts for.
    const std::vector<Case> cases = {
        {"insert without a new row", {3, 2}, {3, 2}, {.insertedRows = {{0, 0}}}, "invalid number of rows in section 0"},
        {"delete a row that never was", {3, 2}, {3, 1}, {.deletedRows = {{1, 5}}}, "delete row 5 from section 1"},
        {"reload a row that never was", {3}, {3}, {.reloadedRows = {{0, 3}}}, "reload row 3"},
        {"a new section not inserted", {3, 2}, {3, 2, 1}, {}, "number of sections"},
        {"insert past the new end", {1}, {2}, {.insertedRows = {{0, 2}}}, "insert row 2 into section 0"},
        {"delete a missing section", {1}, {}, {.deletedSections = {1}}, "delete section 1"},
        {"insert a section past the end", {1}, {1, 0}, {.insertedSections = {2}}, "insert section 2"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            BatchUpdatePlan plan(c.before, c.after, c.update);
            // Reached only when the constructor did not throw. It records a failure without
            // throwing, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const BatchUpdateError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
        }
    }
    // Messages speak of items for a collection view.
    try {
        // The last argument replaces the word "row" in the message. Row 3 is past the end of a
        // section with 2.
        BatchUpdatePlan plan({2}, {2}, {.deletedRows = {{0, 3}}}, "item");
        ADD_FAILURE() << "accepted";
    } catch (const BatchUpdateError& error) {
        EXPECT_NE(std::string(error.what()).find("delete item 3"), std::string::npos) << error.what();
    }
}

} // namespace
