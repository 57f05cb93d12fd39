#pragma once

#include "Interface/Base/MVViewController.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"
#include "ui/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The plain web page screen: the page over the whole view under the bar, a spinner while it loads, and the
// page's own title once loaded. The address is escaped only where it holds characters an address may not.
class MVWebViewController : public MVViewController, public ui::WebViewDelegate {
public:
    static constexpr double kTopInset = 64;
    static constexpr double kSpinnerSize = 32;
    static constexpr double kTimeoutInterval = 60;

    MVWebViewController(std::string URLString, std::optional<std::string> title);

    bool showShareButton() const { return showShareButton_; }
    void setShowShareButton(bool show) { showShareButton_ = show; }
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
    // The address passed in.
    const std::string& URLString() const { return URLString_; }
    // The address loaded.
    const std::string& url() const { return url_; }
    const std::optional<std::string>& customTitle() const { return customTitle_; }

    // The share button's action; subclasses that show the button share here.
    virtual void onShare() {}

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;
    void webViewDidFailLoad(ui::WebView& webView, const ui::WebError& error) override;

protected:
    void setURL(std::string url) { url_ = std::move(url); }
    // The first screen of its navigation controller (a presented page).
    bool isFirstOfNavigationController() const;
    // The bar's title: the screen's and its own bar's.
    void showTitle(const std::string& title);
    ui::BarButtonItemRef setLeftButton(const std::string& imageKey, std::function<void(MVWebViewController&)> action);
    ui::BarButtonItemRef setRightButton(const std::string& imageKey, std::function<void(MVWebViewController&)> action);

private:
    void applyInsets();

    std::string URLString_;
    std::string url_;
    std::optional<std::string> customTitle_;
    bool showShareButton_ = false;
    std::shared_ptr<ui::WebView> webView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
};
