#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

// A text view with a grey placeholder while it is empty.
class MVLiveBriefTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    MVLiveBriefTextView();
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void updatePlaceholder();
    void layoutSubviews() override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};

// The rows the create and edit forms share: a title on the left, the input to its right; the titles of one form
// share the widest title's width.
namespace live_ui {

inline constexpr double kFormTitleLeft = 15;
inline constexpr double kFormGap = 10;
inline constexpr double kKeyboardGap = 15;

struct FormRow {
    std::shared_ptr<QBTableViewCell> cell;
    std::shared_ptr<ui::Label> titleLabel;
};

// A row of that height with its title; the caller adds the input with addFormInput.
FormRow makeFormRow(const std::string& title, double height);
// Places the input right of the title column (its width set later by setFormTitleWidth), as high as the row
// less the vertical margin.
void addFormInput(const FormRow& row, const std::shared_ptr<ui::View>& input, double verticalMargin);
// The widest fitted title, rounded up, given to every row's title and input.
double setFormTitleWidth(const std::vector<FormRow>& rows);
// A blank 15-point gap row.
std::shared_ptr<QBTableViewCell> formGapRow();

// Moves the table up so the focused input stays above the keyboard, by the keyboard's height plus 15 points.
void formKeyboardWillShow(ui::View& root, ui::TableView& table, const platform::Notification& notification);
void formKeyboardWillHide(ui::TableView& table);

} // namespace live_ui
