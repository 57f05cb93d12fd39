#pragma once

#include "ui/Control.h"
#include "ui/Keyboard.h"
#include "ui/MenuController.h"
#include "ui/Text.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class TextField;

// Posted on the default notification centre with the text field as object.
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

// Every operation has the platform's default answer, except textFieldShouldReturn, whose absence the field
// treats like a yes (nullopt: not answered). Ranges count UTF-16 units.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& /*textField*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*textField*/) {}
    virtual bool textFieldShouldEndEditing(TextField& /*textField*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*textField*/) {}
    // Asked before every change the user makes (typing, backspace as an empty replacement, cut and paste); a
    // refused change leaves text and selection alone.
    virtual bool textFieldShouldChangeCharactersInRange(TextField& /*textField*/, TextRange /*range*/,
                                                        const std::string& /*replacementString*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& /*textField*/) { return true; }
    virtual std::optional<bool> textFieldShouldReturn(TextField& /*textField*/) { return std::nullopt; }
};

// Numbered as the platform numbers them.
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
enum class TextFieldViewMode { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

// A one-line editable text. Where its parts lie comes from the overridable rect hooks, which both layout
// (the side views, textLayoutRect, placeholderLayoutRect) and drawing use. The platform defaults: the border
// rect is the bounds; the text, editing and placeholder rects are the bounds less a margin of 7 points on the
// left and the right for the bordered styles (0 for None), less a shown left view's, right view's or clear
// button's rect, at full height, the text centred vertically in them; the left view sits at the left edge and
// the right view at the right edge, each vertically centred at its own size; the clear button is 19 points
// square at the right, 7 points in for bordered styles.
//
// Editing goes through textFieldShouldChangeCharactersInRange; an accepted change puts the caret after the
// inserted text, then sends EditingChanged and posts the did-change notification. Setting text in code asks
// and reports nothing and puts the caret at the end. Return (insertText("\n")) never enters the text: it asks
// textFieldShouldReturn and, unless answered no, sends EditingDidEndOnExit, after which a field that has
// actions for that event ends editing. The key "text" is observable.
//
// Focus as TextView: should-begin, focus, didBeginEditing + EditingDidBegin + did-begin notification, then the
// keyboard; should-end, focus given up, didEndEditing + EditingDidEnd + did-end notification, then the keyboard
// hides unless another input takes over.
class TextField : public Control, public KeyInput, public EditActions {
public:
    static constexpr double kBorderMargin = 7;
    static constexpr double kClearButtonSize = 19;
    static constexpr double kCaretWidth = 2;

    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    // Held weakly.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    TextRange selectedRange() const { return selectedRange_; }
    void setSelectedRange(TextRange range);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    TextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(TextBorderStyle style);
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

    // Side views are subviews of the field while their mode shows them.
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view);
    TextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(TextFieldViewMode mode);

    // The text is drawn as one "•" per character; the real text is never drawn, and never copied.
    bool isSecureTextEntry() const { return secureTextEntry_; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }

    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }
    void reloadInputViews();

    bool isEditing() const { return editing_; }

    // --- rect hooks (bounds coordinates) ---
    virtual Rect borderRectForBounds(const Rect& bounds) const;
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect placeholderRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const;
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
    virtual Rect leftViewRectForBounds(const Rect& bounds) const;
    virtual Rect rightViewRectForBounds(const Rect& bounds) const;

    // Where the last layout put the text (the editing rect while editing, else the text rect) and the
    // placeholder.
    Rect textLayoutRect() const { return textLayoutRect_; }
    Rect placeholderLayoutRect() const { return placeholderLayoutRect_; }
    // What drawing shows for the text: the text, or bullets for secure entry.
    std::string displayedText() const;
    // Whether the clear button shows now (a non-empty text and its mode).
    bool isClearButtonShown() const;
    // The clear button's tap: asks textFieldShouldClear, then empties the text as an edit would. A touch
    // lifted on the shown clear button does this, and the field then edits.
    void clear();
    // Where the caret is drawn while editing (bounds coordinates, in the tint colour); empty otherwise.
    Rect caretRect() const;

    // KeyInput. Nothing happens while disabled.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void focusTakenAway() override;
    void setEnabled(bool enabled) override;

    bool canPerformAction(std::string_view action) const override;
    void cut() override;
    void copy() override;
    void paste() override;
    void select() override;
    void selectAll() override;
    void deleteSelection() override;

    // A touch lifted inside the field focuses it.
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;

    // The text's (or placeholder's) width plus margins and side views, one line high.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    // The border, the clear button while shown, the caret while editing, then the placeholder (in
    // placeholderRectForBounds) when the text is empty, else the text (in the editing or text rect); each
    // centred vertically in its rect.
    void drawRect(cairo_t* cr, const Rect& rect) override;
    std::optional<nlohmann::json> valueForKey(const std::string& key) const override;

private:
    Rect lineRectIn(const Rect& area) const;
    bool shows(TextFieldViewMode mode) const;
    void drawClearButton(cairo_t* cr, const Rect& rect) const;
    Rect defaultContentRect(const Rect& bounds) const;
    void storeText(std::string text);
    bool replace(TextRange range, const std::string& replacement);
    void handleReturn();
    void finishEditing();
    void noticeLostFocus();
    void placeSideViews();
    void changed();

    std::weak_ptr<TextFieldDelegate> delegate_;
    std::string text_;
    std::string placeholder_;
    TextRange selectedRange_;
    Font font_ = Font::systemFontOfSize(17);
    Color textColor_ = Color::blackColor();
    Color placeholderColor_ = Color::fromHex(0xC7C7CD);
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle borderStyle_ = TextBorderStyle::None;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
    bool clearsOnBeginEditing_ = false;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::Never;
    std::shared_ptr<View> rightView_;
    TextFieldViewMode rightViewMode_ = TextFieldViewMode::Never;
    bool secureTextEntry_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    bool editing_ = false;
    Rect textLayoutRect_;
    Rect placeholderLayoutRect_;
};

using TextFieldRef = std::shared_ptr<TextField>;

} // namespace ui
