/*
 * A web page screen that treats the service's own pages differently from other sites.
 * isServiceURL() is the one test behind both privileges: the marker added to the address at
 * construction, and the right of a page to trigger in-app actions. Each navigation request passes
 * through webViewShouldStartLoad(), which lets ordinary addresses load and stops action links,
 * whether they are performed or refused. The bar buttons are chosen once, in viewDidLoad(), from
 * the share setting and the screen's place in the navigation stack.
 */
#include "RoutingUI/MVActionWebViewController.h"

#include "Routing/MVActionModel.h"
#include "Routing/MVRouteText.h"
#include "RoutingUI/MVSchemeHelper.h"

#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "ui/NavigationController.h"

#include <spdlog/spdlog.h>

MVActionWebViewController::MVActionWebViewController(std::string URLString, std::optional<std::string> title,
                                                     bool addMoravin)
    : MVWebViewController(std::move(URLString), std::move(title)) {
    // The parameter has been moved from and hides the method of the same name, so this-> is needed
    // to read the stored address. The result goes only to setURL, which leaves URLString()
    // unmarked for the system browser.
    if (addMoravin)
        setURL(mv_route::escapeIllegalURLCharacters(markedURLString(this->URLString())));
}

bool MVActionWebViewController::isServiceURL(std::string_view address) {
    auto scheme = mv_route::schemeOfURL(address);
    if (scheme != "http" && scheme != "https")
        return false;
    // An empty setting matches nothing, because isURLOnHost refuses an empty host.
    if (mv_route::isURLOnHost(address, platform::Settings::shared().string("web_host")))
        return true;
    // The share address is a full URL, so it is cut down to host and port first. If it is not a
    // web address, that gives "" and the test fails.
    if (mv_route::isURLOnHost(address, mv_route::authorityOfURL(MVUrlManager::shareBaseUrl())))
        return true;
    return mv_route::isURLOnHost(address, MVSchemeHelper::appLinkHost());
}

std::string MVActionWebViewController::markedURLString(const std::string& URLString) {
    // Other sites are not told that they run inside the application.
    if (URLString.find(kMarker) != std::string::npos || !isServiceURL(URLString))
        return URLString;
    return URLString + (URLString.find('?') == std::string::npos ? "?" : "&") + std::string(kMarker);
}

void MVActionWebViewController::viewDidLoad() {
    MVWebViewController::viewDidLoad();
    // The browser and share buttons compete for the right side, so the share setting must be made
    // before the view loads. The cast holds because the handler is set on this very screen.
    if (!showShareButton())
        setRightButton("icon_safari",
                       [](MVWebViewController& screen) { static_cast<MVActionWebViewController&>(screen).onSafari(); });
    // The first screen has nothing beneath it to return to, so its button dismisses at once and
    // skips the page's history.
    if (isFirstOfNavigationController()) {
        setLeftButton("nav_button_dismiss", [](MVWebViewController& screen) {
            static_cast<MVActionWebViewController&>(screen).onPageGoBack();
        });
    } else if (UIViewControllerCustomNavigationBar::isNeedBackBarButtonItem(*this)) {
        // This button walks back through the page's history first and leaves the screen only when
        // that is used up.
        setLeftButton("nav_button_back", [](MVWebViewController& screen) {
            static_cast<MVActionWebViewController&>(screen).onWebGoBack();
        });
    }
}

void MVActionWebViewController::onSafari() {
    auto address = mv_route::escapeIllegalURLCharacters(URLString());
    auto scheme = mv_route::schemeOfURL(address);
    // The system browser gets web addresses only, never another application's scheme.
    if (scheme != "http" && scheme != "https") {
        spdlog::warn("web page: not opening a non-web address in the browser");
        return;
    }
    platform::Application::shared().openURL(address);
}

void MVActionWebViewController::onWebGoBack() {
    if (webView() && webView()->canGoBack()) {
        webView()->goBack();
        return;
    }
    onPageGoBack();
}

void MVActionWebViewController::onPageGoBack() {
    if (isFirstOfNavigationController()) {
        dismissSelf();
        return;
    }
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

bool MVActionWebViewController::webViewShouldStartLoad(ui::WebView& webView, const ui::URLRequest& request,
                                                       ui::WebViewNavigationType /*type*/) {
    // Anything that is not an action link loads as usual, from whatever page it is asked.
    auto action = MVActionModel::initWithString(request.url);
    if (!action->canAction())
        return true;
    // Judged by the document on screen (after its redirects; a failed load leaves it), never by the address last
    // asked for. Before any document, only the screen's own address can ask.
    const std::string& pageURL = webView.documentURL().value_or(url());
    // The test comes before the block is considered, so a custom actionBlock also receives links
    // from service pages only.
    if (!isServiceURL(pageURL)) {
        spdlog::warn("web page: action link refused from a page outside the service");
        return false;
    }
    if (actionBlock_)
        actionBlock_(action);
    else
        action->onAction();
    // The link has been handled as an action, so the web view must not try to load it as a page.
    return false;
}
