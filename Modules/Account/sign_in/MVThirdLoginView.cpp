/*
 * Shows two platform buttons and runs a sign-in in two stages: the social helper obtains an
 * identity, then the account manager signs in with it. The constructor binds outlets and actions
 * by name, and setUp then loads a code-built layout that connects the same names, so the order and
 * the spelling both matter. The sign-in callbacks capture no view, which lets a started sign-in
 * finish after the view has gone.
 */
#include "Login/MVThirdLoginView.h"

#include "Account/MVAccountManager.h"
#include "Share/QBSocialHelper.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "Interface/Toast/QBToast.h"

#include "Interface/Skin/MVPalette.h"
#include "platform/StringTable.h"
#include "platform/kits/SocialKit.h"

namespace {

constexpr double kButtonSize = 44;
constexpr double kButtonGap = 60;
constexpr ui::Color kTipColor = MVPalette::kTextSoft;

// Stands in for a nib file: it returns a single top-level view, the one setUp receives as the last
// top-level object. The outlet and action names must match those bound in the constructor.
std::vector<ui::ViewRef> buildThirdLoginViewLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto content = ui::View::create();
    content->setBackgroundColor(ui::Color::clearColor());
    auto tip = label(13, kTipColor);
    tip->setTextAlignment(ui::TextAlignment::Center);
    auto skin = QBSkin::sharedManager();
    auto weChat = ui::View::create<ui::Button>();
    weChat->setImage(skin->imageForKey("login_icon_wechat"), ui::ControlStateNormal);
    auto qq = ui::View::create<ui::Button>();
    qq->setImage(skin->imageForKey("login_icon_qq"), ui::ControlStateNormal);
    add(content, tip);
    add(content, weChat);
    add(content, qq);
    pin(tip, A::Top, content, A::Top);
    pin(tip, A::CenterX, content, A::CenterX);
    // The offsets are measured between centres, not edges. In a content 300 wide the centres fall
    // at 90 and 210, so the 44-wide buttons cover 68 to 112 and 188 to 232, leaving 76 between
    // them.
    for (const auto& [button, offset] : {std::pair{weChat, -kButtonGap}, std::pair{qq, kButtonGap}}) {
        fix(button, A::Width, kButtonSize);
        fix(button, A::Height, kButtonSize);
        pin(button, A::Top, tip, A::Bottom, 15);
        pin(button, A::CenterX, content, A::CenterX, offset);
    }
    context.connectOutlet("thirdLoginTipLabel", tip);
    context.connectOutlet("bnWeChatLogin", weChat);
    context.connectOutlet("bnQQLogin", qq);
    context.connectAction(*weChat, ui::ControlEventTouchUpInside, "onWeChatLogin:");
    context.connectAction(*qq, ui::ControlEventTouchUpInside, "onQQLogin:");
    return {content};
}

// The ends of a sign-in are the same whether or not the view is still there: the account goes on without it.
void finishWithSuccess() {
    QBHub::hideHud();
    QBToast::showText(platform::StringTable::shared().localizedString("登录成功"));
}

void finishWithFailure(const std::optional<std::string>& message) {
    QBHub::hideHud();
    QBToast::showText(message);
}

} // namespace

std::shared_ptr<MVThirdLoginView> MVThirdLoginView::create(const ui::Rect& frame) {
    auto view = std::make_shared<MVThirdLoginView>(frame);
    // Construction only binds the names; without this call the view would have no content.
    view->setUp();
    return view;
}

MVThirdLoginView::MVThirdLoginView() : MVThirdLoginView(ui::Rect{}) {}

MVThirdLoginView::MVThirdLoginView(const ui::Rect& frame) : ui::View(frame) {
    bindOutlet("thirdLoginTipLabel", thirdLoginTipLabel_);
    bindOutlet("bnWeChatLogin", bnWeChatLogin_);
    bindOutlet("bnQQLogin", bnQQLogin_);
    bindAction("onWeChatLogin:", [this](ui::Control&) { onWeChatLogin(); });
    bindAction("onQQLogin:", [this](ui::Control&) { onQQLogin(); });
}

void MVThirdLoginView::awakeFromNib() {
    ui::View::awakeFromNib();
    setUp();
}

void MVThirdLoginView::setUp() {
    // Both create and awakeFromNib lead here, and a second pass would add a second copy of the
    // content.
    if (setUp_)
        return;
    setUp_ = true;
    // The layout is registered under the class name once and then serves every later instance.
    if (!ui::Nib::hasNib(kClassName))
        MVNib::registerNib(kClassName, buildThirdLoginViewLayout);
    myView_ = ui::Nib::loadLastTopLevelObject(kClassName, this);
    if (myView_) {
        myView_->setFrame(bounds());
        addSubview(myView_);
    }
    // The label is filled in by the load above and stays null if its outlet was not connected.
    if (thirdLoginTipLabel_)
        thirdLoginTipLabel_->setText(platform::StringTable::shared().localizedString("第三方登录"));
}

void MVThirdLoginView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The content is placed by frame and not pinned to this view, so it has to follow each change
    // of the bounds.
    if (myView_)
        myView_->setFrame(bounds());
}

void MVThirdLoginView::onWeChatLogin() {
    signInWithPlatform(kPlatformWeChat, weChatClicked_);
}

void MVThirdLoginView::onQQLogin() {
    signInWithPlatform(kPlatformQQ, qqClicked_);
}

void MVThirdLoginView::signInWithPlatform(int64_t platform, const Clicked& clicked) {
    // Captures just the platform number, by value, because it runs after this method may have
    // returned. The hub goes up only here, once an identity exists, and finishWithSuccess or
    // finishWithFailure takes it down.
    auto signIn = [platform](const platform::SocialKit::SignInResult& result) {
        if (!result.success) {
            // A cancel comes without a text and shows nothing.
            QBToast::showText(result.errorText);
            return;
        }
        QBHub::showHubOnWindow();
        MVAccountManager::sharedManager()->userSignInWithPlatform(
            platform, result.openId, result.openKey.value_or(""), result.accessToken, [] { finishWithSuccess(); },
            [](const QBError& error) { finishWithFailure(error.errMessage); });
    };
    QBSocialHelper::signInWithType(
        platform, nullptr,
        [signIn](bool success, const std::optional<std::string>& errorText, const std::optional<std::string>& openId,
                 const std::optional<std::string>& accessToken, const std::optional<std::string>& extraKey) {
            // The values fill the result in the order of its fields, so the extra key becomes
            // openKey. A missing id or token turns into an empty string here, and a missing key
            // does so only in the account call.
            signIn({success, errorText, openId.value_or(""), accessToken.value_or(""), extraKey});
        });
    // The host's action runs at the tap, not at the end of the sign-in.
    if (clicked)
        clicked();
}

void MVThirdLoginView::dealWithSuccess() {
    finishWithSuccess();
}

void MVThirdLoginView::dealWithFailure(const std::optional<std::string>& message) {
    finishWithFailure(message);
}
