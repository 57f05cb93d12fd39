/*
 * Shows one web page with a spinner, a title and bar buttons. The constructor only prepares the
 * address; viewDidLoad builds the views, makes the screen the web view's delegate and starts the
 * request, and the delegate callbacks then drive the spinner, insets and title. The address, the
 * custom title and the share flag are read in viewDidLoad, so a subclass or caller has to set them
 * before the view loads. The screen must be owned by a shared_ptr by then, since the delegate and
 * button actions are made from it.
 */
#include "RoutingUI/MVWebViewController.h"

#include "Routing/MVRouteText.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/SharedFrom.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"

#include <utility>

using NavigationBar = UIViewControllerCustomNavigationBar;

namespace {

// Weak: the button belongs to the screen's own bar.
std::function<void()> weakAction(MVWebViewController& controller, std::function<void(MVWebViewController&)> action) {
    // A strong pointer here would form a cycle, screen to bar to button to screen, and the screen
    // would never be freed. The lock holds the screen only while its action runs, which matters
    // for an action such as dismissSelf. A press after the screen is gone does nothing.
    std::weak_ptr<ui::ViewController> weak = controller.shared_from_this();
    return [weak, action = std::move(action)] {
        auto screen = std::dynamic_pointer_cast<MVWebViewController>(weak.lock());
        if (screen && action)
            action(*screen);
    };
}

} // namespace

// url_ is built from the member URLString_, not from the moved-from parameter. This relies on
// URLString_ being declared before url_ in the class, as members are initialised in declaration
// order.
MVWebViewController::MVWebViewController(std::string URLString, std::optional<std::string> title)
    : URLString_(std::move(URLString)), url_(mv_route::escapeIllegalURLCharacters(URLString_)),
      customTitle_(std::move(title)) {}

void MVWebViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    showTitle(customTitle_.value_or(""));
    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    setAutomaticallyAdjustsScrollViewInsets(false);

    webView_ = ui::View::create<ui::WebView>(root->bounds());
    webView_->setBackgroundColor(ui::Color::clearColor());
    webView_->setOpaque(false);
    webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    webView_->setScalesPageToFit(true);
    // Set before loadRequest, so that the first load already reports its start and end here.
    webView_->setDelegate(sharedFrom(this));
    root->addSubview(webView_);

    activityIndicatorView_ = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    auto bounds = webView_->bounds();
    // Centres the spinner: in bounds of 320 by 480 it lies at x = (320 - 32) / 2 = 144 and y =
    // (480 - 32) / 2 = 224. The four flexible margins below keep it centred when the web view
    // changes size.
    activityIndicatorView_->setFrame(
        {(bounds.width() - kSpinnerSize) / 2, (bounds.height() - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize});
    activityIndicatorView_->setAutoresizingMask(
        ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin |
        ui::AutoresizingFlexibleBottomMargin);
    webView_->addSubview(activityIndicatorView_);

    webView_->loadRequest({url_, 1, kTimeoutInterval});
    applyInsets();

    if (showShareButton_)
        setRightButton("icon_share", [](MVWebViewController& screen) { screen.onShare(); });
    // The first screen of a navigation controller has none before it to go back to, so it gets a
    // dismiss button.
    if (isFirstOfNavigationController())
        setLeftButton("nav_button_dismiss", [](MVWebViewController& screen) { screen.dismissSelf(); });
}

void MVWebViewController::viewDidLayoutSubviews() {
    MVViewController::viewDidLayoutSubviews();
    // Repeated after each layout so that the page stays behind the view's other subviews, the bar
    // among them.
    if (webView_)
        view()->sendSubviewToBack(webView_);
}

void MVWebViewController::applyInsets() {
    // The web view makes its scroll view with its first page. The bar lies over the page.
    if (auto scroll = webView_ ? webView_->scrollView() : nullptr) {
        scroll->setContentInset({kTopInset, 0, 0, 0});
        scroll->setScrollIndicatorInsets({kTopInset, 0, 0, 0});
    }
}

void MVWebViewController::webViewDidStartLoad(ui::WebView& /*webView*/) {
    // The scroll view may not have existed when viewDidLoad applied the insets, so they are
    // applied again at each load.
    applyInsets();
    if (activityIndicatorView_)
        activityIndicatorView_->startAnimating();
}

void MVWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
    if (activityIndicatorView_)
        activityIndicatorView_->stopAnimating();
    auto pageTitle = webView.stringByEvaluatingJavaScriptFromString("document.title");
    // A non-empty page title replaces the custom one; a page without a title leaves the bar as it
    // was.
    if (!pageTitle.empty())
        showTitle(pageTitle);
}

// Only the spinner is stopped: the title stays, and the error is not shown.
void MVWebViewController::webViewDidFailLoad(ui::WebView& /*webView*/, const ui::WebError& /*error*/) {
    if (activityIndicatorView_)
        activityIndicatorView_->stopAnimating();
}

bool MVWebViewController::isFirstOfNavigationController() const {
    auto navigation = navigationController();
    // Compares by identity; a screen outside a navigation controller counts as not first.
    return navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this;
}

void MVWebViewController::showTitle(const std::string& title) {
    setTitle(title);
    NavigationBar::qb_navigationItem(*this)->setTitle(title);
}

ui::BarButtonItemRef MVWebViewController::setLeftButton(const std::string& imageKey,
                                                        std::function<void(MVWebViewController&)> action) {
    return NavigationBar::setLeftBarButtonItemWithImage(*this, QBSkin::sharedManager()->imageForKey(imageKey),
                                                        weakAction(*this, std::move(action)));
}

ui::BarButtonItemRef MVWebViewController::setRightButton(const std::string& imageKey,
                                                         std::function<void(MVWebViewController&)> action) {
    return NavigationBar::setRightBarButtonItemWithImage(*this, QBSkin::sharedManager()->imageForKey(imageKey),
                                                         weakAction(*this, std::move(action)));
}
