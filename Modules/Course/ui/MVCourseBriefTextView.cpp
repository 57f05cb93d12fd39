/*
 * Lays a placeholder label over a text view and shows it only while there is no text. Setting the
 * placeholder, a layout pass and an edit callback each lead to updatePlaceholder, which decides
 * from the current texts.
 */
#include "CourseUI/MVCourseBriefTextView.h"

#include "Interface/Skin/MVPalette.h"
#include "ui/Font.h"

MVCourseBriefTextView::MVCourseBriefTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVPalette::kHintGray);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(15));
    placeholderLabel_->setNumberOfLines(0);
    // Touches must fall through to the text view beneath, or a tap on the placeholder would not
    // start editing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
}

void MVCourseBriefTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

void MVCourseBriefTextView::updatePlaceholder() {
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVCourseBriefTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    placeholderLabel_->setFrame({0, 0, bounds().size.width, 40});
    updatePlaceholder();
}

void MVCourseBriefTextView::textViewDidChange(ui::TextView&) {
    updatePlaceholder();
}
