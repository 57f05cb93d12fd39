/*
 * Keeps one text string inside a scrolling view, with a selection counted in UTF-16 units and a
 * content size measured from the text at the current width. Typing, deleting, cutting and pasting
 * all go through replace, which asks the delegate, stores the text, moves the caret and then
 * reports. setText goes round the delegate but shares storeText, so key observers, size and redraw
 * behave alike. The flag editing_ records an open editing session apart from the actual focus, so
 * a loss of focus that bypassed resignFirstResponder can still be closed and reported later.
 */
#include "ui/TextView.h"

#include "TextEditing.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Utf16.h"
#include "ui/GestureRecognizer.h"
#include "ui/Pasteboard.h"
#include "ui/Touch.h"

#include <cmath>

namespace ui {

namespace {
void postAbout(TextView& view, const char* name) {
    std::shared_ptr<void> object;
    // The pointer is cast to TextView before its type is erased to void, so a receiver must cast
    // it back to exactly TextView. A view that no shared_ptr owns posts a null object.
    if (auto self = view.weak_from_this().lock())
        object = std::static_pointer_cast<TextView>(self);
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}
} // namespace

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    // The base constructor cannot reach this class's overrides, so the first measurement has to
    // happen here.
    updateContentSize();
}

TextView::~TextView() {
    // A view destroyed in mid-session only leaves the keyboard; no end-of-editing callback or
    // notification is sent.
    if (editing_)
        Keyboard::shared().detach(*this);
}

std::shared_ptr<TextViewDelegate> TextView::delegate() const {
    // The delegate lives in the base class under its own type. One that is not a TextViewDelegate
    // comes back as null, which callers treat as no delegate.
    return std::dynamic_pointer_cast<TextViewDelegate>(ScrollView::delegate());
}

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& delegate) {
    ScrollView::setDelegate(delegate);
}

// --- text and attributes ---

void TextView::storeText(std::string text) {
    // The two change calls must enclose the assignment so observers see the old and then the new
    // text. The content size is refreshed after them, and the selection is left to the caller.
    willChange("text");
    text_ = std::move(text);
    didChange("text");
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setText(const std::string& text) {
    if (text != text_)
        storeText(text);
    // The caret goes to the end even when the text was equal and nothing was stored.
    selectedRange_ = {platform::utf16::length(text_), 0};
}

void TextView::setSelectedRange(TextRange range) {
    selectedRange_ = text_editing::clamp(text_, range);
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setTextColor(const Color& color) {
    textColor_ = color;
    setNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setNeedsDisplay();
}

void TextView::setEditable(bool editable) {
    editable_ = editable;
    // The delegate may refuse to end editing and keep the focus; insertText, deleteBackward, cut
    // and paste therefore test editable_ themselves.
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void TextView::setTextContainerInset(const EdgeInsets& inset) {
    textContainerInset_ = inset;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setLineFragmentPadding(double padding) {
    textContainer_.lineFragmentPadding = padding;
    updateContentSize();
    setNeedsDisplay();
}

// Measuring and drawing share this style; if they differed, the content height would not match the
// drawn lines.
TextStyle TextView::textStyle() const {
    TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.lineBreakMode = LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    return style;
}

double TextView::horizontalSpace() const {
    // The padding counts once on each side: insets of 4 and 6 with a padding of 5 give 20.
    return textContainerInset_.left + textContainerInset_.right + 2 * textContainer_.lineFragmentPadding;
}

double TextView::textHeight(const std::string& text, double width) const {
    double height = measureText(text, textStyle(), width).size.height;
    // An empty text still has the caret's line (a final line break's empty line pango counts itself).
    if (text.empty())
        height = font_.lineHeight();
    return std::ceil(height);
}

void TextView::updateContentSize() {
    double width = bounds().width();
    // The width is remembered so that setFrame, setBounds and layoutSubviews measure again only
    // when it changes, not on each scroll or height change.
    measuredWidth_ = width;
    // A view narrower than its insets would give a negative wrap width: 10 - 20 becomes 1 instead
    // of -10.
    double wrap = std::max(1.0, width - horizontalSpace());
    setContentSize({width, textHeight(text_, wrap) + textContainerInset_.top + textContainerInset_.bottom});
}

Size TextView::sizeThatFits(Size size) const {
    // A zero, negative or infinite width means no limit. The text is then measured unwrapped, so a
    // natural width of 100.4 with 20 of horizontal space gives 121. A limited width is returned
    // unchanged.
    bool limited = size.width > 0 && std::isfinite(size.width);
    double wrap = limited ? std::max(1.0, size.width - horizontalSpace()) : kTextUnlimited;
    double height = textHeight(text_, wrap) + textContainerInset_.top + textContainerInset_.bottom;
    double width = limited ? size.width : std::ceil(measureText(text_, textStyle()).size.width) + horizontalSpace();
    return {width, height};
}

void TextView::setFrame(const Rect& frame) {
    ScrollView::setFrame(frame);
    // View::setFrame changes the bounds without calling setBounds, so both setters need this
    // check.
    if (bounds().width() != measuredWidth_)
        updateContentSize();
}

void TextView::setBounds(const Rect& bounds) {
    ScrollView::setBounds(bounds);
    // The parameter hides the method of the same name, and the stored bounds are what must be
    // compared.
    if (this->bounds().width() != measuredWidth_)
        updateContentSize();
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // Catches a width that changed without passing through either setter.
    if (bounds().width() != measuredWidth_)
        updateContentSize();
}

void TextView::scrollRangeToVisible(TextRange range) {
    range = text_editing::clamp(text_, range);
    double wrap = std::max(1.0, bounds().width() - horizontalSpace());
    // Measuring the text up to the end of the range gives the bottom of the line it ends on. With
    // a top inset of 8, lines of 20 and an end on the third line, bottom is 68 and the rectangle
    // starts at 48.
    std::string upTo = platform::utf16::substring(text_, 0, range.end());
    double bottom = textContainerInset_.top + textHeight(upTo, wrap);
    double line = std::ceil(font_.lineHeight());
    scrollRectToVisible({0, std::max(0.0, bottom - line), bounds().width(), line + textContainerInset_.bottom}, false);
}

void TextView::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    if (text_.empty())
        return;
    double x = textContainerInset_.left + textContainer_.lineFragmentPadding;
    // Must equal the wrap width in updateContentSize, or lines would break differently from how
    // they were measured.
    double width = std::max(1.0, bounds().width() - horizontalSpace());
    drawText(cr, text_, textStyle(), {x, textContainerInset_.top, width, contentSize().height});
}

std::optional<nlohmann::json> TextView::valueForKey(const std::string& key) const {
    if (key == "text")
        return nlohmann::json(text_);
    return ScrollView::valueForKey(key);
}

// --- editing ---

bool TextView::replace(TextRange range, const std::string& replacement) {
    // Delegate calls and observers may drop the last outside reference, while members are still
    // used afterwards.
    auto keepAlive = weak_from_this().lock();
    range = text_editing::clamp(text_, range);
    if (auto d = delegate(); d && !d->textViewShouldChangeTextInRange(*this, range, replacement))
        return false;
    // The delegate may have changed the text while it was asked.
    range = text_editing::clamp(text_, range);
    storeText(text_editing::replace(text_, range, replacement));
    // The caret lands behind the new text: replacing {2, 3} with two units gives {4, 0}.
    selectedRange_ = {range.location + platform::utf16::length(replacement), 0};
    // The delegate is fetched again for each call, since the callback before it may have replaced
    // or cleared it.
    if (auto d = delegate())
        d->textViewDidChangeSelection(*this);
    if (auto d = delegate())
        d->textViewDidChange(*this);
    postAbout(*this, kTextViewTextDidChangeNotification);
    return true;
}

void TextView::insertText(const std::string& text) {
    if (!editable_)
        return;
    replace(selectedRange_, text);
}

void TextView::deleteBackward() {
    if (!editable_)
        return;
    // Without a range there is nothing to delete, and the delegate is not asked.
    if (auto range = text_editing::backwardDeletionRange(text_, selectedRange_))
        replace(*range, "");
}

bool TextView::canPerformAction(std::string_view action) const {
    bool selection = selectedRange_.length > 0;
    // Copying needs only a selection, so it also works in a view that is not editable.
    if (action == kEditActionCopy)
        return selection;
    if (action == kEditActionCut || action == kEditActionDelete)
        return selection && editable_;
    if (action == kEditActionPaste)
        return editable_ && Pasteboard::general().hasStrings();
    if (action == kEditActionSelect)
        return !selection && !text_.empty();
    if (action == kEditActionSelectAll)
        return !text_.empty() && selectedRange_.length < platform::utf16::length(text_);
    return false;
}

void TextView::copy() {
    if (selectedRange_.length > 0)
        Pasteboard::general().setString(text_editing::substring(text_, selectedRange_));
}

void TextView::cut() {
    if (selectedRange_.length == 0 || !editable_)
        return;
    // Taken before the edit removes it, but put on the pasteboard only if the delegate allowed the
    // edit; a refused cut leaves the pasteboard alone.
    std::string chosen = text_editing::substring(text_, selectedRange_);
    if (replace(selectedRange_, ""))
        Pasteboard::general().setString(chosen);
}

void TextView::paste() {
    if (auto string = Pasteboard::general().string(); string && editable_)
        replace(selectedRange_, *string);
}

void TextView::select() {
    // The word before the caret, as far as this layer knows words: the character before it.
    if (auto range = text_editing::backwardDeletionRange(text_, selectedRange_))
        setSelectedRange(*range);
}

void TextView::selectAll() {
    setSelectedRange({0, platform::utf16::length(text_)});
}

void TextView::deleteSelection() {
    if (selectedRange_.length > 0 && editable_)
        replace(selectedRange_, "");
}

// --- focus ---

bool TextView::becomeFirstResponder() {
    // Closes a session whose focus was lost unnoticed, so its end is reported before a new
    // beginning.
    noticeLostFocus();
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this))
        return false;
    auto keepAlive = weak_from_this().lock();
    // Lives until the function returns and so spans both the focus switch and the keyboard attach
    // below.
    Keyboard::FocusChange change;
    if (!ScrollView::becomeFirstResponder())
        return false;
    // Set only once the base class has taken the focus, and before the callbacks, so a delegate
    // that resigns at once gets a proper end.
    editing_ = true;
    if (auto d = delegate())
        d->textViewDidBeginEditing(*this);
    postAbout(*this, kTextViewTextDidBeginEditingNotification);
    // The delegate may have ended editing already.
    if (editing_ && isFirstResponder())
        Keyboard::shared().attach(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    // Without focus there is nothing to refuse, but a session left open is still finished.
    if (!isFirstResponder()) {
        noticeLostFocus();
        return true;
    }
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) {
        return false;
    }
    if (!ScrollView::resignFirstResponder())
        return false;
    finishEditing();
    return true;
}

// View::endEditing calls this after clearing the focus by force: the delegate is not asked, yet
// still hears that editing ended.
void TextView::focusTakenAway() {
    noticeLostFocus();
}

void TextView::touchesBegan(const std::vector<Touch*>& touches, const Event& event) {
    // An editable view keeps touches from the base class and uses only their end, to take the
    // focus.
    if (!editable_)
        ScrollView::touchesBegan(touches, event);
}

void TextView::touchesMoved(const std::vector<Touch*>& touches, const Event& event) {
    if (!editable_)
        ScrollView::touchesMoved(touches, event);
}

void TextView::touchesEnded(const std::vector<Touch*>& touches, const Event& event) {
    if (!editable_) {
        ScrollView::touchesEnded(touches, event);
        return;
    }
    // Only a touch lifted inside the view counts as a tap; one that scrolled must not open the
    // keyboard.
    if (touches.empty() || isDragging() || !pointInside(touches.front()->locationInView(this), &event))
        return;
    becomeFirstResponder();
}

void TextView::touchesCancelled(const std::vector<Touch*>& touches, const Event& event) {
    if (!editable_)
        ScrollView::touchesCancelled(touches, event);
}

bool TextView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    // A plain single tap recognized by another view would compete with the tap that focuses this
    // one, so it is refused. Multiple taps, several fingers and the view's own recognizers go to
    // the base class.
    if (editable_ && recognizer.view() != this) {
        auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
        if (tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1)
            return false;
    }
    return ScrollView::gestureRecognizerShouldBegin(recognizer);
}

void TextView::noticeLostFocus() {
    if (editing_ && !isFirstResponder())
        finishEditing();
}

void TextView::finishEditing() {
    if (!editing_)
        return;
    auto keepAlive = weak_from_this().lock();
    // Cleared before the callbacks: if one of them resigns again, the guard above returns and the
    // end is reported once.
    editing_ = false;
    if (auto d = delegate())
        d->textViewDidEndEditing(*this);
    postAbout(*this, kTextViewTextDidEndEditingNotification);
    Keyboard::shared().detach(*this);
}

void TextView::reloadInputViews() {
    if (editing_ && isFirstResponder())
        Keyboard::shared().reload(*this);
}

} // namespace ui
