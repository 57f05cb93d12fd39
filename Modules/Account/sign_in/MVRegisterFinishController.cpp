/*
 * Runs the last form of a registration: avatar, gender, nickname and password. viewDidLoad builds
 * the views, then sets delegates, default choices and keyboard observers. onRegister checks the
 * input, encodes the picture, signs the user up and only then uploads the picture; every path
 * after a successful sign-up ends in one closure that hides the overlay, reports and leaves.
 * phoneNum_, region_ and verifyCode_ are only read here, so they must be filled in before the user
 * registers. The form sits in one container, whose top constraint the keyboard handlers move.
 */
#include "Login/MVRegisterFinishController.h"

#include "Login/MVAccountFormScreens.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"

#include "Base/QBAdditions/QBStringAdditions.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/Calendar.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Keyboard.h"

using account_form::localized;
using MVCellLayout::add;
using MVCellLayout::fix;
using MVCellLayout::pin;
using A = ui::LayoutAttribute;

namespace {

using MVPalette::kMargin;
constexpr double kRegisterFinishFieldHeight = 44;
constexpr double kAvatarSide = 80;
constexpr double kAvatarTopGap = 30;
constexpr double kGenderWidth = 90;
constexpr double kGenderHeight = 34;
// Distance of each button's centre from the middle. The centres are 120 apart and each button is
// 90 wide, which leaves a gap of 30 between them.
constexpr double kGenderOffset = 60;
constexpr double kGenderTopGap = 36;
constexpr double kNameTopGap = 25;
constexpr double kRegisterTopGap = 30;
constexpr ui::Color kGenderColor = MVPalette::kSignInGreen;
constexpr ui::Color kGenderIdleColor = ui::Color::whiteColor();

ui::ImageRef genderBackground(ui::Color color) {
    return ui::Image::withColor(color, {kGenderWidth, kGenderHeight}, 2);
}

// The tag is what onSelectGender goes by to tell the two buttons apart, so the two must differ.
// Title and background swap together: medium text on white when idle, white text on green when
// selected.
std::shared_ptr<ui::Button> makeGenderButton(const std::string& title, long tag) {
    auto button = ui::View::create<ui::Button>();
    button->setTag(tag);
    button->setTitle(title, ui::ControlStateNormal);
    button->setTitleColor(MVPalette::kTextMedium, ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    button->setBackgroundImage(genderBackground(kGenderIdleColor), ui::ControlStateNormal);
    button->setBackgroundImage(genderBackground(kGenderColor), ui::ControlStateSelected);
    button->titleLabel()->setFont(UIFontEnlargedFontSize::systemFontOfSize(15));
    // Half the height, 17 of 34, makes the ends full half circles; it follows if the height
    // changes.
    button->layer().setCornerRadius(kGenderHeight / 2);
    button->layer().setBorderWidth(0.5);
    button->layer().setBorderColor(MVPalette::kFieldBorder);
    button->setClipsToBounds(true);
    return button;
}

// The avatar failed to upload after the account was made: said after the success toast has gone, so the
// two never cover each other.
void showAvatarFailureLater(const std::optional<std::string>& message) {
    // Without a reason the text stands alone; with one, a colon and the reason follow. An empty
    // message counts as no reason, so no colon is left dangling.
    std::string text = localized("头像上传失败");
    if (message && !message->empty())
        text += localized("：") + *message;
    // The toast constant is in milliseconds and the timer takes seconds. Dividing by 1000.0 keeps
    // the fraction: 1500 would give 1.5, where whole-number division would give 1. The closure
    // holds a copy of the text and no screen, so it works after the form has closed.
    platform::RunLoop::main().scheduleTimer(QBToast::kDurationMilliseconds / 1000.0, false,
                                            [text](platform::Timer&) { QBToast::showText(text); });
}

} // namespace

MVRegisterFinishController::~MVRegisterFinishController() = default;

void MVRegisterFinishController::viewDidLoad() {
    MVAutoHideKeyboardViewController::viewDidLoad();
    // Must come before the rest, which dereferences the widgets made there.
    buildUI();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("注册"));
    auto self = sharedFrom(this);

    // The avatar view belongs to the screen and keeps this handler, so the handler holds the
    // screen weakly to avoid a cycle.
    avatarImageView_->addTarget(platform::weakCall(
        std::weak_ptr<MVRegisterFinishController>(self),
        [](MVRegisterFinishController& screen, ui::GestureRecognizer&) { screen.avatarImageViewClicked(); }));
    keepBackgroundWhenHighlighted(*maleButton_);
    keepBackgroundWhenHighlighted(*femaleButton_);

    nameTextField_->setDelegate(self);
    nameTextField_->setReturnKeyType(ui::ReturnKeyType::Next);
    passwordTextField_->setDelegate(self);
    passwordTextField_->setReturnKeyType(ui::ReturnKeyType::Next);

    // Male is preselected unless isAppStoreReviewVersion() is true. In that case neither button
    // starts selected, and selectedGender returns kGenderNone until one is tapped.
    maleButton_->setSelected(!MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion());
    femaleButton_->setSelected(false);
    // The form has no birthday field, so this fixed date, 1 January 1990, is what goes out with
    // the sign-up unless birthday_ is changed elsewhere.
    birthday_ = platform::Calendar::dateFromComponents(1990, 1, 1, 0, 0, 0);

    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification center outlives any one screen, so a strong pointer in its observers would
    // keep this screen alive after it has closed.
    std::weak_ptr<MVRegisterFinishController> weak = self;
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVRegisterFinishController& screen, const platform::Notification& notification) {
            screen.keyboardWillShow(notification);
        }));
    keyboardHideToken_ = center.addObserver(
        ui::kKeyboardWillHideNotification, nullptr,
        platform::weakCall(weak, [](MVRegisterFinishController& screen, const platform::Notification& notification) {
            screen.keyboardWillHide(notification);
        }));
}

void MVRegisterFinishController::buildUI() {
    auto root = view();
    auto self = sharedFrom(this);

    // Everything moves together when the keyboard would cover the focused field; at rest its bottom is the
    // screen's.
    moveView_ = ui::View::create();
    moveView_->setBackgroundColor(ui::Color::clearColor());
    add(root, moveView_);
    // Kept in a member because the keyboard handlers move the whole form through this one
    // constant.
    moveViewTopGapCt_ = pin(moveView_, A::Top, root, A::Top, kMoveViewRestingTopGap);
    pin(moveView_, A::Left, root, A::Left);
    pin(moveView_, A::Right, root, A::Right);
    // The height is tied to the root and the bottom is not, so a new top gap shifts the container
    // without stretching or squeezing it.
    pin(moveView_, A::Height, root, A::Height, -kMoveViewRestingTopGap);
    // The own bar stays over the content as it moves up.
    UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);

    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    add(moveView_, avatarImageView_);
    pin(avatarImageView_, A::Top, moveView_, A::Top, kAvatarTopGap);
    pin(avatarImageView_, A::CenterX, moveView_, A::CenterX);
    fix(avatarImageView_, A::Width, kAvatarSide);
    fix(avatarImageView_, A::Height, kAvatarSide);
    // Only a placeholder: selectedImage_ stays null, so onRegister does not take it for a chosen
    // avatar.
    avatarImageView_->setImage(QBSkin::sharedManager()->imageForKey(MVAvatarImageView::kDefaultHead));
    avatarImageView_->setBackgroundColor(MVPalette::kHighlight);

    auto avatarHint = MVCellLayout::label(13, MVCellLayout::kDetailColor);
    avatarHint->setFont(UIFontEnlargedFontSize::systemFontOfSize(13));
    avatarHint->setText(localized("点击添加头像"));
    add(moveView_, avatarHint);
    pin(avatarHint, A::Top, avatarImageView_, A::Bottom, 8);
    pin(avatarHint, A::CenterX, moveView_, A::CenterX);

    maleButton_ = makeGenderButton(localized("男"), kMaleButtonTag);
    femaleButton_ = makeGenderButton(localized("女"), 0);
    for (const auto& [button, offset] :
         {std::pair{maleButton_, -kGenderOffset}, std::pair{femaleButton_, kGenderOffset}}) {
        add(moveView_, button);
        // The hint already starts 8 below the avatar, so 8 is taken off here: 8 and 28 make up the
        // 36, to which the hint's own height is added.
        pin(button, A::Top, avatarHint, A::Bottom, kGenderTopGap - 8);
        pin(button, A::CenterX, moveView_, A::CenterX, offset);
        fix(button, A::Width, kGenderWidth);
        fix(button, A::Height, kGenderHeight);
        button->addTarget(self, &MVRegisterFinishController::onGenderTapped, ui::ControlEventTouchUpInside);
    }

    nameTextField_ = account_form::makeField(localized("昵称(最多8个汉字)"), false);
    add(moveView_, nameTextField_);
    // Hangs from the male button only; that is enough, as both gender buttons share the same top
    // and height.
    pin(nameTextField_, A::Top, maleButton_, A::Bottom, kNameTopGap);
    pin(nameTextField_, A::Left, moveView_, A::Left);
    pin(nameTextField_, A::Right, moveView_, A::Right);
    fix(nameTextField_, A::Height, kRegisterFinishFieldHeight);

    passwordTextField_ = account_form::makeField(localized("密码(6~20位)"), true);
    add(moveView_, passwordTextField_);
    pin(passwordTextField_, A::Top, nameTextField_, A::Bottom, 0.5);
    pin(passwordTextField_, A::Left, moveView_, A::Left);
    pin(passwordTextField_, A::Right, moveView_, A::Right);
    fix(passwordTextField_, A::Height, kRegisterFinishFieldHeight);

    registerButton_ = account_form::makeGreenButton(localized("注册"));
    add(moveView_, registerButton_);
    pin(registerButton_, A::Top, passwordTextField_, A::Bottom, kRegisterTopGap);
    pin(registerButton_, A::Left, moveView_, A::Left, kMargin);
    pin(registerButton_, A::Right, moveView_, A::Right, -kMargin);
    fix(registerButton_, A::Height, kRegisterFinishFieldHeight);
    registerButton_->addTarget(self, &MVRegisterFinishController::onRegisterTapped, ui::ControlEventTouchUpInside);
}

void MVRegisterFinishController::keepBackgroundWhenHighlighted(ui::Button& button) {
    // Copies the background of the button's present state, so that a press does not change its
    // look. The copy does not follow later changes, which is why onSelectGender calls this again
    // after switching the selection.
    button.setBackgroundImage(button.currentBackgroundImage(), ui::ControlStateHighlighted);
}

void MVRegisterFinishController::avatarImageViewClicked() {
    // viewIfLoaded does not load a view just to close the keyboard, which view() could do.
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    auto self = sharedFrom(this);
    // A null image leaves the earlier choice in place. Otherwise the picture is both stored for
    // the upload and shown, so the user sees exactly what will be sent.
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(
        platform::weakCall(std::weak_ptr<MVRegisterFinishController>(self),
                           [](MVRegisterFinishController& screen, const ui::ImageRef& image) {
                               if (!image)
                                   return;
                               screen.selectedImage_ = image;
                               screen.avatarImageView_->setImage(image);
                           }),
        [] {});
}

// Adapts the control action to onSelectGender, which needs a ui::Button; a sender of another kind
// is ignored.
void MVRegisterFinishController::onGenderTapped(ui::Control& sender) {
    if (auto button = dynamic_cast<ui::Button*>(&sender))
        onSelectGender(*button);
}

void MVRegisterFinishController::onSelectGender(ui::Button& sender) {
    // Both states are derived from the one tag, so exactly one button ends up selected. Tapping
    // the selected button again changes nothing, and there is no way back to no choice.
    maleButton_->setSelected(sender.tag() == kMaleButtonTag);
    femaleButton_->setSelected(sender.tag() != kMaleButtonTag);
    keepBackgroundWhenHighlighted(*maleButton_);
    keepBackgroundWhenHighlighted(*femaleButton_);
}

// The buttons themselves hold the choice, so there is no separate field that could drift from what
// is shown.
int64_t MVRegisterFinishController::selectedGender() const {
    if (maleButton_->isSelected())
        return kGenderMale;
    if (femaleButton_->isSelected())
        return kGenderFemale;
    return kGenderNone;
}

void MVRegisterFinishController::onRegisterTapped(ui::Control&) {
    onRegister();
}

// The checks run in the order name, password, picture, and the first that fails shows its toast
// and stops. The overlay appears only after all of them, so no early return has to hide it.
void MVRegisterFinishController::onRegister() {
    // The trimmed name is the one that is counted and sent, so a name made of spaces alone is
    // refused as empty.
    const std::string name = account_form::trimmed(nameTextField_->text());
    if (name.empty()) {
        QBToast::showText(localized("请填写昵称"));
        return;
    }
    // The limit is also written out in two texts, as 8 Chinese characters in the placeholder and
    // 16 characters in this toast; changing the constant means changing both.
    if (countWord(name) > kNameMaxWordCount) {
        QBToast::showText(localized("昵称最多16个字符"));
        return;
    }
    // Unlike the name, the password is not trimmed: spaces count and are sent as typed.
    const std::string password = passwordTextField_->text();
    if (auto error = account_form::passwordLengthError(password)) {
        QBToast::showText(*error);
        return;
    }
    // A picture is required except when isAppStoreReviewVersion() is true; this is the one way to
    // get past here without an avatar.
    if (!selectedImage_ && !MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion()) {
        QBToast::showText(localized("请添加头像"));
        return;
    }

    // The picture is encoded now: the screen may be gone when the registration answers.
    std::optional<std::string> avatarData;
    if (selectedImage_)
        avatarData = selectedImage_->jpegData(kAvatarJpegQuality);
    // Kept apart from avatarData because an empty avatarData has two meanings: no picture was
    // chosen, or the chosen one could not be encoded. Only the second is reported as a failure.
    const bool hasAvatar = selectedImage_ != nullptr;

    // The overlay stays up across both requests, the sign-up and the upload, until finish hides
    // it.
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // Runs after the account exists, so it reports success even when the avatar failed; that
    // failure is added as a second toast. Overlay and toasts work without the screen, and only
    // leaving the flow needs it, hence the weak pointer.
    auto finish = [weak](std::optional<std::string> avatarFailure, bool avatarFailed) {
        QBHub::hideHud();
        QBToast::showText(localized("注册成功"));
        if (avatarFailed)
            showAvatarFailureLater(avatarFailure);
        if (auto self = weak.lock())
            self->onDismiss();
    };
    // Three ways on from a successful sign-up: no picture, finish at once; a picture that would
    // not encode, finish with a failure but no reason; otherwise upload, and pass on the service's
    // message if that fails. The closure carries its own copy of the data and does not touch the
    // screen.
    auto success = [finish, hasAvatar, avatarData] {
        if (!hasAvatar) {
            finish(std::nullopt, false);
            return;
        }
        if (!avatarData) {
            finish(std::nullopt, true);
            return;
        }
        MVAccountManager::sharedManager()->uploadAvatar(
            *avatarData, [finish] { finish(std::nullopt, false); },
            [finish](const QBError& error) { finish(error.errMessage, true); });
    };
    auto failure = MVRequestWithHud::failure();
    MVAccountManager::sharedManager()->userSignUpWithPhone(
        phoneNum_, region_, MVAppConfigManager::currectIdentityType(), password, verifyCode_, name, "", birthday_,
        selectedGender(), std::move(success), std::move(failure));
}

void MVRegisterFinishController::onDismiss() {
    account_form::leaveSignInFlow(*this);
}

// Lifts the form just enough to keep the focused field above the keyboard. Example with a gap of
// 10: container height 600, field bottom 400, keyboard 260. Below the field are 200, needed are
// 270, so the top gap becomes the resting gap minus 70.
void MVRegisterFinishController::keyboardWillShow(const platform::Notification& notification) {
    const auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    if (!end || !moveView_)
        return;
    std::shared_ptr<ui::View> focused;
    // Only direct children are searched, which is enough because both text fields are added
    // straight to moveView_. A field nested deeper would not be found and the form would stay put.
    for (const auto& subview : moveView_->subviews())
        if (subview->isFirstResponder())
            focused = subview;
    if (!focused)
        return;
    auto superview = focused->superview();
    if (!superview)
        return;
    // Field frame and container height are in the same coordinates, those of the container, so the
    // difference does not depend on how far it has already moved.
    const double height = superview->bounds().size.height;
    const double bottom = focused->frame().origin.y + focused->frame().size.height;
    const double room = end->size.height + kKeyboardGap;
    // There is room enough below the field, so the form stays where it is.
    if (height - bottom >= room)
        return;
    // Measured from the resting place: the field's place in the content does not change as the content
    // moves, so adding to the current gap would carry it further up with every focus change.
    moveContentTo(kMoveViewRestingTopGap + (height - bottom) - room);
}

void MVRegisterFinishController::keyboardWillHide(const platform::Notification&) {
    // Moves back only if the form was lifted, which saves a needless animation when the keyboard
    // never covered the field.
    if (moveViewTopGapCt_ && moveViewTopGapCt_->constant() < kMoveViewRestingTopGap)
        moveContentTo(kMoveViewRestingTopGap);
}

void MVRegisterFinishController::moveContentTo(double topGap) {
    // Setting the constant moves nothing by itself; the layout pass inside the animation block
    // does, and that makes the move gradual. The block holds the root view strongly, so the view
    // lasts until the block has run.
    moveViewTopGapCt_->setConstant(topGap);
    auto root = view();
    ui::View::animateWithDuration(kMoveDuration, [root] { root->layoutIfNeeded(); });
}

// From the name field the focus goes on to the password; editing has to end first, or it would end
// the new focus as well. From the password field the key only closes the keyboard and does not
// submit the form.
std::optional<bool> MVRegisterFinishController::textFieldShouldReturn(ui::TextField& textField) {
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    if (&textField == nameTextField_.get()) {
        passwordTextField_->becomeFirstResponder();
        return true;
    }
    return false;
}
