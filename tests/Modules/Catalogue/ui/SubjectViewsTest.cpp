// The subject's two full-width views: the detail view (cover, title and brief) and the subject row with its
// number of courses, each under its veil, on a phone and a pad.

#include "Modules/CourseUITest.h"

#include "CatalogueUI/MVSubjectCell.h"
#include "CatalogueUI/MVSubjectDetailView.h"

#include "Course/MVCourseSubjectModel.h"

#include "ui/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class SubjectViewsTest : public CourseUITest {
protected:
    void SetUp() override {
        // The base set-up comes first because the picture is registered on its service below.
        CourseUITest::SetUp();
        // A drawn cover of the demo's, so the pictures show what a subject looks like.
        std::ifstream in(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "files" / "cover_first_english.png",
                         std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A missing file leaves the stream failed and the string empty. A fatal failure in SetUp
        // makes gtest skip the test body, so no test goes on with an empty cover.
        ASSERT_FALSE(bytes.empty());
        service->on("/img/cover.png", testing_support::FakeReply::bytes(bytes, "image/png"));
    }

    // Each call makes a new model, so a test may change one subject without touching another, and
    // comparisons go by field and not by identity.
    std::shared_ptr<MVCourseSubjectModel> subject() const {
        auto s = MVCourseSubjectModel::create();
        s->subjectId = 6;
        s->title = "幼儿英语";
        s->brief = "First English for children from three to six: songs, rhymes and play.";
        s->coverImageUrl = service->url("/img/cover.png");
        s->courseNum = 3;
        return s;
    }

    // The one free layer over a cover: black at alpha 0.2.
    static void expectVeil(const ui::View& cover, ui::Rect frame) {
        // The count guards the index on the next line. A fatal assertion leaves only this helper,
        // so the calling test carries on after a failure. The expected frame is in the cover's own
        // coordinates, starting at its origin.
        ASSERT_EQ(cover.layer().sublayers().size(), 1u);
        const auto& veil = cover.layer().sublayers()[0];
        EXPECT_EQ(veil->backgroundColor(), ui::Color::fromHex(0x000000, 0.2));
        EXPECT_EQ(veil->frame(), frame);
        EXPECT_TRUE(cover.clipsToBounds());
    }
};

} // namespace

TEST_F(SubjectViewsTest, TheDetailViewShowsTheSubjectUnderAVeilThatFollowsItsSize) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        // The screen is set before the view is made, because the view takes its first height from
        // the screen's width.
        useScreen(pad ? 768 : 375, pad);
        auto view = MVSubjectDetailView::subjectDetailView();
        ASSERT_TRUE(view && view->titleLbael() && view->briefLabel() && view->coverImageView());
        // The height keeps a 154 to 375 proportion: 154 on the phone, and 768 * 154 / 375 =
        // 315.392 on the pad.
        EXPECT_DOUBLE_EQ(view->frame().height(), (pad ? 768.0 : 375.0) * 154 / 375);
        view->setViewWithSubject(subject());
        EXPECT_EQ(view->titleLbael()->text(), "幼儿英语");
        EXPECT_EQ(view->briefLabel()->text(), subject()->brief.value());
        EXPECT_EQ(view->coverImageView()->imageUrl(), subject()->coverImageUrl);
        view->layoutIfNeeded();
        expectVeil(*view->coverImageView(), view->coverImageView()->bounds());
        // Pulled taller, as a stretching header is: the veil follows at once.
        auto frame = view->frame();
        // Only the height changes, by 60, so the phone's view goes from 154 to 214. The cover must
        // grow by the full amount and the veil with it; a veil sized once at creation would leave
        // a strip uncovered.
        view->setFrame({frame.origin.x, frame.origin.y, frame.width(), frame.height() + 60});
        view->layoutIfNeeded();
        expectVeil(*view->coverImageView(), view->coverImageView()->bounds());
        EXPECT_DOUBLE_EQ(view->coverImageView()->bounds().height(), frame.height() + 60);
        // The original size is put back so that the picture shows the view at rest and not
        // stretched.
        view->setFrame(frame);
        EXPECT_FALSE(shoot(view, pad ? "subject_detail_view_pad" : "subject_detail_view_phone").empty());

        // No subject: nothing shows but the placeholder colour.
        view->setViewWithSubject(nullptr);
        // The view still holds the previous subject here, so a null one has to clear both texts
        // and the image address, not merely be ignored.
        EXPECT_EQ(view->titleLbael()->text(), "");
        EXPECT_EQ(view->briefLabel()->text(), "");
        EXPECT_FALSE(view->coverImageView()->imageUrl());
    }
}

TEST_F(SubjectViewsTest, TheSubjectRowIsAScreenWideCoverWithItsCourseCount) {
    struct Case {
        double width;
        bool pad;
        double height;
    };
    // The heights are the width over 2.25, rounded up: 320 gives 142.2 and so 143, 375 gives 166.7
    // and so 167, and 768 gives 341.3 and so 342. 414 divides exactly to 184, which shows that the
    // rounding adds nothing to a whole result.
    for (const auto& c : {Case{320, false, 143}, Case{375, false, 167}, Case{414, false, 184}, Case{768, true, 342}}) {
        SCOPED_TRACE(c.width);
        useScreen(c.width, c.pad);
        // The fixed number and the formula are both checked, so a change to either the table above
        // or the proportion shows up.
        EXPECT_DOUBLE_EQ(MVSubjectCell::cellHeight(), c.height);
        EXPECT_DOUBLE_EQ(MVSubjectCell::cellHeight(), std::ceil(c.width / 2.25));
        auto cell = MVSubjectCell::cell();
        ASSERT_TRUE(cell && cell->titleLbael() && cell->briefLabel() && cell->coverImageView() &&
                    cell->courseNumButton());
        EXPECT_DOUBLE_EQ(cell->frame().height(), c.height);
        EXPECT_TRUE(cell->separatorTopHidden() && cell->separatorMiddleHidden() && cell->separatorBottomHidden());
        // Both states are white, so pressing the row doesn't change its background.
        EXPECT_EQ(cell->contentViewNormalColor(), ui::Color::whiteColor());
        EXPECT_EQ(cell->contentViewHighlightedColor(), ui::Color::whiteColor());
        // This runs before any subject is set: the veil belongs to the cell from its creation and
        // doesn't depend on a fill.
        expectVeil(*cell->coverImageView(), {0, 0, c.width, c.height});
        cell->setCellWithSubject(subject());
        EXPECT_EQ(cell->titleLbael()->text(), "幼儿英语");
        EXPECT_EQ(cell->briefLabel()->text(), subject()->brief.value());
        EXPECT_EQ(cell->coverImageView()->imageUrl(), subject()->coverImageUrl);
        EXPECT_EQ(cell->courseNumButton()->titleForState(ui::ControlStateNormal), "3个课程");
        // The widths 320 and 414 are only measured; pictures are taken for one phone and the pad.
        if (c.width == 375 || c.pad)
            EXPECT_FALSE(shoot(cell, c.pad ? "subject_row_pad" : "subject_row_phone").empty());
    }

    // A reused row takes the next subject's texts; another language its own count format.
    setChinese(false);
    useScreen(375, false);
    auto cell = MVSubjectCell::cell();
    cell->setCellWithSubject(subject());
    auto other = subject();
    other->title = "Grammar";
    // Brief and cover are absent here, not empty, after a fill that had both. The row must clear
    // the old ones, or a reused row would show the previous subject's.
    other->brief = std::nullopt;
    other->coverImageUrl = std::nullopt;
    other->courseNum = 12;
    cell->setCellWithSubject(other);
    EXPECT_EQ(cell->titleLbael()->text(), "Grammar");
    EXPECT_EQ(cell->briefLabel()->text(), "");
    EXPECT_FALSE(cell->coverImageView()->imageUrl());
    EXPECT_EQ(cell->courseNumButton()->titleForState(ui::ControlStateNormal), "12 courses");
    EXPECT_FALSE(shoot(cell, "subject_row_phone_en").empty());
}
