#pragma once

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>

// What the teacher home does with its header's taps.
class MVTeacherHomeHeaderDelegate {
public:
    // The accept-calls button's action: the teacher is offline and goes online, or is online and stops.
    static constexpr int64_t kActionGoOnline = 1;
    static constexpr int64_t kActionGoOffline = 3;

    virtual ~MVTeacherHomeHeaderDelegate() = default;
    virtual void crownClicked() {}
    virtual void avatarClicked() {}
    virtual void rateDetailClicked() {}
    virtual void followerClicked() {}
    virtual void onlineButtonClickedWithAction(int64_t /*action*/) {}
};

// The teacher's own header over the home grid, drawn from the own profile. The teacher page's header of the
// same role can take its place through setMaker.
class MVTeacherHomeHeader : public ui::View {
public:
    using Maker = std::function<std::shared_ptr<MVTeacherHomeHeader>()>;

    static std::shared_ptr<MVTeacherHomeHeader> make();
    static void setMaker(Maker maker);

    virtual double viewHeight() const = 0;
    // Refreshes from the own profile.
    virtual void setViewWithDelegate(const std::shared_ptr<MVTeacherHomeHeaderDelegate>& delegate) = 0;
};

// The header built here: avatar, name, three figures and the accept-calls button, which reads "开始接单"
// while offline, "停止接单" while online, and shows the review state, disabled, until the teacher is approved.
class MVTeacherHomeHeaderView : public MVTeacherHomeHeader {
public:
    static constexpr double kHeight = 270;
    static constexpr double kPadHeight = 300;

    MVTeacherHomeHeaderView();

    double viewHeight() const override;
    void setViewWithDelegate(const std::shared_ptr<MVTeacherHomeHeaderDelegate>& delegate) override;

    void onOnline(ui::Control& sender);
    void onAvatar(ui::Control& sender);
    void onRate(ui::Control& sender);
    void onFollower(ui::Control& sender);

    const std::shared_ptr<ui::Button>& onlineButton() const { return onlineButton_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Button>& avatarButton() const { return avatarButton_; }
    const std::shared_ptr<ui::Button>& rateButton() const { return rateButton_; }
    const std::shared_ptr<ui::Button>& followerButton() const { return followerButton_; }

    void layoutSubviews() override;

private:
    std::weak_ptr<MVTeacherHomeHeaderDelegate> delegate_;
    std::shared_ptr<ui::Button> avatarButton_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> rateButton_;
    std::shared_ptr<ui::Button> followerButton_;
    std::shared_ptr<ui::Button> durationButton_;
    std::shared_ptr<ui::Button> onlineButton_;
    bool targetsEmpty_ = true;
};
