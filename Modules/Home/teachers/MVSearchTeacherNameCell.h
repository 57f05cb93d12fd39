/*
 * Declares the table row for a teacher found by name, loaded through cell() and refilled by
 * setCellWithTeacher.
 */
#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// A teacher found by name: avatar with flag, the name with the keyword marked, and the hours taught.
class MVSearchTeacherNameCell : public MVTableViewCell {
public:
    // Also the reuse identifier under which the table registers and dequeues this cell.
    static constexpr const char* kClassName = "MVSearchTeacherNameCell";
    // Used by the layout and, through cellHeight(), by the single-kind screen for its introduction
    // rows as well.
    static constexpr double kHeight = 64;

    static std::shared_ptr<MVSearchTeacherNameCell> cell();
    static double cellHeight() { return kHeight; }

    MVSearchTeacherNameCell();
    void awakeFromNib() override;

    void setCellWithTeacher(const std::shared_ptr<const MVTeacherModel>& teacher, const std::string& keyword);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }

private:
    void buildUI();

    // Filled through the outlets bound in the constructor; the setter checks the labels for null.
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
};
