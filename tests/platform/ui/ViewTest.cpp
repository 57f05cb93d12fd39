/*
 * Pins down how views behave as a tree: geometry, subview order, move hooks, layout, autoresizing,
 * coordinate conversion, hit testing, observation, windows and focus. The tests build small trees,
 * change one thing and compare frames, tag lists or a log of hook calls with values worked out by
 * hand. Layout inside a window waits for the main loop, so those tests call runUntilIdle before
 * they look. The window list, the key window, the status bar settings and the current responder
 * are reached through static calls, so they are shared by whatever runs in the process.
 */
#include "ui/View.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ui;

class ViewTest : public testing_support::PlatformTest {};

// Reads the tags in subview order, back to front: bringSubviewToFront moves a tag to the end of
// this list and sendSubviewToBack moves it to the start.
std::vector<long> tags(const View& view) {
    std::vector<long> result;
    for (auto& sub : view.subviews())
        result.push_back(sub->tag());
    return result;
}

ViewRef tagged(long tag, Rect frame = {}) {
    auto v = View::create(frame);
    v->setTag(tag);
    return v;
}

TEST_F(ViewTest, FrameBoundsAndCenterStayConsistent) {
    auto v = View::create(Rect{10, 20, 100, 50});
    // The centre is the origin plus half the size: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(v->center(), Point(60, 45));
    EXPECT_EQ(v->bounds(), Rect(0, 0, 100, 50));
    v->setCenter({0, 0});
    EXPECT_EQ(v->frame(), Rect(-50, -25, 100, 50));
    // Setting the bounds resizes the view around its centre, which stays at (0, 0), so the frame
    // starts at 0 - 20 / 2 = -10. The bounds origin (5, 5) moves the content and leaves the frame
    // alone.
    v->setBounds({5, 5, 20, 10});
    EXPECT_EQ(v->frame(), Rect(-10, -5, 20, 10));
    // The transform works about the centre, so the frame doubles on both sides of (0, 0) while the
    // bounds keep their untransformed size.
    v->setTransform(AffineTransform::makeScale(2, 2));
    EXPECT_EQ(v->frame(), Rect(-20, -10, 40, 20));
    EXPECT_EQ(v->bounds().size, Size(20, 10));
    // A scaled view keeps its scale when its frame is set.
    v->setFrame({0, 0, 80, 40});
    // The frame's size is taken back through the scale: 80 / 2 = 40 and 40 / 2 = 20.
    EXPECT_EQ(v->bounds().size, Size(40, 20));
    EXPECT_EQ(v->frame(), Rect(0, 0, 80, 40));
}

TEST_F(ViewTest, SubviewOrderOperations) {
    auto parent = View::create();
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4);
    parent->addSubview(a);
    parent->addSubview(b);
    parent->addSubview(c);
    EXPECT_EQ(tags(*parent), (std::vector<long>{1, 2, 3}));
    parent->insertSubviewAt(d, 0);
    EXPECT_EQ(tags(*parent), (std::vector<long>{4, 1, 2, 3}));
    parent->bringSubviewToFront(d);
    EXPECT_EQ(tags(*parent), (std::vector<long>{1, 2, 3, 4}));
    parent->sendSubviewToBack(c);
    EXPECT_EQ(tags(*parent), (std::vector<long>{3, 1, 2, 4}));
    parent->exchangeSubviewAt(0, 3);
    EXPECT_EQ(tags(*parent), (std::vector<long>{4, 1, 2, 3}));
    // d is already a subview, so this moves it and adds no second entry: it leaves index 0 and
    // lands just after b.
    parent->insertSubviewAbove(d, b);
    EXPECT_EQ(tags(*parent), (std::vector<long>{1, 2, 4, 3}));
    // The same kind of move from the other end: c leaves the last place and lands just before a.
    parent->insertSubviewBelow(c, a);
    EXPECT_EQ(tags(*parent), (std::vector<long>{3, 1, 2, 4}));
    parent->exchangeSubviewAt(0, 9); // out of range: nothing
    EXPECT_EQ(tags(*parent), (std::vector<long>{3, 1, 2, 4}));
    b->removeFromSuperview();
    EXPECT_EQ(tags(*parent), (std::vector<long>{3, 1, 4}));
    EXPECT_EQ(b->superview(), nullptr);

    // Moving to another parent takes the view out of the first.
    auto other = View::create();
    other->addSubview(a);
    EXPECT_EQ(tags(*parent), (std::vector<long>{3, 4}));
    EXPECT_EQ(a->superview(), other);
}

TEST_F(ViewTest, RefusesCycles) {
    auto root = View::create();
    auto child = View::create();
    root->addSubview(child);
    // root is already child's superview, so accepting it would close a loop and any walk up or
    // down the tree would not end. The call is ignored, as is adding a view to itself below.
    child->addSubview(root);
    child->addSubview(child);
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_TRUE(child->subviews().empty());
}

TEST_F(ViewTest, RemovingTheLastOwnerDuringRemovalIsSafe) {
    auto parent = View::create();
    std::weak_ptr<View> weak;
    {
        auto child = View::create();
        weak = child;
        parent->addSubview(child);
    }
    // The parent holds the last lasting reference. The temporary from lock() keeps the child alive
    // until this statement ends, so the weak pointer expires only if the parent really let go.
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(parent->subviews().empty());
}

// Writes each hook call into a log shared by several views, so that the order between views can be
// compared as well as the order within one. The log belongs to the test and must outlive the
// views, which is why tests declare it first.
class RecordingView : public View {
public:
    explicit RecordingView(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    void willMoveToSuperview(View* s) override {
        log_->push_back(name_ + ".willMoveToSuperview " + (s ? "view" : "none"));
    }
    void didMoveToSuperview() override { log_->push_back(name_ + ".didMoveToSuperview"); }
    void willMoveToWindow(Window* w) override {
        log_->push_back(name_ + ".willMoveToWindow " + (w ? "window" : "none"));
    }
    void didMoveToWindow() override { log_->push_back(name_ + ".didMoveToWindow"); }
    void didAddSubview(View*) override { log_->push_back(name_ + ".didAddSubview"); }
    void willRemoveSubview(View*) override { log_->push_back(name_ + ".willRemoveSubview"); }
    void layoutSubviews() override { log_->push_back(name_ + ".layoutSubviews"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

// The first addSubview logs no window hooks because parent is not in a window yet. When parent
// enters or leaves the window, the window hooks go down the subtree, parent first, and sit between
// parent's two superview hooks. child gets no superview hooks then, since its own superview has
// not changed. The window is a plain Window, so its side of the add and the remove leaves no
// entry.
TEST_F(ViewTest, MoveHooksRunInPlatformOrder) {
    std::vector<std::string> log;
    auto window = View::create<Window>(Rect{0, 0, 100, 100});
    auto parent = View::create<RecordingView>("parent", &log);
    auto child = View::create<RecordingView>("child", &log);
    parent->addSubview(child);
    window->addSubview(parent);
    parent->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "child.willMoveToSuperview view",
                       "child.didMoveToSuperview",
                       "parent.didAddSubview",
                       "parent.willMoveToSuperview view",
                       "parent.willMoveToWindow window",
                       "child.willMoveToWindow window",
                       "parent.didMoveToWindow",
                       "child.didMoveToWindow",
                       "parent.didMoveToSuperview",
                       "parent.willMoveToSuperview none",
                       "parent.willMoveToWindow none",
                       "child.willMoveToWindow none",
                       "parent.didMoveToWindow",
                       "child.didMoveToWindow",
                       "parent.didMoveToSuperview",
                   }));
    EXPECT_EQ(child->window(), nullptr);
}

TEST_F(ViewTest, LayoutRunsParentsBeforeChildrenOncePerMark) {
    std::vector<std::string> log;
    auto root = View::create<RecordingView>("root", &log);
    auto a = View::create<RecordingView>("a", &log);
    auto b = View::create<RecordingView>("b", &log);
    auto a1 = View::create<RecordingView>("a1", &log);
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(a1);
    // Drops the entries from the move hooks so that the log holds layout calls alone.
    log.clear();
    // New views start out marked for layout. The pass goes depth first, so a1 is laid out before
    // its parent's sibling b.
    root->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root.layoutSubviews", "a.layoutSubviews", "a1.layoutSubviews",
                                             "b.layoutSubviews"}));
    log.clear();
    // The first pass cleared the marks, so a second one finds nothing to do.
    root->layoutIfNeeded();
    EXPECT_TRUE(log.empty());

    // A child's layoutIfNeeded first lays out the ancestors that need it.
    root->setNeedsLayout();
    a->setNeedsLayout();
    a1->setNeedsLayout();
    // The pass starts at root, the topmost ancestor that is marked, and works down to a1. b is
    // missing from the log because nothing marked it again.
    a1->layoutIfNeeded();
    EXPECT_EQ(log, (std::vector<std::string>{"root.layoutSubviews", "a.layoutSubviews", "a1.layoutSubviews"}));
}

TEST_F(ViewTest, ViewsInAWindowAreLaidOutOnTheNextTurn) {
    std::vector<std::string> log;
    auto window = View::create<Window>(Rect{0, 0, 100, 100});
    auto child = View::create<RecordingView>("child", &log);
    window->addSubview(child);
    log.clear();
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"child.layoutSubviews"}));
    log.clear();
    // The new size marks the child for layout without running it, so the log stays empty until the
    // loop turns.
    child->setFrame({0, 0, 10, 10});
    EXPECT_TRUE(log.empty());
    runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"child.layoutSubviews"}));
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewsSize) {
    struct Case {
        const char* name;
        unsigned mask;
        Rect expected;
    };
    // Child at (10, 20, 30, 40) in a 100 x 100 parent that becomes 200 x 150.
    const Case cases[] = {
        {"none", AutoresizingNone, {10, 20, 30, 40}},
        {"flexible width", AutoresizingFlexibleWidth, {10, 20, 130, 40}},
        {"flexible height", AutoresizingFlexibleHeight, {10, 20, 30, 90}},
        {"flexible left margin", AutoresizingFlexibleLeftMargin, {110, 20, 30, 40}},
        {"flexible top margin", AutoresizingFlexibleTopMargin, {10, 70, 30, 40}},
        {"flexible right margin", AutoresizingFlexibleRightMargin, {10, 20, 30, 40}},
        // Both margins share the growth in proportion: 10 and 60.
        {"flexible side margins",
         AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin,
         {10 + 100 * 10 / 70.0, 20, 30, 40}},
        {"flexible width and height", AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, {10, 20, 130, 90}},
        {"width and right margin",
         AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin,
         {10, 20, 30 + 100 * 30 / 90.0, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = View::create(Rect{0, 0, 100, 100});
        auto child = View::create(Rect{10, 20, 30, 40});
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        // Resizing the parent is what triggers the adjustment, so the child and its mask have to
        // be in place before this.
        parent->setFrame({0, 0, 200, 150});
        Rect f = child->frame();
        EXPECT_NEAR(f.origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(f.origin.y, c.expected.origin.y, 1e-9);
        EXPECT_NEAR(f.size.width, c.expected.size.width, 1e-9);
        EXPECT_NEAR(f.size.height, c.expected.size.height, 1e-9);
    }
}

TEST_F(ViewTest, AutoresizingIsOffWhenTheSuperviewSaysSo) {
    auto parent = View::create(Rect{0, 0, 100, 100});
    auto child = View::create(Rect{0, 0, 100, 10});
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    parent->addSubview(child);
    parent->setAutoresizesSubviews(false);
    // With autoresizing on, the flexible width would take all 200 points of growth and end at 300.
    parent->setFrame({0, 0, 300, 100});
    EXPECT_EQ(child->frame().size.width, 100);
}

TEST_F(ViewTest, ConvertsThroughNestedTransforms) {
    auto root = View::create(Rect{0, 0, 400, 400});
    auto a = View::create(Rect{100, 100, 100, 100}); // centre (150, 150)
    auto b = View::create(Rect{10, 10, 20, 20});     // centre (20, 20) in a
    root->addSubview(a);
    a->addSubview(b);
    a->setTransform(AffineTransform::makeScale(2, 2));
    // The size is unchanged, so the frame stays where it was and only the mapping of a's content
    // moves. The bounds now run from -50 to 50 across, which puts their centre at (0, 50).
    a->setBounds({-50, 0, 100, 100}); // scrolled: a's content shifted right by 50

    struct Case {
        const char* name;
        const View* from;
        const View* to;
        Point in;
        Point out;
    };
    // a maps (x, y) to (150 + 2 (x - 0), 150 + 2 (y - 50)): bounds centre (0, 50) sits at the centre.
    const Case cases[] = {
        {"a to root", a.get(), root.get(), {0, 50}, {150, 150}},
        {"a to window", a.get(), nullptr, {10, 60}, {170, 170}},
        {"b to root", b.get(), root.get(), {0, 0}, {150 + 2 * 10, 150 + 2 * (10 - 50)}},
        {"root to b", root.get(), b.get(), {170, 70}, {0, 0}},
        {"b to a", b.get(), a.get(), {5, 5}, {15, 15}},
        {"same view", b.get(), b.get(), {3, 4}, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null target means window coordinates. root sits at the origin with no transform, so
        // they match root's own here.
        Point to = c.from->convertPointTo(c.in, c.to);
        EXPECT_NEAR(to.x, c.out.x, 1e-9);
        EXPECT_NEAR(to.y, c.out.y, 1e-9);
        // Each pair is also checked backwards, and convertPointFrom must agree with convertPointTo
        // when the two views swap roles. Both need a target view to call, so the null case skips
        // them.
        if (c.to) {
            Point back = c.to->convertPointTo(c.out, c.from);
            EXPECT_NEAR(back.x, c.in.x, 1e-9);
            EXPECT_NEAR(back.y, c.in.y, 1e-9);
            Point from = c.to->convertPointFrom(c.in, c.from);
            EXPECT_NEAR(from.x, c.out.x, 1e-9);
            EXPECT_NEAR(from.y, c.out.y, 1e-9);
        }
    }
    // b's 20 x 20 bounds double to 40 x 40 under a's scale, and the two calls below undo that.
    EXPECT_EQ(b->convertRectTo(b->bounds(), root.get()), Rect(170, 70, 40, 40));
    EXPECT_EQ(root->convertRectTo(Rect(170, 70, 40, 40), b.get()), Rect(0, 0, 20, 20));
    EXPECT_EQ(b->convertRectFrom(Rect(170, 70, 40, 40), root.get()), Rect(0, 0, 20, 20));

    // This replaces the scale, while the shifted bounds stay. The turned offset (40, 10) is added
    // to a's centre (150, 150), giving (190, 160).
    a->setTransform(AffineTransform::makeRotation(M_PI / 2));
    Point rotated = b->convertPointTo({0, 0}, root.get());
    // In a, b's origin is (10, 10); relative to the bounds centre (10, -40); a quarter turn gives (40, 10).
    EXPECT_NEAR(rotated.x, 190, 1e-9);
    EXPECT_NEAR(rotated.y, 160, 1e-9);
}

class InsetView : public View {
public:
    using View::View;
    // Answers touches 20 points beyond its bounds.
    bool pointInside(Point p, const Event*) const override { return bounds().insetBy(-20, -20).contains(p); }
};

TEST_F(ViewTest, HitTestingSkipsWhatCannotBeTouched) {
    struct Case {
        const char* name;
        std::function<void(View& front)> change;
        long expectedTag;
    };
    // The touch at (50, 50) is front's centre and also lies inside back. A front that is passed
    // over therefore yields tag 1 and one that is hit yields tag 2. An alpha of exactly 0.01 still
    // counts as touchable.
    const Case cases[] = {
        {"front view", [](View&) {}, 2},
        {"hidden", [](View& v) { v.setHidden(true); }, 1},
        {"alpha zero", [](View& v) { v.setAlpha(0); }, 1},
        {"alpha just under the limit", [](View& v) { v.setAlpha(0.009); }, 1},
        {"alpha at the limit", [](View& v) { v.setAlpha(0.01); }, 2},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, 1},
        {"moved away",
         [](View& v) {
             v.setCenter({300, 300});
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = tagged(0, {0, 0, 200, 200});
        auto back = tagged(1, {0, 0, 100, 100});
        auto front = tagged(2, {25, 25, 50, 50});
        root->addSubview(back);
        // front is a child of back, so the search has to fall back from a refused subview to its
        // superview.
        back->addSubview(front);
        c.change(*front);
        auto hit = root->hitTest({50, 50}, nullptr);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->tag(), c.expectedTag);
    }
}

TEST_F(ViewTest, HitTestingHonoursPointInsideAndTransforms) {
    auto root = tagged(0, {0, 0, 300, 300});
    auto slider = View::create<InsetView>(Rect{100, 100, 50, 10});
    slider->setTag(7);
    root->addSubview(slider);
    // In the slider's own coordinates this is (25, -5). The grown area runs from -20 to 30 down,
    // so -5 is inside, while the next touch at 35 is past it and goes to root.
    EXPECT_EQ(root->hitTest({125, 95}, nullptr)->tag(), 7); // outside bounds, inside the override
    EXPECT_EQ(root->hitTest({125, 135}, nullptr)->tag(), 0);

    auto scaled = tagged(3, {0, 200, 20, 20}); // centre (10, 210)
    root->addSubview(scaled);
    scaled->setTransform(AffineTransform::makeScale(3, 3)); // now covers (-20, 180) to (40, 240)
    // This lies outside the unscaled frame, so the hit depends on undoing the transform: (35 - 10)
    // / 3 + 10 is about 18.3, within the 20-point bounds. The same sum holds down the other axis.
    EXPECT_EQ(root->hitTest({35, 235}, nullptr)->tag(), 3);
    // Subviews of an untouchable view are skipped with it.
    root->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({35, 235}, nullptr), nullptr);
}

TEST_F(ViewTest, TagsAssociatedValuesAndTint) {
    auto root = tagged(0);
    auto a = tagged(123);
    auto b = tagged(1);
    root->addSubview(a);
    a->addSubview(b);
    // b is two levels down, so the search goes through the whole subtree. It also includes the
    // view it is called on, as the next check shows.
    EXPECT_EQ(root->viewWithTag(1), b);
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(99), nullptr);

    root->setAssociatedValue("AS_isReady", true);
    // The lookup returns a pointer, null when the stored type differs from the one asked for, so
    // callers must check it before reading through it.
    ASSERT_NE(root->associatedValue<bool>("AS_isReady"), nullptr);
    EXPECT_TRUE(*root->associatedValue<bool>("AS_isReady"));
    EXPECT_EQ(root->associatedValue<int>("AS_isReady"), nullptr); // other type
    // Storing an empty std::any removes the entry, so the key itself is gone afterwards.
    root->setAssociatedValue("AS_isReady", std::any());
    EXPECT_FALSE(root->hasAssociatedValue("AS_isReady"));

    // With no tint set on b or its ancestors the system blue applies. Once root has one, b reports
    // it without being touched, so the colour is looked up through the superviews.
    EXPECT_EQ(b->tintColor(), Color::systemBlueColor());
    root->setTintColor(Color::fromHex(0x02BD00));
    EXPECT_EQ(b->tintColor(), Color::fromHex(0x02BD00));
}

class FittingView : public View {
public:
    Size sizeThatFits(Size) const override { return {42, 17}; }
};

TEST_F(ViewTest, SizeToFitKeepsTheOrigin) {
    auto v = View::create<FittingView>();
    v->setFrame({5, 6, 1, 1});
    v->sizeToFit();
    EXPECT_EQ(v->frame(), Rect(5, 6, 42, 17));
    // A view without its own sizeThatFits keeps its present size, so sizeToFit changes nothing.
    auto plain = View::create(Rect{1, 2, 3, 4});
    plain->sizeToFit();
    EXPECT_EQ(plain->frame(), Rect(1, 2, 3, 4));
}

// Keeps each notice as one line of text, "key old -> new", with an absent value written as null,
// so a test can compare the whole notice at once.
class FrameObserver : public platform::KeyValueObserver {
public:
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                const platform::KeyValueChange& change, void*) override {
        seen.push_back(keyPath + " " + change.oldValue.value_or(nullptr).dump() + " -> " +
                       change.newValue.value_or(nullptr).dump());
    }
    std::vector<std::string> seen;
};

TEST_F(ViewTest, FrameChangesAreObservable) {
    auto v = View::create(Rect{0, 0, 10, 10});
    FrameObserver observer;
    v->addObserver(observer, "frame", platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld);
    // Moving the centre from (5, 5) to (10, 5) changes the frame's x from 0 to 5. Observers of
    // "frame" must hear of it even though setFrame was not called.
    v->setCenter({10, 5});
    v->setCenter({10, 5}); // unchanged: no notice
    ASSERT_EQ(observer.seen.size(), 1u);
    EXPECT_EQ(observer.seen[0], R"(frame {"height":10.0,"width":10.0,"x":0.0,"y":0.0} -> )"
                                R"({"height":10.0,"width":10.0,"x":5.0,"y":0.0})");
    // The observer was registered by reference and is destroyed before v, so it has to be taken
    // off while both still exist.
    v->removeObserver(observer, "frame");
}

TEST_F(ViewTest, WindowsListAndKeyWindow) {
    EXPECT_TRUE(Window::windows().empty());
    auto first = View::create<Window>();
    EXPECT_EQ(first->frame(), Rect(0, 0, 375, 667));
    {
        // Creating a window is enough to list it, in order of creation and before it is shown.
        auto second = View::create<Window>();
        EXPECT_EQ(Window::windows(), (std::vector<WindowRef>{first, second}));
        second->makeKeyAndVisible();
        EXPECT_EQ(Window::keyWindow(), second);
        first->makeKeyWindow();
        EXPECT_FALSE(second->isKeyWindow());
        // second is made key again so that the end of this block destroys the key window.
        // Afterwards no window is key, and first does not take over.
        second->makeKeyWindow();
    }
    EXPECT_EQ(Window::keyWindow(), nullptr);
    // The list does not keep windows alive: second has left it once the test's own reference is
    // gone.
    EXPECT_EQ(Window::windows(), (std::vector<WindowRef>{first}));

    auto child = View::create();
    first->addSubview(child);
    // A view finds its window through its superviews, and a direct subview is the shortest such
    // path.
    EXPECT_EQ(child->window(), first.get());

    EXPECT_EQ(Window::statusBarStyle(), StatusBarStyle::Default);
    Window::setStatusBarStyle(StatusBarStyle::LightContent, true);
    Window::setStatusBarHidden(true);
    EXPECT_EQ(Window::statusBarStyle(), StatusBarStyle::LightContent);
    EXPECT_TRUE(Window::isStatusBarHidden());
}

// A view that accepts focus and can be told to refuse giving it up, which separates a polite
// request to end editing from a forced one.
class ResigningFocusView : public View {
public:
    bool canBecomeFirstResponder() const override { return true; }
    bool canResignFirstResponder() const override { return allowResign; }
    bool allowResign = true;
};

TEST_F(ViewTest, EndEditingAndLeavingTheWindowGiveUpFocus) {
    auto window = View::create<Window>();
    auto field = View::create<ResigningFocusView>();
    window->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    field->allowResign = false;
    // Without force the focused view is asked and may refuse, so focus stays and the result is
    // false. Passing true below takes focus away in spite of the refusal.
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());

    field->allowResign = true;
    field->becomeFirstResponder();
    // Leaving the window gives up focus as well, so the current responder does not point at a view
    // outside the tree.
    field->removeFromSuperview();
    EXPECT_EQ(Responder::current(), nullptr);

    {
        // This view is never put in a window, so leaving one cannot clear its focus. Its
        // destruction must not leave a dangling current responder behind.
        auto gone = View::create<ResigningFocusView>();
        gone->becomeFirstResponder();
    }
    EXPECT_EQ(Responder::current(), nullptr);
}

} // namespace
