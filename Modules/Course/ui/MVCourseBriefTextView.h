#pragma once

#include "ui/Label.h"
#include "ui/TextView.h"

#include <memory>
#include <string>

// The course brief's text view: a grey placeholder while it is empty.
class MVCourseBriefTextView : public ui::TextView, public ui::TextViewDelegate {
public:
    MVCourseBriefTextView();
    void setPlaceholder(const std::string& placeholder);
    const std::shared_ptr<ui::Label>& placeholderLabel() const { return placeholderLabel_; }
    void updatePlaceholder();
    void layoutSubviews() override;
    void textViewDidChange(ui::TextView& textView) override;

private:
    std::shared_ptr<ui::Label> placeholderLabel_;
};
