#pragma once

#include "ui/CollectionViewCell.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// One platform in either share sheet: its picture over its name; the pressed picture while touched.
class MVShareCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "MVShareCell";
    static constexpr double kTitleHeight = 20;
    static constexpr double kTitleFontSize = 12;

    MVShareCell();

    // Nothing for all three clears the cell (an empty place on the last page).
    void setCellWithImage(ui::ImageRef image, ui::ImageRef highlightedImage, const std::optional<std::string>& title);

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }

    void setHighlighted(bool highlighted) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> label_;
};
