/*
 * Tests single widgets without a network: how labels measure and draw, where images are placed,
 * how switches, sliders and page controls answer touches, and what a WebView reports about its
 * loads. Widgets that take touches are first added to the fixture's window, and the touches are
 * sent to that window in its coordinates. Animations run on the run loop's clock, which advance()
 * moves, so results at a given time are repeatable. WebView pages and failures are registered on
 * the class beforehand, and a load completes when the test runs the loop.
 */
#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PageControl.h"
#include "ui/Slider.h"
#include "ui/Switch.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include "platform/KeyValueObserving.h"
#include "support/PlatformTest.h"

#include <cmath>

namespace {

using namespace ui;

class WidgetsTest : public testing_support::PlatformTest {
protected:
    // Touch tests hand their touches straight to this window, so it is never made key or visible
    // here.
    std::shared_ptr<Window> window = View::create<Window>(Rect{0, 0, 320, 480});
};

// --- Label ---

TEST_F(WidgetsTest, LabelSizeThatFitsSingleVersusMultiLine) {
    auto label = std::make_shared<Label>();
    label->setFont(Font::systemFontOfSize(15));
    label->setText("The quick brown fox jumps over the lazy dog again and again");
    // Rounded up because the label reports whole points, as the width check below confirms.
    double line = std::ceil(Font::systemFontOfSize(15).lineHeight());

    // One line (the default) never wraps, whatever width is offered.
    Size single = label->sizeThatFits({100, 0});
    EXPECT_GT(single.width, 100);
    EXPECT_NEAR(single.height, line, 1);
    EXPECT_EQ(single.width, std::ceil(single.width));

    // Zero lifts the limit on lines, so the same text now wraps within the offered width.
    label->setNumberOfLines(0);
    Size wrapped = label->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 2 * line);
    // No width: one line per paragraph.
    EXPECT_EQ(label->sizeThatFits({0, 0}), single);

    // With a limit of 2 the height stops at two lines, although the text needs more at this width.
    label->setNumberOfLines(2);
    EXPECT_NEAR(label->sizeThatFits({100, 0}).height, 2 * line, 2);

    // The preferred width stands in for the offered one when the label is asked for its intrinsic
    // size.
    label->setPreferredMaxLayoutWidth(100);
    EXPECT_EQ(label->intrinsicContentSize(), label->sizeThatFits({100, 0}));

    // Empty text takes no room at all, not the height of one blank line.
    label->setText("");
    EXPECT_EQ(label->sizeThatFits({100, 0}), (Size{0, 0}));
}

TEST_F(WidgetsTest, LabelAttributedTextAndObservation) {
    struct Observer : platform::KeyValueObserver {
        std::vector<nlohmann::json> seen;
        void observeValueForKeyPath(const std::string&, platform::KeyValueObservable*,
                                    const platform::KeyValueChange& change, void*) override {
            // The new value is optional; a change without one would be recorded as JSON null, so
            // it can't go unnoticed.
            seen.push_back(change.newValue.value_or(nullptr));
        }
    } observer;
    auto label = std::make_shared<Label>();
    label->addObserver(observer, "text", platform::KeyValueObservingOptionNew);
    label->setText("plain");
    AttributedString rich("12 元", {});
    // The range covers the two digits only, leaving the rest of the text in the label's own font.
    rich.addAttributes(0, 2, {Font::boldSystemFontOfSize(30), Color::redColor()});
    // Also replaces the plain text and notifies observers of "text" once, which gives the second
    // of the three values seen.
    label->setAttributedText(rich);
    EXPECT_EQ(label->text(), "12 元");
    ASSERT_TRUE(label->attributedText());
    // The larger run makes the line taller than the plain font's.
    EXPECT_GT(label->sizeThatFits({}).height, std::ceil(label->font().lineHeight()));
    // Setting plain text drops the attributed text, so the two setters override each other and the
    // last call counts.
    label->setText("again");
    EXPECT_FALSE(label->attributedText());
    EXPECT_EQ(observer.seen, (std::vector<nlohmann::json>{"plain", "12 元", "again"}));
    label->removeObserver(observer, "text");
}

TEST_F(WidgetsTest, LabelDrawsItsText) {
    auto label = std::make_shared<Label>(Rect{0, 0, 80, 30});
    label->setBackgroundColor(Color::whiteColor());
    label->setTextColor(Color::redColor());
    label->setFont(Font::boldSystemFontOfSize(20));
    label->setText("HHHH");
    // At scale 1 a pixel equals a point, so the loops can run over the label's own 80 by 30.
    RenderOptions options;
    options.scale = 1;
    auto surface = renderView(*label, options);
    auto image = Image::withSurface(surface.get());
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            if (auto p = image->pixelAt(x, y); p->r > 200 && p->g < 60)
                ++red;
    // The low green limit keeps the white background out of the count, as white has green 255. The
    // threshold is kept small so that the test shows glyphs were drawn without depending on their
    // exact shape.
    EXPECT_GT(red, 20);
}

// --- ImageView ---

TEST_F(WidgetsTest, ImageViewContentModeFrames) {
    const Size image{40, 20};
    const Rect bounds{0, 0, 100, 100};
    // Worked out for 40x20 in 100x100: the fitting scales are 2.5 across and 5 down. Fit takes the
    // smaller, giving 100x50 with 25 free above; fill takes the larger, giving 200x100 that hangs
    // over by 50 on each side. The other modes but ScaleToFill and Redraw keep the image's size
    // and only place it: centred is (100-40)/2 = 30 across and (100-20)/2 = 40 down.
    const std::pair<ContentMode, Rect> cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 100}},
        {ContentMode::ScaleAspectFit, {0, 25, 100, 50}},
        {ContentMode::ScaleAspectFill, {-50, 0, 200, 100}},
        {ContentMode::Redraw, {0, 0, 100, 100}},
        {ContentMode::Center, {30, 40, 40, 20}},
        {ContentMode::Top, {30, 0, 40, 20}},
        {ContentMode::Bottom, {30, 80, 40, 20}},
        {ContentMode::Left, {0, 40, 40, 20}},
        {ContentMode::Right, {60, 40, 40, 20}},
        {ContentMode::TopLeft, {0, 0, 40, 20}},
        {ContentMode::TopRight, {60, 0, 40, 20}},
        {ContentMode::BottomLeft, {0, 80, 40, 20}},
        {ContentMode::BottomRight, {60, 80, 40, 20}},
    };
    for (const auto& [mode, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(ImageView::contentFrame(mode, image, bounds), expected);
    }
    // A tall image in a wide box, and a box away from the origin.
    EXPECT_EQ(ImageView::contentFrame(ContentMode::ScaleAspectFit, {10, 40}, {10, 10, 100, 50}),
              (Rect{53.75, 10, 12.5, 50}));
}

TEST_F(WidgetsTest, ImageViewShowsImageAndFrames) {
    auto red = Image::withColor(Color::redColor(), {10, 10}, 2);
    auto blue = Image::withColor(Color::blueColor(), {10, 10}, 2);
    // The view takes its first size from the image, 10 by 10 points, and ignores touches unless
    // told otherwise.
    auto view = std::make_shared<ImageView>(red, blue);
    EXPECT_EQ(view->frame(), (Rect{0, 0, 10, 10}));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_EQ(view->displayedImage(), red);
    view->setHighlighted(true);
    EXPECT_EQ(view->displayedImage(), blue);
    view->setHighlighted(false);

    // Fitting 10x10 into 40x20 scales by 2, so the image covers x 10 to 30. The pixel at x 20 is
    // therefore red, and the one at x 2 shows the white background.
    view->setFrame({0, 0, 40, 20});
    view->setContentMode(ContentMode::ScaleAspectFit);
    view->setBackgroundColor(Color::whiteColor());
    RenderOptions options;
    options.scale = 1;
    auto shot = Image::withSurface(renderView(*view, options).get());
    EXPECT_EQ(shot->pixelAt(20, 10), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(shot->pixelAt(2, 10), (Rgba8{255, 255, 255, 255}));

    // Frames keep time on the run loop's clock and a counted animation ends.
    view->setAnimationImages({red, blue});
    // Two images share one second, so each shows for half of it, and two rounds end at 2. The
    // checks fall at 0.6 (second image), 1.2 (first image of the second round) and 2.2 (finished).
    view->setAnimationDuration(1);
    view->setAnimationRepeatCount(2);
    view->startAnimating();
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), red);
    advance(0.6);
    EXPECT_EQ(view->displayedImage(), blue);
    advance(0.6);
    EXPECT_EQ(view->displayedImage(), red);
    advance(1);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), red);
}

// --- Switch, Slider, PageControl ---

TEST_F(WidgetsTest, SwitchFlipsOnTapAndReportsOnlyUserChanges) {
    auto toggle = std::make_shared<Switch>(Rect{10, 10, 200, 200});
    // The switch keeps its own size of 51 by 31, whatever size it is given; only the origin is
    // taken over.
    EXPECT_EQ(toggle->frame(), (Rect{10, 10, 51, 31}));
    window->addSubview(toggle);
    std::vector<bool> changes;
    // The action gets a plain Control, hence the cast; it holds for this list because only the
    // switch uses it.
    toggle->addAction([&](Control& c, const Event*) { changes.push_back(static_cast<Switch&>(c).isOn()); },
                      ControlEventValueChanged);
    // Set by code, not by the user, so no event is sent.
    toggle->setOn(true);
    EXPECT_TRUE(changes.empty());
    window->tap({30, 25});
    EXPECT_FALSE(toggle->isOn());
    advance(1);
    // A drag ends on the side the finger lifts on: to the right, on.
    auto touch = window->touchBegan({20, 25});
    window->touchMoved(touch, {50, 25});
    // The switch spans x 10 to 61, so its middle is 35.5 and a lift at 55 falls on the right.
    window->touchEnded(touch, {55, 25});
    EXPECT_TRUE(toggle->isOn());
    advance(1);
    // Dragging to the side it is already on changes nothing.
    touch = window->touchBegan({20, 25});
    window->touchMoved(touch, {55, 25});
    window->touchEnded(touch, {58, 25});
    // One entry for the tap and one for the first drag; neither setOn() nor the second drag adds
    // any.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(WidgetsTest, SliderFollowsTheThumbOnly) {
    auto slider = std::make_shared<Slider>(Rect{0, 100, 228, 31});
    window->addSubview(slider);
    // With 200 points of travel and values from 0 to 10, one unit is 20 points.
    slider->setMaximumValue(10);
    std::vector<float> values;
    slider->addAction([&](Control& c, const Event*) { values.push_back(static_cast<Slider&>(c).value()); },
                      ControlEventValueChanged);
    // The thumb (28 wide) travels 200 points: at value 0 it covers x 0..28.
    auto touch = window->touchBegan({14, 115});
    // Moving 100 points gives 5. The next move goes far past the end and is held at 10, and
    // lifting at the same place adds no third event.
    window->touchMoved(touch, {114, 115});
    window->touchMoved(touch, {400, 115});
    window->touchEnded(touch, {400, 115});
    EXPECT_EQ(values, (std::vector<float>{5, 10}));
    EXPECT_FLOAT_EQ(slider->value(), 10);

    // A touch on the track away from the thumb does nothing.
    values.clear();
    advance(1);
    // The thumb now rests at the right end, covering x 200 to 228, so x 50 is bare track.
    touch = window->touchBegan({50, 115});
    window->touchMoved(touch, {60, 115});
    window->touchEnded(touch, {60, 115});
    EXPECT_TRUE(values.empty());

    // A slider that is not continuous reports once, at the end.
    slider->setValue(0);
    slider->setContinuous(false);
    advance(1);
    touch = window->touchBegan({14, 115});
    window->touchMoved(touch, {54, 115});
    // The moves stand for 2 and then 4, but only the final value is reported, on the lift.
    window->touchMoved(touch, {94, 115});
    window->touchEnded(touch, {94, 115});
    EXPECT_EQ(values, (std::vector<float>{4}));

    slider->setValue(99);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    // NaN compares false with everything, so an ordinary range check could let it through; here it
    // becomes 0.
    slider->setValue(std::nanf(""));
    EXPECT_FLOAT_EQ(slider->value(), 0);
}

TEST_F(WidgetsTest, PageControlTapsStepPages) {
    // These defaults belong to the class, not to one control, and are set before the control is
    // built so that it shows them.
    PageControl::appearance().pageIndicatorTintColor = Color::blackColor().withAlpha(0.4);
    auto pages = std::make_shared<PageControl>(Rect{0, 0, 200, 37});
    EXPECT_EQ(pages->pageIndicatorTintColor(), Color::blackColor().withAlpha(0.4));
    EXPECT_EQ(pages->currentPageIndicatorTintColor(), Color::whiteColor());
    window->addSubview(pages);
    pages->setNumberOfPages(3);
    // Three dots of 7 with two gaps of 9 make 39 across; the row is centred in 200, so the first
    // dot starts at 80.5.
    EXPECT_EQ(pages->sizeForNumberOfPages(3), (Size{3 * 7 + 2 * 9, 37}));
    auto dots = pages->dotRects();
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_DOUBLE_EQ(dots[0].minX(), (200 - 39) / 2.0);
    int changes = 0;
    pages->addAction([&](Control&, const Event*) { ++changes; }, ControlEventValueChanged);
    // A tap right of the middle (x 100) steps forward, one to the left steps back, and both stop
    // at the ends: from 0 the pages go 1, 2, 2, 1, 0, 0.
    const std::pair<double, long> taps[] = {{150, 1}, {150, 2}, {150, 2}, {20, 1}, {20, 0}, {20, 0}};
    for (auto [x, page] : taps) {
        window->tap({x, 18});
        advance(1);
        EXPECT_EQ(pages->currentPage(), page);
    }
    // Six taps but four changes, because the two taps at the ends move nothing and send no event.
    EXPECT_EQ(changes, 4);
    // A page past the end is held at the last one, index 2 of three.
    pages->setCurrentPage(7);
    EXPECT_EQ(pages->currentPage(), 2);
    // Reducing the number of pages pulls the current page back into range.
    pages->setNumberOfPages(1);
    EXPECT_EQ(pages->currentPage(), 0);
}

TEST_F(WidgetsTest, ActivityIndicatorHidesWhileStopped) {
    ActivityIndicatorView gray(ActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(gray.frame().size, (Size{20, 20}));
    EXPECT_TRUE(gray.isHidden());
    gray.startAnimating();
    EXPECT_TRUE(gray.isAnimating());
    EXPECT_FALSE(gray.isHidden());
    advance(0.5);
    // The spoke follows the loop's clock, so after half a second it can be checked exactly.
    EXPECT_EQ(gray.leadingSpoke(), 6);
    gray.stopAnimating();
    EXPECT_TRUE(gray.isHidden());
    // Takes effect at once, even though the indicator is already stopped.
    gray.setHidesWhenStopped(false);
    EXPECT_FALSE(gray.isHidden());
    EXPECT_EQ(ActivityIndicatorView(ActivityIndicatorViewStyle::WhiteLarge).sizeThatFits({}), (Size{37, 37}));
}

// --- WebView ---

struct WebRecorder : WebViewDelegate {
    std::vector<std::string> log;
    std::string refuse;
    bool webViewShouldStartLoad(WebView&, const URLRequest& request, WebViewNavigationType type) override {
        log.push_back("should " + request.url + " " + std::to_string(static_cast<int>(type)));
        // Compares the whole address, so a test refuses exactly one address at a time.
        return request.url != refuse;
    }
    void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
    void webViewDidFinishLoad(WebView&) override { log.push_back("finish"); }
    // Keeps the description, which the test chooses itself when it registers the failure.
    void webViewDidFailLoad(WebView&, const WebError& error) override { log.push_back("fail " + error.description); }
};

TEST_F(WidgetsTest, WebViewRecordsLoadsAndAnswersTheTitle) {
    auto web = std::make_shared<WebView>(Rect{0, 0, 320, 400});
    auto delegate = std::make_shared<WebRecorder>();
    web->setDelegate(delegate);
    // Registered on the class before the load starts. The upper-case tag and the spaces around the
    // title check that neither ends up in the answer.
    WebView::setPage("https://example.test/a", "<html><head><TITLE> Page A </TITLE></head></html>");
    WebView::setFailure("https://example.test/broken", {"NSURLErrorDomain", -1001, "timed out"});

    web->loadRequest({"https://example.test/a", 1, 60});
    // Loading begins inside the call, but the page arrives only when the loop runs, so the title
    // is still empty here.
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "");
    runUntilIdle();
    EXPECT_FALSE(web->isLoading());
    // Spaces around the script don't keep it from being recognised.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(" document.title "), "Page A");
    EXPECT_EQ(web->request()->url, "https://example.test/a");

    delegate->refuse = "moravin-link://?json={}";
    // False means the delegate refused. The next call returns true although its load will fail,
    // because it only tells that the navigation was let through.
    EXPECT_FALSE(web->simulateNavigation("moravin-link://?json={}"));
    EXPECT_TRUE(web->simulateNavigation("https://example.test/broken"));
    runUntilIdle();
    // The failed page has its own place in history, so there is a way back from it.
    EXPECT_TRUE(web->canGoBack());
    web->goBack();
    runUntilIdle();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Page A");
    EXPECT_TRUE(web->canGoForward());

    // The base address is what the delegate is asked about, with type 5 as for other loads started
    // by code.
    web->loadHTMLString("<title>Local</title><p>hi</p>", "https://example.test/base");
    runUntilIdle();
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Local");
    EXPECT_FALSE(web->canGoForward()); // a new load drops the forward history
    // A scripted answer takes precedence over the title of the loaded page; a script nobody
    // prepared gives an empty string.
    WebView::setScriptResult("document.title", "Scripted");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.title"), "Scripted");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.unknown()"), "");

    // The refused navigation leaves only its "should" entry, and the failed one ends in "fail"
    // where "finish" would stand.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{
                                 "should https://example.test/a 5",
                                 "start",
                                 "finish",
                                 "should moravin-link://?json={} 0",
                                 "should https://example.test/broken 0",
                                 "start",
                                 "fail timed out",
                                 "should https://example.test/a 2",
                                 "start",
                                 "finish",
                                 "should https://example.test/base 5",
                                 "start",
                                 "finish",
                             }));
    ASSERT_EQ(web->loads().size(), 4u);
    EXPECT_EQ(web->loads()[0].request.cachePolicy, 1);
    // The entry for an HTML string keeps its kind and source, so a test can tell it from a
    // request.
    EXPECT_EQ(web->loads()[3].kind, WebView::Load::Kind::Html);
    EXPECT_EQ(web->loads()[3].html, "<title>Local</title><p>hi</p>");
}

TEST_F(WidgetsTest, WebViewGoneBeforeTheLoadEndsIsSafe) {
    // Created outside the inner scope so that it outlives the view and could record a late
    // callback.
    auto delegate = std::make_shared<WebRecorder>();
    {
        auto web = std::make_shared<WebView>();
        web->setDelegate(delegate);
        // The view is destroyed at the end of this scope, before the loop has run. "should" and
        // "start" are thus sent during the call itself, and the outcome must not be.
        web->loadRequest({"https://example.test/a"});
    }
    runUntilIdle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"should https://example.test/a 5", "start"}));
}

} // namespace
