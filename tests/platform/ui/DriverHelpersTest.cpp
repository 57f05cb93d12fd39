/*
 * Builds small view trees and checks what TestDriver reports about them and does to them:
 * visibility, taps, text search, scrolling a table to a row, swiping a row open, and typing. Each
 * test puts its views in the window that the fixture's SetUp makes key, calls a helper, and
 * compares its result with what the views, data source or delegate recorded. Where a helper
 * refuses, the tests look for the reason in lastError(). The table tests extend the fixture with a
 * 200-row table whose data source and delegate are one object, so the driver's gestures show up in
 * that object's vectors and drag counter.
 */
#include "ui/render/TestDriver.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/Touch.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <functional>
#include <optional>

namespace {

using namespace ui;

// Records where touches begin, in its own coordinates.
class TouchPad : public View {
public:
    using View::View;
    // The point is taken relative to the pad, so a case can say where a tap must land without
    // regard to the pad's place: window point (70, 70) on a pad at (20, 20) is stored as (50, 50).
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override {
        for (auto* touch : touches)
            downs.push_back(touch->locationInView(this));
        View::touchesBegan(touches, event);
    }
    std::vector<Point> downs;
};

class DriverHelpersTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Screen and window get the same size and the window starts at the origin, so window and
        // screen coordinates coincide in these tests.
        Screen::main().setSize({320, 480});
        Screen::main().setScale(2);
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
    }

public:
    // Open to the scene builders of the table-driven cases.
    std::shared_ptr<Window> window;
    // Keeps the alert window owned after the scene lambda that made it returns. The case loop
    // resets it, or it would go on covering the pads of later cases.
    std::shared_ptr<Window> alertWindow;
    TestDriver driver;
};

// Whatever hides a view from a finger hides it from isVisibleOnScreen too, and tap refuses it; where part of
// it is uncovered the tap lands there.
TEST_F(DriverHelpersTest, VisibilityAndTapAgreeWithHitTesting) {
    struct Case {
        const char* name;
        // Builds the scene around the pad (already in the window at 20,20 100x100).
        std::function<void(DriverHelpersTest&, const std::shared_ptr<TouchPad>&)> scene;
        // Expected answer of isVisibleOnScreen, and of tap() too unless tappable is set.
        bool visible;
        // Where the touch must land (pad coordinates) when visible.
        Rect landsIn{0, 0, 100, 100};
        // Whether tap() gets it there, when that is not the same as visible.
        std::optional<bool> tappable;
    };
    // The pad spans 20 to 120 on both window axes, and a view added later lies above it. A cover
    // reaching to window x 95 thus hides pad x 0 to 75 and leaves {75, 0, 25, 100}. The box {49,
    // 49, 2, 2} surrounds the pad's centre, where the tap must land when nothing blocks it.
    const std::vector<Case> cases{
        {"uncovered", [](auto&, auto&) {}, true, {49, 49, 2, 2}},
        {"hidden", [](auto&, auto& pad) { pad->setHidden(true); }, false},
        {"transparent ancestor",
         [](auto& t, auto& pad) {
             // The pad is moved into the holder with its own alpha untouched, so the ancestor's
             // value alone has to make it count as unseen.
             auto holder = View::create(Rect{0, 0, 320, 480});
             holder->setAlpha(0.001);
             t.window->addSubview(holder);
             holder->addSubview(pad);
         },
         false},
        {"covered by a sibling",
         [](auto& t, auto&) {
             t.window->addSubview(View::create(Rect{0, 0, 200, 200}));
         },
         false},
        {"under a view that takes no touches",
         [](auto& t, auto&) {
             auto label = View::create<Label>(Rect{0, 0, 200, 200});
             label->setText("over");
             t.window->addSubview(label);
         },
         true,
         {49, 49, 2, 2}},
        {"left three quarters covered",
         [](auto& t, auto&) {
             t.window->addSubview(View::create(Rect{0, 0, 95, 200}));
         },
         true,
         {75, 0, 25, 100}},
        {"covered but for a strip at the bottom",
         [](auto& t, auto&) {
             // The cover spans pad y 0 to 70, centre included, so the tap has to move off centre
             // into the last 30 points.
             t.window->addSubview(View::create(Rect{20, 20, 100, 70}));
         },
         true,
         {0, 70, 100, 30}},
        // The coarse samples, about 11 points apart, all land on the cover; the fine ones find the strip.
        {"uncovered but for a sliver at the right edge",
         [](auto& t, auto&) {
             t.window->addSubview(View::create(Rect{20, 20, 97, 100}));
         },
         true,
         {97, 0, 3, 100}},
        {"clipped away by an ancestor",
         [](auto& t, auto& pad) {
             // The clipping view ends at y 10 and the pad starts at y 20, so no part of the pad is
             // left to draw.
             auto clip = View::create(Rect{0, 0, 320, 10});
             clip->setClipsToBounds(true);
             t.window->addSubview(clip);
             clip->addSubview(pad);
         },
         false},
        {"outside a parent's bounds that does not clip",
         [](auto& t, auto& pad) {
             // Drawn, so seen; but a touch there never reaches it: hit testing stops at the parent's bounds.
             auto parent = View::create(Rect{0, 0, 10, 10});
             // A 10 by 10 parent with the pad at (20, 20) leaves the whole pad outside the
             // parent's bounds. This is the one case where visible and tappable differ.
             t.window->addSubview(parent);
             parent->addSubview(pad);
         },
         true,
         {},
         false},
        {"under an alert window",
         [](auto& t, auto&) {
             auto alert = View::create<Window>(Rect{0, 0, 320, 480});
             alert->setWindowLevel(kWindowLevelAlert);
             alert->setHidden(false);
             t.alertWindow = alert;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because removeFromSuperview changes the window's own list while the loop runs.
        auto previous = window->subviews();
        for (auto& view : previous)
            view->removeFromSuperview();
        alertWindow.reset();
        auto pad = View::create<TouchPad>(Rect{20, 20, 100, 100});
        window->addSubview(pad);
        c.scene(*this, pad);

        EXPECT_EQ(driver.isVisibleOnScreen(pad), c.visible);
        bool tappable = c.tappable.value_or(c.visible);
        EXPECT_EQ(driver.tap(pad), tappable) << driver.lastError();
        // A refused tap must also deliver nothing: a touch sent despite the false result would
        // show up in downs.
        if (!tappable) {
            EXPECT_TRUE(pad->downs.empty());
            continue;
        }
        // An assertion rather than an expectation, since front() on an empty vector is undefined.
        ASSERT_EQ(pad->downs.size(), 1u);
        EXPECT_TRUE(c.landsIn.contains(pad->downs.front())) << toString(pad->downs.front());
    }
}

TEST_F(DriverHelpersTest, AViewThatTakesTouchesUnderOneThatTakesNoneIsShownButNotTappable) {
    int taps = 0;
    auto panel = View::create(Rect{0, 0, 320, 200});
    // Turning interaction off on the panel takes the button out of reach as well, though both are
    // still drawn.
    panel->setUserInteractionEnabled(false);
    auto button = View::create<Button>(Rect{10, 10, 100, 44});
    button->setTitle("Go", ControlStateNormal);
    button->addAction([&](Control&, const Event*) { ++taps; }, ControlEventTouchUpInside);
    panel->addSubview(button);
    window->addSubview(panel);

    EXPECT_TRUE(driver.isVisibleOnScreen(button));
    EXPECT_FALSE(driver.tap(button));
    EXPECT_NE(driver.lastError().find("takes no touches"), std::string::npos) << driver.lastError();
    EXPECT_EQ(taps, 0);
    // The same tree with only this flag changed: the tap now works, so the panel alone was the
    // cause of the refusal.
    panel->setUserInteractionEnabled(true);
    EXPECT_TRUE(driver.tap(button));
    EXPECT_EQ(taps, 1);
}

TEST_F(DriverHelpersTest, FindsByTextWithAClassFilter) {
    auto button = View::create<Button>(Rect{0, 0, 100, 44});
    button->setTitle("Send", ControlStateNormal);
    window->addSubview(button);
    auto label = View::create<Label>(Rect{0, 100, 100, 20});
    label->setText("Send");
    auto card = View::create<TouchPad>(Rect{0, 100, 320, 60});
    card->addSubview(label);
    window->addSubview(card);

    EXPECT_EQ(driver.findViewWithText<Button>("Send"), button);
    EXPECT_EQ(driver.findViewWithText<Label>("Send"), label);
    // The card holding the label, not the button.
    EXPECT_EQ(driver.findViewWithText<TouchPad>("Send"), card);
    // Every view here is a View, and the card encloses a match too. Two results mean one for each
    // place the text appears, not one for each enclosing view.
    EXPECT_EQ(driver.findViewsWithText<View>("Send").size(), 2u);
    EXPECT_EQ(driver.findViewWithText<TextField>("Send"), nullptr);
    // Within a root the search stops there.
    EXPECT_EQ(driver.findViewWithText<TouchPad>("Send", label), nullptr);
}

// A table of numbered rows that deletes a row when asked.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(int count) {
        for (int i = 0; i < count; ++i)
            names.push_back("Row " + std::to_string(i));
    }
    long numberOfRowsInSection(TableView&, long) override { return static_cast<long>(names.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        // Cells are reused, so the text is set on every call; otherwise a recycled cell would show
        // the name of its former row.
        auto cell = table.dequeueReusableCellWithIdentifier("cell", path);
        cell->textLabel()->setText(names[static_cast<size_t>(path.row)]);
        return cell;
    }
    bool canEditRowAtIndexPath(TableView&, IndexPath) override { return true; }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle, IndexPath path) override {
        // The name goes before the table is told, so a row count asked for during
        // deleteRowsAtIndexPaths is already the new one. The editing style is not looked at: any
        // commit deletes.
        names.erase(names.begin() + path.row);
        table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::None);
    }
    std::optional<std::vector<TableViewRowActionRef>> editActionsForRowAtIndexPath(TableView& table,
                                                                                   IndexPath) override {
        // With no actions offered, a swipe's delete arrives through commitEditingStyle instead.
        if (!withActions)
            return std::nullopt;
        // The handler holds the table by reference and this object by plain pointer, so both must
        // outlive the action.
        auto remove = std::make_shared<TableViewRowAction>(
            TableViewRowActionStyle::Destructive, "Delete",
            [&table, this](TableViewRowAction&, IndexPath at) { commitEditingStyle(table, {}, at); });
        auto mark = std::make_shared<TableViewRowAction>(
            TableViewRowActionStyle::Normal, "Mark",
            [this](TableViewRowAction&, IndexPath at) { marked.push_back(at.row); });
        return std::vector<TableViewRowActionRef>{remove, mark};
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override { selected.push_back(path.row); }
    // Counts drags begun, which lets a test check both that the driver scrolled by dragging and
    // that it kept to its limit.
    void scrollViewWillBeginDragging(ScrollView&) override { ++drags; }

    std::vector<std::string> names;
    // Row indexes as they were at the time of the call; they do not follow later deletions.
    std::vector<long> selected;
    std::vector<long> marked;
    bool withActions = false;
    int drags = 0;
};

class DriverListTest : public DriverHelpersTest {
protected:
    void SetUp() override {
        DriverHelpersTest::SetUp();
        table = View::create<TableView>(Rect{0, 0, 320, 480});
        table->registerClassForCellReuseIdentifier<TableViewCell>("cell");
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        // Lays the table out now, so its first cells exist for a test that searches by text
        // without scrolling.
        window->layoutIfNeeded();
    }
    std::shared_ptr<Rows> rows = std::make_shared<Rows>(200);
    std::shared_ptr<TableView> table;
};

TEST_F(DriverListTest, ScrollsUntilARowWithTheTextShowsThenBack) {
    auto far = driver.scrollToText(table, "Row 150");
    ASSERT_NE(far, nullptr) << driver.lastError();
    EXPECT_TRUE(driver.isVisibleOnScreen(far));
    // The user's way: drags, not offsets set from outside.
    EXPECT_GT(rows->drags, 5);
    ASSERT_TRUE(driver.tap(far));
    EXPECT_EQ(rows->selected, std::vector<long>{150});

    // Back up: the row is no longer in the table, so the end comes first, then the start.
    auto near = driver.scrollToText(table, "Row 2");
    ASSERT_NE(near, nullptr) << driver.lastError();
    EXPECT_TRUE(driver.isVisibleOnScreen(near));

    int before = rows->drags;
    // Names end at "Row 199", so this search cannot succeed and has to give up within the 30 drags
    // allowed by the last argument.
    EXPECT_EQ(driver.scrollToText(table, "Row 999", 30), nullptr);
    EXPECT_NE(driver.lastError().find("Row 999"), std::string::npos);
    EXPECT_LE(rows->drags - before, 30);
}

TEST_F(DriverListTest, SwipesARowAndTapsItsDeleteButton) {
    // The class filter yields the cell itself, not the label inside it that carries the text.
    auto cell = driver.findViewWithText<TableViewCell>("Row 2");
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(driver.swipeToDelete(cell)) << driver.lastError();
    EXPECT_EQ(rows->names.size(), 199u);
    // Rows after the deleted one move up by one, so index 2 now holds "Row 3".
    EXPECT_EQ(rows->names[2], "Row 3");
    EXPECT_FALSE(table->swipedRow());

    // The delegate's actions: the one named is tapped; a name not offered fails and leaves the rows.
    rows->withActions = true;
    ASSERT_TRUE(driver.swipeToDelete(driver.findViewWithText("Row 5"), "Mark")) << driver.lastError();
    // "Row 5" sits at index 4 since "Row 2" was deleted.
    EXPECT_EQ(rows->marked, std::vector<long>{4});
    // Marking leaves the row in place, so its actions are put away before the same row is swiped
    // again.
    table->hideSwipeActions();
    EXPECT_FALSE(driver.swipeToDelete(driver.findViewWithText("Row 5"), "Archive"));
    EXPECT_NE(driver.lastError().find("Archive"), std::string::npos);
    EXPECT_EQ(rows->names.size(), 199u);

    EXPECT_FALSE(driver.swipeToDelete(window));
    EXPECT_NE(driver.lastError().find("not in a table row"), std::string::npos);
}

// Refuses digits, as a name field would.
class NoDigits : public TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange, const std::string& text) override {
        // A single digit refuses the whole string offered. That "a1" below still ends as "a" shows
        // that the driver offers its characters separately.
        return text.find_first_of("0123456789") == std::string::npos;
    }
};

TEST_F(DriverHelpersTest, TypeSaysWhenEveryCharacterWasRefused) {
    auto field = View::create<TextField>(Rect{10, 10, 300, 30});
    auto filter = std::make_shared<NoDigits>();
    field->setDelegate(filter);
    window->addSubview(field);

    struct Case {
        std::string typed;
        bool accepted;
        std::string text;
    };
    // The cases share one field, so text carries over: "a1" leaves "a" and the later cases keep
    // it. A newline alone counts as accepted though it adds nothing, but it does not make up for a
    // refused "9".
    for (const auto& c :
         std::vector<Case>{{"123", false, ""}, {"a1", true, "a"}, {"\n", true, "a"}, {"9\n", false, "a"}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(driver.type(field, c.typed), c.accepted) << driver.lastError();
        EXPECT_EQ(field->text(), c.text);
        if (!c.accepted) {
            EXPECT_NE(driver.lastError().find("every character was refused"), std::string::npos);
        }
    }
}

} // namespace
