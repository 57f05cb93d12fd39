/*
 * Drives the segment controls in a window through taps, selection in code and scroll positions,
 * then compares frames, title colours and delegate calls. The QBLSegmentView tests usually start
 * from three segments on 300 points, where a position from 0 to 1 spans the bar's whole travel, so
 * 0.5 is the middle segment. That bar hangs on a constraint, so its frame is read after a layout
 * pass. The navigation and detail controls are checked for the look they bring themselves and for
 * how they differ in what they report.
 */
#include "Interface/Segment/MVNavigationSegmentView.h"
#include "Interface/Segment/MVSegmentView.h"
#include "Interface/Segment/QBLSegmentView.h"

#include "../InterfaceTest.h"

#include <vector>

namespace {

using namespace ui;

// The navigation and detail tests set no colours of their own yet compare against these, so the
// values must match what MVNavigationSegmentView and MVSegmentView use by default.
const Color kSelected = Color::fromHex(0x02BD00);
const Color kNormal = Color::fromHex(0x222222);

// One recorder serves both delegate interfaces. The two overrides differ only in the view type and
// append to the same list, so a test should attach it to one kind of control at a time.
struct Taps : QBLSegmentViewDelegate, MVSegmentViewDelegate {
    std::vector<unsigned long> indexes;
    void segmentViewClickedAtIndex(QBLSegmentView&, unsigned long index) override { indexes.push_back(index); }
    void segmentViewClickedAtIndex(MVSegmentView&, unsigned long index) override { indexes.push_back(index); }
};

// Compares by channel with a small tolerance, because blended colours come out of floating-point
// arithmetic and need not be bit-equal.
void expectColor(const Color& actual, const Color& expected) {
    EXPECT_NEAR(actual.red, expected.red, 1e-9);
    EXPECT_NEAR(actual.green, expected.green, 1e-9);
    EXPECT_NEAR(actual.blue, expected.blue, 1e-9);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-9);
}

class SegmentViewTest : public testing_support::InterfaceTest {
protected:
    // Three 100-point segments with the application's colours.
    std::shared_ptr<QBLSegmentView> makeSegment(std::vector<std::string> titles = {"推荐", "课程", "直播"}) {
        // The colours are set after the titles, so the colour checks also need the setters to
        // reach segments that already have their titles.
        auto segment = View::create<QBLSegmentView>(Rect{0, 100, 300, 44});
        segment->setTitles(std::move(titles));
        segment->setNormalColor(kNormal);
        segment->setSelectedColor(kSelected);
        window->addSubview(segment);
        window->layoutIfNeeded();
        return segment;
    }
    // Also checks that the highlighted colour equals the normal one, so a title does not change
    // colour under the finger. The index must be a valid one, since buttonAtIndex gives null past
    // the end and the result is used directly.
    Color titleColor(QBLSegmentView& segment, unsigned long i) {
        auto button = segment.buttonAtIndex(i);
        EXPECT_EQ(button->titleColorForState(ControlStateHighlighted), button->titleColorForState(ControlStateNormal));
        return *button->titleColorForState(ControlStateNormal);
    }
    // Lays out first: a new position changes the constraint, and the frame follows at the next
    // layout.
    double indicatorLeft(QBLSegmentView& segment) {
        segment.layoutIfNeeded();
        return segment.indicator()->frame().minX();
    }
};

TEST_F(SegmentViewTest, ButtonsShareTheWidthAndTheIndicatorSitsUnderTheSelectedOne) {
    auto segment = makeSegment();
    for (unsigned long i = 0; i < 3; ++i)
        EXPECT_EQ(segment->buttonAtIndex(i)->frame(), (Rect{100.0 * static_cast<double>(i), 0, 100, 44}));
    EXPECT_EQ(segment->buttonAtIndex(3), nullptr);
    EXPECT_EQ(segment->subviews().front(), segment->indicator()) << "the bar lies below the buttons";

    // The insets are top, left, bottom, right. Segment 2 starts at 200, so the bar begins at 200 +
    // 10 = 210, is 100 - 20 = 80 wide and 44 - 40 = 4 high.
    segment->setIndicatorEdgeInsets({40, 10, 0, 10});
    segment->setSelectedSegmentIndex(2);
    segment->layoutIfNeeded();
    EXPECT_EQ(segment->indicator()->frame(), (Rect{210, 40, 80, 4}));
    expectColor(titleColor(*segment, 2), kSelected);
    expectColor(titleColor(*segment, 0), kNormal);
}

// The left edge is position × 2 × 100, as the bar travels two segment widths: 0.3 gives 60. When
// jumping, the position is first rounded to a segment: 0.3 × 2 = 0.6 rounds to 1, stored as 0.5,
// while 0.24 × 2 = 0.48 rounds to 0. A tie goes up, so 0.25 gives 0.5. Positions outside 0 to 1
// are clamped.
TEST_F(SegmentViewTest, IndicatorFollowsThePositionContinuouslyOrJumps) {
    struct Case {
        bool continuous;
        double position;
        double stored;
        double left;
    };
    for (Case c :
         {Case{true, 0.3, 0.3, 60}, Case{true, 0.75, 0.75, 150}, Case{true, -0.5, 0, 0}, Case{true, 1.7, 1, 200},
          Case{false, 0.3, 0.5, 100}, Case{false, 0.24, 0, 0}, Case{false, 0.25, 0.5, 100}, Case{false, 0.8, 1, 200}}) {
        SCOPED_TRACE(testing::Message() << c.continuous << " " << c.position);
        auto segment = makeSegment();
        segment->setEnableIndicatorAnimated(c.continuous);
        // Starts from the middle, so the cases that end at 0 have to move the bar there and do not
        // pass on its initial place.
        segment->setIndicatorPosition(0.5);
        segment->setIndicatorPosition(c.position);
        EXPECT_DOUBLE_EQ(segment->indicatorPosition(), c.stored);
        EXPECT_DOUBLE_EQ(indicatorLeft(*segment), c.left);
        EXPECT_EQ(segment->selectedSegmentIndex(), 0u) << "the owner selects when the scroll ends";
        segment->removeFromSuperview();
    }
}

TEST_F(SegmentViewTest, SamePositionTwiceChangesNothing) {
    auto segment = makeSegment();
    segment->setIndicatorPosition(0.5);
    // Moved behind its back: a repeated position does not put it back.
    segment->indicatorLeftConstraint()->setConstant(17);
    // The setter compares with the stored position and leaves the constraint alone when they
    // match, so the 17 set by hand survives.
    segment->setIndicatorPosition(0.5);
    EXPECT_EQ(indicatorLeft(*segment), 17);
}

TEST_F(SegmentViewTest, TitleColoursBlendFromTheUnroundedPosition) {
    // Progress runs from the first colour to the second, so 0.8 here is mostly the normal colour
    // and 0.2 mostly the selected one.
    Color half = QBLSegmentView::gradualColorWithProgress(0.5, kSelected, kNormal);
    Color mostlyNormal = QBLSegmentView::gradualColorWithProgress(0.8, kSelected, kNormal);
    Color mostlySelected = QBLSegmentView::gradualColorWithProgress(0.2, kSelected, kNormal);
    struct Case {
        bool gradual;
        double position;
        Color colors[3];
    };
    // Position 0.4 is 0.4 × 2 = 0.8 segments along: segment 0 has gone 0.8 of the way to normal
    // and segment 1 is 0.2 short of selected. Without blending, the nearest segment takes the
    // selected colour whole, so the switch falls between 0.24 (0.48 segments) and 0.26 (0.52).
    for (const Case& c :
         {Case{true, 0.25, {half, half, kNormal}}, Case{true, 0.5, {kNormal, kSelected, kNormal}},
          Case{true, 0.4, {mostlyNormal, mostlySelected, kNormal}}, Case{true, 1, {kNormal, kNormal, kSelected}},
          Case{false, 0.24, {kSelected, kNormal, kNormal}}, Case{false, 0.26, {kNormal, kSelected, kNormal}}}) {
        SCOPED_TRACE(testing::Message() << c.gradual << " " << c.position);
        auto segment = makeSegment();
        segment->setEnableGradualColor(c.gradual);
        // Jumping does not round the colours.
        segment->setEnableIndicatorAnimated(false);
        segment->setIndicatorPosition(c.position);
        for (unsigned long i = 0; i < 3; ++i)
            expectColor(titleColor(*segment, i), c.colors[i]);
        segment->removeFromSuperview();
    }
}

TEST_F(SegmentViewTest, GradualColourClampsItsProgress) {
    Color from = Color::rgba(1, 0, 0.5, 1);
    Color to = Color::rgba(0, 1, 0.5, 0.5);
    expectColor(QBLSegmentView::gradualColorWithProgress(1.5, from, to), to);
    expectColor(QBLSegmentView::gradualColorWithProgress(-1, from, to), from);
    // A quarter of the way: red 1 to 0 gives 0.75, green 0 to 1 gives 0.25, and alpha 1 to 0.5
    // gives 0.875. Alpha is blended like the other channels.
    expectColor(QBLSegmentView::gradualColorWithProgress(0.25, from, to), Color::rgba(0.75, 0.25, 0.5, 0.875));
}

TEST_F(SegmentViewTest, TapsSelectAndTellTheDelegateOfChangesOnly) {
    auto segment = makeSegment();
    auto taps = std::make_shared<Taps>();
    segment->setDelegate(taps);

    ASSERT_TRUE(driver->tap(segment->buttonAtIndex(2))) << driver->lastError();
    EXPECT_EQ(segment->selectedSegmentIndex(), 2u);
    driver->settle();
    EXPECT_EQ(indicatorLeft(*segment), 200);
    expectColor(titleColor(*segment, 2), kSelected);
    // This segment is already selected, so the second tap adds nothing to the record.
    ASSERT_TRUE(driver->tap(segment->buttonAtIndex(2))) << driver->lastError();
    EXPECT_EQ(taps->indexes, std::vector<unsigned long>{2});
    segment->setSelectedSegmentIndex(1);
    EXPECT_EQ(taps->indexes, std::vector<unsigned long>{2}) << "selection in code is silent";
}

TEST_F(SegmentViewTest, NoTitlesLaysOutNothingAndOneTitleStaysPut) {
    // With no segments there is no width to divide and no bar to move, so each setter has to
    // return without touching a button or the bar; the position stays 0.
    auto empty = View::create<QBLSegmentView>(Rect{0, 0, 300, 44});
    empty->setTitles({});
    window->addSubview(empty);
    empty->setIndicatorPosition(0.5);
    empty->setSelectedSegmentIndex(1, true);
    empty->setIndicatorEdgeInsets({1, 2, 3, 4});
    window->layoutIfNeeded();
    EXPECT_TRUE(empty->subviews().empty());
    EXPECT_EQ(empty->indicatorPosition(), 0);

    auto one = makeSegment({"全部"});
    // One segment leaves the bar no distance to travel, so a position of 0.7 is stored as 0.
    one->setIndicatorPosition(0.7);
    EXPECT_EQ(one->indicatorPosition(), 0);
    EXPECT_EQ(indicatorLeft(*one), 0);
    EXPECT_EQ(one->indicator()->frame().width(), 300);
    expectColor(titleColor(*one, 0), kSelected);
}

TEST_F(SegmentViewTest, NavigationSegmentHasTheApplicationLook) {
    auto segment = MVNavigationSegmentView::segmentView();
    // 375 × 200 / 320 = 234.375, which rounds up to 235.
    EXPECT_EQ(segment->frame(), (Rect{0, 0, 235, 44})) << "200/320 of 375, rounded up";
    segment->setTitles({"推荐", "课程"});
    window->addSubview(segment);
    window->layoutIfNeeded();
    // A segment of 117.5 rounds up to 118; the bar keeps the middle three quarters of it.
    EXPECT_DOUBLE_EQ(segment->indicatorEdgeInsets().left, 14.75);
    EXPECT_DOUBLE_EQ(segment->indicatorEdgeInsets().right, 14.75);
    // The insets come from the rounded width, 118 / 8 = 14.75 a side, but the bar is cut from the
    // real 117.5: 117.5 - 29.5 = 88.
    EXPECT_EQ(segment->indicator()->frame(), (Rect{14.75, 42, 88, 2}));
    EXPECT_EQ(segment->indicator()->backgroundColor(), kSelected);
    expectColor(titleColor(*segment, 0), kSelected);
    expectColor(titleColor(*segment, 1), kNormal);
    EXPECT_EQ(segment->buttonAtIndex(1)->titleLabel()->font().pointSize(), 17);
}

// Unlike QBLSegmentView, this control also reports a selection made in code. Selecting the current
// segment again stays silent, so the tap and the two calls below leave 1 and 2.
TEST_F(SegmentViewTest, DetailSegmentTellsItsDelegateOfEveryChange) {
    auto taps = std::make_shared<Taps>();
    auto segment = View::create<MVSegmentView>(std::vector<std::string>{"资料", "评价", "课程"}, taps);
    segment->setFrame({0, 200, 320, 44});
    window->addSubview(segment);
    window->layoutIfNeeded();
    // ceil(320 / 3) = 107 each.
    EXPECT_EQ(segment->buttonAtIndex(2)->frame(), (Rect{214, 0, 107, 44}));
    EXPECT_EQ(segment->indicator()->frame(), (Rect{0, 42, 107, 2}));
    EXPECT_EQ(segment->separator()->frame(), (Rect{0, 43.5, 320, 0.5}));
    EXPECT_TRUE(segment->buttonAtIndex(0)->isSelected());

    ASSERT_TRUE(driver->tap(segment->buttonAtIndex(1))) << driver->lastError();
    segment->setSelectedSegmentIndex(2);
    segment->setSelectedSegmentIndex(2);
    EXPECT_EQ(taps->indexes, (std::vector<unsigned long>{1, 2}));
    EXPECT_EQ(segment->indicator()->frame(), (Rect{214, 42, 107, 2}));
    EXPECT_TRUE(segment->buttonAtIndex(2)->isSelected());
    EXPECT_FALSE(segment->buttonAtIndex(1)->isSelected());
    expectColor(segment->buttonAtIndex(2)->currentTitleColor(), kSelected);

    // Any index gets a button; a title beyond the list is ignored.
    EXPECT_EQ(segment->buttonAtIndex(7)->tag(), 8);
    // Index 9 is past the three titles, so nothing may change; index 1 must update both the title
    // list and the button.
    segment->setTitle("相册", 9);
    segment->setTitle("学生评价", 1);
    EXPECT_EQ(segment->titles()[1], "学生评价");
    EXPECT_EQ(segment->buttonAtIndex(1)->currentTitle(), "学生评价");

    auto empty = View::create<MVSegmentView>(std::vector<std::string>{}, taps);
    empty->setFrame({0, 300, 320, 44});
    window->addSubview(empty);
    window->layoutIfNeeded();
    // An empty title list must give a zero bar and not divide the width by zero.
    EXPECT_EQ(empty->indicator()->frame(), Rect::zero());
}

} // namespace
