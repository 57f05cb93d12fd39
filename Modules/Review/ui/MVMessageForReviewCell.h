/*
 * Declares a table row for a comment notice that is obtained from cell and filled with
 * setCellWithReviewModel, which may be called again to reuse the row.
 */
#pragma once

#include "Review/MVReviewMessageModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>

// A comment notice: the commenter's avatar and name, the comment and how long ago it came.
class MVMessageForReviewCell : public MVTableViewCell {
public:
    // Also the name under which cell loads the layout.
    static constexpr const char* kClassName = "MVMessageForReviewCell";
    static constexpr double kHeight = 75;

    static std::shared_ptr<MVMessageForReviewCell> cell();

    MVMessageForReviewCell();
    void awakeFromNib() override;

    void setCellWithReviewModel(const MVReviewMessageModel& notice);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }

private:
    // These stay null until loading the layout connects them. Filling does not check for that, so
    // a cell made directly with the constructor must not be filled.
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
};
