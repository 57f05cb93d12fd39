/*
 * Runs the avatar, photo and chat picture uploads against a fake service and checks both the
 * request that arrived and what the callbacks were given. Each test registers a reply for a path,
 * starts an upload, runs the loop until a callback has fired, and then reads the service's log or
 * the callback's result. The avatar form hands back an image model, so its tests count callbacks
 * by hand, while the photo and chat forms share the Outcome helpers.
 */
#include "../RequestFixture.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using request_tests::Outcome;
using testing_support::FakeReply;

namespace {

// A picture with some detail, so the JPEG quality shows in the bytes.
ui::ImageRef patternImage(int width, int height) {
    // Both factors are widened before multiplying, so the product is not computed in int.
    std::vector<ui::Rgba8> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Pixels run row by row: at width 40, x 3 and y 2 land at index 83. The casts wrap at 256, so
    // x 40 gives 280, stored as 24, and the pattern goes on varying in wide pictures.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = {
                static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 13), static_cast<uint8_t>((x ^ y) * 3), 255};
    return ui::Image::fromPixels(width, height, pixels);
}

// Adds the signature check to the common request fixture, so a test can read the verdict from
// signatureAccepted on the request it gets back.
class MVUploadRequestTest : public request_tests::RequestTest {
protected:
    void SetUp() override {
        // The service is inherited, so the base set-up runs before it is used.
        RequestTest::SetUp();
        service->setSignatureCheck(request_tests::signatureMatches);
    }

    // The one request the service received at the path.
    testing_support::ReceivedRequest receivedAt(const std::string& suffix) {
        auto received = service->requestsTo(apiPath(suffix));
        // EXPECT, since ASSERT returns void and cannot be used in a function with a result. With
        // nothing received, the caller gets a blank request instead of front() being called on an
        // empty list.
        EXPECT_EQ(received.size(), 1u);
        return received.empty() ? testing_support::ReceivedRequest{} : received.front();
    }
};

TEST_F(MVUploadRequestTest, EachKindGoesToItsPathWithItsNamesAndJpeg) {
    using Send = std::function<void(const ui::ImageRef&, Outcome&)>;
    struct Case {
        std::string suffix;
        std::string bussType;
        std::string fileName;
        Send send;
    };
    const std::vector<Case> cases = {
        {"upload/avatar", "moravin_avatar", "avatar.jpg",
         [](const ui::ImageRef& image, Outcome& outcome) {
             // Success here carries an MVImageModel rather than data and a message, so both
             // callbacks just count into the outcome.
             MVUploadRequest::uploadAvatarWithImage(
                 image, [&outcome](const std::shared_ptr<MVImageModel>&) { ++outcome.calls; },
                 [&outcome](const QBError&) { ++outcome.calls; });
         }},
        {"upload/photo", "moravin_photo", "photo.jpg",
         [this](const ui::ImageRef& image, Outcome& outcome) {
             MVUploadRequest::uploadPhotoWithImage(image, successInto(outcome), failureInto(outcome));
         }},
        {"upload/oncepic", "moravin_im_img", "chat.jpg",
         [this](const ui::ImageRef& image, Outcome& outcome) {
             MVUploadRequest::uploadChatImageWithImage(image, successInto(outcome), failureInto(outcome));
         }},
    };
    auto image = patternImage(40, 30);
    // The narrow side is 30, well under 800, so the upload does not scale this picture and its
    // bytes can be compared with a direct encoding.
    auto expectedJpeg = image->jpegData(0.5);
    ASSERT_TRUE(expectedJpeg);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        service->on(apiPath(c.suffix), FakeReply::envelope({{"uri", "u"}}, 1, "ok"));
        Outcome outcome;
        c.send(image, outcome);
        waitFor(outcome);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.error);

        auto request = receivedAt(c.suffix);
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.signatureAccepted);
        // Must stop here on a mismatch, because the lines below index both parts. Their order
        // matters too: the JSON comes first, then the file.
        ASSERT_EQ(request.parts.size(), 2u);
        EXPECT_EQ(request.parts[0].name, "json");
        ASSERT_TRUE(request.parts[0].json);
        EXPECT_EQ((*request.parts[0].json)["busstype"], c.bussType);
        const auto& file = request.parts[1];
        EXPECT_EQ(file.name, "data");
        EXPECT_EQ(file.fileName, c.fileName);
        EXPECT_EQ(file.contentType, "image/jpeg");
        // Byte equality covers the quality and the absence of scaling in one check.
        EXPECT_EQ(file.content, *expectedJpeg);
    }
}

TEST_F(MVUploadRequestTest, PhotoAndChatHandOnDataAndMessage) {
    service->on(apiPath("upload/photo"), FakeReply::envelope({{"uri", "p1"}}, 1, "stored"));
    Outcome outcome;
    MVUploadRequest::uploadPhotoWithImage(patternImage(8, 8), successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    // An assertion, because the data is dereferenced on the next line.
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ((*outcome.data)["uri"], "p1");
    EXPECT_EQ(outcome.msg, "stored");
}

// The shorter side is brought down to 800 and the other follows in proportion: 1600x1200 is scaled
// by 800/1200, which makes 1066.67 of the 1600, sent as 1067. At 900x800 the shorter side is
// exactly at the limit, so nothing changes.
TEST_F(MVUploadRequestTest, NarrowSideIsScaledTo800AtQualityHalf) {
    struct Case {
        int width, height;
        double sentWidth, sentHeight;
    };
    const std::vector<Case> cases = {
        {1600, 1200, 1067, 800}, // the other side raised to the next whole number
        {1200, 1600, 800, 1067},
        {800, 600, 800, 600}, // already small enough: unscaled
        {900, 800, 900, 800},
    };
    service->on(apiPath("upload/photo"), FakeReply::envelope());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // All cases post to the same path and receivedAt expects a single request there, so the
        // log of the previous case has to go.
        service->clearLog();
        auto image = patternImage(c.width, c.height);
        Outcome outcome;
        MVUploadRequest::uploadPhotoWithImage(image, successInto(outcome), failureInto(outcome));
        waitFor(outcome);

        auto request = receivedAt("upload/photo");
        const auto* file = request.part("data");
        ASSERT_NE(file, nullptr);
        // The size is read from the encoded bytes that arrived, not from any image object on this
        // side.
        auto size = ui::Image::pixelSizeOfData(file->content);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, c.sentWidth);
        EXPECT_EQ(size->height, c.sentHeight);

        // The same scaling helper gives the expected picture. The comparison with quality 1.0
        // shows that the quality does alter the bytes, so the match at 0.5 means something.
        auto scaled = UIImageQBAdditions::scaleImageNarrowSideMaxWidth(image, 800);
        EXPECT_EQ(file->content, scaled->jpegData(0.5));
        EXPECT_NE(file->content, scaled->jpegData(1.0));
    }
}

// A null picture yields no JPEG, yet the request still goes out, with its file part left off.
TEST_F(MVUploadRequestTest, PictureThatCannotBeEncodedSendsOnlyTheJsonPart) {
    service->on(apiPath("upload/oncepic"), FakeReply::envelope());
    Outcome outcome;
    MVUploadRequest::uploadChatImageWithImage(nullptr, successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    auto request = receivedAt("upload/oncepic");
    ASSERT_EQ(request.parts.size(), 1u);
    EXPECT_EQ(request.parts[0].name, "json");
}

// The tiny entry fills the thumb fields and origin the ori fields. The width arrives as a number
// and the height as the string "90", and both must end up as numbers.
TEST_F(MVUploadRequestTest, AvatarBuildsImageModelFromReplyData) {
    service->on(apiPath("upload/avatar"),
                FakeReply::envelope({{"tiny", {{"w", 120}, {"h", "90"}, {"url", "http://t/1.jpg"}, {"uri", "t1"}}},
                                     {"origin", {{"url", "http://o/1.jpg"}, {"uri", "o1"}}}}));
    int calls = 0;
    std::shared_ptr<MVImageModel> model;
    MVUploadRequest::uploadAvatarWithImage(
        patternImage(8, 8),
        [&](const std::shared_ptr<MVImageModel>& m) {
            ++calls;
            model = m;
        },
        [&](const QBError&) { ++calls; });
    ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
    // Lets anything still queued run, so that a second callback would show in the count below.
    runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->thumbWidth, 120);
    EXPECT_EQ(model->thumbHeight, 90);
    EXPECT_EQ(model->thumbUrl, "http://t/1.jpg");
    EXPECT_EQ(model->thumbUri, "t1");
    EXPECT_EQ(model->oriUrl, "http://o/1.jpg");
    EXPECT_EQ(model->oriUri, "o1");
}

TEST_F(MVUploadRequestTest, AvatarFailureIsTheErrorMessageText) {
    struct Case {
        std::string name;
        FakeReply reply;
        // Left empty where the reply carries no service message; such a case is only compared with
        // the photo form's text.
        std::optional<std::string> expected; // when the text is the service's own
    };
    const std::vector<Case> cases = {
        {"server error", FakeReply::envelope({}, -5, "refused"), "refused"},
        {"http status", FakeReply::text("down").withStatus(500), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reply through the photo form shows what the request layer makes of it.
        service->on(apiPath("upload/photo"), c.reply);
        Outcome photo;
        MVUploadRequest::uploadPhotoWithImage(patternImage(8, 8), successInto(photo), failureInto(photo));
        waitFor(photo);
        ASSERT_TRUE(photo.error);
        // Without this, two absent messages would compare equal further down and the test would
        // pass on nothing.
        ASSERT_TRUE(photo.error->errMessage);

        service->on(apiPath("upload/avatar"), c.reply);
        int calls = 0;
        std::optional<std::string> message;
        MVUploadRequest::uploadAvatarWithImage(
            patternImage(8, 8), [&](const std::shared_ptr<MVImageModel>&) { ++calls; },
            [&](const QBError& error) {
                ++calls;
                message = error.errMessage;
            });
        ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
        runUntilIdle();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(message, photo.error->errMessage);
        if (c.expected) {
            EXPECT_EQ(message, c.expected);
        }
    }
    // The log is not cleared between the two cases, so two requests mean one for each failure and
    // no retry.
    EXPECT_EQ(service->requestsTo(apiPath("upload/avatar")).size(), 2u);
}

} // namespace
