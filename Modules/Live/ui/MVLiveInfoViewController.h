#pragma once

#include "Live/MVLiveBaseSession.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <string>

// The room's header layer: the owner's avatar and name, a status tip and the remaining time. Its contents change
// only through the setters. Main run loop only.
class MVLiveInfoViewController : public MVViewController {
public:
    static constexpr const char* kClassName = "MVLiveInfoViewController";
    // The tip's offset from the middle when it does not sit in the middle.
    static constexpr double kTipRaisedOffset = -80;

    static std::shared_ptr<MVLiveInfoViewController>
    initWithLiveSession(const std::shared_ptr<MVLiveBaseSession>& liveSession);

    void viewDidLoad() override;
    // Nothing: none of the base screen's bar styling.
    void viewWillAppear(bool animated) override;

    // A child screen of the parent, its view at the back of the superview with its four edges pinned.
    void addViewControllerToParentViewController(const std::shared_ptr<ui::ViewController>& parent,
                                                 const std::shared_ptr<ui::View>& superview);

    const std::optional<std::string>& tip() const { return tip_; }
    void setTip(const std::optional<std::string>& tip);
    const std::optional<std::string>& timeString() const { return timeString_; }
    // A non-empty text shows in the time button; an empty or missing one hides it.
    void setTimeString(const std::optional<std::string>& timeString);
    bool showUserAvatarAndName() const { return showUserAvatarAndName_; }
    void setShowUserAvatarAndName(bool show);
    bool isTipInCenter() const { return isTipInCenter_; }
    void setIsTipInCenter(bool inCenter);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& tipLabel() const { return tipLabel_; }
    const std::shared_ptr<ui::Button>& bnTime() const { return bnTime_; }
    const std::shared_ptr<ui::LayoutConstraint>& tipLabelCenterYCt() const { return tipLabelCenterYCt_; }
    const std::shared_ptr<MVLiveBaseSession>& liveSession() const { return liveSession_; }

private:
    void buildViews();
    void applyState();

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> tipLabel_;
    std::shared_ptr<ui::Button> bnTime_;
    std::shared_ptr<ui::LayoutConstraint> tipLabelCenterYCt_;
    std::shared_ptr<MVLiveBaseSession> liveSession_;
    std::optional<std::string> tip_;
    std::optional<std::string> timeString_;
    bool showUserAvatarAndName_ = false;
    bool isTipInCenter_ = false;
};
