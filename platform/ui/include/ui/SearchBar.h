#pragma once

#include "ui/TextField.h"
#include "ui/View.h"

#include <memory>
#include <string>

namespace ui {

class SearchBar;
class Button;

// Every operation has the platform's default answer. Ranges count UTF-16 units.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& /*searchBar*/) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& /*searchBar*/) {}
    virtual bool searchBarShouldEndEditing(SearchBar& /*searchBar*/) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& /*searchBar*/) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar& /*searchBar*/, TextRange /*range*/,
                                                  const std::string& /*replacementText*/) {
        return true;
    }
    // After every change the user makes (typing, backspace, the clear button); not for text set in code.
    virtual void searchBarTextDidChange(SearchBar& /*searchBar*/, const std::string& /*searchText*/) {}
    // Return (the keyboard's search key).
    virtual void searchBarSearchButtonClicked(SearchBar& /*searchBar*/) {}
    virtual void searchBarCancelButtonClicked(SearchBar& /*searchBar*/) {}
};

// Numbered as the platform numbers them.
enum class SearchBarStyle { Default = 0, Prominent = 1, Minimal = 2 };

// A search field in a bar, 44 points high. The field (a TextField with a rounded box and the return key
// Search) fills the bar less 8 points on every side and the cancel button while it shows. The minimal style
// draws no bar background. Focus calls are forwarded to the field; the keyboard and the field's notifications
// behave as for any text field.
class SearchBar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kMargin = 8;
    static constexpr double kCancelButtonWidth = 60;

    SearchBar();
    explicit SearchBar(const Rect& frame);
    ~SearchBar() override;

    // Held weakly.
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SearchBarDelegate>& delegate) { delegate_ = delegate; }

    const std::string& text() const;
    void setText(const std::string& text);
    const std::string& placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    SearchBarStyle searchBarStyle() const { return style_; }
    void setSearchBarStyle(SearchBarStyle style);
    const Color& barTintColor() const { return barTintColor_; }
    void setBarTintColor(const Color& color);

    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<TextField>& searchField() const { return field_; }

    bool isEditing() const { return field_->isEditing(); }

    bool canBecomeFirstResponder() const override { return field_->canBecomeFirstResponder(); }
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    class FieldDelegate;
    void setUp();

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<Button> cancelButton_;
    SearchBarStyle style_ = SearchBarStyle::Default;
    Color barTintColor_ = Color::fromHex(0xC9C9CE);
    bool showsCancelButton_ = false;
};

using SearchBarRef = std::shared_ptr<SearchBar>;

} // namespace ui
