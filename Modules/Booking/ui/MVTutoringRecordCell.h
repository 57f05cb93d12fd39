#pragma once

#include "Booking/MVTutoringRecordModel.h"

#include "MediaUI/MVAudioButton.h"
#include "ReviewUI/MVStarView.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>

class MVTutoringRecordCell;

// What a record row tells its screen. Every operation is optional: the base does nothing.
class MVTutoringRecordCellDelegate {
public:
    virtual ~MVTutoringRecordCellDelegate() = default;
    virtual void avatarClickedAtCell(MVTutoringRecordCell& /*cell*/, const std::shared_ptr<MVUserModel>& /*user*/) {}
    virtual void audioClickedAtCell(MVTutoringRecordCell& /*cell*/,
                                    const std::shared_ptr<MVTutoringRecordModel>& /*orderTrack*/) {}
    virtual void moreClickedAtCell(MVTutoringRecordCell& /*cell*/,
                                   const std::shared_ptr<MVTutoringRecordModel>& /*orderTrack*/) {}
};

// One tutoring record: the other party's avatar, the course title or their nickname, when the call started, the
// student's comment, and the recording's button (or the call's length when there is none). The student editions
// add the rating (stars, or "待评分" for a paid call not rated yet) and the more button; the teacher edition the
// payment and the VIP mark.
class MVTutoringRecordCell : public MVTableViewCell, public MVAudioButtonDelegate {
public:
    static constexpr const char* kClassName = "MVTutoringRecordCell";
    static constexpr double kContentTopGap = 10;

    static std::shared_ptr<MVTutoringRecordCell> cell();

    MVTutoringRecordCell();
    void awakeFromNib() override;
    void buildUI();

    void setCellWithOrderTrack(const std::shared_ptr<MVTutoringRecordModel>& orderTrack, bool showRateHint,
                               const std::shared_ptr<MVTutoringRecordCellDelegate>& delegate);
    // Follows the shared player: playing, loading or stopped for this row's recording.
    void refreshAudioState();
    // The row's height at the width once filled (the template row's measure).
    double fittingHeightWithWidth(double width);

    void avatarClicked();
    void onMore();
    void audioButtonClicked() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& paymentLabel() const { return paymentLabel_; }
    const std::shared_ptr<MVAudioButton>& audioButton() const { return audioButton_; }
    const std::shared_ptr<ui::Button>& bnMore() const { return bnMore_; }
    const ui::LayoutConstraintRef& contentTopGapCt() const { return contentTopGapCt_; }
    const std::shared_ptr<ui::View>& starContainerView() const { return starContainerView_; }
    const std::shared_ptr<ui::ImageView>& vipFlagImageView() const { return vipFlagImageView_; }
    const std::shared_ptr<MVStarView>& starView() const { return starView_; }
    std::shared_ptr<MVTutoringRecordCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVTutoringRecordModel>& orderTrack() const { return orderTrack_; }

private:
    bool built_ = false;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> paymentLabel_;
    std::shared_ptr<MVAudioButton> audioButton_;
    std::shared_ptr<ui::Button> bnMore_;
    ui::LayoutConstraintRef contentTopGapCt_;
    std::shared_ptr<ui::View> starContainerView_;
    std::shared_ptr<ui::ImageView> vipFlagImageView_;
    std::shared_ptr<MVStarView> starView_;
    std::weak_ptr<MVTutoringRecordCellDelegate> delegate_;
    std::shared_ptr<MVTutoringRecordModel> orderTrack_;
};
