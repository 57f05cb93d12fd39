// The own album and another person's album, driven on a phone window against the loopback fake.

#include "Modules/People/PeopleScreenTest.h"

#include "PeopleUI/MVMyAlbumController.h"
#include "PeopleUI/MVOtherAlbumController.h"

#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Photos/QBLPhotoBrowser.h"
#include "MediaUI/MVPhotoCell.h"
#include "platform/kits/PhotoLibrary.h"
#include "support/PhotoFixtures.h"

#include "ui/CollectionViewFlowLayout.h"
#include "ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// Drives the photo album screens against a faked service and checks what they request, show and
// send back. The set-up registers the replies; a test then sets the photo count, pushes an album
// and waits for its page before reading tiles. The page reply is built when a request arrives, so
// changing the count between two requests changes what a reload brings. Leading tiles come before
// the photos: with 3 photos the own album shows 2 + 3 = 5 tiles, and edit mode the 3 photos alone.
class AlbumScreensTest : public PeopleScreenTest {
protected:
    void SetUp() override {
        PeopleScreenTest::SetUp();
        // Pids count up from 100, so the photo at index 2 has pid 102. The reply announces no
        // further page.
        service->on(apiPath("media/photo/get"), [this](const ReceivedRequest&) {
            json items = json::array();
            for (int i = 0; i < photos; ++i)
                items.push_back({{"pid", 100 + i},
                                 {"tiny", "http://127.0.0.1:1/t" + std::to_string(i)},
                                 {"origin", "http://127.0.0.1:1/o" + std::to_string(i)}});
            return FakeReply::envelope({{"ent", {{"offset", photos}, {"more", false}, {"items", items}}}});
        });
        service->on(apiPath("media/photo/del"), FakeReply::envelope());
    }

    void open(const std::shared_ptr<MVAlbumGridController>& album) {
        push(album);
        waitForPage(*album);
    }
    // Until the album's latest page request has been answered and applied.
    void waitForPage(MVAlbumGridController& album) {
        // Looks at this album's own handle and not at the request count, so requests of an album
        // opened earlier in the test can't end the wait. If the wait fails, ASSERT_TRUE leaves
        // only this helper and the calling test goes on.
        ASSERT_TRUE(loop().runUntil([&] {
            const auto& handle = album.albumModel()->handle();
            return handle && handle->operation() && handle->operation()->isFinished();
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    void waitForPage(size_t count) {
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("media/photo/get")).size() >= count; }));
        settleRequests();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    int64_t lastLimit() const { return bodiesTo("media/photo/get").back().value("limit", int64_t{-1}); }
    static long tiles(MVAlbumGridController& album) { return album.collectionView()->numberOfItemsInSection(0); }
    // Lays the grid out first so that cells exist. The result is null when the item has no cell,
    // so ask only for items on screen.
    static std::shared_ptr<MVPhotoCell> tile(MVAlbumGridController& album, long item) {
        album.collectionView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVPhotoCell>(album.collectionView()->cellForItemAtIndexPath({0, item}));
    }

    int photos = 0;
};

} // namespace

TEST_F(AlbumScreensTest, PageSizeFillsTheGridToABlockOf45) {
    // The limit is what is missing to the next multiple of 45: 2 tiles give 43, and 62 give 90 -
    // 62 = 28. A small gap turns into a whole 45: 64 tiles still give 26, but 65 would give 25 and
    // get 45. So does a grid already on a multiple.
    const std::vector<std::pair<long, long>> cases = {{2, 43},  {1, 44},  {62, 28}, {72, 45}, {0, 45},
                                                      {45, 45}, {64, 26}, {65, 45}, {52, 38}};
    for (const auto& [n, limit] : cases)
        EXPECT_EQ(MVAlbumGridController::limitForTileCount(n), limit) << n;
}

TEST_F(AlbumScreensTest, EmptyAlbumsShowTheirLeadingTilesAndAskTheirFirstPageSize) {
    auto mine = std::make_shared<MVMyAlbumController>();
    open(mine);
    EXPECT_EQ(title(*mine), "我的相册");
    EXPECT_EQ(lastLimit(), 43);
    EXPECT_EQ(bodiesTo("media/photo/get").back().value("owner", 0), kUserA);
    EXPECT_EQ(tiles(*mine), 2);
    // Two leading tiles stand before the photos, hence the limit of 45 - 2 = 43. The first has a
    // picture at once; the second is the avatar tile, which has none here.
    EXPECT_TRUE(tile(*mine, 0)->image());
    EXPECT_TRUE(tile(*mine, 1)->isAvatar());
    EXPECT_FALSE(tile(*mine, 1)->image());
    EXPECT_FALSE(screenshot("album_mine_empty").empty());

    auto user = MVUserModel::create();
    user->mid = 77;
    auto other = MVOtherAlbumController::initWithUser(user);
    open(other);
    EXPECT_EQ(title(*other), "相册");
    EXPECT_EQ(lastLimit(), 44);
    EXPECT_EQ(bodiesTo("media/photo/get").back().value("owner", 0), 77);
    EXPECT_EQ(tiles(*other), 1);
}

TEST_F(AlbumScreensTest, EditModeSelectsAndDeletesThenReloadsTheFirstPage) {
    photos = 3;
    auto album = std::make_shared<MVMyAlbumController>();
    open(album);
    ASSERT_EQ(tiles(*album), 5);

    album->onEdit();
    driver->runUntilIdle();
    EXPECT_TRUE(album->isEdit());
    // The two leading tiles leave the grid, so from here item n is photo n.
    EXPECT_EQ(tiles(*album), 3);
    EXPECT_EQ(tile(*album, 0)->url(), "http://127.0.0.1:1/t0");
    EXPECT_FALSE(tile(*album, 0)->image());
    EXPECT_FALSE(tile(*album, 0)->bnSelect()->isHidden());
    EXPECT_EQ(album->bnDelete()->titleForState(ui::ControlStateNormal), "删除(0)");

    // Nothing chosen: a toast and no request.
    album->onDelete();
    EXPECT_EQ(lastToast(), "请选择要删除的照片");
    EXPECT_TRUE(bodiesTo("media/photo/del").empty());

    // Choosing and unchoosing the same photo leaves none chosen.
    album->didSelectItemAtIndexPath(*album->collectionView(), {0, 1});
    album->didSelectItemAtIndexPath(*album->collectionView(), {0, 1});
    EXPECT_EQ(album->bnDelete()->titleForState(ui::ControlStateNormal), "删除(0)");
    album->didSelectItemAtIndexPath(*album->collectionView(), {0, 2});
    EXPECT_EQ(album->bnDelete()->titleForState(ui::ControlStateNormal), "删除(1)");
    EXPECT_TRUE(tile(*album, 2)->bnSelect()->isSelected());
    EXPECT_FALSE(screenshot("album_mine_edit").empty());

    album->onDelete();
    driver->settle();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "删除所有选中照片？");
    // Set before the confirming tap, so that the reload after the deletion brings two photos and
    // the grid ends at 2 + 2 = 4 tiles.
    photos = 2;
    ASSERT_TRUE(driver->tap(shown[0]->rightButton())) << driver->lastError();
    // The second page request has to be seen first. Until then the album's handle may still be the
    // finished one of the first page, and waitForPage would return at once.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("media/photo/get")).size() >= 2; }));
    waitForPage(*album);
    EXPECT_EQ(bodiesTo("media/photo/del").back().value("pids", json()), json::array({102}));
    EXPECT_FALSE(album->isEdit());
    // The first page is asked again with the size the tiles shown then call for (2 + 3 tiles: 40).
    EXPECT_EQ(lastLimit(), 40);
    EXPECT_EQ(tiles(*album), 4);
}

TEST_F(AlbumScreensTest, AnothersAlbumOpensTheViewerAtTheTappedPicture) {
    photos = 2;
    // With an avatar the viewer gets it ahead of the two photos, and the tile number is the start
    // page. Without one the leading tile remains but adds no picture, so tile 2 starts at page 1
    // and tile 0 at page 0, not below it.
    struct Case {
        std::optional<std::string> avatar;
        long tapped;
        size_t start;
        size_t urls;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:1/avatar", 0, 0, 3},
        {"http://127.0.0.1:1/avatar", 2, 2, 3},
        {std::nullopt, 2, 1, 2},
        {std::nullopt, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tapped);
        auto user = MVUserModel::create();
        user->mid = 77;
        user->avatarOriUrl = c.avatar;
        auto album = MVOtherAlbumController::initWithUser(user);
        open(album);
        ASSERT_EQ(tiles(*album), 3);
        album->didSelectItemAtIndexPath(*album->collectionView(), {0, c.tapped});
        driver->settle();
        auto helper = album->photoBrowserHelper();
        ASSERT_TRUE(helper && helper->browser() && helper->urls());
        EXPECT_EQ(helper->urls()->size(), c.urls);
        EXPECT_EQ(helper->browser()->initialPageIndex(), c.start);
        helper->dismiss();
        driver->settle();
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(AlbumScreensTest, TilesAreSquareColumnsOfThreeOnAPhoneAndFiveOnAPad) {
    struct Case {
        double width;
        bool pad;
        double mine;
        double other;
    };
    // The figures fit gaps of 2 points, rounded down. At 320 wide the own album gives (320 - 2 *
    // 2) / 3 = 105 and the other, with one gap more, (320 - 3 * 2) / 3 = 104. On the pad it is
    // (768 - 4 * 2) / 5 = 152 against (768 - 5 * 2) / 5 = 151.
    const std::vector<Case> cases = {{375, false, 123, 123}, {320, false, 105, 104}, {768, true, 152, 151}};
    auto user = MVUserModel::create();
    user->mid = 77;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ui::Screen::main().setSize({c.width, 1024});
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        auto collection = ui::View::create<ui::CollectionView>(ui::Rect{}, layout);
        auto mine = std::make_shared<MVMyAlbumController>();
        auto other = MVOtherAlbumController::initWithUser(user);
        EXPECT_EQ(mine->sizeForItemAtIndexPath(*collection, *layout, {}), (ui::Size{c.mine, c.mine}));
        EXPECT_EQ(other->sizeForItemAtIndexPath(*collection, *layout, {}), (ui::Size{c.other, c.other}));
        EXPECT_EQ(mine->insetForSectionAtIndex(*collection, *layout, 0), (ui::EdgeInsets{2, 0, 0, 0}));
        EXPECT_EQ(mine->minimumLineSpacingForSectionAtIndex(*collection, *layout, 0), 2);
    }
    // The main screen is shared and the last case leaves it as a pad, so the idiom is put back.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}

TEST_F(AlbumScreensTest, UploadCaptionsCountThePhotoBeingSentThenTheFirstPageReloads) {
    const auto folder = sandboxRoot() / "PhotoLibrary";
    auto library = testing_support::installPhotoLibrary(folder);
    for (int width : {10, 20, 30})
        testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                   testing_support::jpegWithExif(testing_support::quarteredImage(width, 10), {}));
    QBAssetsMultiSelectionViewControllerDelegate::Assets assets;
    for (const auto& asset : library->fetchAssets({}))
        assets.push_back(QBLAsset::initWithAsset(asset));
    ASSERT_EQ(assets.size(), 3u);
    service->on(apiPath("upload/photo"), FakeReply::envelope({{"tiny", {{"url", "http://t/1"}, {"uri", "t1"}}},
                                                              {"origin", {{"url", "http://o/1"}, {"uri", "o1"}}}}));
    service->on(apiPath("media/photo/add"),
                FakeReply::envelope({{"infos", json::array({{{"pid", 9}, {"tiny", "t1"}, {"origin", "o1"}}})}}));

    auto album = std::make_shared<MVMyAlbumController>();
    open(album);
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(9);
    // The picker isn't shown; its delegate method is called by hand, which starts the upload.
    album->assetsMultiSelectViewControllerWillComplete(*picker, assets);
    std::vector<std::string> captions;
    // Captions are sampled while the loop runs. The same text can be seen on many turns, so it is
    // kept only when it differs from the last one. The second page request, the reload, ends the
    // sampling.
    ASSERT_TRUE(loop().runUntil([&] {
        if (auto hud = QBHub::sharedManager()->hud();
            hud && hud->caption() && (captions.empty() || captions.back() != *hud->caption()))
            captions.push_back(*hud->caption());
        return service->requestsTo(apiPath("media/photo/get")).size() >= 2;
    }));
    waitForPage(*album);
    EXPECT_EQ(captions, (std::vector<std::string>{"上传照片(1/3)", "上传照片(2/3)", "上传照片(3/3)"}));
    // Each photo is added by a request of its own, not in one batch.
    EXPECT_EQ(service->requestsTo(apiPath("media/photo/add")).size(), 3u);
    EXPECT_FALSE(hubShown());
}
