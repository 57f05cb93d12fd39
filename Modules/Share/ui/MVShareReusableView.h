#pragma once

#include "ShareUI/MVShareReusableViewModel.h"

#include "ui/CollectionViewCell.h"
#include "ui/Label.h"

#include <memory>

// The header of the full-page share sheet; each kind fills itself from the model.
class MVShareReusableView : public ui::CollectionReusableView {
public:
    static constexpr double kSeparatorHeight = 30;
    static constexpr double kSeparatorFontSize = 13;

    virtual void setViewWithReusableViewModel(const MVShareReusableViewModel& /*model*/) {}

protected:
    // The line just above the grid, along the header's bottom edge.
    static std::shared_ptr<ui::Label> makeSeparatorLabel();
    void placeSeparator(const std::shared_ptr<ui::Label>& label);
};
