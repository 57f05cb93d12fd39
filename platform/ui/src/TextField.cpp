/*
 * Implements a single-line text field: it stores the text and selection, draws both through cairo,
 * and runs the editing session. User edits funnel through replace, which asks the delegate, stores
 * the text, moves the caret and then tells listeners, while setText skips the delegate and the
 * editing events. The editing_ flag is shared by layout, drawing and focus handling; it is set in
 * becomeFirstResponder and cleared in finishEditing, whichever way focus was lost. Delegates and
 * actions run in the middle of these methods and may change the field, so state is checked again
 * after such calls.
 */
#include "ui/TextField.h"

#include "TextEditing.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Utf16.h"
#include "ui/Pasteboard.h"
#include "ui/Touch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// The cast to TextField comes before the type is erased to void, so the stored address is that of
// the TextField itself. A field not owned by a shared_ptr posts with a null object.
void postAbout(TextField& field, const char* name) {
    std::shared_ptr<void> object;
    if (auto self = field.weak_from_this().lock())
        object = std::static_pointer_cast<TextField>(self);
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

void roundedRectPath(cairo_t* cr, const Rect& r, double radius) {
    // Limiting the radius to half of each side keeps the corner arcs from overlapping: a 6 by 20
    // rect asked for radius 5 gets 3.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    // Starting a new sub-path stops cairo from drawing a line from an earlier current point to the
    // first arc. The straight sides need no calls of their own, since each arc is joined to the
    // end of the one before.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}
} // namespace

TextField::TextField() : TextField(Rect{}) {}

TextField::TextField(const Rect& frame) : Control(frame) {
    setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

TextField::~TextField() {
    // Only the keyboard is released here; no end-of-editing callback or notification is sent from
    // the destructor.
    if (editing_)
        Keyboard::shared().detach(*this);
}

// --- text and attributes ---

void TextField::changed() {
    // Text, font, border and side views can all alter the space needed, so drawing, layout and
    // intrinsic size are invalidated together. Setters that alter only colour or alignment ask for
    // a redraw alone.
    setNeedsDisplay();
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}

void TextField::storeText(std::string text) {
    // The assignment must stay between these two calls, which announce the change of "text" under
    // its key. The selection is left as it was, so callers have to set it to fit the new text
    // afterwards.
    willChange("text");
    text_ = std::move(text);
    didChange("text");
    changed();
}

void TextField::setText(const std::string& text) {
    if (text != text_)
        storeText(text);
    // The caret goes to the end even when the text is unchanged, and any selection is dropped.
    // This must follow the store because it measures the new text.
    selectedRange_ = {platform::utf16::length(text_), 0};
}

void TextField::setPlaceholder(const std::string& placeholder) {
    placeholder_ = placeholder;
    changed();
}

void TextField::setSelectedRange(TextRange range) {
    // Clamping keeps the stored range inside the text, which the caret and the edit actions build
    // on.
    selectedRange_ = text_editing::clamp(text_, range);
}

void TextField::setFont(const Font& font) {
    font_ = font;
    changed();
}

void TextField::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(const Color& color) {
    placeholderColor_ = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    borderStyle_ = style;
    changed();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    clearButtonMode_ = mode;
    changed();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view is removed only while it is still a child of this field; if it has been moved
    // to another parent, it stays there. The new view is not added here but by placeSideViews at
    // the next layout, once its mode says it is shown.
    if (leftView_ && leftView_->superview().get() == this)
        leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    changed();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    changed();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_ && rightView_->superview().get() == this)
        rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    changed();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    changed();
}

void TextField::setSecureTextEntry(bool secure) {
    // Bullets and real characters differ in width, so this counts as a full change and not just a
    // redraw.
    secureTextEntry_ = secure;
    changed();
}

std::string TextField::displayedText() const {
    if (!secureTextEntry_)
        return text_;
    std::string bullets;
    // One bullet stands for each user-perceived character, not each byte or UTF-16 unit: an "a"
    // followed by an emoji shows two bullets.
    for (size_t i = text_editing::characterCount(text_); i > 0; --i)
        bullets += "\u2022";
    return bullets;
}

std::optional<nlohmann::json> TextField::valueForKey(const std::string& key) const {
    if (key == "text")
        return nlohmann::json(text_);
    return Control::valueForKey(key);
}

// --- geometry ---

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return editing_;
    case TextFieldViewMode::UnlessEditing:
        return !editing_;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

bool TextField::isClearButtonShown() const {
    // The result depends on the text and on editing_, so a change to either can move the right
    // edge of the text.
    return !text_.empty() && shows(clearButtonMode_);
}

Rect TextField::borderRectForBounds(const Rect& bounds) const {
    return bounds;
}

Rect TextField::leftViewRectForBounds(const Rect& bounds) const {
    if (!leftView_)
        return Rect::zero();
    // Only the size of the view's own frame counts; its origin is replaced by the left edge and
    // vertical centre of the bounds.
    Size size = leftView_->frame().size;
    return {bounds.minX(), bounds.midY() - size.height / 2, size.width, size.height};
}

Rect TextField::rightViewRectForBounds(const Rect& bounds) const {
    if (!rightView_)
        return Rect::zero();
    Size size = rightView_->frame().size;
    return {bounds.maxX() - size.width, bounds.midY() - size.height / 2, size.width, size.height};
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const {
    double right = bounds.maxX() - (borderStyle_ == TextBorderStyle::None ? 0 : kBorderMargin);
    // The button sits left of a visible right view. Without a border, in bounds 200 wide with a
    // right view 30 wide, its right edge is at 170.
    if (rightView_ && shows(rightViewMode_))
        right = std::min(right, rightViewRectForBounds(bounds).minX());
    return {right - kClearButtonSize, bounds.midY() - kClearButtonSize / 2, kClearButtonSize, kClearButtonSize};
}

Rect TextField::defaultContentRect(const Rect& bounds) const {
    double margin = borderStyle_ == TextBorderStyle::None ? 0 : kBorderMargin;
    double left = bounds.minX() + margin;
    double right = bounds.maxX() - margin;
    // Margin and side view are not added together; the one reaching further in wins. With a margin
    // of 7, a left view 20 wide starts the text at 20, not 27.
    if (leftView_ && shows(leftViewMode_))
        left = std::max(left, leftViewRectForBounds(bounds).maxX());
    if (rightView_ && shows(rightViewMode_))
        right = std::min(right, rightViewRectForBounds(bounds).minX());
    if (isClearButtonShown())
        right = std::min(right, clearButtonRectForBounds(bounds).minX());
    // When the side items take more than the whole width, the text gets zero width rather than a
    // negative one.
    return {left, bounds.minY(), std::max(0.0, right - left), bounds.height()};
}

Rect TextField::textRectForBounds(const Rect& bounds) const {
    return defaultContentRect(bounds);
}

Rect TextField::placeholderRectForBounds(const Rect& bounds) const {
    return defaultContentRect(bounds);
}

Rect TextField::editingRectForBounds(const Rect& bounds) const {
    return defaultContentRect(bounds);
}

void TextField::placeSideViews() {
    auto place = [this](const std::shared_ptr<View>& view, bool shown, const Rect& rect) {
        if (!view)
            return;
        if (!shown) {
            // A hidden view is detached only from this field, so a view that now lives under
            // another parent is left alone.
            if (view->superview().get() == this)
                view->removeFromSuperview();
            return;
        }
        // The parent is checked first so that repeated layouts don't add the view again.
        if (view->superview().get() != this)
            addSubview(view);
        view->setFrame(rect);
    };
    Rect b = bounds();
    place(leftView_, shows(leftViewMode_), leftViewRectForBounds(b));
    place(rightView_, shows(rightViewMode_), rightViewRectForBounds(b));
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    placeSideViews();
    Rect b = bounds();
    // The rect depends on editing_, which is why starting and ending an edit both call changed.
    textLayoutRect_ = editing_ ? editingRectForBounds(b) : textRectForBounds(b);
    placeholderLayoutRect_ = placeholderRectForBounds(b);
}

Size TextField::sizeThatFits(Size /*size*/) const {
    // One branch is a stored string and the other a temporary, so the expression yields a new
    // string, kept alive by the reference until the method returns.
    const std::string& shown = text_.empty() ? placeholder_ : displayedText();
    double margin = borderStyle_ == TextBorderStyle::None ? 0 : kBorderMargin;
    // Rounding up keeps a fractional text width from falling short and truncating the text. Side
    // views are added on top of both margins, so the sum is at least what defaultContentRect sets
    // aside.
    double width = std::ceil(sizeOfText(shown, font_).width) + 2 * margin;
    double height = std::ceil(font_.lineHeight());
    if (leftView_ && shows(leftViewMode_)) {
        width += leftView_->frame().width();
        height = std::max(height, leftView_->frame().height());
    }
    if (rightView_ && shows(rightViewMode_)) {
        width += rightView_->frame().width();
        height = std::max(height, rightView_->frame().height());
    }
    if (isClearButtonShown())
        width += kClearButtonSize;
    if (borderStyle_ != TextBorderStyle::None)
        height += 8;
    return {width, height};
}

Size TextField::intrinsicContentSize() const {
    return sizeThatFits({});
}

// --- drawing ---

void TextField::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    Rect b = bounds();
    Rect border = borderRectForBounds(b);
    switch (borderStyle_) {
    case TextBorderStyle::None:
        break;
    case TextBorderStyle::Line:
        // A stroke is centred on its path, so half a unit of inset keeps a line of width 1 inside
        // the border: for a width of 100 the path runs from 0.5 to 99.5 and the ink from 0 to 100.
        cairo_rectangle(cr, border.minX() + 0.5, border.minY() + 0.5, border.width() - 1, border.height() - 1);
        setColor(cr, Color::blackColor());
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case TextBorderStyle::Bezel:
        cairo_rectangle(cr, border.minX() + 0.5, border.minY() + 0.5, border.width() - 1, border.height() - 1);
        setColor(cr, Color::grayColor());
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        break;
    case TextBorderStyle::RoundedRect:
        // The inset is half of the 0.5 line width, for the same reason as in the square styles.
        roundedRectPath(cr, border.insetBy(0.25, 0.25), 5);
        setColor(cr, Color::whiteColor());
        // The path is kept after filling so that the stroke below can follow the same outline.
        cairo_fill_preserve(cr);
        setColor(cr, Color::colorWithWhite(0.8, 1));
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
        break;
    }

    // The button and the caret are drawn before the text because the method returns early when
    // there is nothing to write; an empty field being edited still needs its caret.
    if (isClearButtonShown())
        drawClearButton(cr, clearButtonRectForBounds(b));
    if (editing_ && isFirstResponder()) {
        Rect caret = caretRect();
        setColor(cr, tintColor());
        cairo_rectangle(cr, caret.minX(), caret.minY(), caret.width(), caret.height());
        cairo_fill(cr);
    }

    bool placeholder = text_.empty();
    if (placeholder && placeholder_.empty())
        return;
    Rect area = placeholder ? placeholderRectForBounds(b) : editing_ ? editingRectForBounds(b) : textRectForBounds(b);
    TextStyle style;
    style.font = font_;
    style.color = placeholder ? placeholderColor_ : textColor_;
    if (!isEnabled())
        style.color = style.color.withAlpha(style.color.alpha * 0.5);
    style.alignment = alignment_;
    style.numberOfLines = 1;
    std::string shown = placeholder ? placeholder_ : displayedText();
    Rect line = lineRectIn(area);
    // The clip confines overlong text to its area, and the matching restore lifts it again for
    // whatever is drawn with this context later.
    cairo_save(cr);
    cairo_rectangle(cr, area.minX(), area.minY(), area.width(), area.height());
    cairo_clip(cr);
    double natural = sizeOfText(shown, font_).width;
    if (editing_ && !placeholder && natural > area.width()) {
        // While typing, a text wider than its rect shows its end, where the caret is.
        style.lineBreakMode = LineBreakMode::Clip;
        style.alignment = TextAlignment::Left;
        // The line is moved left so that its end meets the right edge: with an area from 10 to 110
        // and text 130 wide, it starts at -20. Left alignment is forced because the line is now
        // exactly as wide as the text.
        line.origin.x = area.maxX() - natural;
        line.size.width = natural;
    } else {
        style.lineBreakMode = LineBreakMode::TruncateTail;
    }
    drawText(cr, shown, style, line);
    cairo_restore(cr);
}

// The platform's look: a grey disc with a white cross.
void TextField::drawClearButton(cairo_t* cr, const Rect& rect) const {
    // Both parts scale with the rect: a side of 20 gives a disc of radius 7.6 and cross arms
    // reaching about 3.2 from the centre.
    double radius = std::min(rect.width(), rect.height()) * 0.38;
    Point c = rect.center();
    cairo_save(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, c.x, c.y, radius, 0, 2 * M_PI);
    setColor(cr, Color::fromHex(0x8E8E93, 0.6));
    cairo_fill(cr);
    double arm = radius * 0.42;
    cairo_move_to(cr, c.x - arm, c.y - arm);
    cairo_line_to(cr, c.x + arm, c.y + arm);
    cairo_move_to(cr, c.x + arm, c.y - arm);
    cairo_line_to(cr, c.x - arm, c.y + arm);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, Color::whiteColor());
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The one line of text within the area, placed by the vertical alignment.
Rect TextField::lineRectIn(const Rect& area) const {
    double lineHeight = font_.lineHeight();
    // Centring is the default for every alignment other than top and bottom. A line of height 20
    // in an area of height 30 starts 5 below the top.
    double y = area.minY() + (area.height() - lineHeight) / 2;
    if (contentVerticalAlignment() == ContentVerticalAlignment::Top)
        y = area.minY();
    else if (contentVerticalAlignment() == ContentVerticalAlignment::Bottom)
        y = area.maxY() - lineHeight;
    return {area.minX(), y, area.width(), lineHeight};
}

Rect TextField::caretRect() const {
    if (!editing_)
        return Rect::zero();
    Rect b = bounds();
    Rect area = editingRectForBounds(b);
    Rect line = lineRectIn(area);
    // Laid out as drawRect lays the text out: the caret sits after the text before it.
    std::string shown = displayedText();
    // Only the start of the selection matters here, so with a range selected the caret stands at
    // its beginning.
    std::string before = text_editing::substring(text_, {0, selectedRange_.location});
    if (secureTextEntry_) {
        // The prefix is masked by the same rule as displayedText; measuring the real characters
        // would put the caret out of step with the bullets.
        size_t count = text_editing::characterCount(before);
        before.clear();
        for (size_t i = 0; i < count; ++i)
            before += "\u2022";
    }
    double natural = sizeOfText(shown, font_).width;
    // These cases mirror the alignment in drawRect and must change with it. Centred text 40 wide
    // in an area from 0 to 100 starts at 30, so a caret after 10 units of text lands at 40.
    double start = area.minX();
    if (natural > area.width())
        start = area.maxX() - natural;
    else if (alignment_ == TextAlignment::Center)
        start = area.minX() + (area.width() - natural) / 2;
    else if (alignment_ == TextAlignment::Right)
        start = area.maxX() - natural;
    double x = start + (before.empty() ? 0 : sizeOfText(before, font_).width);
    // A caret in the part scrolled out on the left is held at the left edge. The inner max keeps
    // the upper limit from dropping below the lower one in a very narrow area, which std::clamp
    // requires.
    x = std::clamp(x, area.minX(), std::max(area.minX(), area.maxX() - kCaretWidth));
    return {x, line.minY(), kCaretWidth, line.height()};
}

// --- editing ---

bool TextField::replace(TextRange range, const std::string& replacement) {
    // Callbacks below may drop the last outside reference to the field; this one keeps it alive
    // until the method returns. It is null for a field not owned by a shared_ptr.
    auto keepAlive = weak_from_this().lock();
    range = text_editing::clamp(text_, range);
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(*this, range, replacement))
        return false;
    // The delegate may have changed the text while answering. If it cut "abcdef" to "ab", the
    // range {4, 2} becomes {2, 0}.
    range = text_editing::clamp(text_, range);
    storeText(text_editing::replace(text_, range, replacement));
    // The caret lands after the inserted text, before the event and notification go out, so their
    // listeners read the new position. Replacing {1, 1} of "abc" with "xy" gives "axyc" and a
    // caret at 3.
    selectedRange_ = {range.location + platform::utf16::length(replacement), 0};
    sendActionsForControlEvents(ControlEventEditingChanged);
    postAbout(*this, kTextFieldTextDidChangeNotification);
    return true;
}

void TextField::insertText(const std::string& text) {
    if (!isEnabled())
        return;
    // Only a lone newline counts as the return key; longer text containing one is inserted as it
    // is.
    if (text == "\n") {
        handleReturn();
        return;
    }
    replace(selectedRange_, text);
}

void TextField::deleteBackward() {
    if (!isEnabled())
        return;
    // At the start of the text with nothing selected there is no range, so the delegate is not
    // asked.
    if (auto range = text_editing::backwardDeletionRange(text_, selectedRange_))
        replace(*range, "");
}

void TextField::handleReturn() {
    auto keepAlive = weak_from_this().lock();
    std::optional<bool> answer;
    if (auto d = delegate())
        answer = d->textFieldShouldReturn(*this);
    // Without a delegate the answer stays empty and return goes ahead; only an explicit false
    // stops it.
    if (answer && !*answer)
        return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    // A field wired to "did end on exit" closes the keyboard, as on the platform.
    if (actionCount(ControlEventEditingDidEndOnExit) > 0 && isFirstResponder())
        resignFirstResponder();
}

void TextField::clear() {
    auto keepAlive = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this))
        return;
    // The replacement asks the delegate a second time, as for any edit, so clearing can still be
    // refused here. An empty field sends no change event.
    if (!text_.empty())
        replace({0, platform::utf16::length(text_)}, "");
}

bool TextField::canPerformAction(std::string_view action) const {
    bool selection = selectedRange_.length > 0;
    bool editable = isEnabled();
    // The hidden text of a secure field never leaves it.
    if (action == kEditActionCopy)
        return selection && !secureTextEntry_;
    if (action == kEditActionCut)
        return selection && editable && !secureTextEntry_;
    if (action == kEditActionDelete)
        return selection && editable;
    if (action == kEditActionPaste)
        return editable && Pasteboard::general().hasStrings();
    if (action == kEditActionSelect)
        return !selection && !text_.empty() && !secureTextEntry_;
    if (action == kEditActionSelectAll)
        return !text_.empty() && selectedRange_.length < platform::utf16::length(text_);
    return false;
}

void TextField::copy() {
    if (selectedRange_.length > 0 && !secureTextEntry_)
        Pasteboard::general().setString(text_editing::substring(text_, selectedRange_));
}

void TextField::cut() {
    if (selectedRange_.length == 0 || !isEnabled() || secureTextEntry_)
        return;
    // The text is taken before the edit because replace resets the selection. The pasteboard is
    // written only if the delegate allowed the removal, so a refused cut leaves its contents
    // alone.
    std::string chosen = text_editing::substring(text_, selectedRange_);
    if (replace(selectedRange_, ""))
        Pasteboard::general().setString(chosen);
}

void TextField::paste() {
    if (auto string = Pasteboard::general().string(); string && isEnabled())
        replace(selectedRange_, *string);
}

void TextField::select() {
    // With no selection this picks the whole character before the caret, borrowing the backspace
    // rule; at the start of the text nothing happens.
    if (auto range = text_editing::backwardDeletionRange(text_, selectedRange_))
        setSelectedRange(*range);
}

void TextField::selectAll() {
    setSelectedRange({0, platform::utf16::length(text_)});
}

void TextField::deleteSelection() {
    if (selectedRange_.length > 0 && isEnabled())
        replace(selectedRange_, "");
}

void TextField::endTrackingWithTouch(const Touch* touch, const Event* event) {
    Control::endTrackingWithTouch(touch, event);
    // A touch released outside the field neither clears it nor gives it focus.
    if (!touch || !pointInside(touch->locationInView(this), event))
        return;
    auto keepAlive = weak_from_this().lock();
    // A tap on the clear button clears (as the delegate allows) and leaves the field editing.
    if (isClearButtonShown() &&
        clearButtonRectForBounds(bounds()).insetBy(-4, -4).contains(touch->locationInView(this)))
        clear();
    becomeFirstResponder();
}

// --- focus ---

void TextField::setEnabled(bool enabled) {
    Control::setEnabled(enabled);
    // This goes through the normal resign path, so the delegate can refuse and the field then
    // keeps its focus while disabled.
    if (!enabled && isFirstResponder())
        resignFirstResponder();
}

bool TextField::becomeFirstResponder() {
    // If focus went elsewhere unnoticed, the old session is ended first, so its end callbacks come
    // before the new session's begin callbacks.
    noticeLostFocus();
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    auto keepAlive = weak_from_this().lock();
    // This object lives until the method returns, so its scope covers the focus change, the
    // callbacks and the keyboard attachment.
    Keyboard::FocusChange change;
    if (!Control::becomeFirstResponder())
        return false;
    // Set before the callbacks, so that a delegate or action that resigns at once finds a session
    // to finish.
    editing_ = true;
    if (clearsOnBeginEditing_)
        setText("");
    changed();
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    postAbout(*this, kTextFieldTextDidBeginEditingNotification);
    // The delegate or an action may have ended editing already.
    if (editing_ && isFirstResponder())
        Keyboard::shared().attach(*this);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) {
        // Focus is already gone, so the delegate has no say; a session still marked as open is
        // simply closed.
        noticeLostFocus();
        return true;
    }
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) {
        return false;
    }
    // The session ends only after Control has given up focus; if it refuses, editing_ stays true
    // and no end callback is sent.
    if (!Control::resignFirstResponder())
        return false;
    finishEditing();
    return true;
}

void TextField::focusTakenAway() {
    noticeLostFocus();
}

void TextField::noticeLostFocus() {
    // Harmless to call repeatedly: it acts only when the flag says editing but focus is elsewhere.
    if (editing_ && !isFirstResponder())
        finishEditing();
}

void TextField::finishEditing() {
    if (!editing_)
        return;
    auto keepAlive = weak_from_this().lock();
    // Cleared before the callbacks, so a nested call during them stops at the check above and the
    // end of editing is reported once.
    editing_ = false;
    changed();
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    postAbout(*this, kTextFieldTextDidEndEditingNotification);
    Keyboard::shared().detach(*this);
}

void TextField::reloadInputViews() {
    // Input views are reloaded only during a live session; otherwise the call does nothing.
    if (editing_ && isFirstResponder())
        Keyboard::shared().reload(*this);
}

} // namespace ui
