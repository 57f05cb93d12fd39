#pragma once

#include "ui/Keyboard.h"
#include "ui/MenuController.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

#include <memory>
#include <string>

namespace ui {

class TextView;

// Posted on the default notification centre with the text view as object.
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// Every operation has the platform's default answer. Ranges count UTF-16 units.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& /*textView*/) { return true; }
    virtual bool textViewShouldEndEditing(TextView& /*textView*/) { return true; }
    virtual void textViewDidBeginEditing(TextView& /*textView*/) {}
    virtual void textViewDidEndEditing(TextView& /*textView*/) {}
    // Asked before every change the user makes (typing, Return as "\n", backspace as an empty replacement,
    // cut and paste); a refused change leaves text and selection alone.
    virtual bool textViewShouldChangeTextInRange(TextView& /*textView*/, TextRange /*range*/,
                                                 const std::string& /*replacementText*/) {
        return true;
    }
    virtual void textViewDidChange(TextView& /*textView*/) {}
    virtual void textViewDidChangeSelection(TextView& /*textView*/) {}
};

// Layout settings of a text view's text; only the flag the application sets, which changes nothing here.
class TextLayoutManager {
public:
    bool allowsNonContiguousLayout() const { return allowsNonContiguousLayout_; }
    void setAllowsNonContiguousLayout(bool allows) { allowsNonContiguousLayout_ = allows; }

private:
    bool allowsNonContiguousLayout_ = false;
};

// A multi-line, scrollable, editable text. The text lies inside textContainerInset (default top 8, left 0,
// bottom 8, right 0) and, within that, the container's lineFragmentPadding (5) on the left and the right, so
// the wrapping width is the bounds width - inset left - inset right - 2 × padding. contentSize is (bounds
// width, text height rounded up + inset top + inset bottom), recomputed on every change of text, font,
// insets or width (observable as "contentSize"); an empty text, or one ending in a line break, counts the
// empty line the caret stands on.
//
// Editing (the KeyInput operations, cut and paste) goes through the delegate's shouldChange; an accepted
// change puts the caret after the inserted text, then reports textViewDidChangeSelection, textViewDidChange
// and the did-change notification. Setting text in code asks and reports nothing and puts the caret at the
// end. The key "text" is observable.
//
// Focus: becomeFirstResponder asks textViewShouldBeginEditing, takes the focus, reports textViewDidBeginEditing
// and the did-begin notification, and then the keyboard shows (its will-show comes after did-begin-editing).
// resignFirstResponder asks textViewShouldEndEditing, gives the focus up, reports textViewDidEndEditing and
// the did-end notification, and the keyboard hides unless another input takes the focus at the same time.
class TextView : public ScrollView, public KeyInput, public EditActions {
public:
    struct TextContainer {
        double lineFragmentPadding = 5;
    };

    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;

    // Held weakly; it receives the scroll view's calls too.
    std::shared_ptr<TextViewDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<TextViewDelegate>& delegate);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    TextRange selectedRange() const { return selectedRange_; }
    // Cut to the text's length.
    void setSelectedRange(TextRange range);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return editable_; }
    // Turning editing off ends editing in progress.
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    KeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }

    EdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(const EdgeInsets& inset);
    const TextContainer& textContainer() const { return textContainer_; }
    void setLineFragmentPadding(double padding);
    TextLayoutManager& layoutManager() { return layoutManager_; }
    const TextLayoutManager& layoutManager() const { return layoutManager_; }

    // Takes effect at once only while not focused; while focused, reloadInputViews applies it.
    std::shared_ptr<View> inputView() const override { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    std::shared_ptr<View> inputAccessoryView() const override { return inputAccessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) { inputAccessoryView_ = std::move(view); }
    // While focused, the keyboard takes the new input views' height (a new will-show).
    void reloadInputViews();

    // Between did-begin and did-end editing.
    bool isEditing() const { return editing_; }

    // Scrolls the least distance that shows the line holding the range's end.
    void scrollRangeToVisible(TextRange range);

    // KeyInput: what the keyboard types. Nothing happens while not editable.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    // Removes the selection, else the whole character before the caret (an emoji sequence stays whole).
    void deleteBackward() override;

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void focusTakenAway() override;

    // A tap (a touch lifted inside without the content having been dragged) into an editable text view starts
    // editing, as on the platform. An editable text view keeps its touches; others pass them on.
    void touchesBegan(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesMoved(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesEnded(const std::vector<Touch*>& touches, const Event& event) override;
    void touchesCancelled(const std::vector<Touch*>& touches, const Event& event) override;
    // An editable text view's taps are its own, as a control's are: a single tap of an ancestor (a form's
    // background tap that ends editing) does not begin over it.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    // Edit menu: copy needs a selection; cut and delete an editable selection; paste an editable view and a
    // string on the general pasteboard; select and select all some text.
    bool canPerformAction(std::string_view action) const override;
    void cut() override;
    void copy() override;
    void paste() override;
    void select() override;
    void selectAll() override;
    void deleteSelection() override;

    // (width, text height + insets) for the given width; a zero or infinite width fits the longest line.
    Size sizeThatFits(Size size) const override;
    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    void layoutSubviews() override;
    void drawRect(cairo_t* cr, const Rect& rect) override;
    std::optional<nlohmann::json> valueForKey(const std::string& key) const override;

private:
    TextStyle textStyle() const;
    double horizontalSpace() const;
    double textHeight(const std::string& text, double width) const;
    void updateContentSize();
    void storeText(std::string text);
    bool replace(TextRange range, const std::string& replacement);
    void finishEditing();
    void noticeLostFocus();

    std::string text_;
    TextRange selectedRange_;
    Font font_ = Font::systemFontOfSize(12);
    Color textColor_ = Color::blackColor();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    bool selectable_ = true;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardType keyboardType_ = KeyboardType::Default;
    EdgeInsets textContainerInset_{8, 0, 8, 0};
    TextContainer textContainer_;
    TextLayoutManager layoutManager_;
    std::shared_ptr<View> inputView_;
    std::shared_ptr<View> inputAccessoryView_;
    bool editing_ = false;
    double measuredWidth_ = -1;
};

using TextViewRef = std::shared_ptr<TextView>;

} // namespace ui
