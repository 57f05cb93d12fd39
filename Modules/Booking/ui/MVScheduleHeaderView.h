#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Nib.h"

#include <memory>
#include <string>

// The line above a booking grid that says in which zone its times are shown.
class MVScheduleHeaderView : public ui::CollectionReusableView, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVScheduleHeaderView";
    static constexpr double kHeight = 50;

    static std::shared_ptr<MVScheduleHeaderView> view();

    MVScheduleHeaderView();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    std::string title_;
    std::shared_ptr<ui::Label> titleLabel_;
};
