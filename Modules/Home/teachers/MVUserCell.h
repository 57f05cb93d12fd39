#pragma once

#include "Discovery/MVRecommendUserListModel.h"

#include "Interface/Controls/QBSwitchButton.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVOnlineStatusView.h"
#include "People/MVTeacherModel.h"

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The tile of one teacher in the teacher grids: avatar with flag and hat, online dot, nickname with the
// signed-teacher flag, a second line that follows the grid's sort order, the promotional bar and an optional
// round selection switch in the top-right corner.
class MVUserCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVUserCell";
    // The size the layout is drawn at; the grids size the tiles themselves.
    static constexpr double kLayoutWidth = 123;
    static constexpr double kLayoutHeight = 168;

    using SelectCellBlock = std::function<void(bool selected)>;

    // A tile from the layout registered under the class name.
    static std::shared_ptr<MVUserCell> cell();
    // The right and top margin of the selection icon for a screen width.
    static double iconMarginForScreenWidth(double width);
    // The status dot's width and its bottom and left gaps for a screen width.
    struct StatusDotMetrics {
        double width;
        double bottomGap;
        double leftGap;
    };
    static StatusDotMetrics statusDotMetricsForScreenWidth(double width);
    // The second line for a sort rank; nothing for a rank that has none.
    static std::optional<std::string> messageForTeacher(const MVTeacherModel& teacher, int64_t sortRank);

    MVUserCell();
    void awakeFromNib() override;
    void layoutSubviews() override;

    void setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool showCrown, int64_t sortRank);
    void setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool showCrown) {
        setCellWithTeacher(teacher, showCrown, MVTeacherSortRankDefault);
    }

    bool enableSelect() const { return enableSelect_; }
    void setEnableSelect(bool enable);
    void setSelectedFlag(bool selected, bool animated);
    void setSelectCellBlock(SelectCellBlock block) { selectCellBlock_ = std::move(block); }

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVOnlineStatusView>& statusView() const { return statusView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<ui::Button>& colorBarButton() const { return colorBarButton_; }
    const std::shared_ptr<ui::ImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const ui::LayoutConstraintRef& statusViewWidthCt() const { return statusViewWidthCt_; }
    const ui::LayoutConstraintRef& statusViewBottomGapCt() const { return statusViewBottomGapCt_; }
    const ui::LayoutConstraintRef& statusViewLeftGapCt() const { return statusViewLeftGapCt_; }
    const ui::LayoutConstraintRef& signedFlagImageViewWidthCt() const { return signedFlagImageViewWidthCt_; }
    const ui::LayoutConstraintRef& signedFlagImageViewRightCt() const { return signedFlagImageViewRightCt_; }
    const ui::LayoutConstraintRef& nameLabelCenterYCt() const { return nameLabelCenterYCt_; }
    double iconRightMargin() const { return iconRightMargin_; }
    double iconTopMargin() const { return iconTopMargin_; }
    ui::Size iconSize() const { return iconSize_; }
    const std::shared_ptr<QBSwitchButton>& selectFlagIconButton() const { return selectFlagIconButton_; }

private:
    void commonInit();
    void onFlagIconSwitch(QBSwitchButton& button);

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVOnlineStatusView> statusView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<ui::Button> colorBarButton_;
    ui::LayoutConstraintRef statusViewWidthCt_;
    ui::LayoutConstraintRef statusViewBottomGapCt_;
    ui::LayoutConstraintRef statusViewLeftGapCt_;
    std::shared_ptr<ui::ImageView> signedFlagImageView_;
    ui::LayoutConstraintRef signedFlagImageViewWidthCt_;
    ui::LayoutConstraintRef signedFlagImageViewRightCt_;
    // Named for the layout it came from; it offsets the nickname sideways so that flag and name stay centred.
    ui::LayoutConstraintRef nameLabelCenterYCt_;
    double iconRightMargin_ = 0;
    double iconTopMargin_ = 0;
    ui::Size iconSize_;
    std::shared_ptr<QBSwitchButton> selectFlagIconButton_;
    bool enableSelect_ = false;
    SelectCellBlock selectCellBlock_;
};
