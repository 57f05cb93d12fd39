/*
 * Builds the pieces of a form table: a text view with a placeholder, titled rows with inputs, gap
 * rows, and the table's moves around the keyboard. A form makes its rows with makeFormRow, hangs
 * an input on each with addFormInput, then calls setFormTitleWidth once on the whole set, because
 * titles and inputs have zero width until then. The two keyboard functions keep no state of their
 * own and work through the table's inset and offset.
 */
#include "LiveUI/MVLiveFormRows.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/Responder.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

MVLiveBriefTextView::MVLiveBriefTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVPalette::kHintGray);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(15));
    placeholderLabel_->setNumberOfLines(0);
    // Touches must fall through the label to the text view below it, or a tap on the placeholder
    // would not start editing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
}

void MVLiveBriefTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

void MVLiveBriefTextView::updatePlaceholder() {
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVLiveBriefTextView::layoutSubviews() {
    // The base lays out first; the placeholder is then fitted to the current width and its
    // visibility worked out again from the text.
    ui::TextView::layoutSubviews();
    placeholderLabel_->setFrame({0, 0, bounds().size.width, 20});
    updatePlaceholder();
}

void MVLiveBriefTextView::textViewDidChange(ui::TextView&) {
    updatePlaceholder();
}

namespace live_ui {

FormRow makeFormRow(const std::string& title, double height) {
    auto cell = std::make_shared<MVTableViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->contentView()->setFrame(cell->bounds());
    cell->setCellHeight(height);
    cell->setSeparatorsHidden(true);
    cell->setEnableHighlighted(false);
    auto label = ui::View::create<ui::Label>();
    label->setText(title);
    label->setFont(ui::Font::systemFontOfSize(16));
    label->setTextColor(MVPalette::kTextDark);
    // A tall row keeps its title in the top 44 points: a 120-point row gets a 44-point label, a
    // 40-point row a 40-point one.
    label->setFrame({kFormTitleLeft, 0, 0, std::min(height, 44.0)});
    cell->contentView()->addSubview(label);
    return {cell, label};
}

void addFormInput(const FormRow& row, const std::shared_ptr<ui::View>& input, double verticalMargin) {
    const auto bounds = row.cell->contentView()->bounds();
    input->setFrame({kFormTitleLeft, verticalMargin, 0, bounds.height() - 2 * verticalMargin});
    // The mask is also the mark by which setFormTitleWidth tells inputs from other subviews, so an
    // input without it would stay at zero width.
    input->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    row.cell->contentView()->addSubview(input);
}

// Two passes, since the width must be known for all rows before one is placed. Titles of 63.2 and
// 48 points give 64, so inputs start at 15 + 64 + 10 = 89 and, in a 375-point row, are 375 - 89 -
// 15 = 271 wide.
double setFormTitleWidth(const std::vector<FormRow>& rows) {
    double width = 0;
    for (const auto& row : rows)
        width = std::max(width, std::ceil(row.titleLabel->sizeThatFits({1000, 44}).width));
    for (const auto& row : rows) {
        auto frame = row.titleLabel->frame();
        row.titleLabel->setFrame({frame.origin.x, frame.origin.y, width, frame.height()});
        const double contentWidth = row.cell->contentView()->bounds().width();
        const double left = kFormTitleLeft + width + kFormGap;
        for (const auto& subview : row.cell->contentView()->subviews()) {
            if (subview == row.titleLabel || subview->autoresizingMask() == 0)
                continue;
            auto input = subview->frame();
            subview->setFrame(
                {left, input.origin.y, std::max(0.0, contentWidth - left - kFormTitleLeft), input.height()});
        }
    }
    return width;
}

std::shared_ptr<QBTableViewCell> formGapRow() {
    auto gap = MVHeaderTableViewCell::cell();
    gap->setCellHeight(MVHeaderTableViewCell::kHeight);
    return gap;
}

void formKeyboardWillShow(ui::View& root, ui::TableView& table, const platform::Notification& notification) {
    const auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    auto* focused = dynamic_cast<ui::View*>(ui::Responder::current());
    if (!end || !focused)
        return;
    // Room is measured in the root's coordinates. With a 600-point root, an input ending at 500
    // and a 250-point keyboard, room is 100 and needed 265, so the table moves up by 165.
    const auto frame = focused->convertRectTo(focused->bounds(), &root);
    const double room = root.bounds().height() - (frame.origin.y + frame.height());
    const double needed = end->size.height + kKeyboardGap;
    if (needed <= room)
        return;
    auto inset = table.contentInset();
    inset.bottom = needed;
    table.setContentInset(inset);
    auto offset = table.contentOffset();
    offset.y += needed - room;
    table.setContentOffset(offset, true);
}

void formKeyboardWillHide(ui::TableView& table) {
    auto inset = table.contentInset();
    // The bottom inset becomes 0 whatever it was before the keyboard came; the offset is not
    // touched.
    inset.bottom = 0;
    table.setContentInset(inset);
}

} // namespace live_ui
