/*
 * Combines a rounded text field and a cancel button in one view and reports what the user does
 * there to the bar's delegate. The field's delegate calls, its text edits and the button's taps
 * all pass through FieldDelegate, which looks up the current delegate at the time of the call and
 * hands it the bar as sender. Text and placeholder are stored in the field, so those accessors
 * forward to it. setUp must run before anything else, because the accessors and layout dereference
 * the subviews it creates.
 */
#include "ui/SearchBar.h"

#include "ui/Button.h"

#include <cairo.h>

namespace ui {

// Turns the field's calls into the bar's. Owned by the bar; the field and the cancel button reach it weakly,
// so they may outlive the bar safely.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    explicit FieldDelegate(SearchBar& bar) : bar_(bar) {}

    // With no delegate set the answer is yes, so a bar without one can still be edited; the other
    // two "should" questions follow the same rule.
    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_.delegate())
            d->searchBarTextDidBeginEditing(bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldEndEditing(bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_.delegate())
            d->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldChangeTextInRange(bar_, range, text);
    }
    std::optional<bool> textFieldShouldReturn(TextField&) override {
        if (auto d = bar_.delegate())
            d->searchBarSearchButtonClicked(bar_);
        // The search key leaves the focus where it is.
        return false;
    }

    void textDidChange() {
        if (auto d = bar_.delegate())
            d->searchBarTextDidChange(bar_, bar_.text());
    }
    void cancelClicked() {
        if (auto d = bar_.delegate())
            d->searchBarCancelButtonClicked(bar_);
    }

private:
    SearchBar& bar_;
};

SearchBar::SearchBar() : SearchBar(Rect{}) {}

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setUp();
}

SearchBar::~SearchBar() = default;

// The delegate object is created before the field and button are wired up, because both actions
// capture it.
void SearchBar::setUp() {
    setOpaque(false);
    fieldDelegate_ = std::make_shared<FieldDelegate>(*this);
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setFont(Font::systemFontOfSize(14));
    field_->setDelegate(fieldDelegate_);
    // The actions hold a weak pointer because the delegate keeps a plain reference to the bar: a
    // strong capture could keep it alive after the bar is gone and leave that reference dangling.
    std::weak_ptr<FieldDelegate> weak = fieldDelegate_;
    field_->addAction(
        [weak](Control&, const Event*) {
            if (auto d = weak.lock())
                d->textDidChange();
        },
        ControlEventEditingChanged);
    addSubview(field_);

    cancelButton_ = Button::buttonWithType(ButtonType::System);
    cancelButton_->setTitle("Cancel", ControlStateNormal);
    cancelButton_->addAction(
        [weak](Control&, const Event*) {
            if (auto d = weak.lock())
                d->cancelClicked();
        },
        ControlEventTouchUpInside);
    cancelButton_->setHidden(true);
    addSubview(cancelButton_);
    setNeedsLayout();
}

const std::string& SearchBar::text() const {
    return field_->text();
}

void SearchBar::setText(const std::string& text) {
    field_->setText(text);
}

const std::string& SearchBar::placeholder() const {
    return field_->placeholder();
}

void SearchBar::setPlaceholder(const std::string& placeholder) {
    field_->setPlaceholder(placeholder);
}

void SearchBar::setSearchBarStyle(SearchBarStyle style) {
    style_ = style;
    setNeedsDisplay();
}

void SearchBar::setBarTintColor(const Color& color) {
    barTintColor_ = color;
    setNeedsDisplay();
}

// The flag and the button's hidden state must change together: layout reads the flag to reserve
// room, while the hidden state decides whether the button shows.
void SearchBar::setShowsCancelButton(bool shows, bool /*animated*/) {
    showsCancelButton_ = shows;
    cancelButton_->setHidden(!shows);
    setNeedsLayout();
}

// A width of zero or less means no limit was given, so the current width is kept.
Size SearchBar::sizeThatFits(Size size) const {
    return {size.width > 0 ? size.width : bounds().width(), kHeight};
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    // Without the button the field ends one margin short of the right edge; with it, the field
    // ends exactly where the button's frame starts.
    double right = b.maxX() - kMargin;
    if (showsCancelButton_) {
        cancelButton_->setFrame({b.maxX() - kCancelButtonWidth, b.minY(), kCancelButtonWidth, b.height()});
        right = b.maxX() - kCancelButtonWidth;
    }
    // A bar narrower than the margins and button together would give a negative width, so both
    // dimensions stop at zero.
    double width = std::max(0.0, right - (b.minX() + kMargin));
    field_->setFrame({b.minX() + kMargin, b.minY() + kMargin, width, std::max(0.0, b.height() - 2 * kMargin)});
}

// The minimal style paints nothing, which lets whatever is behind this non-opaque view show
// through.
void SearchBar::drawRect(cairo_t* cr, const Rect& /*rect*/) {
    if (style_ == SearchBarStyle::Minimal)
        return;
    Rect b = bounds();
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_set_source_rgba(cr, barTintColor_.red, barTintColor_.green, barTintColor_.blue, barTintColor_.alpha);
    cairo_fill(cr);
}

} // namespace ui
