/*
 * Runs a WebView end to end against a local TLS service and checks what the delegate hears, what
 * text and title result, and how history moves. The fixture puts the view in a key window and
 * registers two pages; a test then starts a load, spins the run loop until loading ends, and
 * compares the recorded callbacks with the expected strings. Link tests find a tappable point by
 * probing the drawn label and send a real tap through the driver. The last test loads HTML strings
 * instead and reads pixels back from a rendered picture.
 */
#include "ui/WebView.h"

#include "platform/net/HttpClient.h"
#include "ui/LinkLabel.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include "support/FakeService.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace ui;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestPki;
using testing_support::TestTransport;

// Turns each callback into one string, so a test can compare order and arguments in a single
// vector. The number after the address is the navigation type: in these tests 5 goes with loads
// the test starts, 0 with tapped links and 2 with moves through history.
struct PageLoadRecorder : WebViewDelegate {
    std::vector<std::string> log;
    std::string refusePrefix = "moravin-link:";
    bool webViewShouldStartLoad(WebView&, const URLRequest& request, WebViewNavigationType type) override {
        log.push_back("should " + request.url + " " + std::to_string(static_cast<int>(type)));
        return request.url.rfind(refusePrefix, 0) != 0;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { log.push_back("finish"); }
    void webViewDidFailLoad(WebView&, const WebError& error) override {
        // Keeps the code and drops the description, so expectations don't depend on the wording of
        // an error.
        log.push_back("fail " + std::to_string(error.code));
    }
};

// Mixes what the text extraction has to cope with: an entity in the title, style and script
// content that must not be shown, a script that would rename the page if it ran, inline markup, a
// relative and a custom-scheme link, a list, and Chinese text beside an emoji. The tests compare
// its text and title exactly, so an edit here means an edit there.
const char* const kHelpPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>使用帮助 &amp; FAQ</title>
<style>body { color: red }</style><script>document.title = "changed"; alert("never");</script></head>
<body><h1>如何预约老师</h1>
<p>Open the teacher's page and tap <b>Book</b>. 打开老师主页，点击“预约”。</p>
<p>See the <a href="rules.html">income rules</a> or <a href="moravin-link://?json=%7B%7D">open the app</a>.</p>
<ul><li>每次通话按分钟计费</li><li>Calls are billed per minute 😀</li></ul></body></html>)";

class WebViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        Screen::main().setSize({320, 480});
        // The service speaks TLS, so the client must be given the test CA before the first load.
        platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
        service.on("/help/guide.html", FakeReply::text(kHelpPage, "text/html; charset=utf-8"));
        service.on("/help/rules.html",
                   FakeReply::text("<title>收入规则</title><p>Rules</p>", "text/html; charset=utf-8"));
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
        web = View::create<WebView>(Rect{0, 0, 320, 480});
        // The recorder has to be in place before a test loads anything, or the first "should" and
        // "start" would be lost.
        web->setDelegate(recorder);
        window->addSubview(web);
    }

    // The condition already holds while nothing is loading, so call this after a load has begun;
    // otherwise it returns without waiting for anything.
    bool waitForLoad() {
        return loop().runUntil([&] { return !web->isLoading(); });
    }

    // A window point over the link to the address, found on the label as drawn.
    std::optional<Point> pointOverLink(const std::string& url) {
        // Probes a grid of points 4 apart and takes the first hit, row by row. The address is
        // matched as written in the page, "rules.html" and not its resolved form. The hit is
        // converted from the label's coordinates to the window's, because that is what the driver
        // taps. A point scrolled out of view would be returned just the same.
        auto label = web->contentLabel();
        for (double y = 1; y < label->bounds().height(); y += 4)
            for (double x = 1; x < label->bounds().width(); x += 4)
                if (label->linkAtPoint({x, y}) == url)
                    return label->convertPointTo({x, y}, nullptr);
        // Callers must check the result before dereferencing it, as a link that isn't laid out
        // ends up here.
        return std::nullopt;
    }

    // Declared first and so destroyed last: the service is still there while the fixture lets go
    // of the view that loads from it.
    FakeService service{TestTransport::Tls};
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> web;
    // Held by the fixture too, which lets a test read the log after the view itself is gone.
    std::shared_ptr<PageLoadRecorder> recorder = std::make_shared<PageLoadRecorder>();
    TestDriver driver;
};

TEST_F(WebViewTest, FetchesAPageAndShowsItsTextAndTitle) {
    // The second value is the cache policy; with 1 the service sees the "no-cache" header checked
    // below.
    web->loadRequest({service.url("/help/guide.html"), 1, 60});
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"should " + service.url("/help/guide.html") + " 5", "start", "finish"}));
    // The entity is decoded, and the title is not "changed", so the page's script had no effect.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "使用帮助 & FAQ");
    // Paragraphs are parted by a blank line, list items by a single break and a bullet; nothing
    // from the head appears.
    EXPECT_EQ(web->shownText(), "如何预约老师\n\n"
                                "Open the teacher's page and tap Book. 打开老师主页，点击“预约”。\n\n"
                                "See the income rules or open the app.\n\n"
                                "• 每次通话按分钟计费\n• Calls are billed per minute 😀");
    ASSERT_EQ(service.requestsTo("/help/guide.html").size(), 1u);
    EXPECT_EQ(service.requestsTo("/help/guide.html")[0].header("Cache-Control"), "no-cache");

    // The text scrolls: laid out at the view's width, taller than one line per paragraph.
    auto label = web->contentLabel();
    EXPECT_LE(label->frame().maxX(), 320);
    // The page has five blocks (a heading, two paragraphs, two items), so five plain lines is the
    // height to beat.
    EXPECT_GT(label->frame().height(), 5 * Font::systemFontOfSize(16).lineHeight());
    EXPECT_EQ(web->scrollView()->contentSize().height, label->frame().height() + 16);

    // A false result means the picture was written; the call reports an error through a true one.
    EXPECT_FALSE(renderViewToPng(*window, testing_support::screenshotPath("web_page.png"), {2, Color::whiteColor()}));
}

TEST_F(WebViewTest, LinksAskTheDelegateAndKeepHistory) {
    web->loadRequest({service.url("/help/guide.html")});
    ASSERT_TRUE(waitForLoad());
    // Drops the entries of the first load, so the comparison at the end starts with the first tap.
    recorder->log.clear();

    // Refused: nothing loads.
    auto app = pointOverLink("moravin-link://?json=%7B%7D");
    ASSERT_TRUE(app);
    // The tap counts as delivered even though the delegate then refuses the load.
    EXPECT_TRUE(driver.tap(*app));
    EXPECT_EQ(recorder->log, std::vector<std::string>{"should moravin-link://?json=%7B%7D 0"});
    EXPECT_FALSE(web->isLoading());

    // Allowed: resolved against the page, fetched, and the way back is kept.
    auto rules = pointOverLink("rules.html");
    ASSERT_TRUE(rules);
    EXPECT_TRUE(driver.tap(*rules));
    ASSERT_TRUE(waitForLoad());
    // "rules.html" on a page at /help/guide.html resolves to /help/rules.html.
    EXPECT_EQ(web->request()->url, service.url("/help/rules.html"));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "收入规则");
    EXPECT_EQ(web->shownText(), "Rules");
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    web->goBack();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "使用帮助 & FAQ");
    EXPECT_TRUE(web->canGoForward());
    web->goForward();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(web->shownText(), "Rules");
    // Going back fetches the page again: one request for the first load and one for goBack().
    EXPECT_EQ(service.requestsTo("/help/guide.html").size(), 2u);
    // Moves through history ask the delegate as well, with type 2, and then report start and
    // finish like other loads.
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"should moravin-link://?json=%7B%7D 0",
                                        "should " + service.url("/help/rules.html") + " 0", "start", "finish",
                                        "should " + service.url("/help/guide.html") + " 2", "start", "finish",
                                        "should " + service.url("/help/rules.html") + " 2", "start", "finish"}));
}

TEST_F(WebViewTest, FailuresReachTheDelegate) {
    service.on("/missing.html", FakeReply::text("<title>Not found</title><p>gone</p>", "text/html").withStatus(404));
    // The hex escape ends at "P", which is no hex digit, so the first byte is 0x89 followed by the
    // letters.
    service.on("/photo.png", FakeReply::bytes("\x89PNG....", "image/png"));
    struct Case {
        std::string url;
        std::string outcome;
    };
    // Its certificate comes from a CA the client was not given, so the load fails before a page
    // matters; none is registered on it.
    FakeService untrusted(TestTransport::TlsUnknownCa);
    const Case cases[] = {
        {untrusted.url("/help/guide.html"), "fail -1202"},
        {"ftp://127.0.0.1/file.txt", "fail -1002"},
        {service.url("/missing.html"), "finish"}, // an error page is a page
        {service.url("/photo.png"), "finish"},
    };
    // One view runs all the cases in order, and the checks after the loop rely on that order: the
    // picture must come last and the 404 page just before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        recorder->log.clear();
        web->loadRequest({c.url});
        ASSERT_TRUE(waitForLoad());
        // Only the closing entry is compared; it tells whether the load finished or failed.
        EXPECT_EQ(recorder->log.back(), c.outcome);
    }
    EXPECT_EQ(web->shownText(), ""); // only text is shown
    // Leads from the picture back to the 404 page, which shows that an error page gets its own
    // place in history.
    web->goBack();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Not found");
}

TEST_F(WebViewTest, RedirectsStayOnHttps) {
    FakeService plain;
    plain.on("/page.html", FakeReply::text("<title>Plain</title>", "text/html"));
    service.on("/to-plain", FakeReply::text("").withStatus(302).withHeader("Location", plain.url("/page.html")));
    // The target is a bare path, so it is resolved against the TLS service and stays on https.
    service.on("/to-https", FakeReply::text("").withStatus(302).withHeader("Location", "/help/rules.html"));

    web->loadRequest({service.url("/to-https")});
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(recorder->log.back(), "finish");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "收入规则");

    web->loadRequest({service.url("/to-plain")});
    ASSERT_TRUE(waitForLoad());
    // Checks only that the entry begins with "fail", leaving the code open.
    EXPECT_EQ(recorder->log.back().rfind("fail", 0), 0u) << recorder->log.back();
    // No request at all reached the plain service, so the redirect was stopped before it was
    // followed.
    EXPECT_EQ(plain.requestCount(), 0u);
}

TEST_F(WebViewTest, ALoadReplacedOrAViewGoneDeliversNothingLate) {
    service.on("/slow.html", FakeReply::text("<title>Slow</title>", "text/html").heldUntilReleased());
    web->loadRequest({service.url("/slow.html")});
    // Waits until the request has arrived; replacing the load earlier might leave nothing in
    // flight to arrive late.
    ASSERT_TRUE(loop().runUntil([&] { return service.requestsTo("/slow.html").size() == 1; }));
    web->loadRequest({service.url("/help/rules.html")});
    ASSERT_TRUE(waitForLoad());
    service.releaseHeld();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "收入规则");

    web->loadRequest({service.url("/slow.html")});
    // Two, because the request of the replaced load is counted as well.
    ASSERT_TRUE(loop().runUntil([&] { return service.requestsTo("/slow.html").size() == 2; }));
    recorder->log.clear();
    // Both the window's reference and the fixture's must go, or the view would live on and could
    // still report.
    web->removeFromSuperview();
    web.reset();
    service.releaseHeld();
    // Gives the released reply its chance to be delivered before the log is checked.
    loop().runUntilIdle();
    EXPECT_TRUE(recorder->log.empty());
}

// The lowest row of the picture, within the box (points), that holds a dark pixel; -1 for none.
double lowestInkIn(const std::string& png, const Rect& box, double scale) {
    // Cairo returns an error surface and not null when the file can't be read, so the status is
    // tested; the result is then -1, as for a picture without ink.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    double lowest = -1;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // Cairo wants pending drawing flushed before its pixels are read directly.
        cairo_surface_flush(surface);
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Points become pixels through the scale, and the range is cut to the picture: a box
        // reaching down to 250 at scale 2 ends at row 500, or at the picture's last row if that is
        // less.
        for (int y = std::max(0, int(box.minY() * scale)); y < std::min(height, int(box.maxY() * scale)); ++y)
            for (int x = std::max(0, int(box.minX() * scale)); x < std::min(width, int(box.maxX() * scale)); ++x) {
                const unsigned char* p = data + y * stride + x * 4;
                // Assumes four bytes a pixel. A fully transparent pixel is all zeros and would
                // count as dark, so the picture needs an opaque background. Rows run downwards, so
                // the last match is the lowest: row 301 at scale 2 gives 150.5.
                if (p[0] < 128 && p[1] < 128 && p[2] < 128)
                    lowest = y / scale;
            }
    }
    cairo_surface_destroy(surface);
    return lowest;
}

TEST_F(WebViewTest, EveryLineOfAPageIsDrawnDownToItsLast) {
    // Pages of mixed sizes and scripts, each ending in a long address that wraps: its last line is drawn too.
    const std::string pages[] = {
        "<h2>发送给QQ好友</h2><p>取消</p><p>发送</p><p>演示学生在禾鸥的学习笔记</p><p>预览图：JPEG 160×160，1961 "
        "字节</p>"
        "<p>https://127.0.0.1:50141/vosel/web/share/note/note.html?id=12</p>",
        "<h2>分享到朋友圈</h2><p>取消</p><p>分享</p><p>禾鸥《阅读》课程推荐 - Picture books and graded readers.</p>"
        "<p>缩略图：JPEG 500×206，3392 字节</p><p>https://127.0.0.1:50141/vosel/web/share/coursetype.html?id=3</p>",
    };
    for (const auto& body : pages) {
        SCOPED_TRACE(body);
        web->loadHTMLString("<html><body>" + body + "</body></html>");
        ASSERT_TRUE(waitForLoad());
        // The label's bounds are read right after this, so layout must be up to date.
        window->layoutIfNeeded();
        auto label = web->contentLabel();
        const std::string png = testing_support::screenshotPath("web_page_last_line.png");
        ASSERT_FALSE(renderViewToPng(*window, png, {2, Color::whiteColor()}));
        const Rect box = label->convertRectTo(label->bounds(), nullptr);
        // The scale must equal the 2 given to the renderer. With a line height of 20 and a box
        // ending at 300, ink has to lie below 290; were the last line left out, the lowest ink
        // would belong to the line above it and the check would fail.
        const double ink = lowestInkIn(png, box, 2);
        // The last line's letters reach into the bottom half of its line.
        EXPECT_GT(ink, box.maxY() - Font::systemFontOfSize(16).lineHeight() / 2) << box.maxY() << " " << ink;
    }
}

} // namespace
