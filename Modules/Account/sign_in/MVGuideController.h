#pragma once

#include "Interface/Base/MVViewController.h"

#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/ImageView.h"

#include <memory>

// What a person sees while no user is signed in: a full-screen picture with the product's logo and slogan, and
// the buttons that start a registration or open the sign-in screen. The application makes it the root of a new
// navigation controller; the sign-in flow's screens are pushed over it and know the signed-out flow by it.
class MVGuideController : public MVViewController {
public:
    static constexpr double kButtonFontSize = 18;
    static constexpr ui::Color kRegisterTitleColor = ui::Color::whiteColor();
    static constexpr ui::Color kLogInTitleColor = MVPalette::kTextBody;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return true; }

    void onRegister();
    void onLogIn();

    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<ui::ImageView>& textImageView() const { return textImageView_; }
    const std::shared_ptr<ui::ImageView>& logoEnImageView() const { return logoEnImageView_; }
    const std::shared_ptr<ui::ImageView>& textEnImageView() const { return textEnImageView_; }
    const std::shared_ptr<ui::ImageView>& logoKidsImageView() const { return logoKidsImageView_; }
    const std::shared_ptr<ui::ImageView>& logoKidsEnImageView() const { return logoKidsEnImageView_; }
    const std::shared_ptr<ui::ImageView>& textKidsImageView() const { return textKidsImageView_; }
    const std::shared_ptr<ui::ImageView>& textKidsEnImageView() const { return textKidsEnImageView_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::Button>& bnRegister() const { return bnRegister_; }
    const std::shared_ptr<ui::Button>& bnLogIn() const { return bnLogIn_; }

private:
    void buildUI();

    std::shared_ptr<ui::ImageView> logoImageView_;
    std::shared_ptr<ui::ImageView> textImageView_;
    std::shared_ptr<ui::ImageView> logoEnImageView_;
    std::shared_ptr<ui::ImageView> textEnImageView_;
    std::shared_ptr<ui::ImageView> logoKidsImageView_;
    std::shared_ptr<ui::ImageView> logoKidsEnImageView_;
    std::shared_ptr<ui::ImageView> textKidsImageView_;
    std::shared_ptr<ui::ImageView> textKidsEnImageView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Button> bnRegister_;
    std::shared_ptr<ui::Button> bnLogIn_;
};
