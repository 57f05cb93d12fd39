#pragma once

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// One tile of the teacher home's function grid: an icon over a text, and a small tag (a time) in the corner.
class MVTeacherHomeFuntionCell : public ui::CollectionViewCell {
public:
    static constexpr double kIconSize = 40;
    static constexpr double kLabelHeight = 20;

    MVTeacherHomeFuntionCell();

    void setCellWithText(const std::string& text, const ui::ImageRef& image);
    // No tip, or an empty one, hides the tag.
    void setCellWithText(const std::string& text, const ui::ImageRef& image, const std::optional<std::string>& tipText);

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    const std::shared_ptr<ui::Button>& tipTextButton() const { return tipTextButton_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::Button> tipTextButton_;
};
