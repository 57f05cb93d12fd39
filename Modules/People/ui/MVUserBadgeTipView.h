#pragma once

#include "People/MVStudentModel.h"
#include "PeopleUI/MVPeopleStyle.h"

#include "Interface/ImageView/MVImageView.h"
#include "Interface/PopView/QBPopView.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// The badge pop-up: the badge's picture over its decoration, its name and a line of text. For a badge just
// earned the line congratulates; opened from a badge list it describes the badge, in grey when not yet earned.
class MVUserBadgeTipView : public QBPopView {
public:
    static constexpr const char* kNibName = "MVUserBadgeTipView";
    static constexpr double kWidth = 270;
    static constexpr ui::Color kEarnedTitleColor = MVPeopleStyle::kEarnedBadgeTitle;
    static constexpr ui::Color kGrayTitleColor = MVPeopleStyle::kMissingBadgeTitle;
    static constexpr ui::Color kContentColor = MVPeopleStyle::kBadgeText;
    static constexpr const char* kEffectImage = "icon_user_badge_effect";
    static constexpr const char* kGrayEffectImage = "icon_user_badge_effect_gray";
    static constexpr const char* kNewBadgeText = "恭喜你获得新的徽章！";

    // Over the top-most screen's window; a tap beside it closes it.
    MVUserBadgeTipView(std::shared_ptr<MVUserBadgeModel> badge, bool isReceiveNewBadge);
    static void registerNib();

    // The close button.
    void onCancel();

    const std::shared_ptr<MVUserBadgeModel>& badge() const { return badge_; }
    const std::shared_ptr<MVImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& effectImageView() const { return effectImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    // The address the picture was loaded from.
    const std::optional<std::string>& imageUrl() const { return imageUrl_; }
    const std::string& effectImageName() const { return effectImageName_; }

private:
    std::shared_ptr<MVUserBadgeModel> badge_;
    std::shared_ptr<MVImageView> imageView_;
    std::shared_ptr<ui::ImageView> effectImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::optional<std::string> imageUrl_;
    std::string effectImageName_;
};
