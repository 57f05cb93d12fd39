/*
 * Shows the signed-out start page and opens registration or sign-in from it. All logo and slogan
 * pictures for the language and edition combinations are built up front, stacked in the same two
 * places, and loading the view then unhides those that fit the running app. The two buttons push
 * their screens onto the navigation controller that holds this page. The status bar is hidden
 * while the page is showing and brought back when it goes.
 */
#include "Login/MVGuideController.h"

#include "Login/MVLoginController.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Bundle.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

using NavigationBar = UIViewControllerCustomNavigationBar;

namespace {

constexpr double kLogoSize = 120;
constexpr double kTextWidth = 260;
constexpr double kTextHeight = 60;
constexpr double kButtonHeight = 44;
constexpr double kButtonMargin = 30;

// Takes the picture from the skin by key and scales it to fit whole, so pictures of other
// proportions are not cropped or stretched by the fixed frames.
std::shared_ptr<ui::ImageView> imageView(const std::string& skinKey) {
    auto view = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey(skinKey));
    view->setContentMode(ui::ContentMode::ScaleAspectFit);
    return view;
}

std::shared_ptr<ui::Button> button(const std::string& title, ui::Color titleColor) {
    auto button = ui::View::create<ui::Button>();
    // The title passed in is the key looked up in the string table, not the final text.
    button->setTitle(platform::StringTable::shared().localizedString(title), ui::ControlStateNormal);
    button->setTitleColor(titleColor, ui::ControlStateNormal);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(MVGuideController::kButtonFontSize));
    // Half the height gives fully round ends: 44 / 2 = 22 points.
    button->layer().setCornerRadius(kButtonHeight / 2);
    return button;
}

} // namespace

void MVGuideController::viewDidLoad() {
    MVViewController::viewDidLoad();
    buildUI();

    const char* background = MVAppConfigManager::isKidsApp() ? "guide_background_kids.jpg" : "guide_background.jpg";
    // A missing picture leaves the plain background; nothing else depends on it.
    backgroundImageView_->setImage(ui::Image::fromFile(platform::Bundle::main().resourceFolder() / background));

    const bool chinese = MVAppConfigManager::isChineseLanguage();
    const bool kids = MVAppConfigManager::isKidsApp();
    // Starts from everything hidden, so each branch below names just what it shows. The two kids
    // branches show a text picture and no separate logo.
    for (const auto& view : {logoImageView_, textImageView_, logoEnImageView_, textEnImageView_, logoKidsImageView_,
                             logoKidsEnImageView_, textKidsImageView_, textKidsEnImageView_})
        view->setHidden(true);
    if (chinese && !kids) {
        logoImageView_->setHidden(false);
        textImageView_->setHidden(false);
    } else if (chinese) {
        textKidsImageView_->setHidden(false);
    } else if (!kids) {
        logoEnImageView_->setHidden(false);
        textEnImageView_->setHidden(false);
    } else {
        textKidsEnImageView_->setHidden(false);
    }
    // The teacher edition shows the logo alone.
    if (MVAppConfigManager::isTeacher()) {
        textImageView_->setHidden(true);
        textEnImageView_->setHidden(true);
    }
}

void MVGuideController::buildUI() {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    const auto& root = view();

    // Added first so that it lies beneath everything else on the page.
    backgroundImageView_ = ui::View::create<ui::ImageView>();
    backgroundImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    backgroundImageView_->setClipsToBounds(true);
    add(root, backgroundImageView_);
    for (auto attribute : {A::Top, A::Bottom, A::Left, A::Right})
        pin(backgroundImageView_, attribute, root, attribute);

    logoImageView_ = imageView("guide_logo");
    logoEnImageView_ = imageView("guide_logo_en");
    logoKidsImageView_ = imageView("guide_logo_kids");
    logoKidsEnImageView_ = imageView("guide_logo_kids_en");
    // The four logos share one frame; which one is seen depends on the hidden flags set in
    // viewDidLoad. A new variant must be added to that hiding loop too.
    for (const auto& logo : {logoImageView_, logoEnImageView_, logoKidsImageView_, logoKidsEnImageView_}) {
        add(root, logo);
        fix(logo, A::Width, kLogoSize);
        fix(logo, A::Height, kLogoSize);
        pin(logo, A::CenterX, root, A::CenterX);
        pin(logo, A::Top, root, A::Top, 120);
    }
    textImageView_ = imageView("guide_text");
    textEnImageView_ = imageView("guide_text_en");
    textKidsImageView_ = imageView("guide_text_kids");
    textKidsEnImageView_ = imageView("guide_text_kids_en");
    for (const auto& text : {textImageView_, textEnImageView_, textKidsImageView_, textKidsEnImageView_}) {
        add(root, text);
        fix(text, A::Width, kTextWidth);
        fix(text, A::Height, kTextHeight);
        pin(text, A::CenterX, root, A::CenterX);
        // The logo spans 120 to 240 points from the top, so the slogan at 270 leaves a gap of 30
        // below it.
        pin(text, A::Top, root, A::Top, 270);
    }

    auto skin = QBSkin::sharedManager();
    bnRegister_ = button("免费注册", kRegisterTitleColor);
    bnRegister_->setBackgroundImage(skin->imageForKey("button_green"), ui::ControlStateNormal);
    bnRegister_->setBackgroundImage(skin->imageForKey("button_green_hl"), ui::ControlStateHighlighted);
    // Cuts the background pictures to the rounded corners; without it their square corners would
    // show. The other button has a plain colour, which follows the corner radius by itself.
    bnRegister_->setClipsToBounds(true);
    bnLogIn_ = button("登录", kLogInTitleColor);
    bnLogIn_->setBackgroundColor(ui::Color::whiteColor());
    add(root, bnRegister_);
    add(root, bnLogIn_);
    for (const auto& bn : {bnRegister_, bnLogIn_}) {
        fix(bn, A::Height, kButtonHeight);
        pin(bn, A::Left, root, A::Left, kButtonMargin);
        pin(bn, A::Right, root, A::Right, -kButtonMargin);
    }
    // The buttons are stacked upwards from the bottom edge: the sign-in button covers 50 to 94
    // points above it, and the register button, 16 higher, covers 110 to 154.
    pin(bnLogIn_, A::Bottom, root, A::Bottom, -50);
    pin(bnRegister_, A::Bottom, bnLogIn_, A::Top, -16);

    // The buttons belong to this screen, so an action holding the screen strongly would form a
    // cycle and neither would be freed.
    auto weak = weakFrom(this);
    bnRegister_->addAction(
        platform::weakCall(weak, [](MVGuideController& self, ui::Control&, const ui::Event*) { self.onRegister(); }),
        ui::ControlEventTouchUpInside);
    bnLogIn_->addAction(
        platform::weakCall(weak, [](MVGuideController& self, ui::Control&, const ui::Event*) { self.onLogIn(); }),
        ui::ControlEventTouchUpInside);
    // Comes after all content is added, since the full-screen background would otherwise cover the
    // navigation bar.
    NavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

void MVGuideController::viewWillAppear(bool animated) {
    MVViewController::viewWillAppear(animated);
    NavigationBar::setStatusBarStyleDarkWithAnimated(false);
    // A clear bar lets the background picture show through to the top edge.
    if (auto bar = NavigationBar::qb_navigationBar(*this))
        UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::clearColor(), false, true);
    ui::Window::setStatusBarHidden(true);
}

void MVGuideController::viewWillDisappear(bool animated) {
    MVViewController::viewWillDisappear(animated);
    // Undoes the hiding from viewWillAppear, so that screens pushed from here get their status
    // bar.
    ui::Window::setStatusBarHidden(false);
}

void MVGuideController::onRegister() {
    // Made through the registry by name, with the form type as a parameter. The name has to be
    // registered beforehand; when no screen comes back, the tap does nothing.
    auto screen = MVScreenRegistry::makeScreen("MVInputPhoneNumController", {{"type", 0}});
    if (auto navigation = navigationController(); navigation && screen)
        navigation->pushViewController(screen, true);
}

void MVGuideController::onLogIn() {
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<MVLoginController>(), true);
}
