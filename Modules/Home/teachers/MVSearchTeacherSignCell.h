#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// A teacher found by introduction: avatar with flag and the introduction on one line, brought forward to the
// keyword when it lies far in.
class MVSearchTeacherSignCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVSearchTeacherSignCell";
    static constexpr double kHeight = 64;

    static std::shared_ptr<MVSearchTeacherSignCell> cell();
    static double cellHeight() { return kHeight; }

    MVSearchTeacherSignCell();
    void awakeFromNib() override;

    void setCellWithTeacher(const std::shared_ptr<const MVTeacherModel>& teacher, const std::string& keyword);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& signLabel() const { return signLabel_; }

private:
    void buildUI();

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> signLabel_;
};
