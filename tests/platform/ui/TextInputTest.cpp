/*
 * Tests text entry and what surrounds it: typing and deleting in TextField and TextView, text
 * layout and drawing, the edit menu with the pasteboard, and the search bar. Ranges, carets and
 * limits count UTF-16 units, so an emoji with a skin tone counts as 4. Fake delegates record the
 * questions and reports they receive and answer them from settings a test changes midway, so a
 * test drives the input and then compares the record, the text and the caret. Typing and deleting
 * run from one table each through templates, so both input classes must behave alike. Drawing
 * tests render a view to a cairo image and read its pixels. Tests that take first responder status
 * mostly give it up before they end.
 */
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/MenuController.h"
#include "ui/Pasteboard.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include "platform/KeyValueObserving.h"
#include "platform/NotificationCenter.h"
#include "platform/Utf16.h"
#include "support/PlatformTest.h"

#include <cairo.h>
#include <cmath>

namespace {

using namespace ui;
using platform::utf16::length;

// One question put to the delegate: the range to be replaced, as it stood before the edit, and the
// text to go there. A deletion has an empty replacement.
struct TextChange {
    TextRange range;
    std::string replacement;
};

// Records what a text view or a text field asks and reports; `maxUnits` refuses edits that would make the
// text longer than that many UTF-16 units.
struct RecordingDelegate : TextViewDelegate, TextFieldDelegate {
    // Each question is added before the answer is worked out, so refused edits appear here too.
    std::vector<TextChange> changes;
    std::vector<std::string> calls;
    std::optional<size_t> maxUnits;
    // Left empty, the delegate gives no answer about Return, which the field tests expect to act
    // like true.
    std::optional<bool> returnAnswer;
    bool refuseReturnText = false;

    // Works out the length the text would have after the edit, so replaced units are given back
    // before new ones are counted. With a limit of 5, "你好" plus a 4-unit emoji gives 2 - 0 + 4 = 6
    // and is refused, while "abc" gives exactly 5 and passes. The range must lie within the text,
    // since the subtraction is unsigned.
    bool allow(const std::string& text, TextRange range, const std::string& replacement) {
        changes.push_back({range, replacement});
        if (refuseReturnText && replacement == "\n")
            return false;
        return !maxUnits || length(text) - range.length + length(replacement) <= *maxUnits;
    }
    // At the time of the question the view still holds the old text, which is what the length sum
    // in allow() relies on.
    bool textViewShouldChangeTextInRange(TextView& view, TextRange range, const std::string& text) override {
        return allow(view.text(), range, text);
    }
    void textViewDidChange(TextView&) override { calls.push_back("didChange"); }
    bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range, const std::string& text) override {
        return allow(field.text(), range, text);
    }
    std::optional<bool> textFieldShouldReturn(TextField&) override {
        calls.push_back("shouldReturn");
        return returnAnswer;
    }
};

// Works for either input class because both take a frame in the constructor and accept this
// delegate, which implements both delegate interfaces.
template <class Input> std::shared_ptr<Input> makeInput(const std::shared_ptr<RecordingDelegate>& delegate) {
    auto input = std::make_shared<Input>(Rect{0, 0, 200, 40});
    input->setDelegate(delegate);
    return input;
}

// GoogleTest builds a new fixture object for each test, so every test starts with a delegate that
// has no records and no limits. The aliases below give the one fixture several suite names.
class TextInputTest : public testing_support::PlatformTest {
protected:
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

using TextFieldTest = TextInputTest;
using TextViewTest = TextInputTest;
using MenuControllerTest = TextInputTest;
using SearchBarTest = TextInputTest;

// --- typing, shared by both inputs ---

struct TypingCase {
    // Shown through SCOPED_TRACE, so a failure inside the shared loop tells which row it came
    // from.
    const char* name;
    std::string initial;
    TextRange selection;
    std::string typed;
    TextRange askedRange;
    std::string result;
    // Expected caret after typing: the start of the replaced range plus the units typed. For "你"
    // over {1, 3} in "hello" that is 1 + 1 = 2.
    size_t caret;
};

// The family emoji is three 2-unit people and two 1-unit joiners, 8 units, so the caret after "a"
// and the family stands at 9. Code that counted bytes, code points or visible characters would
// fail these rows.
const std::vector<TypingCase> kTypingCases = {
    {"chinese", "", {0, 0}, "你好", {0, 0}, "你好", 2},
    {"emoji with skin tone after chinese", "你好", {2, 0}, "👍🏽", {2, 0}, "你好👍🏽", 6},
    {"after a family emoji", "a👨‍👩‍👧", {9, 0}, "b", {9, 0}, "a👨‍👩‍👧b", 10},
    {"into the middle", "你好", {1, 0}, "们", {1, 0}, "你们好", 2},
    {"over a selection", "hello", {1, 3}, "你", {1, 3}, "h你o", 2},
    {"over a selected emoji", "x👍🏽y", {1, 4}, "z", {1, 4}, "xzy", 2},
};

// Runs each row on a new input but with the one delegate, so the record has to be emptied per row.
// It must return void because ASSERT_EQ leaves the function with a plain return.
template <class Input> void checkTyping(const std::shared_ptr<RecordingDelegate>& delegate) {
    for (const auto& c : kTypingCases) {
        SCOPED_TRACE(c.name);
        delegate->changes.clear();
        auto input = makeInput<Input>(delegate);
        input->setText(c.initial);
        input->setSelectedRange(c.selection);
        input->insertText(c.typed);
        // Exactly one question also proves that setText() and setSelectedRange() above asked
        // nothing. It is an ASSERT because the next lines index the first element.
        ASSERT_EQ(delegate->changes.size(), 1u);
        EXPECT_EQ(delegate->changes[0].range, c.askedRange);
        EXPECT_EQ(delegate->changes[0].replacement, c.typed);
        EXPECT_EQ(input->text(), c.result);
        EXPECT_EQ(input->selectedRange(), (TextRange{c.caret, 0}));
    }
}

TEST_F(TextViewTest, TypingAsksWithUtf16RangesAndMovesTheCaret) {
    checkTyping<TextView>(delegate);
}

TEST_F(TextFieldTest, TypingAsksWithUtf16RangesAndMovesTheCaret) {
    checkTyping<TextField>(delegate);
}

// For a bare caret the asked range must cover the whole visible character before it, however many
// units that is. With a selection it is the selection itself.
struct DeleteCase {
    const char* name;
    std::string initial;
    TextRange selection;
    std::optional<TextRange> asked; // none: nothing to delete, the delegate is not asked
    std::string result;
};

// The accent row shows why one unit back is not enough: "e" and the combining accent are 2 units,
// so from caret 3 the range is {1, 2} and "a" remains. In the family row the joiners keep all 8
// units together, giving {1, 8}.
const std::vector<DeleteCase> kDeleteCases = {
    {"emoji with skin tone", "a👍🏽", {5, 0}, TextRange{1, 4}, "a"},
    {"family joined by zero-width joiners", "x👨‍👩‍👧", {9, 0}, TextRange{1, 8}, "x"},
    {"chinese character", "你好", {2, 0}, TextRange{1, 1}, "你"},
    {"letter with combining accent", "ae\u0301", {3, 0}, TextRange{1, 2}, "a"},
    {"emoji in the middle", "a👍b", {3, 0}, TextRange{1, 2}, "ab"},
    {"selection", "abcd", {1, 2}, TextRange{1, 2}, "ad"},
    {"caret at the start", "abc", {0, 0}, std::nullopt, "abc"},
};

// The counterpart of checkTyping() for deleting. The text is compared in both branches, so a row
// without a question must also leave the text as it was.
template <class Input> void checkDeleting(const std::shared_ptr<RecordingDelegate>& delegate) {
    for (const auto& c : kDeleteCases) {
        SCOPED_TRACE(c.name);
        delegate->changes.clear();
        auto input = makeInput<Input>(delegate);
        input->setText(c.initial);
        input->setSelectedRange(c.selection);
        input->deleteBackward();
        if (c.asked) {
            ASSERT_EQ(delegate->changes.size(), 1u);
            EXPECT_EQ(delegate->changes[0].range, *c.asked);
            EXPECT_EQ(delegate->changes[0].replacement, "");
            // After a deletion the caret sits where the removed range began, whether it removed a
            // character or a selection.
            EXPECT_EQ(input->selectedRange(), (TextRange{c.asked->location, 0}));
        } else {
            EXPECT_TRUE(delegate->changes.empty());
        }
        EXPECT_EQ(input->text(), c.result);
    }
}

TEST_F(TextViewTest, DeleteBackwardRemovesWholeCharactersOrTheSelection) {
    checkDeleting<TextView>(delegate);
}

TEST_F(TextFieldTest, DeleteBackwardRemovesWholeCharactersOrTheSelection) {
    checkDeleting<TextField>(delegate);
}

TEST_F(TextFieldTest, RefusingDelegateCapsLengthInUtf16Units) {
    // Leaves room for "你好" (2 units) and "abc" (3 units) with nothing to spare, so the later "d"
    // would make 6 and is refused.
    delegate->maxUnits = 5;
    auto field = makeInput<TextField>(delegate);
    int events = 0;
    field->addAction([&](Control&, const Event*) { ++events; }, ControlEventEditingChanged);
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kTextFieldTextDidChangeNotification, field.get(), [&](const platform::Notification&) { ++posted; });

    field->insertText("你好");
    field->insertText("👍🏽"); // 4 units: 6 in all, refused
    EXPECT_EQ(field->text(), "你好");
    // A refused edit must leave the caret alone as well as the text.
    EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));
    field->insertText("abc");
    EXPECT_EQ(field->text(), "你好abc");
    field->insertText("d");
    EXPECT_EQ(field->text(), "你好abc");
    // Four insertions were tried and two accepted. The control event and the notification must
    // each fire once per accepted edit and not for a refused one.
    EXPECT_EQ(events, 2);
    EXPECT_EQ(posted, 2);
}

TEST_F(TextViewTest, RefusedChangeReportsNothing) {
    // One thumbs-up is 2 units and fits. A second would make 4, over the limit.
    delegate->maxUnits = 3;
    auto view = makeInput<TextView>(delegate);
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kTextViewTextDidChangeNotification, view.get(), [&](const platform::Notification&) { ++posted; });
    view->insertText("👍");
    view->insertText("👍");
    EXPECT_EQ(view->text(), "👍");
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"didChange"});
    EXPECT_EQ(posted, 1);
}

TEST_F(TextViewTest, SettingTextInCodeAsksNothingAndPutsTheCaretAtTheEnd) {
    auto view = makeInput<TextView>(delegate);
    struct Observer : platform::KeyValueObserver {
        std::vector<nlohmann::json> seen;
        void observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                    const platform::KeyValueChange& change, void*) override {
            seen.push_back(*change.newValue);
        }
    } observer;
    // Asks for new values, which the observer reads through change.newValue.
    view->addObserver(observer, "text", platform::KeyValueObservingOptionNew);
    view->setText("你好👍");
    EXPECT_TRUE(delegate->changes.empty());
    EXPECT_TRUE(delegate->calls.empty());
    // Two Chinese characters at 1 unit each and an emoji at 2 put the end of the text at 4.
    EXPECT_EQ(view->selectedRange(), (TextRange{4, 0}));
    view->insertText("!");
    // The delegate hears nothing of text set in code, but a key-value observer sees both that
    // change and the typed one, each with the complete new text.
    EXPECT_EQ(observer.seen, (std::vector<nlohmann::json>{"你好👍", "你好👍!"}));
    // The observer is a local declared after the view and so is destroyed before it. It has to be
    // unregistered while it still exists.
    view->removeObserver(observer, "text");
}

TEST_F(TextViewTest, ReturnGoesThroughShouldChangeAsALineBreak) {
    auto view = makeInput<TextView>(delegate);
    view->setText("hi");
    view->insertText("\n");
    EXPECT_EQ(view->text(), "hi\n");

    // An input bar catches the line break to send instead.
    delegate->refuseReturnText = true;
    // Drops the question recorded for the first line break, so the count below covers the refused
    // one alone.
    delegate->changes.clear();
    view->insertText("\n");
    ASSERT_EQ(delegate->changes.size(), 1u);
    // The text is "hi" and a line break, 3 units, so the second Return is asked about at {3, 0}.
    EXPECT_EQ(delegate->changes[0].range, (TextRange{3, 0}));
    EXPECT_EQ(view->text(), "hi\n");
}

TEST_F(TextFieldTest, ReturnAsksShouldReturnAndNeverEntersTheText) {
    struct Case {
        std::optional<bool> answer;
        bool exitSent;
    };
    // No answer and true both let Return through, which sends the exit event and ends editing.
    // False does neither, so the field stays first responder.
    for (auto c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
        delegate->returnAnswer = c.answer;
        delegate->changes.clear();
        auto field = makeInput<TextField>(delegate);
        field->setText("ab");
        int exits = 0;
        field->addAction([&](Control&, const Event*) { ++exits; }, ControlEventEditingDidEndOnExit);
        ASSERT_TRUE(field->becomeFirstResponder());
        field->insertText("\n");
        EXPECT_EQ(field->text(), "ab");
        // A field asks about Return through textFieldShouldReturn() alone. Unlike in a text view,
        // the line break never becomes a question about changing characters.
        EXPECT_TRUE(delegate->changes.empty());
        EXPECT_EQ(exits, c.exitSent ? 1 : 0);
        // A field wired to did-end-on-exit closes when Return goes through.
        EXPECT_EQ(field->isFirstResponder(), !c.exitSent);
        // In the false case the field is still first responder here, so it is released before the
        // next round makes another field.
        field->resignFirstResponder();
    }
}

// --- text view content size ---

TEST_F(TextViewTest, ContentSizeFollowsLinesAndWidthAndIsObservable) {
    // The width of 200 matters below: the content width must equal it, and the long text must wrap
    // within it.
    auto view = std::make_shared<TextView>(Rect{0, 0, 200, 36});
    view->setFont(Font::systemFontOfSize(16));
    struct Observer : platform::KeyValueObserver {
        std::vector<double> heights;
        void observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                    const platform::KeyValueChange& change, void*) override {
            heights.push_back(change.newValue->value("height", 0.0));
        }
    } observer;
    view->addObserver(observer, "contentSize", platform::KeyValueObservingOptionNew);

    double line = Font::systemFontOfSize(16).lineHeight();
    double empty = view->contentSize().height;
    // An empty view is still one line high. The 16 is the top and bottom container insets of 8
    // each, and the tolerance leaves room for rounding.
    EXPECT_NEAR(empty, std::ceil(line) + 16, 1);
    view->insertText("a");
    // The first letter goes on the line already counted, so the height must not move.
    EXPECT_EQ(view->contentSize().height, empty);
    view->insertText("\n");
    double two = view->contentSize().height;
    EXPECT_NEAR(two - empty, line, 1);
    view->insertText("b\nc");
    // The text is now "a", "b" and "c" on three lines, two more than the empty view has.
    EXPECT_NEAR(view->contentSize().height - empty, 2 * line, 1.5);
    // Three insertions but two reports: "a" left the size unchanged, and "b\nc" changed it once as
    // a single edit.
    ASSERT_EQ(observer.heights.size(), 2u);
    EXPECT_EQ(observer.heights.back(), view->contentSize().height);
    EXPECT_EQ(view->contentSize().width, 200);

    // A long line wraps at the width less insets and padding, and unwraps when the view widens.
    view->setText(std::string(60, 'x') + " " + std::string(60, 'y'));
    double narrow = view->contentSize().height;
    // At this width both 60-letter words fit on one line, so the height returns to that of an
    // empty view. Changing the frame alone must be enough to measure the text again.
    view->setFrame({0, 0, 2000, 36});
    EXPECT_LT(view->contentSize().height, narrow);
    EXPECT_EQ(view->contentSize().height, empty);
    EXPECT_EQ(view->sizeThatFits({2000, 0}).height, empty);
    view->removeObserver(observer, "contentSize");
}

// The insets checked here are the source of the 16 points in the content height test.
TEST_F(TextViewTest, DefaultInsetsAndPadding) {
    TextView view;
    EXPECT_EQ(view.textContainerInset(), (EdgeInsets{8, 0, 8, 0}));
    EXPECT_EQ(view.textContainer().lineFragmentPadding, 5);
    view.layoutManager().setAllowsNonContiguousLayout(false);
    EXPECT_FALSE(view.layoutManager().allowsNonContiguousLayout());
    EXPECT_TRUE(view.scrollsToTop());
}

// --- text field drawing and rect hooks ---

// Leftmost and rightmost columns with any ink; -1 when the image is empty.
std::pair<int, int> inkColumns(View& view) {
    RenderOptions options;
    // One pixel per point, so the columns found can be compared directly with view coordinates.
    options.scale = 1;
    auto surface = renderView(view, options);
    // Cairo requires a flush before the image memory is read directly, or pending drawing may not
    // be in it.
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    int width = cairo_image_surface_get_width(surface.get());
    int height = cairo_image_surface_get_height(surface.get());
    int left = -1, right = -1;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            // Takes 4 bytes per pixel with alpha in the top byte of a native-endian word, as in
            // cairo's ARGB32 format. The stride is in bytes, so the row offset is added before the
            // cast.
            uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            // Any alpha above zero counts as ink, even a faint smoothed edge. One such pixel
            // settles the column, and as columns run left to right the first sets the left edge
            // and each later one moves the right edge.
            if (pixel >> 24) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

// Copies the bytes out because the surface is released on return. The bytes carry no dimensions,
// so comparisons make sense between views of the same size, as in the secure entry test.
std::vector<unsigned char> pixels(View& view) {
    RenderOptions options;
    options.scale = 1;
    auto surface = renderView(view, options);
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    size_t size = static_cast<size_t>(cairo_image_surface_get_stride(surface.get())) *
                  static_cast<size_t>(cairo_image_surface_get_height(surface.get()));
    return {data, data + size};
}

TEST_F(TextFieldTest, SecureEntryDrawsOnlyBullets) {
    auto secure = std::make_shared<TextField>(Rect{0, 0, 200, 30});
    secure->setSecureTextEntry(true);
    secure->setText("p4👍");
    // One bullet per visible character: "p4👍" has 4 units but shows 3 bullets.
    EXPECT_EQ(secure->displayedText(), "•••");
    auto bullets = std::make_shared<TextField>(Rect{0, 0, 200, 30});
    bullets->setText("•••");
    auto plain = std::make_shared<TextField>(Rect{0, 0, 200, 30});
    plain->setText("p4👍");
    // Equality with a field that really holds three bullets shows that nothing of the hidden text
    // affects the drawing. The comparison with the plain field shows that the images can differ at
    // all.
    EXPECT_EQ(pixels(*secure), pixels(*bullets));
    EXPECT_NE(pixels(*secure), pixels(*plain));

    // The hidden text never reaches the pasteboard either.
    secure->selectAll();
    EXPECT_FALSE(secure->canPerformAction(kEditActionCopy));
    // Called although the action is reported as unavailable, so copy() itself must also refuse.
    // The check after it needs a pasteboard that held no strings before.
    secure->copy();
    EXPECT_FALSE(Pasteboard::general().hasStrings());
}

// The application's inset field: text and editing rects narrowed, placeholder at the platform's place.
struct InsetField : TextField {
    using TextField::TextField;
    static constexpr double kInset = 40;
    // Narrows whatever the base class gives by 40 on each side: for a borderless 200-wide field, x
    // becomes 40 and the width 200 - 80 = 120.
    Rect textRectForBounds(const Rect& bounds) const override {
        Rect r = TextField::textRectForBounds(bounds);
        return {r.minX() + kInset, r.minY(), r.width() - 2 * kInset, r.height()};
    }
    // Uses the same rect as for display, so the text keeps its place when editing begins. The
    // placeholder rect is not overridden.
    Rect editingRectForBounds(const Rect& bounds) const override { return textRectForBounds(bounds); }
};

TEST_F(TextFieldTest, RectHooksPlaceTextForLayoutAndDrawing) {
    auto plain = std::make_shared<TextField>(Rect{0, 0, 200, 30});
    plain->setBorderStyle(TextBorderStyle::RoundedRect);
    plain->layoutIfNeeded();
    // The rounded border takes 7 points from each side: 200 - 14 = 186. Switching to no border
    // must give them back after the next layout.
    EXPECT_EQ(plain->textLayoutRect(), (Rect{7, 0, 186, 30}));
    plain->setBorderStyle(TextBorderStyle::None);
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->textLayoutRect(), (Rect{0, 0, 200, 30}));

    auto field = std::make_shared<InsetField>(Rect{0, 0, 200, 30});
    field->setPlaceholder("WWWW");
    field->layoutIfNeeded();
    EXPECT_EQ(field->textLayoutRect(), (Rect{40, 0, 120, 30}));
    EXPECT_EQ(field->placeholderLayoutRect(), (Rect{0, 0, 200, 30}));
    // The ink here is the placeholder. Starting left of 5 shows that it ignores the 40-point
    // inset.
    EXPECT_LT(inkColumns(*field).first, 5);

    // Long enough to run past the 120-point rect, so the ink limits below test clipping as well as
    // the starting position.
    field->setText("WWWWWWWWWWWWWWWWWWWWWWWW");
    auto [left, right] = inkColumns(*field);
    EXPECT_GE(left, 40);
    EXPECT_LE(right, 160);
}

TEST_F(TextFieldTest, SideViewsByModeNarrowTheText) {
    auto field = std::make_shared<TextField>(Rect{0, 0, 300, 40});
    auto left = std::make_shared<Label>(Rect{0, 0, 80, 20});
    auto right = std::make_shared<View>(Rect{0, 0, 55, 40});
    field->setLeftView(left);
    field->setLeftViewMode(TextFieldViewMode::Always);
    field->setRightView(right);
    field->setRightViewMode(TextFieldViewMode::WhileEditing);
    field->layoutIfNeeded();
    EXPECT_EQ(left->superview(), field);
    // The left view keeps its size and is centred vertically: (40 - 20) / 2 = 10. The text starts
    // where it ends, at 80, and gets the remaining 220.
    EXPECT_EQ(left->frame(), (Rect{0, 10, 80, 20}));
    // A side view whose mode does not apply is not in the hierarchy at all, and takes no width
    // from the text.
    EXPECT_EQ(right->superview(), nullptr);
    EXPECT_EQ(field->textLayoutRect(), (Rect{80, 0, 220, 40}));

    ASSERT_TRUE(field->becomeFirstResponder());
    field->layoutIfNeeded();
    EXPECT_EQ(right->superview(), field);
    // Placed against the right edge, 300 - 55 = 245. The text is left with 300 - 80 - 55 = 165.
    EXPECT_EQ(right->frame(), (Rect{245, 0, 55, 40}));
    EXPECT_EQ(field->textLayoutRect(), (Rect{80, 0, 165, 40}));
    field->resignFirstResponder();
}

// --- menu and pasteboard ---

TEST_F(MenuControllerTest, CopyFromTheFirstResponderToThePasteboard) {
    auto window = View::create<Window>(Rect{0, 0, 320, 480});
    auto view = std::make_shared<TextView>(Rect{0, 0, 200, 100});
    window->addSubview(view);
    view->setText("你好 world");
    int changed = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kPasteboardChangedNotification, nullptr, [&](const platform::Notification&) { ++changed; });
    std::vector<std::string> menuNotes;
    auto menuToken =
        platform::NotificationCenter::defaultCenter().addObserver("", nullptr, [&](const platform::Notification& n) {
            // The handler keeps only names with this prefix, so the pasteboard's own notification
            // cannot disturb the list compared below.
            if (n.name.rfind("UIMenuController", 0) == 0)
                menuNotes.push_back(n.name);
        });

    auto& menu = MenuController::shared();
    menu.setTargetRect({0, 0, 200, 20}, view);
    // No first responder: nothing to offer, the menu stays away.
    menu.setMenuVisible(true, false);
    EXPECT_FALSE(menu.isMenuVisible());

    ASSERT_TRUE(view->becomeFirstResponder());
    // Selects the two Chinese characters, which are what Copy must put on the pasteboard.
    view->setSelectedRange({0, 2});
    menu.setMenuVisible(true, true);
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"Cut", "Copy", "Select All", "Delete"}));
    EXPECT_TRUE(menu.performItem("Copy"));
    EXPECT_EQ(Pasteboard::general().string(), "你好");
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(menu.isMenuVisible());
    // The menu already counts as hidden before this step. The animation time has to pass before
    // the complete list, ending in the did-hide notification, is compared.
    advance(MenuController::kAnimationDuration);
    EXPECT_EQ(menuNotes, (std::vector<std::string>{
                             kMenuControllerWillShowMenuNotification, kMenuControllerDidShowMenuNotification,
                             kMenuControllerWillHideMenuNotification, kMenuControllerDidHideMenuNotification}));
    // Once the menu is hidden, choosing an item has no effect and reports false.
    EXPECT_FALSE(menu.performItem("Copy"));

    // Paste goes through the delegate like typing.
    delegate->maxUnits = 100;
    // Set only now, so the record holds nothing but the question from the paste. The limit of 100
    // is far above the 10 units that result.
    view->setDelegate(delegate);
    view->setSelectedRange({2, 0});
    view->paste();
    EXPECT_EQ(view->text(), "你好你好 world");
    ASSERT_EQ(delegate->changes.size(), 1u);
    EXPECT_EQ(delegate->changes[0].range, (TextRange{2, 0}));
    view->resignFirstResponder();
}

// A long-pressed label: it becomes first responder and offers only its own items.
struct MenuLabel : Label, EditActions {
    bool canBecomeFirstResponder() const override { return true; }
    // rfind with position 0 is a starts-with test. Standard edit actions lack the prefix and are
    // refused, so the menu shows just the label's own items.
    bool canPerformAction(std::string_view action) const override { return action.rfind("menu_action_", 0) == 0; }
};

TEST_F(MenuControllerTest, CustomItemsAskTheFirstResponder) {
    auto label = std::make_shared<MenuLabel>();
    std::vector<std::string> chosen;
    auto& menu = MenuController::shared();
    // The third item is registered like the others, but its action lacks the prefix the label
    // accepts, so it must not be listed.
    menu.setMenuItems({{"复制", "menu_action_复制", [&] { chosen.push_back("复制"); }},
                       {"举报", "menu_action_举报", [&] { chosen.push_back("举报"); }},
                       {"other", "other:", [&] { chosen.push_back("other"); }}});
    ASSERT_TRUE(label->becomeFirstResponder());
    menu.setMenuVisible(true);
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"复制", "举报"}));
    // A tap on what the responder does not offer does nothing but close the menu, as any tap on it does.
    EXPECT_FALSE(menu.performItem("other"));
    EXPECT_FALSE(menu.isMenuVisible());
    // The failed choice closed the menu, so it has to be shown again before the next one.
    menu.setMenuVisible(true);
    EXPECT_TRUE(menu.performItem("举报"));
    EXPECT_EQ(chosen, std::vector<std::string>{"举报"});
    label->resignFirstResponder();
}

// --- search bar ---

struct SearchRecorder : SearchBarDelegate {
    // All callbacks share one list, so a single comparison checks their order as well as their
    // number.
    std::vector<std::string> calls;
    bool allowBegin = true;
    bool searchBarShouldBeginEditing(SearchBar&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("didBegin"); }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { calls.push_back("change:" + text); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
    void searchBarCancelButtonClicked(SearchBar&) override { calls.push_back("cancel"); }
};

TEST_F(SearchBarTest, ForwardsFocusTypingAndButtons) {
    auto window = View::create<Window>(Rect{0, 0, 320, 480});
    auto bar = std::make_shared<SearchBar>(Rect{0, 0, 320, 44});
    bar->setSearchBarStyle(SearchBarStyle::Minimal);
    bar->setPlaceholder("搜索");
    bar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin);
    window->addSubview(bar);
    auto recorder = std::make_shared<SearchRecorder>();
    bar->setDelegate(recorder);

    // The refusal must stop focus after the question. It leaves one "shouldBegin" with no
    // "didBegin" after it, which explains the two in a row in the expected list.
    recorder->allowBegin = false;
    EXPECT_FALSE(bar->becomeFirstResponder());
    recorder->allowBegin = true;
    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->searchField()->isFirstResponder());
    EXPECT_TRUE(bar->isEditing());
    Keyboard::shared().type("英语");
    Keyboard::shared().deleteBackward();
    // Text set in code must not reach the delegate, so no "change:" entry follows "change:英".
    bar->setText("set in code");
    Keyboard::shared().pressReturn();
    // Return reports a search but does not end editing; the bar keeps focus until it is told to
    // resign.
    EXPECT_TRUE(bar->isEditing());

    bar->setShowsCancelButton(true);
    bar->layoutIfNeeded();
    // With margins of 8 above and below, the height is 44 - 16 = 28. The field ends at 260, which
    // leaves 60 points on the right for the cancel button and its spacing.
    EXPECT_EQ(bar->searchField()->frame(), (Rect{8, 8, 252, 28}));
    bar->cancelButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "change:英语",
                                                         "change:英", "search", "cancel"}));
    EXPECT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(bar->isEditing());
    EXPECT_EQ(bar->placeholder(), "搜索");
}

// --- clear button and caret ---

struct ClearingDelegate : TextFieldDelegate {
    // The answer can change between taps, while the counter goes up for refused taps too. That
    // tells a refused tap from one that never reached the button.
    bool allowClear = true;
    int asked = 0;
    bool textFieldShouldClear(TextField&) override {
        ++asked;
        return allowClear;
    }
};

TEST_F(TextFieldTest, ClearButtonShowsByModeAndATapClearsAsTheDelegateAllows) {
    auto window = View::create<Window>(Rect{0, 0, 320, 480});
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 40});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    window->addSubview(field);
    struct Case {
        TextFieldViewMode mode;
        bool editing, shown;
    } cases[] = {
        {TextFieldViewMode::Never, true, false},         {TextFieldViewMode::WhileEditing, true, true},
        {TextFieldViewMode::WhileEditing, false, false}, {TextFieldViewMode::UnlessEditing, true, false},
        {TextFieldViewMode::UnlessEditing, false, true}, {TextFieldViewMode::Always, false, true},
    };
    for (auto& c : cases) {
        // Puts the mode in the tens and the editing flag in the units, so the number in a failure
        // message names the row.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.editing);
        // Needed in each round because the end of the round empties the text, and an empty field
        // hides the button in every mode.
        field->setText("abc");
        field->setClearButtonMode(c.mode);
        if (c.editing)
            field->becomeFirstResponder();
        else
            field->resignFirstResponder();
        EXPECT_EQ(field->isClearButtonShown(), c.shown);
        field->setText("");
        EXPECT_FALSE(field->isClearButtonShown()) << "never over an empty text";
    }

    auto clearing = std::make_shared<ClearingDelegate>();
    field->setDelegate(clearing);
    field->setClearButtonMode(TextFieldViewMode::Always);
    field->resignFirstResponder();
    field->setText("abc");
    window->layoutIfNeeded();
    // The button's rect is in the field's coordinates, while tap() is given a point in the
    // window's. The conversion adds the field's origin, here 10 in both directions.
    Point button = field->convertPointTo(field->clearButtonRectForBounds(field->bounds()).center(), nullptr);
    clearing->allowClear = false;
    window->tap(button);
    // The delegate was asked, so the tap hit the button, and the text survives only because the
    // answer was no.
    EXPECT_EQ(clearing->asked, 1);
    EXPECT_EQ(field->text(), "abc");
    clearing->allowClear = true;
    window->tap(button);
    EXPECT_EQ(clearing->asked, 2);
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isFirstResponder()) << "the field edits after its clear button is used";
    // Elsewhere in the field a tap does not clear.
    field->setText("xyz");
    // The point lies near the field's left end, away from the button. The counter staying at 2
    // shows that the delegate was not even asked.
    window->tap(field->convertPointTo({20, 20}, nullptr));
    EXPECT_EQ(field->text(), "xyz");
    EXPECT_EQ(clearing->asked, 2);
}

TEST_F(TextFieldTest, CaretFollowsTheSelectionAndIsDrawnWithTheClearButton) {
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 40});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    // An opaque white ground gives the pixel checks below a known colour to differ from.
    field->setBackgroundColor(Color::whiteColor());
    field->setTintColor(Color::fromHex(0xFF0000));
    EXPECT_TRUE(field->caretRect().isEmpty()) << "no caret before editing";
    auto window = View::create<Window>(Rect{0, 0, 320, 480});
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    Rect empty = field->caretRect();
    EXPECT_EQ(empty.minX(), TextField::kBorderMargin);
    EXPECT_EQ(empty.width(), TextField::kCaretWidth);
    EXPECT_NEAR(empty.midY(), 20, 0.5);
    field->insertText("Hello");
    Rect end = field->caretRect();
    // The caret stands after the measured width of the text before it: all of "Hello" here, only
    // "H" once the selection moves to {1, 0}.
    EXPECT_NEAR(end.minX(), TextField::kBorderMargin + sizeOfText("Hello", field->font()).width, 0.5);
    field->setSelectedRange({1, 0});
    EXPECT_NEAR(field->caretRect().minX(), TextField::kBorderMargin + sizeOfText("H", field->font()).width, 0.5);
    field->setTextAlignment(TextAlignment::Center);
    field->setSelectedRange({0, 0});
    Rect text = field->editingRectForBounds(field->bounds());
    // Centred text starts half its width left of the middle of the editing rect. That rect is
    // asked for rather than assumed, since it need not be centred in the field.
    EXPECT_NEAR(field->caretRect().minX(), text.midX() - sizeOfText("Hello", field->font()).width / 2, 0.5);

    field->setSelectedRange({5, 0});
    RenderOptions options;
    options.scale = 1;
    auto surface = renderView(*field, options);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    // Reads the pixel that contains the point by dropping the fractions. This works because the
    // image is drawn at scale 1.
    auto pixel = [&](Point p) {
        return *reinterpret_cast<const uint32_t*>(data + static_cast<int>(p.y) * stride + static_cast<int>(p.x) * 4);
    };
    Rect caret = field->caretRect();
    // Samples one point inside the caret's left edge, where a fractional position could blend with
    // the white. The value is opaque pure red in alpha, red, green, blue order.
    EXPECT_EQ(pixel({caret.minX() + 1, caret.midY()}), 0xFFFF0000u) << "the caret in the tint colour";
    Rect clear = field->clearButtonRectForBounds(field->bounds());
    // Samples between the left edge and the centre of the button's rect, at mid height. It must
    // differ from the white ground, and its red and green bytes must match, unlike in the red
    // tint.
    uint32_t disc = pixel({clear.minX() + 4, clear.midY()});
    EXPECT_NE(disc, 0xFFFFFFFFu) << "the clear button's disc";
    EXPECT_EQ((disc >> 16) & 0xFF, (disc >> 8) & 0xFF) << "grey";
    field->resignFirstResponder();
    EXPECT_TRUE(field->caretRect().isEmpty());
}

} // namespace
