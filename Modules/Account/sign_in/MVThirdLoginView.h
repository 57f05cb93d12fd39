#pragma once

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The WeChat and QQ sign-in buttons under the phone forms. A tap runs the kit's sign-in and, when the kit hands
// back an identity, signs in to the service with it; the account then posts the user sign-in, on which the
// application swaps its root. The host decides whether the view shows and may add an action to each button.
class MVThirdLoginView : public ui::View, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVThirdLoginView";
    // The platform numbers of the kits and of the account's sign-in.
    static constexpr int64_t kPlatformQQ = 1;
    static constexpr int64_t kPlatformWeChat = 2;

    using Clicked = std::function<void()>;

    // Made in code; a view made from a layout runs the same set-up when it wakes.
    static std::shared_ptr<MVThirdLoginView> create(const ui::Rect& frame = {});

    MVThirdLoginView();
    explicit MVThirdLoginView(const ui::Rect& frame);

    void awakeFromNib() override;
    void layoutSubviews() override;

    void onWeChatLogin();
    void onQQLogin();
    void dealWithSuccess();
    void dealWithFailure(const std::optional<std::string>& message);

    const Clicked& weChatClicked() const { return weChatClicked_; }
    void setWeChatClicked(Clicked clicked) { weChatClicked_ = std::move(clicked); }
    const Clicked& qqClicked() const { return qqClicked_; }
    void setQqClicked(Clicked clicked) { qqClicked_ = std::move(clicked); }

    const std::shared_ptr<ui::Label>& thirdLoginTipLabel() const { return thirdLoginTipLabel_; }
    const std::shared_ptr<ui::Button>& bnWeChatLogin() const { return bnWeChatLogin_; }
    const std::shared_ptr<ui::Button>& bnQQLogin() const { return bnQQLogin_; }
    const std::shared_ptr<ui::View>& myView() const { return myView_; }

private:
    void setUp();
    void signInWithPlatform(int64_t platform, const Clicked& clicked);

    Clicked weChatClicked_;
    Clicked qqClicked_;
    std::shared_ptr<ui::Label> thirdLoginTipLabel_;
    std::shared_ptr<ui::Button> bnWeChatLogin_;
    std::shared_ptr<ui::Button> bnQQLogin_;
    std::shared_ptr<ui::View> myView_;
    bool setUp_ = false;
};
