/*
 * Shows another application's web page inside this window and passes the address it returns with
 * back to this application. A call to show reuses the controller already presented under that
 * application's name, or makes one, gives it the address and presents it. The controller then
 * judges navigations: web addresses load, while the first one in the returning scheme closes the
 * screen and goes to returnToApplication. The controllers are held weakly by name, so a slot does
 * not keep a closed screen alive.
 */
#include "KitPage.h"
#include "KitAddress.h"

#include "platform/SharedInstances.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

#include <spdlog/spdlog.h>

#include <map>
#include <string_view>

namespace platform {

// Names of their own: the kits' sources share unity batches.
namespace kit_page_screen {

constexpr double kPageHeaderHeight = 64;

class KitPageController : public ui::ViewController, public ui::WebViewDelegate {
public:
    KitPageController(std::string appName, uint32_t barColor, std::string sourceApplication)
        : appName_(std::move(appName)), barColor_(barColor), sourceApplication_(std::move(sourceApplication)) {}

    // Works before the view exists as well as on a screen already up: without a web view the
    // address is just kept, and viewDidLoad loads it. Clearing returned_ lets the new page give an
    // answer of its own.
    void open(std::string url, std::string returnScheme) {
        returnScheme_ = std::move(returnScheme);
        url_ = std::move(url);
        returned_ = false;
        if (webView_)
            webView_->loadRequest({url_, 1, 60});
    }

    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(ui::Color::whiteColor());
        const auto bounds = root->bounds();
        auto bar = ui::View::create<ui::View>(ui::Rect{0, 0, bounds.width(), kPageHeaderHeight});
        bar->setBackgroundColor(ui::Color::fromHex(barColor_));
        bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        auto title = ui::View::create<ui::Label>(ui::Rect{0, 20, bounds.width(), kPageHeaderHeight - 20});
        title->setText(appName_);
        title->setTextColor(ui::Color::whiteColor());
        title->setFont(ui::Font::boldSystemFontOfSize(17));
        title->setTextAlignment(ui::TextAlignment::Center);
        title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        bar->addSubview(title);
        root->addSubview(bar);
        webView_ = ui::View::create<ui::WebView>(
            ui::Rect{0, kPageHeaderHeight, bounds.width(), bounds.height() - kPageHeaderHeight});
        webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        // Needs the controller to be owned by a shared_ptr already, which is why show makes it
        // with make_shared.
        webView_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(shared_from_this()));
        root->addSubview(webView_);
        if (!url_.empty())
            webView_->loadRequest({url_, 1, 60});
    }

    bool webViewShouldStartLoad(ui::WebView& /*webView*/, const ui::URLRequest& request,
                                ui::WebViewNavigationType /*type*/) override {
        const std::string scheme =
            kit_address::lowercase(std::string_view(request.url).substr(0, request.url.find(':')));
        if (scheme == "https" || scheme == "http")
            return true;
        // The scheme is in lower case here, so returnScheme_ matches only if the caller passed it
        // in lower case too.
        if (!returnScheme_.empty() && scheme == returnScheme_ && !returned_) {
            returned_ = true;
            // The address and source are copied, since request is a reference and the controller
            // may be gone when the dismissal ends.
            dismissViewControllerAnimated(true, [url = request.url, source = sourceApplication_] {
                kit_address::returnToApplication(url, source);
            });
        }
        return false;
    }

private:
    std::string appName_;
    uint32_t barColor_;
    std::string sourceApplication_;
    std::string url_;
    std::string returnScheme_;
    bool returned_ = false;
    std::shared_ptr<ui::WebView> webView_;
};

// The screen each application has up, by name.
struct PageSlots {
    std::map<std::string, std::weak_ptr<KitPageController>> pages;
};

} // namespace kit_page_screen

void kit_page::show(const std::string& appName, uint32_t barColor, const std::string& sourceApplication,
                    std::string url, std::string returnScheme, std::shared_ptr<ui::ViewController> over) {
    auto& slot = Shared<kit_page_screen::PageSlots>::get()->pages[appName];
    // A controller can still be alive after its screen has closed, so being presented is tested as
    // well.
    if (auto page = slot.lock(); page && page->presentingViewController()) {
        page->open(std::move(url), std::move(returnScheme));
        return;
    }
    while (over && over->presentedViewController())
        over = over->presentedViewController();
    if (!over)
        over = kit_address::topMostController();
    if (!over) {
        spdlog::warn("{}: no screen to show its page over", appName);
        return;
    }
    auto page = std::make_shared<kit_page_screen::KitPageController>(appName, barColor, sourceApplication);
    // The address is set before presenting, so viewDidLoad finds it.
    page->open(std::move(url), std::move(returnScheme));
    slot = page;
    over->presentViewController(page, true);
}

} // namespace platform
