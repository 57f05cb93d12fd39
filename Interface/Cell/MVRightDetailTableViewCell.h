#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

// A title at the left, a grey detail at the right before a disclosure arrow, and a selection mark at the far
// right for picking rows.
class MVRightDetailTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVRightDetailTableViewCell";
    // Skin images of the arrow and of the selection mark.
    static constexpr const char* kDisclosureImage = "cell_arrow_right";
    static constexpr const char* kSelectImage = "cell_select_mark";
    static constexpr double kDisclosureWidth = 8;
    static constexpr double kDisclosureTrailing = 15;
    static constexpr double kDetailGapWithoutAccessory = 15;

    static std::shared_ptr<MVRightDetailTableViewCell> cell();
    // 44, 60 on a pad.
    static double classCellHeight();

    MVRightDetailTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    const std::shared_ptr<ui::ImageView>& selectImageView() const { return selectImageView_; }
    const std::shared_ptr<ui::ImageView>& disclosureImageView() const { return disclosureImageView_; }
    const ui::LayoutConstraintRef& detailLabelRightGapCt() const { return detailLabelRightGapCt_; }
    const ui::LayoutConstraintRef& disclosureWidthCt() const { return disclosureWidthCt_; }
    const ui::LayoutConstraintRef& disclosureTrailingCt() const { return disclosureTrailingCt_; }

    // The arrow takes 8 points with a 15-point gap to the edge, or no room at all.
    void setShowDisclosure(bool show);
    // The platform's behaviour; then the detail keeps 15 points from the edge without an accessory, none with.
    void setAccessoryType(ui::TableViewCellAccessoryType type) override;

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<ui::ImageView> selectImageView_;
    std::shared_ptr<ui::ImageView> disclosureImageView_;
    ui::LayoutConstraintRef detailLabelRightGapCt_;
    ui::LayoutConstraintRef disclosureWidthCt_;
    ui::LayoutConstraintRef disclosureTrailingCt_;
};
