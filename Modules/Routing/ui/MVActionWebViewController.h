#pragma once

#include "RoutingUI/MVWebViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MVActionModel;

// The web page screen the application uses almost everywhere: pages of the service are marked as shown
// inside the application, the bar offers going back through the page's history and the system browser, and
// action links a service page opens become in-app actions. An action link from any other page (one a chat
// peer sent) is refused.
class MVActionWebViewController : public MVWebViewController {
public:
    static constexpr std::string_view kMarker = "inmoravin=1";
    using ActionBlock = std::function<void(const std::shared_ptr<MVActionModel>& action)>;

    MVActionWebViewController(std::string URLString, std::optional<std::string> title, bool addMoravin = true);

    // The address with the marker: only for the service's own hosts and only once.
    static std::string markedURLString(const std::string& URLString);
    // The web host, the share domain and the application-link host.
    static bool isServiceURL(std::string_view address);

    // When set, caught action links go here instead of being performed.
    const ActionBlock& actionBlock() const { return actionBlock_; }
    void setActionBlock(ActionBlock block) { actionBlock_ = std::move(block); }

    // The address passed in (without the marker) in the system browser; http(s) only.
    void onSafari();
    // Back through the page's history, else off the stack.
    void onWebGoBack();
    void onPageGoBack();

    void viewDidLoad() override;
    bool webViewShouldStartLoad(ui::WebView& webView, const ui::URLRequest& request,
                                ui::WebViewNavigationType type) override;

private:
    ActionBlock actionBlock_;
};
