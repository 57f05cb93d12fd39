/*
 * Declares a header whose single label arrives through an outlet; view() loads it with its layout,
 * while a bare constructor call leaves the label null.
 */
#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/Nib.h"

#include <memory>

// The name of a tag group above its chips.
class MVLabelHeadView : public ui::CollectionReusableView, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVLabelHeadView";

    static std::shared_ptr<MVLabelHeadView> view();

    MVLabelHeadView();

    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }

private:
    std::shared_ptr<ui::Label> textLabel_;
};
