// The teacher page's ratings: its summary title with the score and the number of ratings, and the preview of
// three ratings against the loopback fake.

#include "Modules/ShellTest.h"

#include "ReviewUI/MVReviewScreens.h"
#include "ReviewUI/MVTeacherEvaluateSummaryCells.h"
#include "ReviewUI/MVTeacherPageRatingList.h"

#include "ui/Screen.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

using nlohmann::json;
using testing_support::FakeReply;

// Checks the ratings block of a teacher's page in two halves: rows built from a score and a count
// with no request involved, and a preview list loaded from the fake service. The first test makes
// the list itself; the second gets it from MVTeacherPageServices after registerReviewScreens().
// The makers kept there are shared, so they are reset after a test, before the base class cleans
// up.
class TeacherPageRatingsTest : public ShellTest {
protected:
    void TearDown() override {
        MVTeacherPageServices::reset();
        ShellTest::TearDown();
    }
};

TEST_F(TeacherPageRatingsTest, SummaryRowsReadTheScoreAndCountAndTheFooterOpensAll) {
    // The list is never loaded in this test: the summary and footer rows take their numbers from
    // the arguments.
    MVTeacherPageRatingList list(3100, MVTeacherPageRatingList::kPreviewSize);
    // A score below 10 has two decimals and 10 has one. 9.996 would round to 10.00 at two decimals
    // but has to read 10.0, so the rounding counts in choosing the form. Zero and negative scores
    // show as "--". The "more" button is hidden for one to three ratings and shows from four.
    const struct {
        double score;
        int64_t count;
        const char* title;
        bool moreHidden;
    } cases[] = {{9, 1, "评价(9.00分 / 1人评分)", true},
                 {0, 4, "评价(--分 / 4人评分)", false},
                 {10, 128, "评价(10.0分 / 128人评分)", false},
                 {9.996, 3, "评价(10.0分 / 3人评分)", true},
                 {-1, 2, "评价(--分 / 2人评分)", true}};
    for (const auto& c : cases) {
        auto header =
            std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(list.summaryCellWithScore(c.score, c.count));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->titlePreLabel()->text(), c.title);
        EXPECT_EQ(header->moreButton()->isHidden(), c.moreHidden) << c.count;
    }
    // In English the count takes its form.
    setChinese(false);
    for (const auto& [count, title] : {std::pair<int64_t, const char*>{1, "Ratings (9.00 points / 1 rating)"},
                                       {2, "Ratings (9.00 points / 2 ratings)"}}) {
        auto header = std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(list.summaryCellWithScore(9, count));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->titlePreLabel()->text(), title);
    }
    // Chinese is put back because the titles checked below are the Chinese ones.
    setChinese(true);
    // A teacher page gives the teacher's own score and count.
    auto teacher = MVTeacherModel::create();
    teacher->score = 8.5;
    teacher->evaluateCount = 12;
    // summaryCell() has to agree with summaryCellWithScore() for the same numbers: 8.5 reads as
    // 8.50, with a count of 12.
    auto header = std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(list.summaryCell(*teacher));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titlePreLabel()->text(), "评价(8.50分 / 12人评分)");
    EXPECT_EQ(list.summaryHeight(), MVTeacherEvaluateHeaderCell::cellHeight());

    int opened = 0;
    auto footer = std::dynamic_pointer_cast<MVTeacherEvaluateFooterCell>(list.showAllCell(*teacher, [&] { ++opened; }));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->bnEvaluateShowAll()->currentTitle(), std::optional<std::string>("查看12条评价"));
    EXPECT_EQ(list.showAllHeight(), 50);
    // The action is sent straight to the button, as there is no window here to tap in.
    footer->bnEvaluateShowAll()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(opened, 1);
}

TEST_F(TeacherPageRatingsTest, ThePreviewListsThreeRatingsWithTheirStars) {
    registerReviewScreens();
    // The preview and the full list are of the same class; the preview is known by the limit of 3
    // in its request, checked below.
    auto preview = MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::ratingsPreview, 3100);
    auto list = std::dynamic_pointer_cast<MVTeacherPageRatingList>(preview);
    ASSERT_TRUE(list);
    ASSERT_TRUE(std::dynamic_pointer_cast<MVTeacherPageRatingList>(
        MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::allRatings, 3100)));
    // Other lists keep their makers.
    EXPECT_FALSE(std::dynamic_pointer_cast<MVTeacherPageRatingList>(
        MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::groups, 3100)));

    // The second rating has no "text", which the height comparison below depends on. Two items
    // arrive while "num" says 5, so the number of loaded rows and the teacher's total can be told
    // apart.
    const json items = json::array(
        {{{"order_id", 1},
          {"score", 7},
          {"call_duration", 125},
          {"text", "Lily sang with us"},
          {"poster", {{"id", 2001}, {"name", "Tom"}}}},
         {{"order_id", 2}, {"score", 10}, {"call_duration", 60}, {"poster", {{"id", 2002}, {"name", "Amy"}}}}});
    service->on(apiPath("comment/getotherrecvcomments"),
                FakeReply::envelope({{"num", 5}, {"ent", {{"offset", 2}, {"more", true}, {"items", items}}}}));
    // Set on success and on failure alike, so a failed load ends the wait at once and is caught by
    // the check after it.
    std::optional<bool> loaded;
    list->load(true, [&](bool succeeded, const std::string&) { loaded = succeeded; });
    ASSERT_TRUE(loop().runUntil([&] { return loaded.has_value(); }));
    EXPECT_TRUE(*loaded);
    auto requests = service->requestsTo(apiPath("comment/getotherrecvcomments"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json->value("user_id", int64_t{0}), 3100);
    EXPECT_EQ(requests[0].json->value("limit", int64_t{0}), 3);
    EXPECT_EQ(list->count(), 2u);
    EXPECT_TRUE(list->hasMore());
    EXPECT_EQ(list->listModel()->evaluateCount, 5);

    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 375, 600});
    auto first = std::dynamic_pointer_cast<MVTeacherPageRatingCell>(list->cellAt(*table, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Tom");
    EXPECT_EQ(first->durationLabel()->text(), "2'5''");
    EXPECT_EQ(first->contentLabel()->text(), "Lily sang with us");
    // A score of 7 is three full stars and a half, so the half one is the fourth, at index 3.
    EXPECT_EQ(first->starView()->starImageNames()[3], MVStarView::kHalfStar);
    // A rating without a comment is a line lower than one with it.
    EXPECT_GT(list->heightAt(0), list->heightAt(1));
    EXPECT_EQ(list->argumentsAt(1), (json{{"order_id", 2}}));
    // Index 7 is past the two loaded ratings. The arguments have to be an empty object, and the
    // cell still a rating cell with an empty name, instead of a read out of range.
    EXPECT_EQ(list->argumentsAt(7), json::object());
    EXPECT_FALSE(
        std::dynamic_pointer_cast<MVTeacherPageRatingCell>(list->cellAt(*table, 7))->nameLabel()->text().size());
}
