/*
 * Shows a banner's web page with a share button and, for banners of the button sub-mode, a button
 * fixed along the bottom edge. viewDidLoad creates that button and decides whether it shows;
 * layout keeps it at the bottom, and the insets leave room for it at the end of the page. Sharing
 * wraps the banner in an adapter that answers the share code's questions, while the bottom button
 * runs the banner's action or else opens a chat.
 */
#include "Home/MVBannerWebViewController.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatShareContent.h"
#include "Home/MVHomeStyle.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Share/MVShareContent.h"
#include "Share/MVShareViewHelper.h"

#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// A banner as the share controller reads it: its own page and texts, and its chat card.
class MVBannerShareContent : public MVShareContent, public MVChatShareContent {
public:
    // The adapter shares ownership of the banner, so it stays valid even if the screen closes
    // while sharing goes on. Missing texts become empty strings, but a missing thumbnail stays
    // absent.
    explicit MVBannerShareContent(std::shared_ptr<const MVBannerModel> banner) : banner_(std::move(banner)) {}
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override {
        return banner_->shareUrlWithBaseUrl(baseUrl).value_or("");
    }
    std::string shareTitle() const override { return banner_->shareTitle.value_or(""); }
    std::string shareDescription() const override { return banner_->shareDescription.value_or(""); }
    std::optional<std::string> shareThumbnailUrl() const override { return banner_->shareThumbUrl; }
    int64_t chatMessageType() const override { return banner_->chatMessageType(); }
    nlohmann::json chatContent() const override { return banner_->chatContent(); }

private:
    std::shared_ptr<const MVBannerModel> banner_;
};

constexpr char kActivityEvent[] = "s_activity_page";

} // namespace

std::shared_ptr<MVBannerWebViewController>
MVBannerWebViewController::initWithBanner(const std::shared_ptr<MVBannerModel>& banner) {
    // The result is null when there is no banner, so callers must check it unless they know the
    // banner exists.
    if (!banner)
        return nullptr;
    return std::make_shared<MVBannerWebViewController>(banner);
}

// The base class is initialised before banner_, so the address and title are read while the
// parameter still holds the banner; the move comes after. A banner without an address gives an
// empty one.
MVBannerWebViewController::MVBannerWebViewController(std::shared_ptr<MVBannerModel> banner)
    : MVActionWebViewController(banner ? banner->bannerUrl.value_or("") : "", banner ? banner->title : std::nullopt),
      banner_(std::move(banner)) {
    setShowShareButton(true);
}

void MVBannerWebViewController::viewDidLoad() {
    MVActionWebViewController::viewDidLoad();
    button_ = std::make_shared<ui::Button>();
    button_->setBackgroundColor(MVHomeStyle::kOfferButton);
    button_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    // Registering the target needs a shared_ptr to this screen, so the screen must be owned by one
    // before its view loads.
    button_->addTarget(sharedFrom(this), &MVBannerWebViewController::onButton, ui::ControlEventTouchUpInside);
    view()->addSubview(button_);
    // The button exists in either case and only its visibility differs, so the other methods can
    // test isHidden instead of the sub-mode.
    if (banner_ && banner_->subMode == MVBannerModel::kSubModeButton) {
        button_->setTitle(banner_->action ? banner_->action->title() : std::nullopt, ui::ControlStateNormal);
        button_->setHidden(false);
        // Must follow setHidden(false), because applyButtonInsets returns early for a hidden
        // button.
        applyButtonInsets();
    } else {
        button_->setHidden(true);
    }
}

void MVBannerWebViewController::viewDidLayoutSubviews() {
    MVActionWebViewController::viewDidLayoutSubviews();
    // Layout can run before viewDidLoad has made the button.
    if (!button_)
        return;
    const auto bounds = view()->bounds();
    button_->setFrame({0, bounds.size.height - kButtonHeight, bounds.size.width, kButtonHeight});
    // Keeps the button above the other subviews, which would otherwise cover it and take its
    // touches.
    view()->bringSubviewToFront(button_);
}

void MVBannerWebViewController::webViewDidStartLoad(ui::WebView& webView) {
    MVActionWebViewController::webViewDidStartLoad(webView);
    // The insets are set again at every load start, after the base class has done its own work, so
    // they hold for each page opened here.
    applyButtonInsets();
}

void MVBannerWebViewController::applyButtonInsets() {
    if (!button_ || button_->isHidden())
        return;
    if (auto scroll = webView() ? webView()->scrollView() : nullptr) {
        // The bottom inset equals the button's height, so the last lines of the page can scroll
        // clear of it; the indicators get the same insets and end at the same place.
        scroll->setContentInset({kTopInset, 0, kButtonHeight, 0});
        scroll->setScrollIndicatorInsets({kTopInset, 0, kButtonHeight, 0});
    }
}

void MVBannerWebViewController::onShare() {
    if (banner_)
        MVShareViewHelper::share(std::make_shared<MVBannerShareContent>(banner_), nullptr);
    // Recorded on every tap of the share button, whatever channel is picked later.
    MVAnalyticsHelper::studentEvent(kActivityEvent, "s_tag_点击分享所有渠道");
}

void MVBannerWebViewController::onButton(ui::Control& /*sender*/) {
    if (banner_ && banner_->subMode == MVBannerModel::kSubModeButton) {
        // An action that can run comes first, with the same channel number as a tap on the banner
        // itself, MVBannerManager::kActionChannel. A missing action, or one that cannot run, leads
        // to a chat with the configured servicer instead, provided there is a navigation
        // controller and the registry makes the screen.
        if (banner_->action && banner_->action->canAction()) {
            banner_->action->setChannel(2);
            banner_->action->onAction();
        } else if (auto navigation = navigationController()) {
            auto chat = MVScreenRegistry::makeScreen("MVChatSingleController",
                                                     {{"user", MVAppConfigManager::sharedManager()->servicer()}});
            if (chat)
                navigation->pushViewController(chat, true);
        }
    }
    // Recorded after either branch, even when no screen opened.
    MVAnalyticsHelper::studentEvent(kActivityEvent, "s_tag_点击【立即报名】");
}
