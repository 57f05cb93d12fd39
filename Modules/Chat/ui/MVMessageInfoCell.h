/*
 * Declares the row cell, whose outlets start out null and get their views when the layout is
 * connected. cell() produces a connected row, and setCellWithMessageInfoViewModel copies a model's
 * values into it. The model is not kept, so a later change to it shows only after another fill.
 */
#pragma once

#include "ChatUI/MVMessageInfoViewModel.h"

#include "Interface/Badge/MVBadgeView.h"
#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>

// A row of the messages tab: avatar with the peer's badge picture, name with the group and quiet marks, the
// preview, the time and the unread count.
class MVMessageInfoCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVMessageInfoCell";
    static constexpr double kHeight = 75;
    static constexpr double kPadHeight = 85;
    // Width of the quiet mark while it is shown; the constraint is set to 0 otherwise.
    static constexpr double kQuietWidth = 26;
    // Sizes both the mark's view and the clear image that stands in when there is no mark, so the
    // two should change together. The height is also used for the quiet mark.
    static constexpr double kFlagWidth = 10;
    static constexpr double kFlagHeight = 17;
    static constexpr int64_t kBadgeMax = 99;

    static std::shared_ptr<MVMessageInfoCell> cell();
    static double cellHeight();

    // Only binds the outlet names. A cell made directly has null views and its accessors return
    // null; use cell() for a row that can be shown.
    MVMessageInfoCell();
    void awakeFromNib() override;

    void setCellWithMessageInfoViewModel(const MVMessageInfoViewModel& model);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<MVImageView>& specialImageView() const { return specialImageView_; }
    const std::shared_ptr<ui::ImageView>& specialMaskImageView() const { return specialMaskImageView_; }
    const std::shared_ptr<ui::ImageView>& groupFlagImageView() const { return groupFlagImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<MVBadgeView>& badgeView() const { return badgeView_; }
    const std::shared_ptr<ui::View>& quietView() const { return quietView_; }
    const ui::LayoutConstraintRef& quietViewWidthCt() const { return quietViewWidthCt_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<MVImageView> specialImageView_;
    std::shared_ptr<ui::ImageView> specialMaskImageView_;
    std::shared_ptr<ui::ImageView> groupFlagImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<MVBadgeView> badgeView_;
    std::shared_ptr<ui::View> quietView_;
    // The width constraint of quietView_, adjusted on each fill.
    ui::LayoutConstraintRef quietViewWidthCt_;
};
