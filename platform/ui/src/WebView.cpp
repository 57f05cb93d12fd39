/*
 * Loads pages and shows them as styled text in a scrolling label; no script runs. Every load goes
 * through start, which records it, tells the delegate and posts fetch to the main run loop. Fetch
 * takes the page from the entry itself, from the shared canned answers or from the network, and
 * ends in finish or fail. A serial number raised by each start or stop lets late callbacks see
 * that they are out of date. Back, forward and reload start an existing history entry again
 * without adding one.
 */
#include "ui/WebView.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/net/HttpClient.h"
#include "ui/Html.h"
#include "ui/LinkLabel.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace ui {

namespace {

// Canned answers shared by all web views. Pages and failures are matched by the exact address and
// script results by the trimmed script text.
struct WebScript {
    std::map<std::string, std::string> pages;
    std::map<std::string, WebError> failures;
    std::map<std::string, std::string> scriptResults;
};

WebScript& script() {
    return *platform::Shared<WebScript>::get();
}

constexpr double kPageMargin = 8;

std::string trim(const std::string& text) {
    // For text that is all spaces, begin runs to the end and end runs back to the start, so begin
    // < end fails and the result is empty.
    auto begin = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    auto end = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); }).base();
    return begin < end ? std::string(begin, end) : std::string();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "https", "mailto", ...: the scheme of an absolute address, lower case; "" for a relative one.
std::string schemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    // Only characters a scheme may hold can stand before the colon. In "a/b:c" the slash comes
    // first, so the text counts as relative.
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return lower(url.substr(0, colon));
}

bool isWebAddress(const std::string& url) {
    std::string scheme = schemeOf(url);
    return scheme == "http" || scheme == "https";
}

// A link's address against the page's: absolute, scheme-relative, host-relative or path-relative.
std::string resolve(const std::string& base, const std::string& href) {
    if (!schemeOf(href).empty())
        return href;
    std::string scheme = schemeOf(base);
    // With no scheme in the base there is nothing to resolve against, so the link is handed back
    // as it stands.
    if (scheme.empty())
        return href;
    if (href.rfind("//", 0) == 0)
        return scheme + ":" + href;
    // The host's start is found first so that the slashes before it are not taken for the path. In
    // an https address "//" is at 6, so the host starts at 8. Without "//" it is taken to start
    // right after the colon.
    size_t hostStart = base.find("//");
    hostStart = hostStart == std::string::npos ? scheme.size() + 1 : hostStart + 2;
    size_t pathStart = base.find_first_of("/?#", hostStart);
    // When there is no path, query or fragment, pathStart is npos and the origin is the whole
    // base.
    std::string origin = base.substr(0, pathStart);
    if (!href.empty() && href.front() == '/')
        return origin + href;
    // A view over the base rather than copies of it: GCC 12 sees overflows that cannot happen in the copies.
    std::string_view path = pathStart == std::string::npos ? "/" : std::string_view(base).substr(pathStart);
    // Query and fragment go first, as a slash inside them must not count as the last one of the
    // path. A path of "/a/b?q=1/2" becomes "/a/b", then "/a/", and the link "c" ends up at "/a/c".
    path = path.substr(0, path.find_first_of("?#"));
    path = path.substr(0, path.rfind('/') + 1);
    // A base such as a host followed at once by "?q" has no path left here, and the link still
    // needs a slash after the host.
    if (path.empty())
        path = "/";
    origin.append(path);
    origin.append(href);
    return origin;
}

} // namespace

void WebView::setPage(const std::string& url, std::string html) {
    script().pages[url] = std::move(html);
}
void WebView::setFailure(const std::string& url, WebError error) {
    script().failures[url] = std::move(error);
}
void WebView::setScriptResult(const std::string& js, std::string result) {
    // The key is trimmed here and again at lookup, so spaces around the script make no difference.
    script().scriptResults[trim(js)] = std::move(result);
}

WebView::WebView() : WebView(Rect{}) {}
WebView::WebView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
}

WebView::~WebView() {
    if (task_)
        task_->cancel();
}

// The subviews need the view's own shared pointer for the link handler, so they come on first use.
void WebView::setUp() {
    // Both subviews are made together, so scrollView_ being set means label_ is set too. Methods
    // that use them without a test rely on start or layoutSubviews having come through here.
    if (scrollView_)
        return;
    scrollView_ = View::create<ScrollView>(bounds());
    label_ = View::create<LinkLabel>(Rect{});
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(LineBreakMode::WordWrap);
    label_->setDetectsLinks(false);
    // This view holds the label and the label holds the handler, so a strong pointer in the
    // handler would form a cycle and keep them all alive.
    std::weak_ptr<View> weak = weak_from_this();
    label_->setLinkTapHandler([weak](const std::string& href) {
        if (auto self = std::static_pointer_cast<WebView>(weak.lock()))
            self->followLink(href);
    });
    scrollView_->addSubview(label_);
    addSubview(scrollView_);
}

std::string WebView::titleOfHtml(const std::string& html) {
    return htmlTitle(html);
}

std::string WebView::shownText() const {
    return label_ ? label_->text() : std::string();
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    setUp();
    scrollView_->setFrame(bounds());
    // A view 320 wide leaves 304 for the text, and text 100 high gives a content height of 116.
    // The max keeps a view narrower than both margins from getting a negative width.
    double width = std::max(0.0, bounds().width() - 2 * kPageMargin);
    double height = label_->text().empty() ? 0 : label_->sizeThatFits({width, 0}).height;
    label_->setFrame({kPageMargin, kPageMargin, width, height});
    scrollView_->setContentSize({bounds().width(), height + 2 * kPageMargin});
}

// Describes the current history entry, which may still be loading or may have failed. For HTML
// given as a string it is the base address, even if that is empty.
std::optional<URLRequest> WebView::request() const {
    if (history_.empty())
        return std::nullopt;
    const Load& load = history_[index_].load;
    if (load.kind == Load::Kind::Html)
        return URLRequest{load.baseURL};
    return load.request;
}

// Callers ask this before they change anything, so a refusal leaves the history and any running
// load as they were. Without a delegate every load is allowed.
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
    // The delegate is shown "about:blank" when there is no base address, while the history entry
    // keeps the empty one.
    URLRequest request{baseURL.empty() ? "about:blank" : baseURL};
    if (!shouldStart(request, WebViewNavigationType::Other))
        return;
    start({{Load::Kind::Html, {}, html, baseURL}, html}, true);
}

// The result tells whether the delegate let the load start, not whether the page arrives; that is
// reported later through the delegate.
bool WebView::simulateNavigation(const std::string& url, WebViewNavigationType type) {
    URLRequest request{url};
    if (!shouldStart(request, type))
        return false;
    start({{Load::Kind::Request, request, {}, {}}, {}}, true);
    return true;
}

void WebView::followLink(const std::string& href) {
    // Links are relative to the document they are in, wherever a redirect took it.
    std::string page = documentURL_.value_or(std::string());
    // No script runs, and a jump within the page has nowhere to go in the text.
    if (schemeOf(href) == "javascript" || href.empty() || href.front() == '#')
        return;
    simulateNavigation(resolve(page, href), WebViewNavigationType::LinkClicked);
}

void WebView::start(Entry entry, bool pushHistory) {
    setUp();
    // Reloads and moves through the history are recorded here too, unlike in history_.
    loads_.push_back(entry.load);
    if (pushHistory) {
        // A new load drops the entries ahead of the current one. With A, B, C and index_ at 0,
        // loading D leaves A, D and index_ at 1.
        if (!history_.empty())
            history_.erase(history_.begin() + static_cast<long>(index_) + 1, history_.end());
        history_.push_back(entry);
        index_ = history_.size() - 1;
    }
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    loading_ = true;
    // Taken before the delegate is told, so if the delegate stops this load or starts another from
    // its callback, the serial moves on and the block posted below does nothing.
    uint64_t serial = ++loadSerial_;
    if (auto delegate = delegate_.lock())
        delegate->webViewDidStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    // Posting lets the caller return before any finish or failure is reported, even for pages that
    // need no network.
    platform::RunLoop::main().post([weak, serial, entry = std::move(entry)] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // A later load or a stop replaces this one.
        if (!self || serial != self->loadSerial_ || !self->loading_)
            return;
        self->fetch(serial, entry);
    });
}

// Sources are tried in a fixed order: the entry's own HTML, a canned failure, a canned page, then
// the network. An address set up as both failure and page therefore fails, and canned answers work
// for addresses of any scheme.
void WebView::fetch(uint64_t serial, const Entry& entry) {
    if (entry.load.kind == Load::Kind::Html) {
        finish(entry.html, entry.load.baseURL.empty() ? "about:blank" : entry.load.baseURL);
        return;
    }
    const URLRequest& request = entry.load.request;
    auto& s = script();
    if (auto failure = s.failures.find(request.url); failure != s.failures.end()) {
        fail(failure->second);
        return;
    }
    if (auto page = s.pages.find(request.url); page != s.pages.end()) {
        finish(page->second, request.url);
        return;
    }
    if (!isWebAddress(request.url)) {
        fail({std::string(platform::HttpError::domain), static_cast<long>(platform::HttpErrorCode::UnsupportedUrl),
              "unsupported URL"});
        return;
    }
    platform::HttpRequest get = platform::HttpRequest::get(request.url);
    get.timeoutSeconds = request.timeoutInterval > 0 ? request.timeoutInterval : 60;
    get.headers.set("Accept", "text/html, text/plain;q=0.9, */*;q=0.1");
    if (request.cachePolicy == 1)
        get.headers.set("Cache-Control", "no-cache");
    std::weak_ptr<View> weak = weak_from_this();
    task_ = platform::HttpClient::shared()->send(std::move(get), [weak, serial, asked = request.url](
                                                                     const platform::HttpResponse& reply) {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        // The reply may come after a stop or a newer load, whose state it must not touch.
        if (!self || serial != self->loadSerial_ || !self->loading_)
            return;
        // Cleared before finish or fail, so that a load the delegate starts from there does not
        // cancel a task that is already done.
        self->task_.reset();
        if (reply.error) {
            self->fail({std::string(platform::HttpError::domain), reply.error->numericCode(), reply.error->message});
            return;
        }
        // Error pages show like any page; only text is shown at all.
        std::string shownURL = reply.url.empty() ? asked : reply.url;
        std::string mime = reply.mimeType();
        // A reply without a type is taken as text. Any other type, such as an image, still
        // finishes as a successful load, but with an empty page.
        bool text = mime.empty() || mime.rfind("text/", 0) == 0 || mime == "application/xhtml+xml";
        if (mime == "text/plain") {
            // Plain text keeps its own line breaks.
            std::string escaped;
            // The body goes through the HTML reader next, so characters it would take for markup
            // are escaped: "a<b" becomes "a&lt;b".
            for (char c : reply.body)
                escaped += c == '<'    ? std::string("&lt;")
                           : c == '&'  ? std::string("&amp;")
                           : c == '\n' ? std::string("<br>")
                                       : std::string(1, c);
            self->finish(escaped, std::move(shownURL));
            return;
        }
        self->finish(text ? reply.body : std::string(), std::move(shownURL));
    });
}

void WebView::finish(std::string html, std::string documentURL) {
    // Loading is over before the delegate hears of it, so the delegate can start the next load
    // from its callback.
    loading_ = false;
    shownHtml_ = std::move(html);
    documentURL_ = std::move(documentURL);
    HtmlOptions options;
    options.font = Font::systemFontOfSize(16);
    options.color = Color::fromHex(0x333333);
    options.linkColor = Color::fromHex(0x1A6FD8);
    options.blankLineBetweenParagraphs = true;
    AttributedString text = attributedStringFromHtml(shownHtml_, options);
    if (text.string().empty())
        label_->setText("");
    else
        label_->setAttributedText(std::move(text));
    // Layout runs at once because the scroll view needs the new content size before its offset is
    // set.
    setNeedsLayout();
    layoutIfNeeded();
    // The top of the page sits below the inset: a top inset of 20 gives an offset of -20.
    scrollView_->setContentOffset({0, -scrollView_->contentInset().top});
    if (auto delegate = delegate_.lock())
        delegate->webViewDidFinishLoad(*this);
}

// The page shown before stays in place, as do shownHtml_ and documentURL_. The failed entry stays
// current in the history, so reload tries it again.
void WebView::fail(const WebError& error) {
    loading_ = false;
    if (auto delegate = delegate_.lock())
        delegate->webViewDidFailLoad(*this, error);
}

void WebView::stopLoading() {
    loading_ = false;
    // Cancelling the task does not reach a fetch that is posted but not yet run; the new serial
    // makes that one drop out. The delegate gets no call for a stop.
    ++loadSerial_;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
}

void WebView::reload() {
    if (history_.empty())
        return;
    // Copied, because the delegate asked next may start a load that changes history_.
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
    // The index moves only once the delegate has agreed, so a refused step leaves the current
    // entry alone. The load that follows adds no entry, which keeps the way forward open.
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

// Looks the script up instead of running it. A registered result wins, even for the title; after
// that only the title expression is known, and anything else gives an empty string.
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
