/*
 * Declares a fixed-height row that is filled by one call taking an avatar address and a name.
 */
#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <string>

// A student in a list: avatar and name, with a full line under the row.
class MVStudentCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVStudentCell";
    static constexpr double kHeight = 65;

    static std::shared_ptr<MVStudentCell> cell();
    static double classCellHeight() { return kHeight; }

    MVStudentCell();
    void awakeFromNib() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    // Sets both values on every call, so a reused row keeps neither the old name nor the old
    // address. A view that is not connected is skipped.
    void setCellWithAvatarUrl(const std::string& avatarUrl, const std::string& name);

private:
    void buildUI();

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
};
