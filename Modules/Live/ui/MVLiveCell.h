#pragma once

#include "Live/MVLiveModel.h"
#include "LiveUI/MVLiveStyle.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/ImageView/MVImageView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <string>

// The large live card of the live lists: cover with the state tag and the enrolled tag, the title, the owner, the
// count line, and the duration with the price. Every fill sets every part again, so a reused card keeps nothing
// of the live it showed before. Made with cell().
class MVLiveCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVLiveCell";
    static constexpr ui::Color kOrange = MVLiveStyle::kRowHighlight;
    static constexpr ui::Color kTipGray = MVLiveStyle::kRowTip;
    static constexpr ui::Color kSeparatorColor = MVLiveStyle::kRowSeparator;
    static constexpr double kSignedFlagWidth = 14;
    static constexpr double kSignedFlagGap = 5;

    static std::shared_ptr<MVLiveCell> cell();
    // Screen width × 160 ÷ 375 + 56.
    static double cellHeight();

    // The state tag of a live: its text, the text's colour and the skin image's name; `small` for the tiles.
    struct StateTag {
        std::string text;
        ui::Color color;
        std::string image;
    };
    static StateTag stateTagOfLive(const MVLiveModel& live, bool small);
    // The tag's skin image, stretched between its rounded ends to the tag's width.
    static std::shared_ptr<ui::Image> stateTagImage(const std::string& name);
    // "%@人在线", "%@人看过" or "%@人报名" with the matching count.
    static std::string countTextOfLive(const MVLiveModel& live);
    // "%@分钟 | 免费" or "%@分钟 | ￥%@".
    static std::string tipTextOfLive(const MVLiveModel& live);

    MVLiveCell();
    void awakeFromNib() override;

    void setCellWithLive(const std::shared_ptr<MVLiveModel>& live);
    void onAvatar();

    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    const std::shared_ptr<MVImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::ImageView>& stateImageView() const { return stateImageView_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Label>& userNameLabel() const { return userNameLabel_; }
    const std::shared_ptr<ui::Label>& enrolledLabel() const { return enrolledLabel_; }
    const std::shared_ptr<ui::View>& separatorView() const { return separatorView_; }
    const ui::LayoutConstraintRef& separatorViewHeightCt() const { return separatorViewHeightCt_; }
    const std::shared_ptr<ui::ImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const ui::LayoutConstraintRef& signedFlagImageViewWidthCt() const { return signedFlagImageViewWidthCt_; }
    const ui::LayoutConstraintRef& signedFlagImageViewRightCt() const { return signedFlagImageViewRightCt_; }

private:
    std::shared_ptr<MVImageView> coverImageView_;
    std::shared_ptr<ui::ImageView> stateImageView_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> numLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Label> userNameLabel_;
    std::shared_ptr<ui::Label> enrolledLabel_;
    std::shared_ptr<ui::View> separatorView_;
    ui::LayoutConstraintRef separatorViewHeightCt_;
    std::shared_ptr<ui::ImageView> signedFlagImageView_;
    ui::LayoutConstraintRef signedFlagImageViewWidthCt_;
    ui::LayoutConstraintRef signedFlagImageViewRightCt_;
    std::shared_ptr<MVLiveModel> live_;
};
