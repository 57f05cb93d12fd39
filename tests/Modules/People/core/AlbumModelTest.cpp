// The album list and its upload and delete operations, against the loopback fake and a sandbox photo library.

#include "Modules/ShellTest.h"

#include "People/MVAlbumModel.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Funtion/Photos/QBLAsset.h"

#include "platform/kits/PhotoLibrary.h"
#include "support/PhotoFixtures.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// Library pictures are told apart by their width; the service names stored pictures after it.
class AlbumModelTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        // Each width occurs once, so it can serve as the key of assets below.
        for (int width : {10, 20, 30})
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
        // Fetched after the files are written, and filed by width so that a test can name a
        // picture as assets[20].
        for (const auto& asset : library->fetchAssets({}))
            assets[asset->pixelWidth] = QBLAsset::initWithAsset(asset);
        service->on(apiPath("upload/photo"), [this](const ReceivedRequest& request) {
            const auto* part = request.part("data");
            auto image = part ? ui::Image::decode(part->content) : nullptr;
            const int width = image ? image->pixelWidth() : 0;
            if (failingWidths.count(width))
                return FakeReply::envelope({}, -5, "upload refused");
            const std::string name = std::to_string(width);
            return FakeReply::envelope({{"tiny", {{"url", "http://t/" + name}, {"uri", "t" + name}}},
                                        {"origin", {{"url", "http://o/" + name}, {"uri", "o" + name}}}});
        });
        service->on(apiPath("media/photo/add"), [this](const ReceivedRequest& request) {
            const json info = request.json ? request.json->value("infos", json::array()).at(0) : json();
            const std::string origin = info.value("origin", "");
            // A successful answer that lists no photo, as opposed to a refusal.
            if (emptyAdds.count(origin))
                return FakeReply::envelope({{"infos", json::array()}});
            return FakeReply::envelope({{"infos", json::array({{{"pid", 100},
                                                                {"tiny", "http://t/" + info.value("tiny", "")},
                                                                {"origin", "http://o/" + origin}}})}});
        });
    }

    // What one upload run reported. photos is set on success and message on failure, so whichever
    // is set tells how the run ended; ends counts both callbacks together.
    struct Run {
        std::vector<int64_t> progress;
        std::optional<MVAlbumModel::Photos> photos;
        std::optional<std::string> message;
        int ends = 0;
    };
    // The callbacks keep a reference to run, so it must live until the upload has ended.
    void upload(const MVAlbumModel::Assets& given, Run& run) {
        MVAlbumModel::uploadPhotosWithAssetArray(
            given, [&run](int64_t done) { run.progress.push_back(done); },
            [&run](const MVAlbumModel::Photos& photos) {
                ++run.ends;
                run.photos = photos;
            },
            [&run](const QBError& error) {
                ++run.ends;
                // An error without text still sets message, to an empty string, so that
                // has_value() means failure.
                run.message = error.errMessage.value_or("");
            });
        ASSERT_TRUE(loop().runUntil([&] { return run.ends > 0; }));
        // The loop goes on after the first ending, so that a second callback, if one came, would
        // raise ends to 2 and fail the check.
        runUntilIdle();
        EXPECT_EQ(run.ends, 1);
    }

    // One element for each add request, holding that request's whole "infos" list. The size is
    // therefore the number of requests, and a request without JSON gives a null.
    std::vector<json> addedInfos() const {
        std::vector<json> infos;
        for (const auto& request : service->requestsTo(apiPath("media/photo/add")))
            infos.push_back(request.json ? request.json->value("infos", json()) : json());
        return infos;
    }

    std::shared_ptr<platform::PhotoLibrary> library;
    std::map<int, std::shared_ptr<QBLAsset>> assets;
    // Pixel widths whose upload is refused.
    std::set<int> failingWidths;
    // Stored paths, such as "o10", whose add is answered with an empty list.
    std::set<std::string> emptyAdds;
};

} // namespace

TEST_F(AlbumModelTest, PagesAskForTheOwnerAndALimitOnlyWhenPositive) {
    service->on(apiPath("media/photo/get"), [](const ReceivedRequest&) {
        return FakeReply::envelope(
            {{"ent",
              {{"offset", 2},
               {"more", true},
               {"items", json::array({{{"pid", 7}, {"tiny", "http://t/7"}, {"origin", "http://o/7"}},
                                      {{"pid", 8}, {"tiny", "http://t/8"}, {"origin", "http://o/8"}}})}}}});
    });
    struct Case {
        int64_t limit;
        // Without a value, the "limit" key must be absent from the request, not merely zero.
        std::optional<int64_t> sent;
    };
    for (const auto& c : std::vector<Case>{{0, std::nullopt}, {-3, std::nullopt}, {43, 43}}) {
        SCOPED_TRACE(c.limit);
        // 2 to the power of 40 does not fit in 32 bits, so an id cut short on the way would show
        // up in the request.
        auto album = MVAlbumModel::initWithUserId(int64_t{1} << 40);
        album->limit = c.limit;
        bool done = false;
        // Both callbacks set done, so a failed load ends the wait at once and then shows in the
        // checks on the photos.
        album->getListAtFirst(
            true, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        const auto body = *service->requestsTo(apiPath("media/photo/get")).back().json;
        EXPECT_EQ(body.value("owner", int64_t{0}), int64_t{1} << 40);
        // Limits 0 and -3 must leave the key out, while 43 must be sent as it is.
        EXPECT_EQ(body.contains("limit"), c.sent.has_value());
        if (c.sent) {
            EXPECT_EQ(body.value("limit", 0), *c.sent);
        }
        const auto photos = album->photos();
        ASSERT_EQ(photos.size(), 2u);
        EXPECT_EQ(photos[1]->photoId, 8);
        EXPECT_EQ(photos[1]->oriUrl, "http://o/8");
        EXPECT_TRUE(album->hasMore());
    }
}

TEST_F(AlbumModelTest, DeleteSendsTheIdsAndHandsOnTheMessage) {
    service->on(apiPath("media/photo/del"), FakeReply::envelope());
    bool ok = false;
    // The second id, 2 to the power of 35, needs more than 32 bits and must arrive whole.
    MVAlbumModel::deletePhotosWithIds(
        {5, int64_t{1} << 35}, [&] { ok = true; }, [](const QBError&) {});
    ASSERT_TRUE(loop().runUntil([&] { return ok; }));
    EXPECT_EQ(service->requestsTo(apiPath("media/photo/del")).back().json->value("pids", json()),
              json::array({5, int64_t{1} << 35}));

    service->on(apiPath("media/photo/del"),
                [](const ReceivedRequest&) { return FakeReply::envelope({}, -2, "not yours"); });
    std::optional<std::string> message;
    // No success callback is given, because the service refuses this deletion and only the error's
    // message is awaited.
    MVAlbumModel::deletePhotosWithIds({5}, nullptr,
                                      [&](const QBError& error) { message = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
    EXPECT_EQ(*message, "not yours");
}

TEST_F(AlbumModelTest, EmptyAssetListSucceedsAtOnceWithoutProgress) {
    Run run;
    upload({}, run);
    // The list is present but empty: the run counts as a success, not as a failure or as
    // unfinished.
    ASSERT_TRUE(run.photos);
    EXPECT_TRUE(run.photos->empty());
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(AlbumModelTest, PhotosGoUpInOrderAndAreAddedByTheirStoredPaths) {
    Run run;
    // The same library item twice goes up once.
    upload({assets[20], assets[10], assets[20], assets[30]}, run);
    ASSERT_TRUE(run.photos) << run.message.value_or("");
    // Duplicates leave three photos: 20, 10 and 30. Progress starts at 0 and stops one short of
    // the total; the end is told by the success callback, not by a 3.
    EXPECT_EQ(run.progress, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_EQ(run.photos->size(), 3u);
    // This form of address comes from the add's answer, so the photos handed back are those the
    // album stored, not the upload's own.
    EXPECT_EQ((*run.photos)[0]->oriUrl, "http://o/o20");
    EXPECT_EQ((*run.photos)[2]->oriUrl, "http://o/o30");
    const auto infos = addedInfos();
    ASSERT_EQ(infos.size(), 3u);
    // The second request carries the second picture given, by the "uri" of its upload and not by
    // its "url".
    EXPECT_EQ(infos[1], json::array({{{"tiny", "t10"}, {"origin", "o10"}}}));
}

TEST_F(AlbumModelTest, TheFirstFailureEndsTheRunAndKeepsWhatWentBefore) {
    // Width 20 is the middle one of three, so there is a photo before the failure and one after
    // it.
    failingWidths = {20};
    Run run;
    upload({assets[10], assets[20], assets[30]}, run);
    EXPECT_EQ(run.message, "upload refused");
    EXPECT_FALSE(run.photos);
    // The 1 was reported for the second photo, which was then refused; a third photo would have
    // added a 2.
    EXPECT_EQ(run.progress, (std::vector<int64_t>{0, 1}));
    // The first stays added; the third is never tried.
    EXPECT_EQ(addedInfos().size(), 1u);
    // One upload for width 10 and one for the refused 20.
    EXPECT_EQ(service->requestsTo(apiPath("upload/photo")).size(), 2u);
}

TEST_F(AlbumModelTest, AnAddThatListsNoPhotoIsSkippedAndTheRunGoesOn) {
    // Named by the stored path, since that is what the add request carries for the picture of
    // width 10.
    emptyAdds = {"o10"};
    Run run;
    upload({assets[10], assets[30]}, run);
    ASSERT_TRUE(run.photos);
    ASSERT_EQ(run.photos->size(), 1u);
    EXPECT_EQ(run.photos->front()->oriUrl, "http://o/o30");
    // The skipped photo still counts as done: progress reaches 1 although the result holds one
    // photo from two assets.
    EXPECT_EQ(run.progress, (std::vector<int64_t>{0, 1}));
}

TEST_F(AlbumModelTest, AnUploadReplyWithoutAStoredPictureAddsNothing) {
    // Replaces the handler from SetUp with an answer that succeeds but has neither "tiny" nor
    // "origin".
    service->on(apiPath("upload/photo"), [](const ReceivedRequest&) { return FakeReply::envelope({{"odd", 1}}); });
    Run run;
    upload({assets[10]}, run);
    // The run must end as a failure, and before the add request, as there is no stored path to
    // send.
    EXPECT_TRUE(run.message.has_value());
    EXPECT_TRUE(addedInfos().empty());
}

TEST_F(AlbumModelTest, AnAssetGoneFromTheLibraryFailsWithoutAnUpload) {
    Run run;
    // A null library item plays the part of a picture deleted after it was chosen.
    upload({QBLAsset::initWithAsset(nullptr)}, run);
    EXPECT_EQ(run.message, "图片读取失败，可能已被删除");
    // The failure is found while reading the picture, so its message is made locally and the
    // service hears nothing.
    EXPECT_EQ(service->requestCount(), 0u);
}
