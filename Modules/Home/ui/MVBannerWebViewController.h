#pragma once

#include "Home/MVBannerModel.h"

#include "RoutingUI/MVActionWebViewController.h"

#include "ui/Button.h"

#include <functional>
#include <memory>

// A banner's web page: the share button, and with the button sub-mode a sign-up button at the bottom that
// runs the banner's action (or opens the customer-service chat when the action cannot run). Action links
// inside the page act only on the service's own pages, as on every action web page.
class MVBannerWebViewController : public MVActionWebViewController {
public:
    static constexpr double kButtonHeight = 49;

    static std::shared_ptr<MVBannerWebViewController> initWithBanner(const std::shared_ptr<MVBannerModel>& banner);
    explicit MVBannerWebViewController(std::shared_ptr<MVBannerModel> banner);

    const std::shared_ptr<MVBannerModel>& banner() const { return banner_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }

    void onShare() override;
    void onButton(ui::Control& sender);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void webViewDidStartLoad(ui::WebView& webView) override;

private:
    void applyButtonInsets();

    std::shared_ptr<MVBannerModel> banner_;
    std::shared_ptr<ui::Button> button_;
};
