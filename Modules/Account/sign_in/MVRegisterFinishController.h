#pragma once

#include "Interface/Base/MVAutoHideKeyboardViewController.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/LayoutConstraint.h"
#include "ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The last step of a registration: nickname, password, gender and (outside the store-review mode) an avatar;
// registers the account, which signs the new user in, then uploads the avatar.
class MVRegisterFinishController : public MVAutoHideKeyboardViewController, public ui::TextFieldDelegate {
public:
    // Gender codes sent to the service.
    static constexpr int64_t kGenderNone = 0;
    static constexpr int64_t kGenderMale = 1;
    static constexpr int64_t kGenderFemale = 2;
    static constexpr long kMaleButtonTag = 1;
    // The content's top gap at rest: below the own navigation bar.
    static constexpr double kMoveViewRestingTopGap = 64;
    // The focused field stays this far above the keyboard.
    static constexpr double kKeyboardGap = 10;
    static constexpr double kMoveDuration = 0.3;
    // Display units (a Chinese character one, a Latin letter half).
    static constexpr int64_t kNameMaxWordCount = 8;
    static constexpr double kAvatarJpegQuality = 0.5;

    ~MVRegisterFinishController() override;

    // Before the view loads.
    const std::string& phoneNum() const { return phoneNum_; }
    void setPhoneNum(std::string phone) { phoneNum_ = std::move(phone); }
    const std::string& region() const { return region_; }
    void setRegion(std::string region) { region_ = std::move(region); }
    const std::string& verifyCode() const { return verifyCode_; }
    void setVerifyCode(std::string code) { verifyCode_ = std::move(code); }

    void viewDidLoad() override;

    void avatarImageViewClicked();
    void onSelectGender(ui::Button& sender);
    void onRegister();
    void onDismiss();
    void keyboardWillShow(const platform::Notification& notification);
    void keyboardWillHide(const platform::Notification& notification);
    std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Button>& maleButton() const { return maleButton_; }
    const std::shared_ptr<ui::Button>& femaleButton() const { return femaleButton_; }
    const std::shared_ptr<ui::TextField>& nameTextField() const { return nameTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& registerButton() const { return registerButton_; }
    const ui::ImageRef& selectedImage() const { return selectedImage_; }
    double birthday() const { return birthday_; }
    const ui::LayoutConstraintRef& moveViewTopGapCt() const { return moveViewTopGapCt_; }
    const std::shared_ptr<ui::View>& moveView() const { return moveView_; }

private:
    void buildUI();
    void onGenderTapped(ui::Control& sender);
    void onRegisterTapped(ui::Control& sender);
    // Pressing a gender button shows the picture of the state it is in, so it never flashes.
    static void keepBackgroundWhenHighlighted(ui::Button& button);
    int64_t selectedGender() const;
    void moveContentTo(double topGap);

    std::string phoneNum_;
    std::string region_ = "86";
    std::string verifyCode_;
    ui::ImageRef selectedImage_;
    double birthday_ = 0;

    std::shared_ptr<ui::View> moveView_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Button> maleButton_;
    std::shared_ptr<ui::Button> femaleButton_;
    std::shared_ptr<ui::TextField> nameTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::Button> registerButton_;
    ui::LayoutConstraintRef moveViewTopGapCt_;
    platform::NotificationToken keyboardShowToken_;
    platform::NotificationToken keyboardHideToken_;
};
