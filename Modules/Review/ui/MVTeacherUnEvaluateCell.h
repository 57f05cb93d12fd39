#pragma once

#include "Review/MVEvaluateForStudentModel.h"

#include "MediaUI/MVAudioButton.h"
#include "People/MVUserModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>

class MVTeacherUnEvaluateCell;

// What a pending evaluation's row tells its screen. Both are optional: the base does nothing.
class MVTeacherUnEvaluateCellDelegate {
public:
    virtual ~MVTeacherUnEvaluateCellDelegate() = default;
    virtual void avatarClickedAtCell(MVTeacherUnEvaluateCell& /*cell*/, const std::shared_ptr<MVUserModel>& /*user*/) {}
    virtual void audioClickedAtCell(MVTeacherUnEvaluateCell& /*cell*/,
                                    const std::shared_ptr<MVEvaluateForStudentModel>& /*evaluate*/) {}
};

// One call still waiting for the teacher's evaluation: the student's avatar and name, when the call was,
// "待评测 >", and the call's recording (its button follows the shared player) or, without one, its length.
// Main run loop only.
class MVTeacherUnEvaluateCell : public MVTableViewCell, public MVAudioButtonDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherUnEvaluateCell";

    static double cellHeight() { return 110; }
    static std::shared_ptr<MVTeacherUnEvaluateCell> cell();

    MVTeacherUnEvaluateCell();
    void awakeFromNib() override;

    void setCellWithEvaluate(const std::shared_ptr<MVEvaluateForStudentModel>& evaluate,
                             const std::shared_ptr<MVTeacherUnEvaluateCellDelegate>& delegate);
    // The button's state for this row's recording: loading or playing while the shared player has it, else
    // stopped.
    static int64_t audioStateFor(const MVEvaluateForStudentModel& evaluate);

    void avatarClicked();
    void audioButtonClicked() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<MVAudioButton>& audioButton() const { return audioButton_; }
    const std::shared_ptr<MVEvaluateForStudentModel>& evaluate() const { return evaluate_; }

private:
    void buildUI();

    bool built_ = false;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<MVAudioButton> audioButton_;
    std::weak_ptr<MVTeacherUnEvaluateCellDelegate> delegate_;
    std::shared_ptr<MVEvaluateForStudentModel> evaluate_;
};
