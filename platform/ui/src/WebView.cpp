#include "ui/WebView.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

struct WebScript {
    std::map<std::string, std::string> pages;
    std::map<std::string, WebError> failures;
    std::map<std::string, std::string> scriptResults;
};

WebScript& script() { return *platform::Shared<WebScript>::get(); }

std::string trim(const std::string& text) {
    auto begin = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return begin < end ? std::string(begin, end) : std::string();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

void WebView::setPage(const std::string& url, std::string html) { script().pages[url] = std::move(html); }
void WebView::setFailure(const std::string& url, WebError error) { script().failures[url] = std::move(error); }
void WebView::setScriptResult(const std::string& js, std::string result) {
    script().scriptResults[trim(js)] = std::move(result);
}

WebView::WebView() : WebView(Rect{}) {}
WebView::WebView(const Rect& frame) : View(frame) {}
WebView::~WebView() = default;

std::string WebView::titleOfHtml(const std::string& html) {
    std::string folded = lower(html);
    size_t open = folded.find("<title");
    if (open == std::string::npos)
        return {};
    size_t start = folded.find('>', open);
    if (start == std::string::npos)
        return {};
    size_t end = folded.find("</title", start);
    if (end == std::string::npos)
        return {};
    return trim(html.substr(start + 1, end - start - 1));
}

std::optional<URLRequest> WebView::request() const {
    if (history_.empty())
        return std::nullopt;
    const Load& load = history_[index_].load;
    if (load.kind == Load::Kind::Html)
        return URLRequest{load.baseURL};
    return load.request;
}

bool WebView::shouldStart(const URLRequest& request, WebViewNavigationType type) {
    auto delegate = delegate_.lock();
    return !delegate || delegate->webViewShouldStartLoad(*this, request, type);
}

void WebView::loadRequest(const URLRequest& request) {
    if (!shouldStart(request, WebViewNavigationType::Other))
        return;
    start({{Load::Kind::Request, request, {}, {}}, {}}, true);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    URLRequest request{baseURL.empty() ? "about:blank" : baseURL};
    if (!shouldStart(request, WebViewNavigationType::Other))
        return;
    start({{Load::Kind::Html, {}, html, baseURL}, html}, true);
}

bool WebView::simulateNavigation(const std::string& url, WebViewNavigationType type) {
    URLRequest request{url};
    if (!shouldStart(request, type))
        return false;
    start({{Load::Kind::Request, request, {}, {}}, {}}, true);
    return true;
}

void WebView::start(Entry entry, bool pushHistory) {
    loads_.push_back(entry.load);
    if (pushHistory) {
        if (!history_.empty())
            history_.erase(history_.begin() + static_cast<long>(index_) + 1, history_.end());
        history_.push_back(entry);
        index_ = history_.size() - 1;
    }
    loading_ = true;
    uint64_t serial = ++loadSerial_;
    if (auto delegate = delegate_.lock())
        delegate->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    platform::RunLoop::main().post([weak, serial, entry = std::move(entry)] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // A later load or a stop replaces this one.
        if (!self || serial != self->loadSerial_ || !self->loading_)
            return;
        self->loading_ = false;
        const std::string& url = entry.load.kind == Load::Kind::Request ? entry.load.request.url : std::string();
        auto& s = script();
        if (auto failure = s.failures.find(url); !url.empty() && failure != s.failures.end()) {
            WebError error = failure->second;
            if (auto delegate = self->delegate_.lock())
                delegate->webViewDidFailLoad(*self, error);
            return;
        }
        if (entry.load.kind == Load::Kind::Html)
            self->shownHtml_ = entry.html;
        else if (auto page = s.pages.find(url); page != s.pages.end())
            self->shownHtml_ = page->second;
        else
            self->shownHtml_.clear();
        if (auto delegate = self->delegate_.lock())
            delegate->webViewDidFinishLoad(*self);
    });
}

void WebView::stopLoading() {
    loading_ = false;
    ++loadSerial_;
}

void WebView::reload() {
    if (history_.empty())
        return;
    Entry entry = history_[index_];
    URLRequest request = entry.load.kind == Load::Kind::Html ? URLRequest{entry.load.baseURL} : entry.load.request;
    if (!shouldStart(request, WebViewNavigationType::Reload))
        return;
    start(std::move(entry), false);
}

void WebView::goBack() {
    if (!canGoBack())
        return;
    Entry entry = history_[index_ - 1];
    URLRequest request = entry.load.kind == Load::Kind::Html ? URLRequest{entry.load.baseURL} : entry.load.request;
    if (!shouldStart(request, WebViewNavigationType::BackForward))
        return;
    --index_;
    start(std::move(entry), false);
}

void WebView::goForward() {
    if (!canGoForward())
        return;
    Entry entry = history_[index_ + 1];
    URLRequest request = entry.load.kind == Load::Kind::Html ? URLRequest{entry.load.baseURL} : entry.load.request;
    if (!shouldStart(request, WebViewNavigationType::BackForward))
        return;
    ++index_;
    start(std::move(entry), false);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& js) {
    std::string key = trim(js);
    auto& s = script();
    if (auto it = s.scriptResults.find(key); it != s.scriptResults.end())
        return it->second;
    if (key == "document.title" || key == "document.title;")
        return titleOfHtml(shownHtml_);
    return {};
}

} // namespace ui
