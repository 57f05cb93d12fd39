/*
 * Tests a looping slide show against a controlled clock and simulated touches. With more than one
 * page the scroll view holds the pages plus a copy of the last in front and of the first behind,
 * so three pages make five views and the show starts on view 1. Reaching a copy by swipe or auto
 * play ends in an unseen jump to the real page. Pages supplies views and logs the requests,
 * PageChanges logs the reported pages, and feed connects the source and lays everything out. View
 * indexes count the copies; data indexes do not.
 */
#include "Interface/SlideShow/SlideShow.h"
#include "Interface/ImageView/MVImageView.h"
#include "WebImage/MVWebImageManager.h"

#include "../InterfaceTest.h"
#include "platform/net/HttpClient.h"
#include "support/FakeService.h"
#include "ui/Label.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace ui;

constexpr double kSlideWidth = 375;
constexpr double kSlideHeight = 180;
// Used where the image setter is replaced by one that records the address and sets a plain colour.
const std::vector<std::string> kAddresses = {"http://127.0.0.1/banner/a.png", "http://127.0.0.1/banner/b.png",
                                             "http://127.0.0.1/banner/c.png"};

// Coloured pages with their number, and a log of what was asked.
class Pages : public SlideShowDataSource {
public:
    explicit Pages(long count) : count(count) {}
    long numberOfPagesInSlideShow(SlideShow&) override { return count; }
    std::shared_ptr<View> slideShowPageAtConvertView(SlideShow&, long index,
                                                     const std::shared_ptr<View>& convertView) override {
        // Both lists grow together, so entry i of each describes the same request.
        asked.push_back(index);
        reused.push_back(convertView);
        // Handing the old view back is the data source's choice; tests switch it on through the
        // reuse flag.
        if (convertView && reuse)
            return convertView;
        static const Color colors[] = {Color::fromHex(0xFF8A65), Color::fromHex(0x4FC3F7), Color::fromHex(0x81C784),
                                       Color::fromHex(0xBA68C8)};
        auto label = View::create<Label>();
        label->setText("第 " + std::to_string(index + 1) + " 张");
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::boldSystemFontOfSize(28));
        label->setTextColor(Color::whiteColor());
        // The colours repeat after four pages.
        label->setBackgroundColor(colors[index % 4]);
        return label;
    }

    // Tests change this and then call reloadData; the slide show keeps its old pages until it asks
    // again.
    long count;
    bool reuse = false;
    std::vector<long> asked;
    std::vector<std::shared_ptr<View>> reused;
};

struct PageChanges : SlideShowDelegate {
    std::vector<long> pages;
    void slideshowPageDidChangedTo(SlideShow&, long page) override { pages.push_back(page); }
};

class SlideShowTest : public testing_support::InterfaceTest {
protected:
    // The base set-up comes first, since the window used below is the fixture's.
    void SetUp() override {
        InterfaceTest::SetUp();
        slideShow = View::create<SlideShow>(Rect{0, 100, kSlideWidth, kSlideHeight});
        changes = std::make_shared<PageChanges>();
        slideShow->setDelegate(changes);
        window->addSubview(slideShow);
    }

    // Layout and the idle run finish before a test goes on, so the pages have frames and the first
    // real page is in place before offsets are read.
    void feed(long count) {
        pages = std::make_shared<Pages>(count);
        slideShow->setDataSource(pages);
        window->layoutIfNeeded();
        driver->runUntilIdle();
    }

    // The raw scroll offset counts the copies: with three pages the first real page is at 375 and
    // the last at 1125.
    double offset() const { return slideShow->scrollView()->contentOffset().x; }
    long shownPage() const { return slideShow->pageControl()->currentPage(); }

    std::shared_ptr<SlideShow> slideShow;
    std::shared_ptr<PageChanges> changes;
    std::shared_ptr<Pages> pages;
};

TEST_F(SlideShowTest, ThreeAddressesBuildFiveViewsWithCopiesAtBothEnds) {
    std::vector<std::string> loaded;
    auto placeholder = Image::withColor(Color::lightGrayColor());
    slideShow->setDefaultImage(placeholder);
    // Stands in for loading from the network. The slide show must pass its default image along, so
    // the setter has a fallback to show.
    slideShow->setImageSetter([&](ImageView& view, const std::string& address, const ImageRef& fallback) {
        EXPECT_EQ(fallback, placeholder);
        loaded.push_back(address);
        view.setImage(Image::withColor(Color::fromHex(0x4FC3F7)));
    });
    slideShow->setImageUrls(kAddresses);
    window->layoutIfNeeded();

    EXPECT_TRUE(slideShow->isWebImage());
    ASSERT_EQ(slideShow->pages().size(), 5u);
    // The order follows the views from left to right: last page, the three real ones, first page
    // again. An address with a copy is therefore asked for twice.
    EXPECT_EQ(loaded,
              (std::vector<std::string>{kAddresses[2], kAddresses[0], kAddresses[1], kAddresses[2], kAddresses[0]}));
    EXPECT_EQ(slideShow->numberOfPages(), 3);
    EXPECT_EQ(slideShow->scrollView()->contentSize(), (Size{5 * kSlideWidth, kSlideHeight}));
    EXPECT_EQ(offset(), kSlideWidth) << "the first real page shows";
    for (size_t v = 0; v < 5; ++v) {
        auto image = std::dynamic_pointer_cast<ImageView>(slideShow->pages()[v]);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->contentMode(), ContentMode::ScaleAspectFill);
        EXPECT_EQ(image->frame(), (Rect{kSlideWidth * static_cast<double>(v), 0, kSlideWidth, kSlideHeight}));
    }
    auto dots = slideShow->pageControl();
    EXPECT_EQ(dots->numberOfPages(), 3);
    EXPECT_FALSE(dots->isHidden());
    double w = dots->sizeForNumberOfPages(3).width;
    // The dots are as wide as three of them need, end 15 points from the right edge and fill the
    // bottom 18 points, so they start at y = 180 - 18 = 162.
    EXPECT_EQ(dots->frame(), (Rect{kSlideWidth - w - 15, kSlideHeight - 18, w, 18}));
    EXPECT_EQ(dots->contentMode(), ContentMode::Right);
    // Auto play starts without a call to start once there is more than one page.
    EXPECT_FALSE(slideShow->isStoped());
}

TEST_F(SlideShowTest, AddressesLoadIntoWebImageViewsFromTheService) {
    testing_support::FakeService service(testing_support::FakeService::Transport::Tls);
    // The service speaks TLS with a test certificate, so the client needs its authority before the
    // first address is loaded.
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    auto png = [](Color color) {
        return testing_support::FakeReply::bytes(*Image::withColor(color, {8, 8})->pngData(), "image/png");
    };
    service.on("/a.png", png(Color::redColor()));
    service.on("/b.png", png(Color::blueColor()));
    auto placeholder = Image::withColor(Color::lightGrayColor());
    slideShow->setDefaultImage(placeholder);
    slideShow->setImageUrls({service.url("/a.png"), service.url("/b.png")});
    ASSERT_EQ(slideShow->pages().size(), 4u);
    std::vector<std::shared_ptr<MVImageView>> views;
    for (auto& page : slideShow->pages()) {
        views.push_back(std::dynamic_pointer_cast<MVImageView>(page));
        ASSERT_TRUE(views.back());
    }
    EXPECT_EQ(views[1]->image(), placeholder) << "the placeholder shows until the image comes";
    // Waits for both conditions: no view may still show the placeholder, and the manager must have
    // no load open.
    auto loaded = [&] {
        for (auto& view : views)
            if (view->image() == placeholder)
                return false;
        return MVWebImageManager::sharedManager()->loadsInFlight() == 0;
    };
    ASSERT_TRUE(loop().runUntil(loaded));
    // Samples the centre pixel, away from the edges.
    auto middle = [](const ImageRef& image) {
        return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
    };
    // View 0 is the last page's copy, view 3 the first page's.
    const Rgba8 red{255, 0, 0, 255};
    const Rgba8 blue{0, 0, 255, 255};
    EXPECT_EQ(middle(views[0]->image()), blue);
    EXPECT_EQ(middle(views[1]->image()), red);
    EXPECT_EQ(middle(views[2]->image()), blue);
    EXPECT_EQ(middle(views[3]->image()), red);
    // Lets leftover work finish while the service still exists.
    runUntilIdle();
}

// With three pages, view v shows page (v + 2) mod 3: view 0 gives 2, view 1 gives 0 and view 4
// gives 0. The current view is the offset in pages rounded to the nearest, so 0.49 is still view
// 0, 0.5 is already view 1 and 3.6 is view 4.
TEST_F(SlideShowTest, ViewIndexesMapToDataIndexes) {
    feed(3);
    EXPECT_EQ(pages->asked, (std::vector<long>{2, 0, 1, 2, 0}));
    struct Case {
        double offsetInPages;
        long view;
        long data;
    };
    for (Case c : {Case{0, 0, 2}, Case{0.49, 0, 2}, Case{0.5, 1, 0}, Case{1, 1, 0}, Case{2, 2, 1}, Case{3, 3, 2},
                   Case{3.6, 4, 0}, Case{4, 4, 0}}) {
        SCOPED_TRACE(c.offsetInPages);
        // Setting the offset directly does not end a scroll, so the show stays on a copy here and
        // the mapping of views 0 and 4 can be read.
        slideShow->scrollView()->setContentOffset({c.offsetInPages * kSlideWidth, 0}, false);
        EXPECT_EQ(slideShow->currentScrollViewPage(), c.view);
        EXPECT_EQ(slideShow->scrollPageToContentPage(c.view), c.data);
        EXPECT_EQ(shownPage(), c.data);
    }
    EXPECT_EQ(slideShow->rectForPage(2), (Rect{2 * kSlideWidth, 0, kSlideWidth, kSlideHeight}));
}

TEST_F(SlideShowTest, SwipingBackFromTheFirstPageLandsOnTheRealLastPage) {
    // The driver settles a swipe by running the clock on, which would let auto play step too.
    slideShow->setAutoPlay(false);
    feed(3);
    // Dragging right from view 1 lands on view 0, the copy of page 2, and the show then jumps to
    // view 3 at 3 × 375 = 1125. The delegate hears of page 2 once.
    ASSERT_TRUE(driver->swipe(Point{80, 190}, Point{300, 190})) << driver->lastError();
    EXPECT_EQ(offset(), 3 * kSlideWidth);
    EXPECT_EQ(shownPage(), 2);
    EXPECT_EQ(changes->pages, std::vector<long>{2}) << "the jump from the copy is not a change";
    ASSERT_TRUE(driver->swipe(Point{300, 190}, Point{80, 190})) << driver->lastError();
    EXPECT_EQ(offset(), kSlideWidth) << "past the last page comes the first";
    EXPECT_EQ(changes->pages, (std::vector<long>{2, 0}));
}

// The interval is 8 s and the slide takes 0.3 s, with the next interval counted from the end of
// the slide. Steps thus begin at 8, 16.3, 24.6 and 32.9 s. The checks fall at 7.9, 8.4, 16.2,
// 16.7, 25.1 and 33.5 s, just before a step or just after its slide.
TEST_F(SlideShowTest, AutoPlayStepsEveryIntervalAndLoops) {
    feed(3);
    driver->advance(7.9);
    EXPECT_EQ(offset(), kSlideWidth);
    driver->advance(0.5); // the step at 8 s and its 0.3 s slide
    EXPECT_EQ(offset(), 2 * kSlideWidth);
    EXPECT_EQ(changes->pages, std::vector<long>{1});
    driver->advance(7.8);
    EXPECT_EQ(offset(), 2 * kSlideWidth) << "each page shows for the interval plus the slide";
    driver->advance(0.5);
    EXPECT_EQ(offset(), 3 * kSlideWidth);
    // From the last page onto the first page's copy, then back to the real first page unseen.
    driver->advance(8.4);
    EXPECT_EQ(offset(), kSlideWidth);
    EXPECT_EQ(changes->pages, (std::vector<long>{1, 2, 0}));
    driver->advance(8.4);
    EXPECT_EQ(offset(), 2 * kSlideWidth);
}

TEST_F(SlideShowTest, DragPausesAutoPlayUntilItSettles) {
    feed(3);
    driver->advance(5);
    DragOptions hold;
    hold.release = DragRelease::Hold;
    // Moves 250 of 375 points, more than half a page, and keeps the finger down; on release the
    // show therefore snaps forward to view 2.
    ASSERT_TRUE(driver->drag(Point{330, 190}, Point{80, 190}, hold)) << driver->lastError();
    EXPECT_TRUE(slideShow->isPaused());
    EXPECT_TRUE(slideShow->isStoped());
    // Well past the step due at 8 s, which must not happen under the finger.
    driver->advance(10);
    ASSERT_TRUE(driver->touchUp());
    driver->advance(0.5); // the snap onto the page
    EXPECT_EQ(offset(), 2 * kSlideWidth);
    EXPECT_FALSE(slideShow->isPaused());
    EXPECT_FALSE(slideShow->isStoped());
    // A full interval after the drag settled.
    driver->advance(7.5);
    EXPECT_EQ(offset(), 2 * kSlideWidth);
    driver->advance(1);
    EXPECT_EQ(offset(), 3 * kSlideWidth);
}

TEST_F(SlideShowTest, DragLetGoExactlyOnACopyStillResumesAndLeavesTheCopy) {
    feed(3);
    DragOptions still;
    still.release = DragRelease::Lift;
    // Holding still before lifting takes away the speed, so no deceleration follows. The end of
    // the drag itself has to make the jump off the copy and restart auto play.
    still.holdBeforeRelease = 0.5;
    // Page 1 exactly onto the copy of the last page, the finger still when lifted: no glide follows.
    ASSERT_TRUE(driver->drag(Point{0, 190}, Point{kSlideWidth, 190}, still)) << driver->lastError();
    driver->runUntilIdle();
    EXPECT_EQ(offset(), 3 * kSlideWidth);
    EXPECT_FALSE(slideShow->isStoped());
}

TEST_F(SlideShowTest, TapsReportDataIndexesAlsoOnTheCopies) {
    feed(3);
    std::vector<long> tapped;
    slideShow->setPageTappedBlock([&](long index) { tapped.push_back(index); });
    // These are view indexes; 4 is the copy of page 0 and 0 the copy of page 2, so the reported
    // pages are 0, 0, 2, 2.
    for (long view : {1L, 4L, 0L, 3L}) {
        slideShow->scrollToIndex(view);
        ASSERT_TRUE(driver->tap(slideShow->pages()[static_cast<size_t>(view)])) << driver->lastError();
    }
    EXPECT_EQ(tapped, (std::vector<long>{0, 0, 2, 2}));
}

// A single page gets no copies, so it sits at offset 0 and not at 375, and there is nothing to
// step to.
TEST_F(SlideShowTest, OnePageNeitherLoopsNorPlays) {
    feed(1);
    ASSERT_EQ(slideShow->pages().size(), 1u);
    EXPECT_TRUE(slideShow->pageControl()->isHidden());
    EXPECT_EQ(slideShow->scrollView()->contentSize(), (Size{kSlideWidth, kSlideHeight}));
    // An explicit start must be refused as well, not just the automatic one.
    slideShow->start();
    EXPECT_TRUE(slideShow->isStoped());
    driver->advance(20);
    // Calls the scroll-end handlers directly: the jump from a copy must not run here, or it would
    // move the only page out of view.
    slideShow->scrollViewDidEndDecelerating();
    slideShow->scrollViewDidEndScrollingAnimation();
    EXPECT_EQ(offset(), 0);
    std::vector<long> tapped;
    slideShow->setPageTappedBlock([&](long index) { tapped.push_back(index); });
    ASSERT_TRUE(driver->tap(slideShow->pages()[0])) << driver->lastError();
    EXPECT_EQ(tapped, std::vector<long>{0});

    // Reloaded down to one page, a running auto play ends too.
    pages->count = 3;
    slideShow->reloadData();
    EXPECT_FALSE(slideShow->isStoped());
    pages->count = 1;
    slideShow->reloadData();
    EXPECT_TRUE(slideShow->isStoped());
}

TEST_F(SlideShowTest, NoPagesShowNothing) {
    feed(3);
    pages->count = 0;
    slideShow->reloadData();
    window->layoutIfNeeded();
    EXPECT_TRUE(slideShow->pages().empty());
    EXPECT_EQ(slideShow->numberOfPages(), 0);
    EXPECT_TRUE(slideShow->pageControl()->isHidden());
    EXPECT_TRUE(slideShow->isStoped());
    EXPECT_EQ(slideShow->scrollView()->contentSize(), (Size{0, 0}));
    // The mapping wraps around the page count, so a count of zero needs its own answer, 0, before
    // any division.
    EXPECT_EQ(slideShow->scrollPageToContentPage(3), 0);
    // Neither a reload nor a step may reach for a page that does not exist, and no page change may
    // be reported.
    slideShow->reloadPageAt(0);
    slideShow->next();
    driver->advance(20);
    EXPECT_TRUE(changes->pages.empty());

    slideShow->setImages({});
    EXPECT_TRUE(slideShow->pages().empty());
}

TEST_F(SlideShowTest, ReloadingAPageReloadsItsCopyToo) {
    feed(3);
    pages->asked.clear();
    pages->reused.clear();
    struct Case {
        long data;
        std::vector<long> views;
    };
    // The views to be rebuilt, in the order they are asked for. Page 0 is view 1 and its copy at
    // 4, page 2 is view 3 and its copy at 0, page 1 has no copy, and page 3 is out of range and
    // asks for nothing.
    for (const Case& c : {Case{0, {1, 4}}, Case{2, {3, 0}}, Case{1, {2}}, Case{3, {}}}) {
        SCOPED_TRACE(c.data);
        // A copy of the list, as reloading swaps entries in the original and the old views are
        // needed for comparison.
        std::vector<std::shared_ptr<View>> before = slideShow->pages();
        pages->reused.clear();
        slideShow->reloadPageAt(c.data);
        // Stops here on a mismatch, because the loop below indexes the log by view.
        ASSERT_EQ(pages->reused.size(), c.views.size());
        for (size_t i = 0; i < c.views.size(); ++i) {
            auto v = static_cast<size_t>(c.views[i]);
            EXPECT_EQ(pages->reused[i], before[v]) << "view " << v << " offered for reuse";
            EXPECT_NE(slideShow->pages()[v], before[v]) << "the new page takes its place";
            EXPECT_EQ(slideShow->pages()[v]->superview(), slideShow->scrollView());
            EXPECT_EQ(before[v]->superview(), nullptr);
            // The tag is the view index, copies included, so a replacement must take over its
            // predecessor's.
            EXPECT_EQ(slideShow->pages()[v]->tag(), c.views[i]);
        }
    }
    // A reused page stays where it is.
    pages->reuse = true;
    auto kept = slideShow->pages()[2];
    // Page 1 is view 2. The source returns the view it was offered, so the show must keep it and
    // not take it out.
    slideShow->reloadPageAt(1);
    EXPECT_EQ(slideShow->pages()[2], kept);
}

TEST_F(SlideShowTest, PageIndicatorPlacement) {
    feed(4);
    struct Case {
        long position;
        Rect frame;
        ContentMode mode;
    };
    double w = slideShow->pageControl()->sizeForNumberOfPages(4).width;
    // Position 0 is the top and 1 the bottom, both centred over the full width; 2 is the bottom
    // right, cut to the dots' own width with a 15-point margin. An unknown value such as 5 is
    // treated like 2.
    for (const Case& c : {Case{0, {0, 0, kSlideWidth, 18}, ContentMode::Center},
                          Case{1, {0, kSlideHeight - 18, kSlideWidth, 18}, ContentMode::Center},
                          Case{2, {kSlideWidth - w - 15, kSlideHeight - 18, w, 18}, ContentMode::Right},
                          Case{5, {kSlideWidth - w - 15, kSlideHeight - 18, w, 18}, ContentMode::Right}}) {
        SCOPED_TRACE(c.position);
        slideShow->setPageIndicatorPosition(c.position);
        // The frame follows the new position at the next layout.
        window->layoutIfNeeded();
        EXPECT_EQ(slideShow->pageControl()->frame(), c.frame);
        EXPECT_EQ(slideShow->pageControl()->contentMode(), c.mode);
    }
    slideShow->setShowPageIndicator(false);
    EXPECT_TRUE(slideShow->pageControl()->isHidden());
    slideShow->setShowPageIndicator(true);
    EXPECT_FALSE(slideShow->pageControl()->isHidden());
}

TEST_F(SlideShowTest, Screenshot) {
    feed(4);
    // The step begins at 8 s and slides for 0.3 s, so 0.12 s later the picture catches two pages
    // side by side. One more second is enough for the slide to end and far short of the next step.
    driver->advance(8.12);
    ASSERT_FALSE(screenshot("slide_show_sliding").empty());
    driver->advance(1);
    EXPECT_EQ(shownPage(), 1);
    ASSERT_FALSE(screenshot("slide_show").empty());
}

} // namespace
