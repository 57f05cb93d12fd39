/*
 * Drives image views that load by web address, and the shared image manager behind them, against a
 * fake TLS service whose replies can be held back. The usual path is view, manager, memory, disk,
 * then network, and the tests tell the stages apart by counting the requests the service logged
 * and by reading the middle pixel of what is shown. The manager, the HTTP client and the settings
 * are shared objects, so the order of clearing, draining and waiting matters. Waiting for a
 * request before changing a view fixes which load is under way; releasing the held replies
 * afterwards shows whether a late one can still do harm.
 */
#include "Interface/ImageView/MVImageView.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/Skin/QBSkin.h"
#include "WebImage/MVWebImageManager.h"

#include "../InterfaceTest.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"
#include "support/FakeService.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ui;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestPki;

// The encoder's result is dereferenced unchecked, so the helper relies on the encoding succeeding.
std::string pngOf(Color color, Size size = {8, 8}) {
    return *Image::withColor(color, size)->pngData();
}
// Lossy, so tests that load a JPEG judge its colour with a tolerance instead of comparing it
// exactly.
std::string jpegOf(Color color, Size size = {8, 8}) {
    return *Image::withColor(color, size)->jpegData(0.8);
}

// The type defaults to PNG; JPEG bytes need it passed explicitly.
FakeReply imageReply(const std::string& bytes, const char* type = "image/png") {
    return FakeReply::bytes(bytes, type);
}

// The colour at the middle of what a view shows.
std::optional<Rgba8> pixelAtMiddleOf(const ImageRef& image) {
    // No image gives no pixel, so a comparison with a colour fails as an ordinary expectation
    // instead of crashing the test.
    if (!image)
        return std::nullopt;
    // For the default 8 × 8 image this is the pixel at (4, 4).
    return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2);
}

// PNG is lossless, so red loaded from a PNG can be compared exactly.
constexpr Rgba8 kRed{255, 0, 0, 255};
// JPEG may be a step off.
bool isBlue(const std::optional<Rgba8>& pixel) {
    // A missing pixel counts as not blue. The tolerance is 7 steps: red and green may reach 7, and
    // blue may fall to 248.
    return pixel && pixel->r < 8 && pixel->g < 8 && pixel->b > 247;
}

// Each test gets a fresh fake service with two standing replies, one PNG and one JPEG; a test adds
// its own paths on top.
class MVImageViewTest : public testing_support::InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        service = std::make_unique<FakeService>(FakeService::Transport::Tls);
        // The client must know the test authority before the first request, as the fake speaks TLS
        // with a test certificate.
        platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
        service->on("/red.png", imageReply(pngOf(Color::redColor())));
        service->on("/blue.jpg", imageReply(jpegOf(Color::blueColor()), "image/jpeg"));
    }
    void TearDown() override {
        service.reset();
        // One test lowers this limit in the shared settings. Putting it back here rather than in
        // that test also covers an early exit through a failed ASSERT.
        platform::Settings::shared().set("http_max_reply_bytes", nullptr);
        InterfaceTest::TearDown();
    }

    // The window holds the view as well as the caller, so it stays in the hierarchy for the whole
    // test.
    template <class T = MVImageView> std::shared_ptr<T> addView(Rect frame = {20, 100, 40, 40}) {
        auto view = View::create<T>(frame);
        window->addSubview(view);
        return view;
    }
    // Callers wrap this in ASSERT_TRUE, so that a test stops when the condition is not met instead
    // of reading a state it never reached.
    bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done); }
    // The fake reads its release count only after logging the request, so a release sent in between is
    // missed: release again until the loads are over.
    bool releaseUntil(const std::function<bool()>& done) {
        // The round limit turns loads that do not end into a false result instead of a hang.
        for (int i = 0; i < 200 && !done(); ++i) {
            service->releaseHeld();
            loop().runUntil(done, 0.05);
        }
        // Asked once more, because the last round may have been the one that finished the work.
        return done();
    }
    // Lets every lookup, decode and reply that is under way end.
    void settleLoads() {
        auto manager = MVWebImageManager::sharedManager();
        // A failed ASSERT returns from this helper only; the calling test carries on after it.
        ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() == 0; }));
        runUntilIdle();
    }

    std::unique_ptr<FakeService> service;
};

// Takes one address through network, memory and disk in turn. The request count stays at 1
// throughout, which shows that the later views were served from a cache.
TEST_F(MVImageViewTest, LoadsOnceThenServesFromMemoryAndDiskWithoutAnotherRequest) {
    auto first = addView();
    std::vector<bool> results;
    first->setCompletedBlock([&](bool loaded, const ImageRef&) { results.push_back(loaded); });
    first->setImageUrl(service->url("/red.png"));
    EXPECT_EQ(first->image(), nullptr); // no default image: nothing until the load ends
    ASSERT_TRUE(waitFor([&] { return first->image() != nullptr; }));
    EXPECT_EQ(pixelAtMiddleOf(first->image()), kRed);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(service->requestCount(), 1u);

    // A memory hit shows at once.
    auto second = addView();
    second->setImageUrl(service->url("/red.png"));
    // Checked without running the loop in between, so a memory hit must be set within the setter
    // itself.
    EXPECT_EQ(second->image(), first->image());
    EXPECT_FALSE(second->isLoading());

    // With memory emptied the disk copy serves, still without a request.
    auto manager = MVWebImageManager::sharedManager();
    // The disk copy is written on this queue. Without the drain, memory could be emptied before
    // the file exists, and the third view would go to the network.
    WZDiskCache::sharedQueue()->drain();
    manager->clearMemory();
    auto third = addView();
    third->setImageUrl(service->url("/red.png"));
    // Unlike a memory hit, a disk hit is answered later, so the view counts as loading until then.
    EXPECT_TRUE(third->isLoading());
    ASSERT_TRUE(waitFor([&] { return third->image() != nullptr; }));
    EXPECT_EQ(pixelAtMiddleOf(third->image()), kRed);
    EXPECT_EQ(service->requestCount(), 1u);

    // The cache lookup that never downloads.
    ImageRef cached;
    // A separate flag is needed because a null image is a valid answer and could not be told from
    // no answer yet.
    bool answered = false;
    manager->cachedImageForURL(service->url("/red.png"), [&](const ImageRef& image) {
        cached = image;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(pixelAtMiddleOf(cached), kRed);
    answered = false;
    // The service could deliver this address, but nothing has asked for it so far. The variable
    // still holds the red image from the first lookup, so the null below must come from this
    // callback.
    manager->cachedImageForURL(service->url("/blue.jpg"), [&](const ImageRef& image) {
        cached = image;
        answered = true;
    });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_EQ(cached, nullptr);
    EXPECT_EQ(service->requestCount(), 1u);
}

TEST_F(MVImageViewTest, ManyViewsAskingAtOnceShareOneFetch) {
    // Held, so that the reply cannot arrive before all six views have asked for it.
    service->on("/slow.png", imageReply(pngOf(Color::redColor())).heldUntilReleased());
    std::vector<std::shared_ptr<MVImageView>> views;
    for (int i = 0; i < 6; ++i) {
        // Views 40 wide at steps of 45 lie side by side: x is 0, 45, 90 and so on up to 225.
        views.push_back(addView({static_cast<double>(i) * 45, 100, 40, 40}));
        views.back()->setImageUrl(service->url("/slow.png"));
    }
    // One of them leaves before the reply; the others still get it.
    views[2]->cancelDownloadImage();
    ASSERT_TRUE(waitFor([&] { return service->requestCount() == 1; }));
    auto manager = MVWebImageManager::sharedManager();
    ASSERT_TRUE(releaseUntil([&] { return manager->loadsInFlight() == 0; }));
    runUntilIdle();
    EXPECT_EQ(service->requestsTo("/slow.png").size(), 1u);
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        // The view that cancelled stays empty, although the fetch it had joined ran to its end for
        // the other five.
        if (i == 2)
            EXPECT_EQ(views[i]->image(), nullptr);
        else
            EXPECT_EQ(pixelAtMiddleOf(views[i]->image()), kRed);
    }
}

// Replaces a load in three ways: by another address, by a local image, and by a local image set
// through the base type. Each time the held reply is released afterwards to show that it no longer
// reaches the view.
TEST_F(MVImageViewTest, NewContentCancelsTheLoadInFlight) {
    service->on("/late.png", imageReply(pngOf(Color::redColor())).heldUntilReleased());
    auto manager = MVWebImageManager::sharedManager();

    // A reused view: the earlier address's late reply never replaces the later image.
    auto reused = addView();
    std::vector<bool> results;
    reused->setCompletedBlock([&](bool loaded, const ImageRef&) { results.push_back(loaded); });
    reused->setImageUrl(service->url("/late.png"));
    // Makes sure the first transfer has really reached the service, so that the next address has
    // something to cancel.
    ASSERT_TRUE(waitFor([&] { return service->requestCount() == 1; }));
    reused->setImageUrl(service->url("/blue.jpg"));
    ASSERT_TRUE(waitFor([&] { return reused->image() != nullptr; }));
    EXPECT_EQ(manager->loadsInFlight(), 0u); // the held transfer was given up
    service->releaseHeld();
    runUntilIdle();
    EXPECT_TRUE(isBlue(pixelAtMiddleOf(reused->image())));
    // One entry only: the load that was replaced reports nothing, not even a failure.
    EXPECT_EQ(results, std::vector<bool>{true});

    // A local image set during a load stays.
    service->on("/late2.png", imageReply(pngOf(Color::redColor())).heldUntilReleased());
    auto local = addView();
    local->setImageUrl(service->url("/late2.png"));
    auto blue = Image::withColor(Color::blueColor(), {4, 4});
    // There is no wait before this, so the load is replaced before the loop has run. The third
    // case below waits until its load is counted.
    local->setImage(blue);
    // A local image also clears the address, so the view no longer claims to show a web image.
    EXPECT_EQ(local->imageUrl(), std::nullopt);
    EXPECT_EQ(manager->loadsInFlight(), 0u);
    service->releaseHeld();
    runUntilIdle();
    EXPECT_EQ(local->image(), blue);

    // The same through the plain image view's type, as generic code sets it.
    service->on("/late3.png", imageReply(pngOf(Color::redColor())).heldUntilReleased());
    auto generic = addView();
    generic->setImageUrl(service->url("/late3.png"));
    ASSERT_TRUE(waitFor([&] { return manager->loadsInFlight() == 1; }));
    // The call goes through a base reference, so the load is cancelled only if the setter is
    // dispatched to the derived view.
    static_cast<ui::ImageView&>(*generic).setImage(blue);
    EXPECT_EQ(generic->imageUrl(), std::nullopt);
    EXPECT_EQ(manager->loadsInFlight(), 0u);
    service->releaseHeld();
    runUntilIdle();
    EXPECT_EQ(generic->image(), blue);
}

TEST_F(MVImageViewTest, AReusedRowShowsOnlyItsCurrentAddress) {
    service->on("/first.png", imageReply(pngOf(Color::redColor())).heldUntilReleased());
    service->on("/second.png", imageReply(pngOf(Color::redColor())).heldUntilReleased());
    auto manager = MVWebImageManager::sharedManager();
    service->on("/broken.png", FakeReply::text("<html>gone</html>", "text/html"));
    std::optional<MVWebImageError> broken;
    // Fails this address once through the manager itself, so that the later request for it is
    // refused as failed before.
    manager->loadImageWithURL(service->url("/broken.png"), MVWebImageLowPriority,
                              [&](const ImageRef&, std::optional<MVWebImageError> error) { broken = error; });
    ASSERT_TRUE(waitFor([&] { return broken.has_value(); }));
    // Drops the failed request from the log before the rows start counting.
    service->clearLog();

    std::vector<bool> results;
    // One row's image view, handed address after address as the list scrolls. Refusals (an address that is
    // not fetched, one that failed before) complete later without anything to cancel.
    const std::vector<std::string> refusals = {"ftp://127.0.0.1/red.png", service->url("/broken.png")};
    for (const auto& refused : refusals) {
        SCOPED_TRACE(refused);
        results.clear();
        manager->clearMemory(); // the last address is fetched again, not shown from memory
        auto row = addView();
        row->setCompletedBlock([&](bool loaded, const ImageRef&) { results.push_back(loaded); });
        row->setImageUrl(service->url("/first.png"));
        row->setImageUrl(refused);
        row->setImageUrl(service->url("/second.png"));
        // Once the second address has reached the service, the refused one before it has been
        // replaced as well.
        ASSERT_TRUE(waitFor([&] { return service->requestsTo("/second.png").size() == 1; }));
        // The refusal's late answer has arrived: it belongs to no load of the row now.
        runUntilIdle();
        EXPECT_TRUE(row->isLoading());
        // Neither the cancelled first load nor the refusal may call the row's block.
        EXPECT_TRUE(results.empty());
        row->setImageUrl(service->url("/blue.jpg"));
        // The replies for the first and second address are still held, so a load left behind by
        // either would raise this count to 2 or 3.
        EXPECT_EQ(manager->loadsInFlight(), 1u) << "only the row's current address is fetched";
        ASSERT_TRUE(waitFor([&] { return row->image() != nullptr; }));
        // Lets the held replies go while blue is shown; a load still tied to the row would turn it
        // red.
        service->releaseHeld();
        settleLoads();
        EXPECT_TRUE(isBlue(pixelAtMiddleOf(row->image())));
        EXPECT_EQ(results, std::vector<bool>{true});
        // The next round waits for exactly one request to the second address, so the log has to
        // start empty.
        service->clearLog();
    }
}

// Covers the same address set twice, the address taken away, and a call that has no address from
// the start. The last two differ: only the call with a default image changes the picture and
// reports a result.
TEST_F(MVImageViewTest, AddressChangesLoadOnlyWhenTheTextChanges) {
    auto view = addView();
    view->setImageUrl(service->url("/red.png"));
    view->setImageUrl(service->url("/red.png"));
    settleLoads();
    EXPECT_EQ(service->requestCount(), 1u);
    auto shown = view->image();

    // None cancels and keeps what is shown.
    view->setImageUrl(std::nullopt);
    EXPECT_EQ(view->imageUrl(), std::nullopt);
    EXPECT_EQ(view->image(), shown);

    // No address shows the default image and reports no load.
    std::vector<std::pair<bool, ImageRef>> results;
    view->setCompletedBlock([&](bool loaded, const ImageRef& image) { results.emplace_back(loaded, image); });
    auto fallback = Image::withColor(Color::greenColor(), {4, 4});
    view->setImageWithURL(std::nullopt, fallback);
    EXPECT_EQ(view->image(), fallback);
    // The loop has not run since the call, so the block must have been called from within it.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    EXPECT_EQ(results[0].second, fallback);
}

// Runs each bad reply and each refused address through an avatar view. The default head must show
// from the start, stay after the failure, and be reported as not loaded.
TEST_F(MVImageViewTest, BadRepliesAndAddressesLeaveThePlaceholder) {
    // A second service without TLS, which serves only as the target of the redirect.
    FakeService plain(FakeService::Transport::Plain);
    plain.on("/red.png", imageReply(pngOf(Color::redColor())));
    const std::string png = pngOf(Color::redColor(), {64, 64});
    const std::string jpeg = jpegOf(Color::redColor(), {64, 64});
    service->on("/text", FakeReply::text("<html>not found</html>", "text/html"));
    service->on("/missing.png", imageReply(png).withStatus(404));
    service->on("/cut.png", imageReply(png.substr(0, png.size() / 2)));
    service->on("/cut.jpg", imageReply(jpeg.substr(0, jpeg.size() / 2), "image/jpeg"));
    // The filler alone is 65536 bytes, twice the reply limit of 32768 set below, so the size is
    // exceeded before the image data begins.
    service->on("/huge.png", imageReply(std::string(64 * 1024, 'x') + png));
    service->on("/to-plain", FakeReply::text("").withStatus(302).withHeader("Location", plain.url("/red.png")));
    platform::Settings::shared().set("http_max_reply_bytes", 32 * 1024);

    // Pairs an address with whether it should reach the service. Other schemes and a bare path
    // must be turned down before any request.
    struct Case {
        std::string url;
        bool requests;
    };
    const Case cases[] = {
        {service->url("/text"), true},      {service->url("/missing.png"), true}, {service->url("/cut.png"), true},
        {service->url("/cut.jpg"), true},   {service->url("/huge.png"), true},    {service->url("/to-plain"), true},
        {"ftp://127.0.0.1/red.png", false}, {"file:///etc/passwd", false},        {"/red.png", false},
        {"javascript:alert(1)", false},
    };
    auto placeholder = QBSkin::sharedManager()->imageForKey(MVAvatarImageView::kDefaultHead);
    // Without this check, a missing skin image would let the comparisons below pass on two nulls.
    ASSERT_NE(placeholder, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        service->clearLog();
        auto avatar = addView<MVAvatarImageView>();
        // Empty until the block is called, which tells no answer yet from a reported failure.
        std::optional<bool> loaded;
        avatar->setCompletedBlock([&](bool ok, const ImageRef&) { loaded = ok; });
        avatar->setAvatarUrl(c.url);
        EXPECT_EQ(avatar->image(), placeholder);
        ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }));
        EXPECT_FALSE(*loaded);
        EXPECT_EQ(avatar->image(), placeholder);
        // The log is cleared for each case, so this counts one address. For the redirect, the
        // single request is the one answered with 302.
        EXPECT_EQ(service->requestCount(), c.requests ? 1u : 0u);
    }
    EXPECT_EQ(plain.requestCount(), 0u); // the redirect to plain HTTP was never followed
}

TEST_F(MVImageViewTest, AFailedAddressIsAskedForAgainOnlyWhenTheCallerInsists) {
    // The queued reply is used up by the first request; later ones get the standing image reply.
    service->enqueue("/flaky.png", FakeReply::text("busy", "text/html"));
    service->on("/flaky.png", imageReply(pngOf(Color::redColor())));
    auto manager = MVWebImageManager::sharedManager();
    std::vector<std::optional<MVWebImageError>> errors;
    auto record = [&](const ImageRef&, std::optional<MVWebImageError> error) { errors.push_back(error); };
    manager->loadImageWithURL(service->url("/flaky.png"), MVWebImageLowPriority, record);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 1; }));
    // The service would now answer with a good image, but the remembered failure ends this load
    // without asking it.
    manager->loadImageWithURL(service->url("/flaky.png"), MVWebImageLowPriority, record);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 2; }));
    manager->loadImageWithURL(service->url("/flaky.png"), MVWebImageRetryFailed, record);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 3; }));
    // An empty error stands for success, so the third load, the one with the retry flag, delivered
    // the image.
    EXPECT_EQ(errors, (std::vector<std::optional<MVWebImageError>>{MVWebImageError::NotAnImage,
                                                                   MVWebImageError::FailedBefore, std::nullopt}));
    // Three loads but two requests, as the middle one was refused locally.
    EXPECT_EQ(service->requestCount(), 2u);
}

// Calls the decoder directly, so it needs neither the fixture nor a service.
TEST(MVWebImageDecodeTest, RefusesWhatIsNotAWholeImageOfSaneSize) {
    std::string png = pngOf(Color::redColor(), {16, 16});
    std::string jpeg = jpegOf(Color::redColor(), {16, 16});
    // The header claims 30000 × 30000 pixels; the data behind it is that of a 16 × 16 image.
    std::string bomb = png;
    const unsigned char side[4] = {0x00, 0x00, 0x75, 0x30};
    // In a PNG the width is at byte 16 and the height at byte 20, both big-endian: 0x7530 is
    // 30000. The claimed bitmap has 900 million pixels.
    bomb.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    bomb.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<MVWebImageError> error;
    };
    // The first 12 bytes of a PNG are its signature and one chunk length, so no size is known yet.
    // Cutting 20 bytes off the end takes the 12-byte end chunk and 8 bytes before it. The text
    // case starts like a GIF, so a familiar signature alone must not pass.
    const Case cases[] = {
        {"png", png, std::nullopt},
        {"jpeg", jpeg, std::nullopt},
        {"empty", "", MVWebImageError::NotAnImage},
        {"text", "GIF89a not really", MVWebImageError::NotAnImage},
        {"png cut in the header", png.substr(0, 12), MVWebImageError::NotAnImage},
        {"png cut in the data", png.substr(0, png.size() - 20), MVWebImageError::NotAnImage},
        {"jpeg cut", jpeg.substr(0, jpeg.size() / 3), MVWebImageError::NotAnImage},
        {"bitmap too large", bomb, MVWebImageError::TooManyPixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MVWebImageError error{};
        auto image = MVWebImageManager::decodeImageData(c.bytes, error);
        EXPECT_EQ(image.has_value(), !c.error.has_value());
        // The error is compared only where one is expected; after a success its value is not
        // looked at.
        if (c.error) {
            EXPECT_EQ(error, *c.error);
        }
    }
}

// This lookup returns its answer directly instead of through a callback, so the checks need no
// loop run between call and result.
TEST_F(MVImageViewTest, TheImmediateCacheLookupNeverFetches) {
    auto manager = MVWebImageManager::sharedManager();
    const auto red = service->url("/red.png");
    EXPECT_EQ(manager->cachedImage(red), nullptr);
    EXPECT_EQ(service->requestCount(), 0u);

    auto view = addView();
    view->setImageUrl(red);
    ASSERT_TRUE(waitFor([&] { return view->image() != nullptr; }));
    EXPECT_EQ(manager->cachedImage(red), view->image()) << "from memory";

    // The file must be on disk before memory is emptied, otherwise the next lookup would find
    // neither copy.
    WZDiskCache::sharedQueue()->drain();
    manager->clearMemory();
    auto fromDisk = manager->cachedImage(red);
    EXPECT_EQ(pixelAtMiddleOf(fromDisk), kRed);
    EXPECT_EQ(manager->imageFromMemoryCacheForURL(red), fromDisk) << "a disk hit is kept in memory";

    // A damaged file, and addresses that are not web addresses, give nothing.
    const auto blue = service->url("/blue.jpg");
    manager->diskCache()->setRaw("not an image", MVWebImageManager::cacheKeyForURL(blue));
    EXPECT_EQ(manager->cachedImage(blue), nullptr);
    // A valid PNG is planted under this address's key, so the null result comes from refusing the
    // address and not from a plain cache miss.
    manager->diskCache()->setRaw(pngOf(Color::redColor()), MVWebImageManager::cacheKeyForURL("file:///red.png"));
    EXPECT_EQ(manager->cachedImage("file:///red.png"), nullptr);
    EXPECT_EQ(manager->cachedImage(""), nullptr);
    // The one request is the view's own load; none of the direct lookups added another.
    EXPECT_EQ(service->requestCount(), 1u);
}

} // namespace
