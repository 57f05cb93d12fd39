/*
 * Tests animation timing, screen transitions and the driver's settling against a clock the tests
 * move by hand. A typical test starts a change, advances the clock partway, compares the layer's
 * presentation (what is drawn) with the view's model values, then settles and checks the end
 * state. The transition tests use pages that write their appearance calls into one shared log, so
 * the order across screens can be compared too. In those tests show() has to come first, as it
 * creates the window and the driver and empties the log.
 */
#include "ui/Animation.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// The clock counts seconds since 1970, so a moment is only good to about a ten-millionth of a second: values
// taken midway are compared within a hundredth of a point and a hundred-thousandth of a fraction.
constexpr double kPoint = 0.01;
constexpr double kFraction = 1e-5;

struct MotionPixel {
    int r, g, b;
};

// Reads one pixel as a native-endian 32-bit word with red, green and blue in the lower three
// bytes. The row offset uses the stride, as cairo may pad rows. The point is truncated to whole
// pixels and must lie inside the picture. Cairo stores colours multiplied by alpha, so the result
// is the plain colour just where the picture is opaque.
MotionPixel pixelAt(cairo_surface_t* surface, Point at) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF)};
}

// Allows 3 steps out of 255 per channel for rounding while blending, and names the point in a
// failure.
void expectPixel(cairo_surface_t* surface, Point at, MotionPixel expected) {
    MotionPixel p = pixelAt(surface, at);
    SCOPED_TRACE(toString(at));
    EXPECT_NEAR(p.r, expected.r, 3);
    EXPECT_NEAR(p.g, expected.g, 3);
    EXPECT_NEAR(p.b, expected.b, 3);
}

// Writes appearance calls as "Name.call" into a shared log.
class MotionPage : public ViewController {
public:
    MotionPage(std::string name, std::shared_ptr<Log> log, Color color, double labelY)
        : name_(std::move(name)), log_(std::move(log)), color_(color), labelY_(labelY) {}

    // Runs when the view is first loaded and is not logged, so the log holds appearance calls
    // alone.
    void viewDidLoad() override {
        view()->setBackgroundColor(color_);
        auto label = View::create<Label>(Rect{100, labelY_, 200, 40});
        label->setText(name_);
        label->setFont(Font::boldSystemFontOfSize(30));
        view()->addSubview(label);
    }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }

private:
    void note(const std::string& what) { log_->push_back(name_ + "." + what); }
    std::string name_;
    std::shared_ptr<Log> log_;
    Color color_;
    double labelY_;
};

class MotionTest : public testing_support::PlatformTest {
protected:
    // Hands the page the fixture's own log, so calls from several pages interleave in the order
    // they happen.
    std::shared_ptr<MotionPage> page(const std::string& name, Color color = Color::whiteColor(), double labelY = 100) {
        return std::make_shared<MotionPage>(name, log, color, labelY);
    }
    // A window showing the controller, driven by a driver bound to it.
    void show(const std::shared_ptr<ViewController>& root) {
        window = View::create<Window>(Screen::main().bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
        // The first appearance is played out and its calls are dropped, so a test's log starts
        // with the test's own actions.
        driver->settle();
        log->clear();
    }
    // Reads the presentation rather than the view's frame: during a slide the frame already holds
    // the final place, while this gives the place being drawn.
    static double shownX(const std::shared_ptr<ViewController>& vc) {
        return vc->view()->layer().presentation().frame().minX();
    }
    static double shownY(const View& view) { return view.layer().presentation().frame().minY(); }
    // Returns the calls since the last take and leaves the log empty. The contents are swapped,
    // not the pointer, because the pages keep writing to the same vector.
    Log take() {
        Log out;
        out.swap(*log);
        return out;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
};

TEST_F(MotionTest, StandardCurves) {
    struct Case {
        TimingFunction curve;
        double t, expected;
    };
    // Ease-in and ease-out mirror each other, so their values at 0.5 add up to 1: 0.31536 +
    // 0.68464. The default curve is linear here. Times outside 0 to 1 are clamped to the nearer
    // end, and a NaN time gives 0.
    const Case cases[] = {
        {TimingFunction::Linear, 0.25, 0.25},
        {TimingFunction::Default, 0.7, 0.7},
        {TimingFunction::EaseIn, 0.5, 0.31536},
        {TimingFunction::EaseOut, 0.5, 0.68464},
        {TimingFunction::EaseInEaseOut, 0.25, 0.12916},
        {TimingFunction::EaseInEaseOut, 0.5, 0.5},
        {TimingFunction::EaseIn, -1, 0},
        {TimingFunction::EaseOut, 2, 1},
        {TimingFunction::EaseIn, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.curve)) + " at " + std::to_string(c.t));
        EXPECT_NEAR(timingFunctionValue(c.curve, c.t), c.expected, 1e-4);
    }
    // Every curve rises steadily from 0 to 1.
    for (auto curve : {TimingFunction::EaseIn, TimingFunction::EaseOut, TimingFunction::EaseInEaseOut}) {
        double last = 0;
        for (int i = 1; i <= 100; ++i) {
            double v = timingFunctionValue(curve, i / 100.0);
            // The tiny slack lets rounding pass where two neighbouring samples are almost equal.
            EXPECT_GE(v, last - 1e-12);
            last = v;
        }
        // The last sample is at exactly 1.0, where the curve must return 1 without any error, or
        // an animation would end just short of its target.
        EXPECT_EQ(last, 1);
    }
}

TEST_F(MotionTest, BlockAnimationDrawsInterpolatedValuesMidway) {
    auto root = View::create(Rect{0, 0, 200, 100});
    root->setBackgroundColor(Color::whiteColor());
    auto box = View::create(Rect{0, 0, 50, 50});
    box->setBackgroundColor(Color::fromHex(0xFF0000));
    root->addSubview(box);
    bool finished = false;
    View::animateWithDuration(
        1.0, 0, AnimationOptionCurveLinear,
        [&] {
            box->setFrame({100, 50, 100, 50});
            box->setBackgroundColor(Color::fromHex(0x0000FF));
            box->setAlpha(0.5);
        },
        [&](bool f) { finished = f; });
    EXPECT_EQ(box->frame(), Rect(100, 50, 100, 50)) << "the model jumps at once";
    EXPECT_EQ(box->layer().presentation().frame(), Rect(0, 0, 50, 50)) << "the picture starts where it was";

    advance(0.5);
    auto shown = box->layer().presentation();
    // Half of a linear second: x goes from 0 to 100 and shows 50, y from 0 to 50 shows 25, width
    // from 50 to 100 shows 75, and opacity from 1 to 0.5 shows 0.75.
    EXPECT_NEAR(shown.frame().minX(), 50, kPoint);
    EXPECT_NEAR(shown.frame().minY(), 25, kPoint);
    EXPECT_NEAR(shown.frame().width(), 75, kPoint);
    EXPECT_NEAR(shown.opacity, 0.75, kFraction);
    EXPECT_NEAR(shown.backgroundColor.red, 0.5, kFraction);
    EXPECT_NEAR(shown.backgroundColor.blue, 0.5, kFraction);

    // At scale 1 a point is a pixel, so the box covers x 50 to 125 and y 25 to 75 in the picture.
    // Inside it red and blue come to 0.75 * 127.5 + 0.25 * 255, about 159, and green, which is
    // only the white showing through, to about 64.
    auto path = testing_support::screenshotPath("motion-block-midway.png");
    ASSERT_EQ(renderViewToPng(*root, path, {.scale = 1}), std::nullopt);
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Cairo hands back a surface object even when loading fails, so the status has to be checked
    // before any pixel is read.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // Half red, half blue, three quarters opaque over white.
    expectPixel(png, {80, 50}, {159, 64, 159});
    expectPixel(png, {25, 10}, {255, 255, 255});  // where it started: left already
    expectPixel(png, {150, 90}, {255, 255, 255}); // where it ends: not there yet
    cairo_surface_destroy(png);

    // The clock now stands at the full duration. The completion has run with true, and the
    // presentation equals the model exactly, hence no tolerance below.
    advance(0.5);
    EXPECT_TRUE(finished);
    EXPECT_EQ(box->layer().presentation().frame(), box->frame());
    EXPECT_EQ(box->layer().presentation().opacity, 0.5);
}

TEST_F(MotionTest, DelaysHoldAndChangesInFlightCarryOnWithoutJumps) {
    auto view = View::create(Rect{0, 0, 10, 10});
    auto opacity = [&] { return view->layer().presentation().opacity; };

    // Half a second of waiting, then half a second of fading. The checks fall at 0.25 (still
    // waiting), 0.75 (half faded) and 1.0 (done).
    View::animateWithDuration(0.5, 0.5, AnimationOptionCurveLinear, [&] { view->setAlpha(0); });
    advance(0.25);
    EXPECT_EQ(opacity(), 1) << "waits out the delay where it starts";
    advance(0.5);
    EXPECT_NEAR(opacity(), 0.5, kFraction);
    advance(0.25);
    EXPECT_EQ(opacity(), 0);

    // Turned back halfway: the new animation starts from what is drawn, and the first one, still timing,
    // no longer shows.
    View::animateWithDuration(1.0, 0, AnimationOptionCurveLinear, [&] { view->setAlpha(1); });
    advance(0.5);
    std::vector<bool> completions;
    View::animateWithDuration(
        0.2, 0, AnimationOptionCurveLinear, [&] { view->setAlpha(0); }, [&](bool f) { completions.push_back(f); });
    // No time has passed since the new animation was added, so this proves that it starts from the
    // drawn 0.5 and not from the model value 1 set by the animation before.
    EXPECT_NEAR(opacity(), 0.5, kFraction);
    advance(0.1);
    EXPECT_NEAR(opacity(), 0.25, kFraction);
    advance(0.1);
    EXPECT_NEAR(opacity(), 0, kFraction);
    // This brings the first fade to 0.9 of its second. It would draw 0.9 here if it took over
    // again after the shorter one ended.
    advance(0.2);
    EXPECT_NEAR(opacity(), 0, kFraction) << "the superseded animation must not come back";
    EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST_F(MotionTest, LayerAnimationsInterpolateTheirKeyPaths) {
    using std::numbers::pi;
    // The animation comes from a function because each case runs on two layers and each needs an
    // animation of its own. The check is made at the given number of seconds after adding.
    struct Case {
        const char* name;
        std::function<AnimationRef()> make;
        double at;
        std::function<void(const LayerPresentation&)> check;
    };
    const Case cases[] = {
        {"a group of fade and zoom, members on the group's duration",
         [] {
             auto fade = Animation::basic("opacity");
             fade->fromValue = 1.0;
             fade->toValue = 0.0;
             auto zoom = Animation::basic("transform.scale");
             zoom->fromValue = 1.0;
             zoom->toValue = 2.0;
             // The members set no duration of their own and run on the group's half second, so at
             // 0.25 opacity is halfway from 1 to 0 and scale halfway from 1 to 2.
             auto group = Animation::group({fade, zoom});
             group->duration = 0.5;
             return group;
         },
         0.25,
         [](const LayerPresentation& p) {
             EXPECT_NEAR(p.opacity, 0.5, kFraction);
             EXPECT_NEAR(p.transform.a, 1.5, kFraction);
             EXPECT_NEAR(p.transform.d, 1.5, kFraction);
         }},
        {"an endless turn keeps turning",
         [] {
             auto turn = Animation::basic("transform.rotation.z");
             // One full turn per second, so 10.25 seconds is ten turns and a quarter. A quarter
             // turn has cosine 0 and sine 1, which are the a and b checked below.
             turn->byValue = 2 * pi;
             turn->duration = 1;
             turn->repeatCount = Animation::kRepeatForever;
             turn->cumulative = true;
             return turn;
         },
         10.25,
         [](const LayerPresentation& p) {
             EXPECT_NEAR(p.transform.a, 0, kFraction);
             EXPECT_NEAR(p.transform.b, 1, kFraction);
         }},
        {"key frames of scales, evenly spread",
         [] {
             auto bounce = Animation::keyframe("transform");
             // Three values spread evenly sit at 0, 0.5 and 1. At 0.75 the scale is midway between
             // 1.5 and 1.0, which is 1.25.
             for (double s : {0.5, 1.5, 1.0})
                 bounce->values.emplace_back(AffineTransform::makeScale(s, s));
             bounce->duration = 1;
             return bounce;
         },
         0.75, [](const LayerPresentation& p) { EXPECT_NEAR(p.transform.a, 1.25, kFraction); }},
        {"a kept animation holds its end",
         [] {
             auto move = Animation::basic("position.x");
             // With no start value the move begins at the layer's own x, 50. The check at 5
             // seconds is far past the 0.2 second duration, so 300 shows that the end value is
             // held.
             move->toValue = 300.0;
             move->duration = 0.2;
             move->fillMode = FillMode::Forwards;
             move->removedOnCompletion = false;
             return move;
         },
         5, [](const LayerPresentation& p) { EXPECT_EQ(p.position.x, 300); }},
        {"autoreversing colour comes back",
         [] {
             auto flash = Animation::basic("backgroundColor");
             // Starts from the layer's own white. It is black at 0.5 and then runs backwards, so
             // at 0.75 it is halfway back and red is 0.5.
             flash->toValue = Color::blackColor();
             flash->duration = 0.5;
             flash->autoreverses = true;
             flash->repeatCount = 2;
             return flash;
         },
         0.75, [](const LayerPresentation& p) { EXPECT_NEAR(p.backgroundColor.red, 0.5, kFraction); }},
        {"a value of the wrong kind changes nothing",
         [] {
             auto wrong = Animation::basic("opacity");
             // Opacity needs a number. A colour and a string are ignored without an error, and the
             // layer keeps its own opacity of 1.
             wrong->fromValue = Color::redColor();
             wrong->toValue = std::string("dim");
             return wrong;
         },
         0.1, [](const LayerPresentation& p) { EXPECT_EQ(p.opacity, 1); }},
        {"an unknown key path changes nothing",
         [] {
             // The layer's position is the centre of its 100 by 100 frame, so (50, 50) means that
             // nothing moved.
             auto odd = Animation::basic("shadow.whatever");
             odd->toValue = 3.0;
             return odd;
         },
         0.1, [](const LayerPresentation& p) { EXPECT_EQ(p.position, Point(50, 50)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs once on a layer that belongs to a view and once on a layer of its own, as
        // both must animate alike.
        for (bool free : {false, true}) {
            auto view = View::create(Rect{0, 0, 100, 100});
            view->setBackgroundColor(Color::whiteColor());
            auto freeLayer = Layer::create();
            freeLayer->setFrame({0, 0, 100, 100});
            freeLayer->setBackgroundColor(Color::whiteColor());
            Layer& layer = free ? *freeLayer : view->layer();
            // Taken before the animation is added, so that start + c.at is the very moment the
            // clock reaches after the advance. Asking for that time explicitly and asking for the
            // present must then give the same picture.
            double start = loop().now();
            layer.addAnimation(c.make(), "under test");
            advance(c.at);
            c.check(layer.presentationAt(start + c.at));
            c.check(layer.presentation());
        }
    }
}

TEST_F(MotionTest, PushAndPopSlideTheScreens) {
    auto a = page("A", Color::fromHex(0xFFE0E0));
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    const double width = window->bounds().size.width;
    const double half = NavigationController::kPushDuration / 2;

    auto b = page("B", Color::fromHex(0xE0E0FF));
    ASSERT_TRUE(nav->pushViewController(b, true));
    // Nothing has moved yet: the new screen waits just beyond the right edge while the old one is
    // still in place.
    EXPECT_EQ(shownX(b), width);
    EXPECT_EQ(shownX(a), 0);
    driver->advance(half);
    EXPECT_NEAR(shownX(b), width / 2, kPoint);
    // The screen below moves left by only a share of the width, kParallax, and at half time it has
    // covered half of that.
    EXPECT_NEAR(shownX(a), -width * NavigationController::kParallax / 2, kPoint);
    EXPECT_EQ(b->view()->frame().minX(), 0) << "the model is at rest from the start";
    ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("motion-push-midway.png"))) << driver->lastError();
    EXPECT_TRUE(driver->isAnimating());
    ASSERT_TRUE(driver->settle()) << driver->lastError();
    EXPECT_EQ(shownX(b), 0);
    EXPECT_FALSE(a->isViewInWindow());
    EXPECT_FALSE(a->view()->layer().hasAnimations()) << "nothing stale is left on the screen that went";
    // Drops the calls made by the push, so that the comparison at the end sees the pop alone.
    take();

    ASSERT_EQ(nav->popViewControllerAnimated(true), b);
    EXPECT_EQ(shownX(b), 0);
    // The uncovered screen starts where the push would have left it, shifted left by the parallax
    // share, and slides back to 0.
    EXPECT_NEAR(shownX(a), -width * NavigationController::kParallax, kPoint);
    driver->advance(half);
    EXPECT_NEAR(shownX(b), width / 2, kPoint);
    EXPECT_NEAR(shownX(a), -width * NavigationController::kParallax / 2, kPoint);
    ASSERT_TRUE(driver->settle()) << driver->lastError();
    EXPECT_EQ(shownX(a), 0);
    EXPECT_FALSE(b->isViewInWindow());
    // Both "will" calls come before both "did" calls, and in each pair the leaving screen is told
    // first.
    EXPECT_EQ(take(), (Log{"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"}));
}

TEST_F(MotionTest, PresentationSlidesUpAndDismissalSlidesDown) {
    // Each style gets a fresh window and driver through show(), so the second round inherits
    // nothing from the first.
    for (auto style : {ModalPresentationStyle::FullScreen, ModalPresentationStyle::OverCurrentContext}) {
        bool over = style == ModalPresentationStyle::OverCurrentContext;
        SCOPED_TRACE(over ? "over current context" : "full screen");
        auto home = page("Home", Color::fromHex(0xE0FFE0));
        show(home);
        const double height = window->bounds().size.height;
        const double half = ViewController::kPresentDuration / 2;

        auto sheet = page("Sheet", Color::clearColor(), 500);
        sheet->setModalPresentationStyle(style);
        bool presented = false;
        home->presentViewController(sheet, true, [&] { presented = true; });
        if (over) {
            // A partial screen: a panel on the lower half, the rest clear.
            auto panel = View::create(Rect{0, height / 2, window->bounds().size.width, height / 2});
            panel->setBackgroundColor(Color::fromHex(0x3060C0));
            // Index 0 puts the panel beneath the label that viewDidLoad added, so the name stays
            // visible.
            sheet->view()->insertSubviewAt(panel, 0);
        }
        // The sheet starts one full window height down, just below the bottom edge.
        EXPECT_EQ(shownY(*sheet->view()), height);
        driver->advance(half);
        EXPECT_NEAR(shownY(*sheet->view()), height / 2, kPoint);
        // The completion belongs to the end of the slide, so it must not have run halfway through.
        EXPECT_FALSE(presented);
        ASSERT_TRUE(driver->settle()) << driver->lastError();
        EXPECT_TRUE(presented);
        EXPECT_EQ(shownY(*sheet->view()), 0);
        EXPECT_EQ(home->isViewInWindow(), over) << "only the over styles keep the presenter under it";
        if (over) {
            ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("motion-over-current-context.png")));
        }

        bool dismissed = false;
        sheet->dismissViewControllerAnimated(true, [&] { dismissed = true; });
        // The presenter is in the window as soon as the dismissal starts, since the sliding sheet
        // uncovers it. For the full screen style this means it is put back before the slide, not
        // after.
        EXPECT_TRUE(home->isViewInWindow());
        EXPECT_EQ(shownY(*sheet->view()), 0);
        driver->advance(half);
        EXPECT_NEAR(shownY(*sheet->view()), height / 2, kPoint);
        ASSERT_TRUE(driver->settle()) << driver->lastError();
        EXPECT_TRUE(dismissed);
        EXPECT_FALSE(sheet->isViewInWindow());
        EXPECT_FALSE(sheet->view()->layer().hasAnimations());
    }
}

TEST_F(MotionTest, NavigationBarSlidesWhenHiddenOrShownAnimated) {
    auto nav = std::make_shared<NavigationController>(page("A"));
    show(nav);
    auto bar = nav->navigationBar();
    const double half = NavigationController::kBarAnimationDuration / 2;

    // The controller reports the new state at once, but the bar view itself is hidden only when
    // the slide has ended; hiding it earlier would leave nothing to draw.
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(bar->isHidden()) << "drawn while it slides away";
    driver->advance(half);
    EXPECT_NEAR(shownY(*bar), -NavigationController::kBarHeight / 2, kPoint);
    ASSERT_TRUE(driver->settle()) << driver->lastError();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->frame().minY(), 0) << "the model never moved";

    nav->setNavigationBarHidden(false, true);
    EXPECT_FALSE(bar->isHidden());
    // Shown again, the bar is unhidden first and starts a full bar height above its place, which
    // keeps it out of sight at the first frame.
    EXPECT_EQ(shownY(*bar), -NavigationController::kBarHeight);
    driver->advance(half);
    EXPECT_NEAR(shownY(*bar), -NavigationController::kBarHeight / 2, kPoint);
    // Hidden at once before the slide ends: it stays hidden and is no longer drawn sliding.
    nav->setNavigationBarHidden(true, false);
    EXPECT_FALSE(bar->layer().hasAnimations());
    // Runs past the time the dropped slide would have ended, to show that its ending does not
    // bring the bar back.
    ASSERT_TRUE(driver->settle()) << driver->lastError();
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(MotionTest, InteractivePopFollowsTheFingerThenFinishesOrCancels) {
    struct Case {
        const char* name;
        Point from, to;
        DragOptions options;
        bool pops;
    };
    // The finger rests for 0.2 seconds before lifting, so the release carries no speed and the
    // distance alone decides.
    DragOptions slow{.steps = 10, .seconds = 1.0, .release = DragRelease::Settle, .holdBeforeRelease = 0.2};
    // A pop needs a rightward drag that starts near the left edge, and then either distance or
    // speed. The flick covers just 80 points, less than the 115 of the slow drag that fails, but
    // does it in 0.1 seconds, about 800 points per second.
    const Case cases[] = {
        {"past half the width", {5, 300}, {260, 300}, slow, true},
        {"short and slow", {5, 300}, {120, 300}, slow, false},
        {"short but flicked", {5, 300}, {85, 300}, {.steps = 5, .seconds = 0.1}, true},
        {"not from the edge", {60, 300}, {300, 300}, slow, false},
        {"leftwards", {15, 300}, {5, 300}, slow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = page("A", Color::fromHex(0xFFE0E0));
        auto nav = std::make_shared<NavigationController>(a);
        show(nav);
        auto b = page("B", Color::fromHex(0xE0E0FF));
        // Pushed without animation, so no transition is under way when the drag begins.
        nav->pushViewController(b, false);
        take();
        ASSERT_TRUE(driver->drag(c.from, c.to, c.options)) << driver->lastError();
        EXPECT_FALSE(nav->isInteractivelyPopping());
        EXPECT_FALSE(nav->isTransitioning());
        if (c.pops) {
            EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<ViewController>>{a});
            EXPECT_EQ(take(),
                      (Log{"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"}));
            EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
        } else {
            EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a, b}));
            EXPECT_EQ(b->view()->frame(), nav->view()->bounds());
            EXPECT_EQ(shownX(b), 0);
            EXPECT_FALSE(a->isViewInWindow());
            auto calls = take();
            // A drag that never starts the pop logs nothing, while one that starts and is given up
            // must log a balanced set: the first two "will" calls are answered by the opposite
            // ones, and only then do the "did" calls follow. B ends as appeared and A as
            // disappeared.
            if (!calls.empty()) { // began, then went back
                EXPECT_EQ(calls, (Log{"B.viewWillDisappear", "A.viewWillAppear", "A.viewWillDisappear",
                                      "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"}));
            }
        }
    }
}

TEST_F(MotionTest, InteractivePopTracksTheFingerWhileHeld) {
    auto a = page("A", Color::fromHex(0xFFE0E0));
    auto nav = std::make_shared<NavigationController>(a);
    show(nav);
    auto b = page("B", Color::fromHex(0xE0E0FF));
    nav->pushViewController(b, false);
    const double width = window->bounds().size.width;

    // The finger travels from 5 to 155 and stays down, so the top screen is drawn 150 points to
    // the right.
    ASSERT_TRUE(driver->drag({5, 300}, {155, 300}, {.steps = 6, .seconds = 0.6, .release = DragRelease::Hold}));
    EXPECT_TRUE(nav->isInteractivelyPopping());
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_NEAR(shownX(b), 150, kPoint);
    // The lower screen's shift shrinks as the finger advances: the full parallax share at 0
    // points, none at the full width.
    EXPECT_NEAR(shownX(a), -width * NavigationController::kParallax * (1 - 150 / width), kPoint);
    EXPECT_FALSE(nav->pushViewController(page("C"), false)) << "no stack change while the finger moves it";
    ASSERT_TRUE(driver->savePng(testing_support::screenshotPath("motion-interactive-pop.png")));
    ASSERT_TRUE(driver->touchMove({255, 300}));
    // The offset is counted from where the touch began, 255 - 5 = 250, not from the last move.
    EXPECT_NEAR(shownX(b), 250, kPoint);
    ASSERT_TRUE(driver->touchUp());
    EXPECT_EQ(nav->topViewController(), a) << "the stack changes when the pop is decided";
    EXPECT_TRUE(b->isViewInWindow()) << "and the screen goes when it has slid away";
    ASSERT_TRUE(driver->settle()) << driver->lastError();
    EXPECT_FALSE(b->isViewInWindow());
}

TEST_F(MotionTest, SettleWaitsForOneShotTimersButNotRepeatingOrDistantOnes) {
    // A local driver takes the place of the fixture's, which is still empty here because show() is
    // not called.
    TestDriver driver;
    int ticks = 0;
    // This timer keeps running through the whole test, so each settle below has to cope with a
    // repeating timer being present.
    auto countdown = loop().scheduleTimer(1, true, [&](platform::Timer&) { ++ticks; });
    double start = loop().now();
    EXPECT_TRUE(driver.settle());
    EXPECT_EQ(loop().now(), start) << "a repeating timer alone is no reason to wait";

    bool toastGone = false, farFired = false;
    loop().dispatchAfter(2.0, [&] { toastGone = true; });
    // This one lies 20 seconds beyond the distance settle looks ahead, so it must neither fire nor
    // hold settle back.
    loop().dispatchAfter(TestDriver::kSettleHorizon + 20, [&] { farFired = true; });
    EXPECT_TRUE(driver.settle());
    EXPECT_TRUE(toastGone);
    EXPECT_FALSE(farFired);
    // The clock stops at the one-shot call after 2 seconds. The repeating timer was not waited for
    // but still fires on the way, at 1 and at 2, hence two ticks.
    EXPECT_NEAR(loop().now() - start, 2.0, 1e-6);
    EXPECT_EQ(ticks, 2);

    // A chain of delayed calls that never ends stops at the cap, reported.
    std::function<void()> again = [&] { loop().dispatchAfter(1.0, again); };
    again();
    // Each call schedules the next one a second later, so there is no quiet moment to reach.
    // Settle gives up after the 5 seconds allowed, returns false and leaves a message. The bound
    // below adds those 5 seconds to the 2 already spent.
    EXPECT_FALSE(driver.settle(5));
    EXPECT_FALSE(driver.lastError().empty());
    EXPECT_LE(loop().now() - start, 2.0 + 5 + 1e-6);
    // The callback refers to the local ticks, so the timer has to be stopped before the test
    // returns.
    countdown->invalidate();
}

// A reply from another thread that comes in while settling jumps the clock to a timer is taken when the jump ends,
// as the jump takes no time: a toast it shows is seen before the clock moves on, not shown and gone in one jump.
TEST_F(MotionTest, SettleTakesOtherThreadsPostsAtTheEndOfEachJump) {
    TestDriver driver;
    std::shared_ptr<Label> toast;
    auto& main = loop();
    int ticks = 0;
    // A caret's blink fires all through the jump; the reply arrives at its third tick.
    auto blink = main.scheduleTimer(0.1, true, [&](platform::Timer&) {
        if (++ticks != 3)
            return;
        // The thread does nothing but post, and joining it inside the tick makes sure that the
        // reply is queued before the callback returns. The reply thus arrives 0.3 seconds into the
        // jump on every run. The toast it shows is dropped 2 seconds after the reply is taken.
        std::thread([&main, &toast] {
            main.post([&main, &toast] {
                toast = View::create<Label>();
                main.dispatchAfter(2.0, [&toast] { toast.reset(); });
            });
        }).join();
    });
    const double start = main.now();
    // An empty call that gives settle a moment 5 seconds ahead to jump to. Were the reply taken at
    // 0.3 seconds, its toast would be gone at 2.3, well before the jump ends.
    main.dispatchAfter(5.0, [] {});
    bool seen = false;
    // Once true, seen stays true, so a toast dropped later cannot undo it. The reply is taken at 5
    // seconds and the condition is met there, so the clock stays at 5 and does not run on to 7,
    // when the toast would go.
    EXPECT_TRUE(driver.settleUntil([&] { return seen = seen || toast != nullptr; }));
    EXPECT_TRUE(seen) << "the toast came and went within one jump";
    EXPECT_NEAR(main.now() - start, 5.0, 1e-6);
    blink->invalidate();
}

} // namespace
