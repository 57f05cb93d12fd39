/*
 * Exercises the constraint layout engine by solving small view trees and comparing the resulting
 * frames with hand-computed numbers. The usual path is to build a container with a known frame,
 * add views that opt out of autoresizing, activate equality constraints between them, run a layout
 * pass and check frames in superview coordinates. Many tests then change one input, such as a
 * constant, a frame or an active flag, and lay out again to show that the change alone is picked
 * up. Others look at the bookkeeping around the solve: where a constraint is installed, who owns
 * it, which shapes are refused and how often a problem is logged. The tests share no state beyond
 * the small builders at the top, so they can run in any order.
 */
#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/Window.h"

#include "support/LogCapture.h"
#include "support/PlatformTest.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ui;
using A = LayoutAttribute;

// Frames come out of floating-point solving with factors such as 1/3, so they are compared within
// this tolerance instead of exactly.
constexpr double kEps = 1e-6;

class ConstraintTest : public testing_support::PlatformTest {};

using testing_support::LogCapture;

// Builds item.attribute = toItem.toAttribute * multiplier + constant and leaves it inactive. With
// multiplier 1/3 and constant -10, a 300-wide target gives 90. The result can be null for a
// refused combination, so callers dereference it just for shapes known to be valid.
LayoutConstraintRef make(const ViewRef& item, A attribute, const ViewRef& toItem, A toAttribute, double multiplier = 1,
                         double constant = 0) {
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::Equal, toItem, toAttribute, multiplier,
                                                constant);
}

// Ties the same attribute of two views. The constant is added to the target's coordinate, so an
// inset from a bottom, right or trailing edge has to be negative: -20 on Bottom puts the edge 20
// above the target's bottom.
LayoutConstraintRef pin(const ViewRef& item, A attribute, const ViewRef& toItem, double constant = 0) {
    return make(item, attribute, toItem, attribute, 1, constant);
}

// Sets a size attribute to a plain number. There is no second item, so the constant alone is the
// value; this form works for Width and Height but is refused for a position such as Left.
LayoutConstraintRef fixed(const ViewRef& item, A attribute, double constant) {
    return LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::Equal, nullptr, A::NotAnAttribute, 1,
                                                constant);
}

// The view starts without a frame of its own, so what a test later reads from it comes from the
// constraints. Clearing the translation flag is what hands its placement to them.
ViewRef constrained(const ViewRef& superview) {
    auto v = View::create();
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    superview->addSubview(v);
    return v;
}

// Non-fatal checks, so one failure still reports the other three components. The failure line
// points into this helper, which is why loops that call it add a SCOPED_TRACE to tell the rounds
// apart.
void expectFrame(const View& view, Rect expected) {
    Rect f = view.frame();
    EXPECT_NEAR(f.origin.x, expected.origin.x, kEps);
    EXPECT_NEAR(f.origin.y, expected.origin.y, kEps);
    EXPECT_NEAR(f.size.width, expected.size.width, kEps);
    EXPECT_NEAR(f.size.height, expected.size.height, kEps);
}

// Must stay long enough to take more than two lines at 180 points in a 15-point font; a shorter
// text would turn the wrapping tests into single-line ones.
const char* kLongText = "A long enough line of text that has to wrap onto several lines when it is laid out in a "
                        "narrow column of a phone screen.";

// The expected size is the container minus both insets: 320 - 15 - 25 = 280 by 480 - 10 - 20 =
// 450, and after the resize 375 - 40 = 335 by 600 - 30 = 570.
TEST_F(ConstraintTest, EdgesPinnedToSuperviewWithInsetsFollowItsSize) {
    auto container = View::create(Rect{0, 0, 320, 480});
    auto child = constrained(container);
    LayoutConstraint::activateConstraints({pin(child, A::Top, container, 10), pin(child, A::Leading, container, 15),
                                           pin(child, A::Bottom, container, -20),
                                           pin(child, A::Trailing, container, -25)});
    container->layoutIfNeeded();
    expectFrame(*child, {15, 10, 280, 450});

    // No setNeedsLayout here: the changed size by itself must make the next layoutIfNeeded solve
    // again.
    container->setFrame({0, 0, 375, 600});
    container->layoutIfNeeded();
    expectFrame(*child, {15, 10, 335, 570});
    // Installed on the nearest common ancestor.
    EXPECT_EQ(constraints(*container).size(), 4u);
}

// Segment buttons: first left = superview left, each next left = previous right with equal width, last right =
// superview right; the indicator is 1/n of the width minus the side insets, placed under the selected one.
TEST_F(ConstraintTest, EqualWidthChainAndFractionalIndicatorWidth) {
    // One button is the edge case: it is both first and last, so it has no neighbour and is pinned
    // on both sides. For n = 3 the buttons are 100 wide and the indicator is 90 wide at x = 5 +
    // 200 = 205.
    for (int n : {1, 3, 5}) {
        SCOPED_TRACE(n);
        const double width = 300, height = 44, inset = 5;
        auto segment = View::create(Rect{10, 20, width, height});
        std::vector<std::shared_ptr<Button>> buttons;
        for (int i = 0; i < n; ++i) {
            auto b = View::create<Button>();
            b->setTitle("Tab " + std::to_string(i), ControlStateNormal);
            b->setTranslatesAutoresizingMaskIntoConstraints(false);
            segment->addSubview(b);
            LayoutConstraint::activateConstraints({pin(b, A::Top, segment), pin(b, A::Bottom, segment)});
            if (i == 0) {
                pin(b, A::Left, segment)->setActive(true);
            } else {
                make(b, A::Left, buttons.back(), A::Right)->setActive(true);
                // Equal widths alone leave the common width unknown, so no button can be placed
                // from its own constraints. The engine has to carry the unknown along the chain
                // until the last right edge settles it.
                pin(b, A::Width, buttons.back())->setActive(true);
            }
            buttons.push_back(b);
        }
        // Closes the chain: with n = 3 this gives 3 * w = 300, so w = 100. Without it the widths
        // would have nothing from the segment to follow.
        pin(buttons.back(), A::Right, segment)->setActive(true);

        auto indicator = constrained(segment);
        // Selecting the last button makes the offset as large as it can be. The product selected *
        // width is taken in double before the division, so no fraction is lost to integer
        // arithmetic.
        int selected = n - 1;
        LayoutConstraint::activateConstraints(
            {make(indicator, A::Width, segment, A::Width, 1.0 / n, -2 * inset),
             pin(indicator, A::Top, segment, height - 2), pin(indicator, A::Bottom, segment),
             make(indicator, A::Left, segment, A::Left, 1, inset + selected * width / n)});
        segment->layoutIfNeeded();

        for (int i = 0; i < n; ++i)
            expectFrame(*buttons[size_t(i)], {i * width / n, 0, width / n, height});
        expectFrame(*indicator, {inset + selected * width / n, height - 2, width / n - 2 * inset, 2});
    }
}

// Flag band: height = 17/70 × own width; hat anchor: height = 0.875 × own width; the hat stands on the anchor's top
// from the avatar's superview, with height = 12/29 × own width.
TEST_F(ConstraintTest, AspectRatiosAgainstOwnWidth) {
    auto container = View::create(Rect{0, 0, 320, 200});
    auto avatar = View::create(Rect{50, 60, 70, 70});
    container->addSubview(avatar);

    // The second item of the height constraint is the view itself, so its width must be known from
    // the left and right pins before the height can follow: 70 * 0.24285714 is just under 17.
    auto jack = constrained(avatar);
    LayoutConstraint::activateConstraints({pin(jack, A::Left, avatar), pin(jack, A::Right, avatar),
                                           pin(jack, A::Bottom, avatar),
                                           make(jack, A::Height, jack, A::Width, 0.24285714, 0)});
    auto anchorView = constrained(avatar);
    LayoutConstraint::activateConstraints({pin(anchorView, A::Left, avatar), pin(anchorView, A::Right, avatar),
                                           pin(anchorView, A::Bottom, avatar),
                                           make(anchorView, A::Height, anchorView, A::Width, 0.875, 0)});
    // The hat is a sibling of the avatar but stands on a view inside it, so the anchor's top has
    // to be converted: 8.75 inside the avatar is 60 + 8.75 = 68.75 in the container. Minus a
    // height of about 28.97, the hat's top lands near 39.78.
    auto hat = View::create();
    hat->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->insertSubviewAbove(hat, avatar);
    LayoutConstraint::activateConstraints({pin(hat, A::Left, avatar), pin(hat, A::Right, avatar),
                                           make(hat, A::Bottom, anchorView, A::Top),
                                           make(hat, A::Height, hat, A::Width, 0.41379312, 0)});
    container->layoutIfNeeded();

    expectFrame(*jack, {0, 70 - 70 * 0.24285714, 70, 70 * 0.24285714});
    EXPECT_NEAR(jack->frame().size.height, 17, 1e-4);
    expectFrame(*anchorView, {0, 8.75, 70, 61.25});
    double hatHeight = 70 * 0.41379312;
    expectFrame(*hat, {50, 60 + 8.75 - hatHeight, 70, hatHeight});

    // The overlays follow the avatar when it moves.
    avatar->setFrame({100, 90, 70, 70});
    // Moving a subview leaves the container's own size unchanged, so the test asks for the new
    // pass explicitly.
    container->setNeedsLayout();
    container->layoutIfNeeded();
    expectFrame(*hat, {100, 90 + 8.75 - hatHeight, 70, hatHeight});
}

TEST_F(ConstraintTest, CentreWithConstantOffset) {
    auto container = View::create(Rect{0, 0, 320, 200});
    auto avatar = View::create(Rect{100, 50, 40, 40});
    container->addSubview(avatar);
    auto dot = constrained(container);
    // The avatar's radius is 20, and a point on its circle at 45 degrees lies sqrt(200), about
    // 14.14, from the centre on both axes; rounding up gives 15.
    double k = std::ceil(std::sqrt(20.0 * 20.0 / 2)); // 15 for a 40-point avatar
    auto centerX = pin(dot, A::CenterX, avatar, k);
    auto centerY = pin(dot, A::CenterY, avatar, k);
    LayoutConstraint::activateConstraints({centerX, centerY, fixed(dot, A::Width, 12), fixed(dot, A::Height, 12)});
    container->layoutIfNeeded();
    // The avatar's centre is (120, 70). Adding 15 gives the dot's centre (135, 85), and half of
    // its 12-point size is taken off for the origin (129, 79).
    expectFrame(*dot, {120 + k - 6, 70 + k - 6, 12, 12});

    // Changing the constant of an active constraint must mark the layout as needed by itself;
    // nothing else here requests a pass.
    centerX->setConstant(0);
    centerY->setConstant(0);
    container->layoutIfNeeded();
    expectFrame(*dot, {114, 64, 12, 12});
}

// Constraints place a transformed view by its centre and untransformed size: a later layout neither undoes the
// transform nor folds it into the bounds, and views placed against it see its untransformed edges.
TEST_F(ConstraintTest, ATransformedViewKeepsItsSizeAndItsTransform) {
    auto container = View::create(Rect{0, 0, 375, 667});
    auto video = constrained(container);
    LayoutConstraint::activateConstraints({pin(video, A::CenterX, container), pin(video, A::CenterY, container),
                                           fixed(video, A::Width, 375), fixed(video, A::Height, 667)});
    // Follows the video's left and bottom edges, so it reveals which edges the solver sees: the
    // untransformed ones put it at (0, 667), while scaled ones would pull it elsewhere.
    auto below = constrained(container);
    LayoutConstraint::activateConstraints({pin(below, A::Left, video), make(below, A::Top, video, A::Bottom),
                                           fixed(below, A::Width, 10), fixed(below, A::Height, 10)});
    container->layoutIfNeeded();
    const auto thumbnail = AffineTransform::makeScale(0.25, 0.25).concat(AffineTransform::makeTranslation(-120, -200));
    // A quarter turn swaps the visible width and height, so a solver that read the transformed
    // frame would show up as exchanged or shrunken bounds.
    const auto turned = AffineTransform::makeRotation(std::acos(-1.0) / 2).concat(thumbnail);
    for (const auto& transform : {thumbnail, turned}) {
        video->setTransform(transform);
        container->setNeedsLayout();
        container->layoutIfNeeded();
        // Compared exactly, because layout has no reason to rewrite the transform; a recomputed
        // one could differ by rounding.
        EXPECT_EQ(video->transform(), transform);
        EXPECT_NEAR(video->bounds().size.width, 375, kEps);
        EXPECT_NEAR(video->bounds().size.height, 667, kEps);
        EXPECT_NEAR(video->center().x, 187.5, kEps);
        EXPECT_NEAR(video->center().y, 333.5, kEps);
        expectFrame(*below, {0, 667, 10, 10});
    }
    // The container turned to landscape: the untransformed video stays centred in it.
    container->setFrame({0, 0, 667, 375});
    // The video still carries the last, turned transform. Its centre moves to (667 / 2, 375 / 2) =
    // (333.5, 187.5) while its width stays 375.
    container->layoutIfNeeded();
    EXPECT_NEAR(video->center().x, 333.5, kEps);
    EXPECT_NEAR(video->center().y, 187.5, kEps);
    EXPECT_NEAR(video->bounds().size.width, 375, kEps);
}

// A wrapping label pinned inside a container that has no height constraint: the label's height is measured at the
// width the constraints give it, and the container takes its height from it.
TEST_F(ConstraintTest, MultiLineLabelGivesItsContainerItsHeight) {
    auto outer = View::create(Rect{0, 0, 200, 600});
    auto box = constrained(outer);
    LayoutConstraint::activateConstraints(
        {pin(box, A::Top, outer, 30), pin(box, A::Left, outer), pin(box, A::Right, outer)});
    auto label = View::create<Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setFont(Font::systemFontOfSize(15));
    // Zero lifts the line limit, which the label needs in order to wrap onto as many lines as the
    // text takes.
    label->setNumberOfLines(0);
    label->setText(kLongText);
    box->addSubview(label);
    LayoutConstraint::activateConstraints({pin(label, A::Top, box, 8), pin(label, A::Left, box, 10),
                                           pin(label, A::Right, box, -10), pin(label, A::Bottom, box, -8)});
    outer->layoutIfNeeded();

    // The width is the outer 200 minus 10 on both sides. The zero height does not act as a cap, as
    // the next check expects more than two lines.
    double expected = label->sizeThatFits({180, 0}).height;
    EXPECT_GT(expected, 2 * Font::systemFontOfSize(15).lineHeight()); // it really wraps
    // The box adds 8 above and 8 below the label, hence expected + 16.
    expectFrame(*label, {10, 8, 180, expected});
    expectFrame(*box, {0, 30, 200, expected + 16});
}

// The input bar: bottom/left/right to the superview, no height; the text view 10/10/15/15 inside with a height
// constant. The wrapper around it takes the bar's height plus the bottom inset.
TEST_F(ConstraintTest, BarAndWrapperHeightsFollowTheTextHeightConstant) {
    auto screen = View::create(Rect{0, 0, 320, 568});
    auto wrapper = constrained(screen);
    LayoutConstraint::activateConstraints(
        {pin(wrapper, A::Bottom, screen), pin(wrapper, A::Left, screen), pin(wrapper, A::Right, screen)});
    auto bar = constrained(wrapper);
    // Kept apart from the list because its constant is changed later to lift the bar.
    auto barBottom = pin(bar, A::Bottom, wrapper);
    LayoutConstraint::activateConstraints(
        {barBottom, pin(bar, A::Top, wrapper), pin(bar, A::Left, wrapper), pin(bar, A::Right, wrapper)});
    auto text = constrained(bar);
    // The one height given in the tree; the others are derived from the inside out: 36 + 10 + 10 =
    // 56 for bar and wrapper, so the wrapper's top is 568 - 56 = 512.
    auto textHeight = fixed(text, A::Height, 36);
    LayoutConstraint::activateConstraints({textHeight, pin(text, A::Top, bar, 10), pin(text, A::Bottom, bar, -10),
                                           pin(text, A::Left, bar, 15), pin(text, A::Right, bar, -15)});
    screen->layoutIfNeeded();
    expectFrame(*wrapper, {0, 512, 320, 56});
    expectFrame(*bar, {0, 0, 320, 56});
    expectFrame(*text, {15, 10, 290, 36});

    // Growing the text by 24 grows the wrapper to 80. Its bottom is pinned, so its top moves up to
    // 568 - 80 = 488.
    textHeight->setConstant(60);
    bar->layoutIfNeeded(); // climbs to the first container that is not constrained
    expectFrame(*wrapper, {0, 488, 320, 80});
    expectFrame(*text, {15, 10, 290, 60});

    // The bar's bottom now lies 216 above the wrapper's, so the wrapper stretches to 80 + 216 =
    // 296 and starts at 568 - 296 = 272. The bar keeps its place at the wrapper's top.
    barBottom->setConstant(-216); // keyboard up
    wrapper->layoutIfNeeded();
    expectFrame(*wrapper, {0, 272, 320, 296});
    expectFrame(*bar, {0, 0, 320, 80});
}

// Height fitting of a cell's content view: a temporary width constraint, the compressed fitting size, then the
// constraint goes again. Frames are not touched.
TEST_F(ConstraintTest, CompressedFittingSizeWithTemporaryWidth) {
    auto content = View::create(Rect{0, 0, 320, 44});
    auto makeLabel = [&](const std::string& text) {
        auto label = View::create<Label>();
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        label->setFont(Font::systemFontOfSize(15));
        label->setNumberOfLines(0);
        label->setText(text);
        content->addSubview(label);
        return label;
    };
    auto title = makeLabel("Title");
    auto detail = makeLabel(kLongText);
    LayoutConstraint::activateConstraints(
        {pin(title, A::Top, content, 10), pin(title, A::Left, content, 15), pin(title, A::Right, content, -15),
         make(detail, A::Top, title, A::Bottom, 1, 8), pin(detail, A::Left, content, 15),
         pin(detail, A::Right, content, -15), pin(detail, A::Bottom, content, -10)});
    // Created before the fitting calls, so the final check for contradictions covers them as well
    // as the ordinary layout.
    LogCapture log;
    // The width is installed on the content view itself and has to be removed after measuring; if
    // it stayed, the next call would meet two required widths and the count of seven below would
    // be off.
    auto fit = [&](double width) {
        auto temporary = fixed(content, A::Width, width);
        addConstraint(*content, temporary);
        Size size = systemLayoutSizeFittingSize(*content, kLayoutFittingCompressedSize);
        removeConstraint(*content, temporary);
        return size;
    };
    for (double width : {320.0, 200.0}) {
        SCOPED_TRACE(width);
        Size size = fit(width);
        double inner = width - 30;
        // Both labels lose 15 on either side, so they are measured at 290 and 170. The total
        // stacks top margin, title, gap, detail and bottom margin.
        double expected =
            10 + title->sizeThatFits({inner, 0}).height + 8 + detail->sizeThatFits({inner, 0}).height + 10;
        EXPECT_NEAR(size.width, width, kEps);
        EXPECT_NEAR(size.height, expected, kEps);
    }
    // Fits again in the opposite order of widths, so a size remembered from an earlier call would
    // also fail here.
    EXPECT_GT(fit(200).height, fit(320).height);
    expectFrame(*content, {0, 0, 320, 44});
    // Three constraints for the title and four for the detail; a temporary width left behind would
    // make it eight.
    EXPECT_EQ(constraints(*content).size(), 7u);

    // Without the temporary width the content view lays out at its own frame, quietly.
    content->setFrame({0, 0, 320, 200});
    // Top and bottom are both tied to a content view of fixed height 200, which need not match the
    // measured text heights. The labels' own heights must yield without being reported as a
    // contradiction.
    content->layoutIfNeeded();
    EXPECT_NEAR(detail->frame().size.width, 290, kEps);
    EXPECT_EQ(log.count("contradicts"), 0u);
}

// Edges of a scroll view stand for its content, not for the visible part: the header lies at -200
// although the offset is -150.
TEST_F(ConstraintTest, ScrollViewSubviewsPinToItsContent) {
    auto scroll = View::create<ScrollView>(Rect{0, 0, 320, 480});
    scroll->setContentSize({320, 1000});
    scroll->setContentInset({200, 0, 0, 0});
    scroll->setContentOffset({0, -150});
    auto header = constrained(scroll);
    const double d = 200;
    LayoutConstraint::activateConstraints({pin(header, A::Top, scroll, -d), fixed(header, A::Height, d),
                                           pin(header, A::Left, scroll), pin(header, A::Right, scroll),
                                           pin(header, A::Width, scroll)});
    scroll->layoutIfNeeded();
    // In content coordinates, whatever the offset.
    expectFrame(*header, {0, -d, 320, d});
    // The horizontal pins and the width agree on 320, and nothing is pinned to the bottom, so the
    // height of 1000 that was set by hand stays.
    EXPECT_EQ(scroll->contentSize(), (Size{320, 1000}));
}

// Pages: equal to the scroll view's size, each left = previous right, the last right = the scroll view's right,
// which fixes the content width.
TEST_F(ConstraintTest, PageChainFixesScrollContentWidth) {
    auto page = View::create(Rect{0, 0, 320, 400});
    auto scroll = View::create<ScrollView>();
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    page->addSubview(scroll);
    LayoutConstraint::activateConstraints({pin(scroll, A::Top, page), pin(scroll, A::Bottom, page),
                                           pin(scroll, A::Left, page), pin(scroll, A::Right, page)});
    std::vector<ViewRef> children;
    for (int i = 0; i < 3; ++i) {
        auto child = constrained(scroll);
        // Width and Height refer to the scroll view's own size, while the edges refer to its
        // content. This difference lets three pages of 320 sit side by side in a view that is 320
        // wide.
        LayoutConstraint::activateConstraints(
            {pin(child, A::Width, scroll), pin(child, A::Height, scroll), pin(child, A::Top, scroll),
             pin(child, A::Bottom, scroll),
             i == 0 ? pin(child, A::Left, scroll) : make(child, A::Left, children.back(), A::Right)});
        children.push_back(child);
    }
    // Ends the chain at the content's right edge: 3 * 320 = 960. The page's top, bottom and height
    // do the same vertically and give 400.
    pin(children.back(), A::Right, scroll)->setActive(true);
    page->layoutIfNeeded();

    expectFrame(*scroll, {0, 0, 320, 400});
    for (size_t i = 0; i < children.size(); ++i)
        expectFrame(*children[i], {320.0 * double(i), 0, 320, 400});
    EXPECT_EQ(scroll->contentSize(), (Size{960, 400}));
}

TEST_F(ConstraintTest, ContradictionKeepsTheEarlierConstraintAndLogsOnce) {
    auto container = View::create(Rect{0, 0, 320, 480});
    auto child = constrained(container);
    LogCapture log;
    auto first = fixed(child, A::Width, 100);
    auto second = fixed(child, A::Width, 200);
    // The identifier appears in the log message and lets the test count complaints about this
    // constraint apart from the one over the right edge.
    second->setIdentifier("late-width");
    // List order matters: the constraints have equal priority, so the earlier one wins. The left
    // edge at 5 and the width of 100 put the right edge at 105, and the later pin to 315 is
    // dropped.
    LayoutConstraint::activateConstraints({first, second, pin(child, A::Left, container, 5),
                                           pin(child, A::Top, container), fixed(child, A::Height, 10),
                                           // Over-determines the left edge as well.
                                           pin(child, A::Right, container, -5)});
    container->layoutIfNeeded();
    expectFrame(*child, {5, 0, 100, 10});
    // Forces a second solve of the same conflict; the message must not be repeated on each pass.
    container->setNeedsLayout();
    container->layoutIfNeeded();
    EXPECT_EQ(log.count("late-width"), 1u);

    // Once the earlier one goes, the later one holds.
    first->setActive(false);
    // The width of 200 now takes effect and still outranks the right pin, which was activated
    // after it.
    container->layoutIfNeeded();
    EXPECT_NEAR(child->frame().size.width, 200, kEps);
}

TEST_F(ConstraintTest, AnItemThatGoesAwayLeavesTheRestInPlace) {
    auto container = View::create(Rect{0, 0, 320, 100});
    auto follower = constrained(container);
    LayoutConstraint::activateConstraints(
        {pin(follower, A::Top, container), fixed(follower, A::Width, 40), fixed(follower, A::Height, 40)});
    {
        // Scoped so that the test's own reference to the leader is gone before the final layout
        // below.
        auto leader = constrained(container);
        LayoutConstraint::activateConstraints({pin(leader, A::Left, container, 50), fixed(leader, A::Width, 30),
                                               make(follower, A::Left, leader, A::Right, 1, 5)});
        container->layoutIfNeeded();
        // The leader spans 50 to 80, and the gap of 5 puts the follower at 85.
        expectFrame(*follower, {85, 0, 40, 40});
        leader->removeFromSuperview(); // now in another tree: its constraints no longer apply
        container->setNeedsLayout();
        container->layoutIfNeeded();
        // With its left constraint out of force, nothing decides the follower's x, so it keeps the
        // last value instead of jumping to 0. Its top and size are still constrained.
        expectFrame(*follower, {85, 0, 40, 40});
    }
    container->setFrame({0, 0, 400, 100});
    container->layoutIfNeeded();
    expectFrame(*follower, {85, 0, 40, 40});
}

TEST_F(ConstraintTest, ConstantChangeRelaysOutOnTheNextTurn) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    auto child = constrained(window);
    auto top = pin(child, A::Top, window, 20);
    LayoutConstraint::activateConstraints(
        {top, pin(child, A::Left, window), fixed(child, A::Width, 50), fixed(child, A::Height, 50)});
    // No direct layoutIfNeeded in this test: the pass has to be scheduled by the window and run by
    // the loop.
    runUntilIdle();
    expectFrame(*child, {0, 20, 50, 50});

    top->setConstant(64);
    EXPECT_NEAR(child->frame().origin.y, 20, kEps); // nothing moves before the layout pass
    runUntilIdle();
    expectFrame(*child, {0, 64, 50, 50});
}

TEST_F(ConstraintTest, AutoresizingSiblingsMixWithConstrainedOnes) {
    auto container = View::create(Rect{0, 0, 300, 100});
    auto flexible = View::create(Rect{0, 0, 100, 100});
    // The flexible width takes up the whole change of the container, so 100 more points turn 100
    // into 200.
    flexible->setAutoresizingMask(AutoresizingFlexibleWidth);
    container->addSubview(flexible);
    auto follower = constrained(container);
    LayoutConstraint::activateConstraints({make(follower, A::Left, flexible, A::Right, 1, 10),
                                           pin(follower, A::Right, container, -10), pin(follower, A::Top, container),
                                           pin(follower, A::Bottom, container)});
    container->layoutIfNeeded();
    expectFrame(*follower, {110, 0, 180, 100});

    // The autoresized frame must be settled before the constraints are solved. The follower then
    // runs from 200 + 10 to 400 - 10, so both edges shift by 100 and its width stays 180; a stale
    // sibling frame would leave it at 110.
    container->setFrame({0, 0, 400, 100});
    container->layoutIfNeeded();
    expectFrame(*flexible, {0, 0, 200, 100});
    expectFrame(*follower, {210, 0, 180, 100});
}

TEST_F(ConstraintTest, IntrinsicSizeAndLowPriorityFillOnlyWhatIsOpen) {
    auto container = View::create(Rect{0, 0, 320, 100});
    auto label = View::create<Label>();
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    label->setText("Hello");
    container->addSubview(label);
    auto soft = fixed(label, A::Width, 77);
    // Below required but still above the intrinsic width: 77 is used for the width, while the
    // height, which nothing constrains, comes from the label's text.
    soft->setPriority(kLayoutPriorityDefaultLow);
    LayoutConstraint::activateConstraints({pin(label, A::Left, container, 8), pin(label, A::Top, container, 4), soft});
    container->layoutIfNeeded();
    Size intrinsic = label->intrinsicContentSize();
    expectFrame(*label, {8, 4, 77, intrinsic.height});

    // A required width wins over the low-priority one without a complaint.
    LogCapture log;
    auto hard = fixed(label, A::Width, 120);
    hard->setActive(true);
    container->layoutIfNeeded();
    EXPECT_NEAR(label->frame().size.width, 120, kEps);
    EXPECT_EQ(log.count("contradicts"), 0u);

    // Without any width constraint the intrinsic width fills in.
    LayoutConstraint::deactivateConstraints({soft, hard});
    // Both widths have to go, since the soft one alone would bring back 77.
    container->layoutIfNeeded();
    EXPECT_NEAR(label->frame().size.width, intrinsic.width, kEps);
}

TEST_F(ConstraintTest, InequalitiesAreLoggedOnceAndIgnored) {
    auto container = View::create(Rect{0, 0, 320, 100});
    auto child = constrained(container);
    // Deliberately wider than the limit of 10 below, so applying the inequality would be visible.
    // Size and y have no equality constraint and keep these values.
    child->setFrame({0, 0, 30, 30});
    LogCapture log;
    auto atMost = LayoutConstraint::constraintWithItem(child, A::Width, LayoutRelation::LessThanOrEqual, nullptr,
                                                       A::NotAnAttribute, 1, 10);
    // Unlike the refused shapes, an inequality can be created and activated; it is skipped when
    // solving. Fatal, because the constraint is used next.
    ASSERT_TRUE(atMost);
    LayoutConstraint::activateConstraints({atMost, pin(child, A::Left, container, 3)});
    container->layoutIfNeeded();
    container->setNeedsLayout();
    container->layoutIfNeeded();
    expectFrame(*child, {3, 0, 30, 30});
    EXPECT_EQ(log.count("inequality"), 1u);
}

// Refusal means a null result at creation, before any activation. The two views share no tree, so
// the valid case at the end also shows that a common ancestor is not needed to create a
// constraint.
TEST_F(ConstraintTest, RefusedShapes) {
    auto a = View::create();
    auto b = View::create();
    struct Case {
        const char* name;
        ViewRef item;
        A attribute;
        ViewRef toItem;
        A toAttribute;
    };
    for (const Case& c : std::vector<Case>{{"no item", nullptr, A::Width, nullptr, A::NotAnAttribute},
                                           {"position alone", a, A::Left, nullptr, A::NotAnAttribute},
                                           {"position to size", a, A::Left, b, A::Width},
                                           {"across axes", a, A::Top, b, A::Left},
                                           {"second without attribute", a, A::Width, b, A::NotAnAttribute}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LayoutConstraint::constraintWithItem(c.item, c.attribute, LayoutRelation::Equal, c.toItem,
                                                          c.toAttribute, 1, 0));
    }
    // Width against height is a valid aspect ratio.
    EXPECT_TRUE(make(a, A::Height, b, A::Width, 0.5, 0));
}

TEST_F(ConstraintTest, ActivationInstallsOnCommonAncestorAndOwnsTheConstraint) {
    auto root = View::create(Rect{0, 0, 100, 100});
    auto left = constrained(root);
    auto inner = View::create();
    root->addSubview(inner);
    auto deep = constrained(inner);
    std::weak_ptr<LayoutConstraint> weak;
    {
        // The two items sit at different depths, so the installing view is root, the nearest
        // ancestor of both, and not the superview of the first item.
        auto c = make(deep, A::Left, left, A::Right);
        c->setActive(true);
        EXPECT_TRUE(c->isActive());
        EXPECT_EQ(c->installedView(), root);
        EXPECT_EQ(constraintsAffectingView(*deep).size(), 1u);
        weak = c;
    }
    EXPECT_FALSE(weak.expired()); // the installing view keeps it
    // The pointer from lock() lasts until the end of the statement. After that nothing holds the
    // constraint, as deactivation made the installing view drop it.
    weak.lock()->setActive(false);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(constraintsAffectingView(*deep).empty());

    // Items in separate trees cannot be activated.
    auto stranger = View::create();
    // Creation succeeds without a shared tree; the missing common ancestor matters at activation,
    // which leaves the constraint inactive.
    auto c = make(stranger, A::Width, left, A::Width);
    // Deactivating a constraint that was not active is allowed and does not affect the attempt
    // that follows.
    c->setActive(false);
    c->setActive(true);
    EXPECT_FALSE(c->isActive());
}

// A view that fixes its width constant in updateConstraints, as the number badge does.
class WidthFromText : public View {
public:
    // Must be set before the first update pass, because updateConstraints dereferences it without
    // a check.
    std::shared_ptr<LayoutConstraint> widthCt;
    // A plain field: changing it triggers nothing, so the caller has to follow with
    // setNeedsUpdateConstraints.
    size_t characters = 1;
    void updateConstraints() override { widthCt->setConstant(characters == 1 ? 16 : 32); }
};

TEST_F(ConstraintTest, UpdateConstraintsRunsBeforeTheSolve) {
    auto host = View::create(Rect{0, 0, 100, 100});
    auto badge = View::create<WidthFromText>();
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(badge);
    // The width of 1 is one that updateConstraints does not produce, so a solve that ran before
    // the update would be noticed.
    badge->widthCt = fixed(badge, A::Width, 1);
    LayoutConstraint::activateConstraints(
        {badge->widthCt, fixed(badge, A::Height, 16), pin(badge, A::Top, host, -8), pin(badge, A::Right, host, 16)});
    badge->characters = 3;
    badge->setNeedsUpdateConstraints();
    host->layoutIfNeeded();
    // The right edge is 100 + 16 = 116, and three characters give a width of 32, so x is 84.
    expectFrame(*badge, {100 + 16 - 32, -8, 32, 16});
}

TEST_F(ConstraintTest, AnchorsBuildInactiveConstraints) {
    auto container = View::create(Rect{0, 0, 200, 100});
    auto child = constrained(container);
    // A single number after the anchor is the constant. With two numbers the first is the
    // multiplier, so the width below is 0.5 * 200 + 0 = 100.
    auto top = anchor(child, A::Top).equalTo(anchor(container, A::Top), 12);
    EXPECT_FALSE(top->isActive());
    LayoutConstraint::activateConstraints({top, anchor(child, A::Left).equalTo(anchor(container, A::Left)),
                                           anchor(child, A::Width).equalTo(anchor(container, A::Width), 0.5, 0),
                                           anchor(child, A::Height).equalToConstant(20)});
    container->layoutIfNeeded();
    expectFrame(*child, {0, 12, 100, 20});
}

} // namespace
