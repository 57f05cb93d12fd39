#pragma once

#include "ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class WebView;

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

// A stand-in for the platform's web view: nothing is fetched or run. It records what it was asked to load;
// pages, failures and script answers come from a process-wide script that tests fill (reset between tests).
// A load the delegate allows starts at once and finishes (or fails) on the next turn of the main run loop.
// "document.title" answers the <title> of the page shown unless the script answers it.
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

    // The <title> of an HTML text, blanks trimmed; "" without one.
    static std::string titleOfHtml(const std::string& html);

private:
    struct Entry {
        Load load;
        std::string html; // the content shown once loaded
    };
    bool shouldStart(const URLRequest& request, WebViewNavigationType type);
    void start(Entry entry, bool pushHistory);

    std::weak_ptr<WebViewDelegate> delegate_;
    std::vector<Load> loads_;
    std::vector<Entry> history_;
    size_t index_ = 0;
    bool loading_ = false;
    uint64_t loadSerial_ = 0;
    std::string shownHtml_;
    bool scalesPageToFit_ = false;
};

} // namespace ui
