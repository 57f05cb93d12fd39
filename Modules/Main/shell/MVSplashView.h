#pragma once

#include "Main/MVSplashActionModel.h"

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <memory>

class MVSplashView;

class MVSplashViewDelegate {
public:
    virtual ~MVSplashViewDelegate() = default;
    virtual void actionClickedAtSplashView(MVSplashView& splashView) = 0;
    virtual void skipClickedAtSplashView(MVSplashView& splashView) = 0;
};

// The full-screen splash: the configured image (from the image cache only) with a tap that runs its action,
// and a "跳过" button that closes it. Its layout is registered under the class name.
class MVSplashView : public ui::View, public ui::NibOwner {
public:
    static constexpr char kNibName[] = "MVSplashView";
    static constexpr double kSkipCornerRadius = 4;
    static constexpr double kSkipWidth = 54;
    static constexpr double kSkipHeight = 28;
    static constexpr double kSkipRightGap = 15;
    static constexpr double kSkipTopGap = 30;
    static constexpr double kSkipFontSize = 14;

    // Sized to the main screen at the origin; none when the layout could not be loaded.
    static std::shared_ptr<MVSplashView> splashViewWithActionModel(const std::shared_ptr<MVSplashActionModel>& model);

    MVSplashView();

    std::shared_ptr<ui::ImageView> splashImageView() const { return splashImageView_.lock(); }
    std::shared_ptr<ui::Button> bnSkip() const { return bnSkip_.lock(); }
    const std::shared_ptr<MVSplashActionModel>& splashActionModel() const { return splashActionModel_; }

    void setDelegate(std::weak_ptr<MVSplashViewDelegate> delegate) { delegate_ = std::move(delegate); }

    static void registerNib();

private:
    void onImageTapped();
    void onSkip();

    std::weak_ptr<ui::ImageView> splashImageView_;
    std::weak_ptr<ui::Button> bnSkip_;
    std::shared_ptr<MVSplashActionModel> splashActionModel_;
    std::weak_ptr<MVSplashViewDelegate> delegate_;
};
