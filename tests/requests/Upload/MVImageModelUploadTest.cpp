/*
 * Drives batches of pictures through MVImageModel against a scripted upload service and checks
 * what the caller gets back. SetUp fills a photo library with three pictures of different widths,
 * and the service decodes each upload and builds its reply from the width it finds, so a picture
 * can be followed from library to result. Tests build a list with local and remote, hand it to
 * start with a Batch that collects the callbacks, then call finish when requests are expected. The
 * service log afterwards shows which pictures were sent and in what order.
 */
#include "../RequestFixture.h"

#include "Base/Models/MVImageModel.h"

#include "platform/kits/PhotoLibrary.h"
#include "support/PhotoFixtures.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

using Models = MVImageModel::Models;

// Local pictures are told apart by their width; the service answers with addresses made of it.
class MVImageModelUploadTest : public request_tests::RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        for (int width : {10, 20, 30})
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
        // Widths serve as keys here, so two pictures of the same width would overwrite each
        // other's identifier.
        for (const auto& asset : library->fetchAssets({}))
            keys[asset->pixelWidth] = asset->localIdentifier;
        // The handler reads failingWidths when a request arrives, so a test can fill the set after
        // SetUp has run.
        service->on(apiPath("upload/photo"), [this](const ReceivedRequest& request) {
            const auto* part = request.part("data");
            auto image = part ? ui::Image::decode(part->content) : nullptr;
            // A missing or undecodable picture counts as width 0, which matches none of the
            // installed ones and so stands out in the addresses and in uploadedWidths.
            const int width = image ? image->pixelWidth() : 0;
            if (failingWidths.count(width))
                return FakeReply::envelope({}, -5, "refused");
            const std::string name = std::to_string(width);
            return FakeReply::envelope(
                {{"tiny", {{"w", width}, {"h", 10}, {"url", "http://t/" + name}, {"uri", "t" + name}}},
                 {"origin", {{"url", "http://o/" + name}, {"uri", "o" + name}}}});
        });
    }

    // Pass 10, 20 or 30: operator[] would quietly add an empty identifier for another width.
    std::shared_ptr<MVImageModel> local(int width) { return MVImageModel::initWithLocalUrl(keys[width]); }
    static std::shared_ptr<MVImageModel> remote(const std::string& url) {
        auto model = MVImageModel::create();
        model->thumbUrl = url;
        model->oriUrl = url;
        return model;
    }

    // The widths of the pictures the service received, in order.
    std::vector<int> uploadedWidths() const {
        std::vector<int> widths;
        for (const auto& request : service->requestsTo(apiPath("upload/photo"))) {
            const auto* part = request.part("data");
            auto image = part ? ui::Image::decode(part->content) : nullptr;
            widths.push_back(image ? image->pixelWidth() : 0);
        }
        return widths;
    }

    // The callbacks hold a reference to the Batch, so it has to outlive the upload. Both endings
    // raise the same counter, which exposes a batch that reports success and failure, or one of
    // them twice.
    struct Batch {
        std::vector<int64_t> progress;
        std::optional<Models> result;
        std::optional<QBError> error;
        int ends = 0;
    };
    void start(const Models& images, Batch& batch) {
        MVImageModel::uploadPhotosWithMVImages(
            images, [&batch](int64_t handled) { batch.progress.push_back(handled); },
            [&batch](const Models& result) {
                ++batch.ends;
                batch.result = result;
            },
            [&batch](const QBError& error) {
                ++batch.ends;
                batch.error = error;
            });
    }
    void finish(Batch& batch) {
        // A failed ASSERT leaves this helper but not the test that called it, so tests check
        // result or error again before reading them.
        ASSERT_TRUE(loop().runUntil([&] { return batch.ends > 0; }));
        // Letting the loop run dry gives a second, late callback the chance to show up before the
        // count is checked.
        runUntilIdle();
        EXPECT_EQ(batch.ends, 1);
    }

    std::shared_ptr<platform::PhotoLibrary> library;
    std::map<int, std::string> keys;
    std::set<int> failingWidths;
};

// No loop runs before the first checks, so the callbacks must have fired inside the call itself.
TEST_F(MVImageModelUploadTest, EmptyOrRemoteListsSucceedWithinTheCallWithoutARequest) {
    Batch empty;
    start({}, empty);
    EXPECT_EQ(empty.ends, 1);
    ASSERT_TRUE(empty.result);
    EXPECT_TRUE(empty.result->empty());
    EXPECT_TRUE(empty.progress.empty());

    const Models given = {remote("http://o/a"), remote("https://o/b"), remote("http://o/c")};
    Batch passed;
    start(given, passed);
    EXPECT_EQ(passed.ends, 1);
    ASSERT_TRUE(passed.result);
    EXPECT_EQ(*passed.result, given); // the very objects, in order
    // Progress is the number of pictures handled before the current one: three pictures give 0, 1,
    // 2, and the total itself is not reported.
    EXPECT_EQ(passed.progress, (std::vector<int64_t>{0, 1, 2}));
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 0u);
}

// Five models go in, but 20 appears twice, so four come out: 20, web, 10, 30. The remote one keeps
// its place and takes a progress step without causing an upload.
TEST_F(MVImageModelUploadTest, LocalPicturesGoUpOneAfterAnotherInListOrderAndEqualOnesOnce) {
    const auto web = remote("http://o/web");
    const Models given = {local(20), web, local(10), local(20), local(30)};
    Batch batch;
    start(given, batch);
    finish(batch);
    ASSERT_TRUE(batch.result) << (batch.error ? batch.error->errMessage.value_or("") : "");
    EXPECT_EQ(uploadedWidths(), (std::vector<int>{20, 10, 30}));
    EXPECT_EQ(batch.progress, (std::vector<int64_t>{0, 1, 2, 3}));

    const Models& result = *batch.result;
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[1], web);
    // Index 1 is left out because it holds the remote model, which comes back as the same object.
    const std::vector<std::pair<size_t, std::string>> replaced = {{0, "20"}, {2, "10"}, {3, "30"}};
    for (const auto& [index, name] : replaced) {
        SCOPED_TRACE(index);
        EXPECT_EQ(result[index]->oriUrl, "http://o/" + name);
        EXPECT_EQ(result[index]->thumbUri, "t" + name);
        EXPECT_EQ(result[index]->thumbWidth, std::stoi(name));
        EXPECT_FALSE(result[index]->isLocal());
    }
    // The given models are left as they were.
    EXPECT_EQ(given[0]->oriUrl, keys[20]);
    EXPECT_TRUE(given[0]->isLocal());
}

// Pictures go up one at a time, so a refusal of 20 means 30 is never sent. Progress stops at 1,
// the count handled before the failing picture.
TEST_F(MVImageModelUploadTest, FirstFailureEndsTheBatchWithTheError) {
    failingWidths = {20};
    Batch batch;
    start({local(10), local(20), local(30)}, batch);
    finish(batch);
    EXPECT_FALSE(batch.result);
    ASSERT_TRUE(batch.error);
    EXPECT_EQ(batch.error->errMessage, "refused");
    EXPECT_EQ(uploadedWidths(), (std::vector<int>{10, 20}));
    EXPECT_EQ(batch.progress, (std::vector<int64_t>{0, 1}));

    // The older form hands over only the message.
    std::optional<std::string> message;
    int calls = 0;
    // This form must also cope with a null progress callback.
    MVImageModel::uploadPhotosWithMVImagesProgressSuccessFailure(
        {local(20)}, nullptr, [&calls](const Models&) { ++calls; },
        [&](const QBError& error) {
            ++calls;
            message = error.errMessage;
        });
    ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message, "refused");
}

TEST_F(MVImageModelUploadTest, PhotoDeletedBeforeItsTurnFailsHereWithoutSendingNothing) {
    const auto gone = local(30);
    // The model was made while the photo still existed, so it carries a valid identifier whose
    // file has since gone.
    std::filesystem::remove(library->folder() / "30.jpg");
    Batch batch;
    start({local(10), gone, local(20)}, batch);
    finish(batch);
    ASSERT_TRUE(batch.error);
    EXPECT_EQ(batch.error->errorType, QBErrorTypeUpload);
    EXPECT_TRUE(batch.error->errMessage && !batch.error->errMessage->empty());
    EXPECT_EQ(uploadedWidths(), (std::vector<int>{10})); // nothing sent for it, nothing after it
}

TEST_F(MVImageModelUploadTest, AReplyThatNamesNoStoredPictureIsAFailure) {
    // Accepted by the service, yet nothing to put in the result: no model without an address comes back.
    for (const json& data : {json::array(), json::object(), json{{"tiny", {{"w", 1}}}, {"origin", {{"url", ""}}}}}) {
        SCOPED_TRACE(data.dump());
        // This replaces the width-based handler from SetUp for the rest of the test.
        service->on(apiPath("upload/photo"), FakeReply::envelope(data, 1, "ok"));
        Batch batch;
        start({local(10)}, batch);
        finish(batch);
        EXPECT_FALSE(batch.result);
        EXPECT_TRUE(batch.error);
    }
}

} // namespace
