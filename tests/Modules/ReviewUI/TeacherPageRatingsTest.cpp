// The teacher page's ratings: its summary title with the score and the number of ratings, and the preview of
// three ratings against the loopback fake.

#include "Modules/ShellTest.h"

#include "ReviewUI/MVReviewScreens.h"
#include "ReviewUI/MVTeacherPageRatingList.h"

#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

// Checks the ratings part of the teacher page at two levels: the summary title as a plain static
// function, and a ratings list made through the page services. Registering the review screens puts
// the makers in place, makeList() then gives a list for a teacher's id, and load() fetches its
// first page and reports through a callback. Counts, cells, heights and row arguments are read
// from the list after that.
class TeacherPageRatingsTest : public ShellTest {
protected:
    // The makers sit in shared page services, so they are reset to keep this registration out of
    // later tests.
    void TearDown() override {
        MVTeacherPageServices::reset();
        ShellTest::TearDown();
    }
};

TEST_F(TeacherPageRatingsTest, SummaryReadsTheScoreAndTheNumberOfRatings) {
    // Two decimals below ten, one at ten: 9 reads 9.00, while 9.996 rounds up and reads 10.0. Zero
    // and negative scores read as dashes whatever the count is.
    const struct {
        double score;
        int64_t count;
        const char* title;
    } cases[] = {{9, 1, "评价(9.00分 / 1人评分)"},
                 {0, 0, "评价(--分 / 0人评分)"},
                 {10, 128, "评价(10.0分 / 128人评分)"},
                 {9.996, 3, "评价(10.0分 / 3人评分)"},
                 {-1, 2, "评价(--分 / 2人评分)"}};
    for (const auto& c : cases)
        EXPECT_EQ(MVTeacherPageRatingList::summaryTitle(c.score, c.count), c.title);
}

TEST_F(TeacherPageRatingsTest, ThePreviewListsThreeRatingsWithTheirStars) {
    registerReviewScreens();
    auto preview = MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::ratingsPreview, 3100);
    auto list = std::dynamic_pointer_cast<MVTeacherPageRatingList>(preview);
    ASSERT_TRUE(list);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVTeacherPageRatingList>(
        MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::allRatings, 3100)));
    // Other lists keep their makers.
    EXPECT_FALSE(std::dynamic_pointer_cast<MVTeacherPageRatingList>(
        MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::groups, 3100)));

    // The second rating has no text, which the height check below depends on. Two items come back
    // although the preview asks for three, so a short page has to work too.
    const json items = json::array(
        {{{"order_id", 1},
          {"score", 7},
          {"call_duration", 125},
          {"text", "Lily sang with us"},
          {"poster", {{"id", 2001}, {"name", "Tom"}}}},
         {{"order_id", 2}, {"score", 10}, {"call_duration", 60}, {"poster", {{"id", 2002}, {"name", "Amy"}}}}});
    service->on(apiPath("comment/getotherrecvcomments"),
                FakeReply::envelope({{"num", 5}, {"ent", {{"offset", 2}, {"more", true}, {"items", items}}}}));
    // Empty until the callback runs, so the wait can tell a load that has not ended from one that
    // failed.
    std::optional<bool> loaded;
    list->load(true, [&](bool succeeded, const std::string&) { loaded = succeeded; });
    ASSERT_TRUE(loop().runUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(*loaded);
    auto requests = service->requestsTo(apiPath("comment/getotherrecvcomments"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json->value("user_id", int64_t{0}), 3100);
    EXPECT_EQ(requests[0].json->value("limit", int64_t{0}), 3);
    // Two different numbers: count() is the rows loaded, 2, while evaluateCount is the server's
    // num, 5.
    EXPECT_EQ(list->count(), 2u);
    EXPECT_TRUE(list->hasMore());
    EXPECT_EQ(list->listModel()->evaluateCount, 5);

    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 600});
    auto first = std::dynamic_pointer_cast<MVTeacherPageRatingCell>(list->cellAt(*table, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Tom");
    EXPECT_EQ(first->durationLabel()->text(), "2'5''");
    EXPECT_EQ(first->contentLabel()->text(), "Lily sang with us");
    // Five stars stand for ten points: 7 / 2 = 3.5, so three are full and the fourth, index 3, is
    // half.
    EXPECT_EQ(first->starView()->starImageNames()[3], MVStarView::kHalfStar);
    // A rating without a comment is a line lower than one with it.
    EXPECT_GT(list->heightAt(0), list->heightAt(1));
    EXPECT_EQ(list->argumentsAt(1), (json{{"order_id", 2}}));
    // Row 7 is past the two loaded. It gives empty arguments and a cell with a blank name, not a
    // null cell, so a stale index does no harm here.
    EXPECT_EQ(list->argumentsAt(7), json::object());
    EXPECT_FALSE(
        std::dynamic_pointer_cast<MVTeacherPageRatingCell>(list->cellAt(*table, 7))->nameLabel()->text().size());

    // The summary takes its score and count from the teacher model passed in, not from the list's
    // loaded page.
    auto teacher = MVTeacherModel::create();
    teacher->score = 9;
    teacher->evaluateCount = 5;
    auto summary = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(list->summaryCell(*teacher));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->titleLabel()->text(), "评价(9.00分 / 5人评分)");
}
