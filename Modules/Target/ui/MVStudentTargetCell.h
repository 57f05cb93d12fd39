#pragma once

#include "Target/MVTargetModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <string>

class MVStudentTargetCell;

// What a student's target card tells its screen; the base does nothing.
class MVStudentTargetCellDelegate {
public:
    virtual ~MVStudentTargetCellDelegate() = default;
    virtual void avatarClickedAtCell(MVStudentTargetCell& /*cell*/, const std::shared_ptr<MVTargetModel>& /*target*/) {}
    virtual void chatClickedAtCell(MVStudentTargetCell& /*cell*/, const std::shared_ptr<MVTargetModel>& /*target*/) {}
};

// One student's target as a teacher sees it: the student, "目标：subject · goal", the planned hours, the
// explanation (three lines with "展开全部..." below when longer, unless shown whole), when it was set, and a chat
// button. Main run loop only.
class MVStudentTargetCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVStudentTargetCell";
    // The card without an explanation.
    static constexpr double kBaseHeight = 122;
    static constexpr double kBriefFontSize = 14;
    static constexpr double kBriefInset = 75;
    static constexpr double kShowAllGap = 2;
    static constexpr double kShowAllHeight = 18;

    static std::shared_ptr<MVStudentTargetCell> cell();

    MVStudentTargetCell();
    void awakeFromNib() override;

    void setCellWithTarget(const std::shared_ptr<MVTargetModel>& target, bool isShowAll);

    static double cellHeightWithTarget(const std::shared_ptr<MVTargetModel>& target, bool isShowAll);
    static bool isBriefLongWithTarget(const std::shared_ptr<MVTargetModel>& target);
    static bool isLongWithText(const std::string& text);
    // The explanation's height in the 14-point system font at the screen's width less 75 points.
    static double briefLabelHeightWithText(const std::string& text);
    static double briefLineHeight();

    void onChat();
    void onAvatar();
    void setDelegate(const std::shared_ptr<MVStudentTargetCellDelegate>& delegate) { delegate_ = delegate; }

    const std::shared_ptr<MVTargetModel>& target() const { return target_; }
    std::shared_ptr<MVAvatarImageView> avatarImageView() const { return avatarImageView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> goalsLabel() const { return goalsLabel_.lock(); }
    std::shared_ptr<ui::Label> durationLabel() const { return durationLabel_.lock(); }
    std::shared_ptr<ui::Label> briefLabel() const { return briefLabel_.lock(); }
    std::shared_ptr<ui::Label> showAllLabel() const { return showAllLabel_.lock(); }
    std::shared_ptr<ui::Label> timeLabel() const { return timeLabel_.lock(); }
    std::shared_ptr<ui::Button> chatButton() const { return chatButton_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> briefLabelHeightCt() const { return briefLabelHeightCt_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> briefLabelBottomCt() const { return briefLabelBottomCt_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> showAllLabelHeightCt() const { return showAllLabelHeightCt_.lock(); }

private:
    void buildUI();

    bool built_ = false;
    std::weak_ptr<MVAvatarImageView> avatarImageView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::weak_ptr<ui::Label> goalsLabel_;
    std::weak_ptr<ui::Label> durationLabel_;
    std::weak_ptr<ui::Label> briefLabel_;
    std::weak_ptr<ui::Label> showAllLabel_;
    std::weak_ptr<ui::Label> timeLabel_;
    std::weak_ptr<ui::Button> chatButton_;
    std::weak_ptr<ui::LayoutConstraint> briefLabelHeightCt_;
    std::weak_ptr<ui::LayoutConstraint> briefLabelBottomCt_;
    std::weak_ptr<ui::LayoutConstraint> showAllLabelHeightCt_;
    std::weak_ptr<MVStudentTargetCellDelegate> delegate_;
    std::shared_ptr<MVTargetModel> target_;
};
