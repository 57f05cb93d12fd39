#pragma once

#include "ui/Text.h"
#include "ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class HttpTask;
}

namespace ui {

class WebView;
class LinkLabel;
class ScrollView;

// Numbered as the platform numbers them.
enum class WebViewNavigationType { LinkClicked = 0, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct URLRequest {
    std::string url;
    // 1: ignore the local cache, as the platform numbers cache policies.
    int cachePolicy = 0;
    double timeoutInterval = 60;
};

struct WebError {
    std::string domain;
    long code = 0;
    std::string description;
};

// Every operation has the platform's default answer.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoad(WebView& /*webView*/, const URLRequest& /*request*/,
                                        WebViewNavigationType /*type*/) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(WebView& /*webView*/) {}
    virtual void webViewDidFailLoad(WebView& /*webView*/, const WebError& /*error*/) {}
};

// A stand-in for the platform's web view. http(s) pages are fetched through the shared HTTP client (its TLS
// verification and CA setting, as the API has them) and shown as readable text in a scroll view: the page's
// HTML subset as attributed text, its links tappable. No script runs. A load the delegate allows starts at
// once; the fetch begins on the next turn of the main run loop and ends in did-finish or did-fail.
// "document.title" answers the <title> of the page shown.
// A process-wide script that tests fill (reset between tests) can answer addresses without the network:
// pages, failures and script answers set there win over fetching.
class WebView : public View {
public:
    struct Load {
        enum class Kind { Request, Html };
        Kind kind;
        URLRequest request;  // Request
        std::string html;    // Html
        std::string baseURL; // Html
    };

    // What pages answer.
    static void setPage(const std::string& url, std::string html);
    static void setFailure(const std::string& url, WebError error);
    static void setScriptResult(const std::string& script, std::string result);

    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void loadRequest(const URLRequest& request);
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    // What a tap on a link in the page does: asks the delegate, then loads when allowed. False when refused.
    bool simulateNavigation(const std::string& url, WebViewNavigationType type = WebViewNavigationType::LinkClicked);

    // The last loads asked for, allowed ones only, oldest first.
    const std::vector<Load>& loads() const { return loads_; }
    // The request of the page shown or loading; nothing before the first.
    std::optional<URLRequest> request() const;
    // The address of the document on screen: where it came from after any redirects ("about:blank" or the base
    // address for HTML given as text). A load that fails or is stopped leaves it as it was; nothing before the
    // first page is shown. What a page may do is judged by this, not by the address last asked for.
    const std::optional<std::string>& documentURL() const { return documentURL_; }
    bool isLoading() const { return loading_; }
    void stopLoading();
    void reload();

    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < history_.size(); }
    void goBack();
    void goForward();

    // The script's answer; "" for anything it does not know.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // The <title> of an HTML text, entities decoded and blanks collapsed; "" without one.
    static std::string titleOfHtml(const std::string& html);

    // Where the page's text scrolls, and the label that shows it.
    std::shared_ptr<ScrollView> scrollView() const { return scrollView_; }
    std::shared_ptr<LinkLabel> contentLabel() const { return label_; }
    // The text shown for the page, tags stripped; "" before the first page.
    std::string shownText() const;

    void layoutSubviews() override;

private:
    struct Entry {
        Load load;
        std::string html; // the content shown once loaded
    };
    bool shouldStart(const URLRequest& request, WebViewNavigationType type);
    void start(Entry entry, bool pushHistory);
    void fetch(uint64_t serial, const Entry& entry);
    void finish(std::string html, std::string documentURL);
    void fail(const WebError& error);
    void followLink(const std::string& href);
    void setUp();

    std::weak_ptr<WebViewDelegate> delegate_;
    std::vector<Load> loads_;
    std::vector<Entry> history_;
    size_t index_ = 0;
    bool loading_ = false;
    uint64_t loadSerial_ = 0;
    std::string shownHtml_;
    std::optional<std::string> documentURL_;
    bool scalesPageToFit_ = false;
    std::shared_ptr<platform::HttpTask> task_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<LinkLabel> label_;
};

} // namespace ui
