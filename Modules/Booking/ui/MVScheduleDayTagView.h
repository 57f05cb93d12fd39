/*
 * Declares a reusable section header holding one line of text, made with view() and filled with
 * setTitle.
 */
#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Nib.h"

#include <memory>
#include <string>

// The day above its slots in the booking grid ("明天(星期二)").
class MVScheduleDayTagView : public ui::CollectionReusableView, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVScheduleDayTagView";
    static constexpr double kHeight = 45;

    static std::shared_ptr<MVScheduleDayTagView> view();

    MVScheduleDayTagView();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    // Kept beside the label's own text, so title() does not depend on the outlet being connected.
    std::string title_;
    std::shared_ptr<ui::Label> titleLabel_;
};
