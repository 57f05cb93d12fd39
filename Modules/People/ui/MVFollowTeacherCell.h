#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"

#include <functional>
#include <memory>

// A followed teacher in the grid: avatar with flag, hat and status dot, name, and the main tag's name. The
// discovery tile takes its place once it registers itself here, so the people screens need not link it.
class MVFollowTeacherCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MVUserCell";

    using Maker = std::function<std::shared_ptr<ui::CollectionViewCell>()>;
    using Filler = std::function<void(ui::CollectionViewCell& cell, const std::shared_ptr<MVTeacherModel>& teacher,
                                      bool showCrown)>;
    // The grid's tile and how to fill it; empty functions bring back this cell.
    static void setTeacherCell(Maker maker, Filler filler);
    static std::shared_ptr<ui::CollectionViewCell> makeTeacherCell();
    static void fillTeacherCell(ui::CollectionViewCell& cell, const std::shared_ptr<MVTeacherModel>& teacher,
                                bool showCrown);

    MVFollowTeacherCell();

    void setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher, bool showCrown);
    void prepareForReuse() override;
    void layoutSubviews() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& labelLabel() const { return labelLabel_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> labelLabel_;
};
