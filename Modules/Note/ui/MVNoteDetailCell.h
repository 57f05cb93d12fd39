#pragma once

#include "Note/MVNoteModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Controls/MVLabel.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "MediaUI/MVPhotoDisplayView.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

// The note on its page: title, author, time, views, the text (long press: "复制") and the pictures. It measures
// itself for the note it was given; cellHeight is then its height.
class MVNoteDetailCell : public MVTableViewCell {
public:
    static constexpr double kMargin = 15;
    static constexpr double kAvatarSide = 36;
    // Above the pictures when there are any.
    static constexpr double kImageGap = 10;

    static std::shared_ptr<MVNoteDetailCell> cell();
    MVNoteDetailCell();

    void setCellWithNote(const std::shared_ptr<MVNoteModel>& note);
    void layoutSubviews() override;

    // Opens the author's page on the screen in front.
    void onAvatar();
    void copyContent() const;

    const std::shared_ptr<MVNoteModel>& note() const { return note_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const std::shared_ptr<MVLabel>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<MVPhotoDisplayView>& imageContainer() const { return imageContainer_; }
    double imageContainerTop() const { return imageContainerTop_; }
    double imageContainerHeight() const { return imageContainerHeight_; }

private:
    // Places every view for the width and gives the height the row needs.
    double layoutForWidth(double width);

    std::shared_ptr<MVNoteModel> note_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::ImageView> watchFlagImageView_;
    std::shared_ptr<ui::Label> numLabel_;
    std::shared_ptr<MVLabel> contentLabel_;
    std::shared_ptr<MVPhotoDisplayView> imageContainer_;
    double imageContainerTop_ = 0;
    double imageContainerHeight_ = 0;
};
