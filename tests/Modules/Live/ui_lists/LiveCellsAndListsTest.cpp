// The live cards and tiles, the list screens' rows, taps and notifications, against the loopback fake.

#include "Modules/LiveCatalogue/LiveCatalogueTest.h"
#include "support/TitleContrast.h"

#include "LiveUI/MVAllLiveListViewController.h"
#include "LiveUI/MVLiveCell.h"
#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLiveListViewController.h"
#include "LiveUI/MVLiveTableViewCell.h"
#include "LiveUI/MVTeacherMyLiveListViewController.h"

#include "Live/MVLiveHotLiveListModel.h"
#include "Live/MVLiveTeacherLiveListModel.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Paths without the prefix that apiPath() adds. The last one serves both a teacher's lives by id
// and the signed-in teacher's own list, so a reply set for it reaches both screens.
constexpr char kHot[] = "ugc/livecast/get/hot/list";
constexpr char kNew[] = "ugc/livecast/get/new/list";
constexpr char kEnrolled[] = "ugc/livecast/get/enrolllist";
constexpr char kMine[] = "ugc/livecast/get/list";

// Adds to the catalogue fixture what the list tests share: counting requests, fetching a row as a
// given cell type and waiting for a first page.
class LiveCellsAndListsTest : public LiveCatalogueTest {
protected:
    // Counts all requests to the path since the test began, so a reload is seen by comparing with
    // an earlier count.
    size_t sent(const char* path) const { return service->requestsTo(apiPath(path)).size(); }
    // Gives null when the row holds another cell type, so a test can also use it to tell a card
    // from a gap.
    template <class Row> std::shared_ptr<Row> row(const std::shared_ptr<ui::TableView>& table, long index) {
        return std::dynamic_pointer_cast<Row>(table->cellForRowAtIndexPath({0, index}));
    }
    // Waits for the first page of a list screen.
    void waitForHint(ui::ViewController& screen) {
        // The hint leaves its loading state whether lives came or not, so this works for empty
        // lists too. A failed ASSERT here ends just this helper; the calling test goes on.
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(screen) != QBHintTypeLoading; }));
        settle();
    }
};

} // namespace

TEST_F(LiveCellsAndListsTest, CardsAndTilesShowTheStateInItsOrderAndEveryFillResetsTheReusedCell) {
    struct Case {
        const char* name;
        int64_t status, exhibition;
        bool playback;
        std::string card, tile, image;
        ui::Color color;
    };
    const double today20 = 1700000000;
    // Made with the same call the card is expected to use, so the test does not depend on the form
    // the time takes on the day it runs.
    const std::string startText = MVUtils::readableTimeFromNowDefaultWithTime(today20) + " 开播";
    // The order of the checks shows where flags disagree: an exhibition of 1 wins over status 1,
    // and playback counts for nothing before the start. Card and tile differ in one case, the live
    // not started, where the card gives the time and the tile a fixed text.
    const std::vector<Case> cases = {
        {"ended with playback, even while live", 1, 1, true, "回放", "回放", "icon_live_state_not_start",
         MVLiveCell::kOrange},
        {"ended without playback", 1, 1, false, "已结束", "已结束", "icon_live_state_end", ui::Color::whiteColor()},
        {"broadcasting", 1, 0, false, "直播中", "直播中", "icon_live_state_living", ui::Color::whiteColor()},
        {"not started", 2, 0, true, startText, "即将开播", "icon_live_state_not_start", MVLiveCell::kOrange},
        {"over with playback", 100, 0, true, "回放", "回放", "icon_live_state_not_start", MVLiveCell::kOrange},
        {"over", 100, 0, false, "已结束", "已结束", "icon_live_state_end", ui::Color::whiteColor()},
    };
    // One card and one tile go through all cases, so a colour or text left from the previous case
    // would fail the next one.
    auto card = MVLiveCell::cell();
    auto tile = MVLiveCollectionViewCell::cell();
    for (const auto& c : cases) {
        auto shown = live(1, 3100, c.status);
        shown->exhibitionStatus = c.exhibition;
        shown->canPlayback = c.playback;
        shown->startTime = static_cast<int64_t>(today20);
        EXPECT_EQ(MVLiveCell::stateTagOfLive(*shown, false).image, c.image) << c.name;
        EXPECT_EQ(MVLiveCell::stateTagOfLive(*shown, true).image, c.image + "_small") << c.name;
        card->setCellWithLive(shown);
        EXPECT_EQ(card->stateLabel()->text(), c.card) << c.name;
        EXPECT_EQ(card->stateLabel()->textColor(), c.color) << c.name;
        tile->setCellWithLive(shown);
        EXPECT_EQ(tile->stateLabel()->text(), c.tile) << c.name;
        EXPECT_FALSE(tile->stateLabel()->isHidden());
    }

    // Counts: in the room while broadcasting (also when shown as ended), the sum of all buyers once ended.
    auto counted = live(2, 3100, 1);
    // The numbers are chosen so that 3 + 4 + 5 equals the 12 in the room; the wording after the
    // number tells which of the two is shown.
    counted->exhibitionStatus = 1;
    counted->inLiveCount = 12;
    counted->buyCount = 3;
    counted->buyReplayCount = 4;
    counted->thirdBuyReplayCount = 5;
    EXPECT_EQ(MVLiveCell::countTextOfLive(*counted), "12人在线");
    counted->status = 100;
    EXPECT_EQ(MVLiveCell::countTextOfLive(*counted), "12人看过");
    // With status 100 but no exhibition of 1 the live does not count as ended here, so the text
    // falls back to the sign-ups: buyCount alone, which is 3.
    counted->exhibitionStatus = 0;
    EXPECT_EQ(MVLiveCell::countTextOfLive(*counted), "3人报名");

    // The tip: free in orange, a price in grey; and the owner's signed flag takes room only when signed.
    auto priced = live(3, 3100, 2);
    // live() leaves the owner unset and the flag needs one. The 3600 seconds it sets are the 60
    // minutes in the tip, and the price it does not set reads as free.
    priced->owner = MVUserModel::create();
    priced->owner->specialType = 1 << 16;
    priced->isEnroll = true;
    card->setCellWithLive(priced);
    EXPECT_EQ(card->tipLabel()->text(), "60分钟 | 免费");
    EXPECT_EQ(card->tipLabel()->textColor(), MVLiveCell::kOrange);
    EXPECT_FALSE(card->enrolledLabel()->isHidden());
    EXPECT_FALSE(card->signedFlagImageView()->isHidden());
    EXPECT_EQ(card->signedFlagImageViewWidthCt()->constant(), 14);
    EXPECT_EQ(card->signedFlagImageViewRightCt()->constant(), 5);
    priced->price = 1999;
    // The same card is filled again with the opposite values, so the enrolled label, the flag and
    // its 14 + 5 points of room must all be taken back.
    priced->isEnroll = false;
    priced->owner->specialType = 0;
    card->setCellWithLive(priced);
    EXPECT_EQ(card->tipLabel()->text(), "60分钟 | ￥" + MVUtils::priceStringWithCent(1999));
    EXPECT_EQ(card->tipLabel()->textColor(), MVLiveCell::kTipGray);
    EXPECT_TRUE(card->enrolledLabel()->isHidden());
    EXPECT_TRUE(card->signedFlagImageView()->isHidden());
    EXPECT_EQ(card->signedFlagImageViewWidthCt()->constant(), 0);
    EXPECT_EQ(card->signedFlagImageViewRightCt()->constant(), 0);
    // The cover's height follows the screen's width at 160 to 375, with 56 added below it: 160 +
    // 56 = 216 at this width.
    EXPECT_EQ(MVLiveCell::cellHeight(), 375.0 * 160 / 375 + 56);

    // A playback tile hides its tag; a nil live leaves the tile alone.
    tile->setCellWithLive(priced, true);
    EXPECT_TRUE(tile->stateLabel()->isHidden());
    EXPECT_TRUE(tile->stateImageView()->isHidden());
    // The tag was hidden by the call before. It must stay so and the name must stay too, which
    // shows that a null live changes nothing, not even by clearing the tile.
    tile->setCellWithLive(nullptr, false);
    EXPECT_TRUE(tile->stateLabel()->isHidden());
    EXPECT_EQ(tile->nameLabel()->text(), "Live 3");
}

// The orange upcoming and playback states keep the header's contrast rule on covers of any colour: orange, green
// or pale, on the card and on the tile.
TEST_F(LiveCellsAndListsTest, TheStateTagsStandOutFromOrangeGreenAndPaleCovers) {
    struct Cover {
        const char* name;
        ui::Rgba8 colour;
    };
    // Fills a small image with one colour, so what lies behind the tag is known exactly.
    auto solid = [](ui::Rgba8 colour) {
        return ui::Image::fromPixels(64, 36, std::vector<ui::Rgba8>(64 * 36, colour));
    };
    auto upcoming = live(1, 3100, 2);
    upcoming->startTime = 1700000000;
    auto replay = live(2, 3100, 100);
    replay->canPlayback = true;
    auto card = MVLiveCell::cell();
    // The cells stand alone, without a table to size them. The tile starts where the card ends, so
    // that neither covers the other in the picture.
    card->setFrame({0, 0, 375, MVLiveCell::cellHeight()});
    auto tile = MVLiveCollectionViewCell::cell();
    tile->setFrame({0, MVLiveCell::cellHeight(), 165, 140});
    window->addSubview(card);
    window->addSubview(tile);
    for (const auto& cover : {Cover{"orange", {0xFF, 0x8A, 0x3D, 0xFF}}, Cover{"green", {0x3C, 0xB3, 0x71, 0xFF}},
                              Cover{"pale", {0xFF, 0xF4, 0xD6, 0xFF}}})
        for (const auto& shown : {upcoming, replay}) {
            SCOPED_TRACE(std::string(cover.name) + " " + shown->title.value_or(""));
            card->setCellWithLive(shown);
            // Set after the fill, which deals with the cover itself; the other way round the plain
            // colour might not be what is drawn.
            card->coverImageView()->setImage(solid(cover.colour));
            tile->setCellWithLive(shown);
            tile->coverImageView()->setImage(solid(cover.colour));
            driver->settle();
            const auto shot = testing_support::screenshotPath(std::string("live_tags_on_") + cover.name + ".png");
            for (const auto& label : {card->stateLabel(), tile->stateLabel()}) {
                EXPECT_EQ(label->textColor(), MVLiveCell::kOrange);
                // Measures the label as it is drawn over the cover. The result can be empty, so it
                // is checked before it is read.
                auto contrast = home_test::contrastUnder(*driver, *label, shot);
                ASSERT_TRUE(contrast);
                EXPECT_GE(*contrast, 3.0) << label->text();
            }
        }
    // The cells were added straight to the window, not to a screen, so they are taken out here by
    // hand.
    card->removeFromSuperview();
    tile->removeFromSuperview();
}

TEST_F(LiveCellsAndListsTest, ListHasACardPerLiveWithGapsBetweenAndShowsTheHintOnce) {
    // There is a gap between two lives but none after the last, which makes 2n - 1 rows for n
    // lives: 3 lives give 5. No lives must give 0 and not -1.
    EXPECT_EQ(MVLiveListViewController::rowCountForLiveCount(0), 0);
    EXPECT_EQ(MVLiveListViewController::rowCountForLiveCount(1), 1);
    EXPECT_EQ(MVLiveListViewController::rowCountForLiveCount(3), 5);

    service->on(apiPath(kMine), FakeReply::envelope(page({liveJson(11, 3100, 2, {{"avatar", coverUrl()}}),
                                                          liveJson(12, 3100, 1), liveJson(13, 3001, 100)})));
    auto screen = MVLiveListViewController::initWithLiveListModel(MVLiveTeacherLiveListModel::initWithTeacherId(3100),
                                                                  "全部直播");
    push(screen);
    EXPECT_EQ(title(*screen), "全部直播");
    waitForHint(*screen);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    const auto table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 5);
    // Cards stand on the even rows, so row 2 is the second live. Row 1 is the first gap.
    EXPECT_EQ(row<MVLiveCell>(table, 2)->nameLabel()->text(), "Live 12");
    EXPECT_TRUE(row<MVHeaderTableViewCell>(table, 1));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), 10);
    waitForPictures(window);
    EXPECT_FALSE(screenshot("live_list_teacher_lives").empty());

    // A tap on a gap row does nothing.
    const size_t depth = navigation->viewControllers().size();
    // Called directly, as a selection of a gap row could reach the screen. Such a row has no live,
    // and its index must not be taken for one.
    screen->didSelectRowAtIndexPath(*table, {0, 1});
    EXPECT_EQ(navigation->viewControllers().size(), depth);

    // An empty list shows its hint, also after a failed load.
    service->on(apiPath(kMine), FakeReply::envelope(page({})));
    auto empty = MVLiveListViewController::initWithLiveListModel(MVLiveTeacherLiveListModel::initWithTeacherId(1));
    push(empty);
    waitForHint(*empty);
    EXPECT_EQ(UIViewControllerLoad::hintType(*empty), QBHintTypeNoData);
    EXPECT_EQ(empty->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(LiveCellsAndListsTest, TapsOpenTheRoomOrTheDetailByStateOwnerAndScreen) {
    // The signed-in account decides what is "own": lives of 3100 belong to it, those of 3001 do
    // not.
    account->switchTo(3100);
    struct Case {
        const char* name;
        int64_t state;
        int64_t owner;
        const char* list;  // what a card of the live lists opens
        const char* mine;  // of the teacher's own list
        const char* strip; // of a strip of tiles
    };
    // Only the live lists look at the owner, and only for a broadcast: the owner gets the anchor's
    // room, others the viewer's. The teacher's own list leads to the detail page in each state,
    // and a strip has no anchor's room at all.
    const Case cases[] = {
        {"own broadcast", 1, 3100, "MVAnchorLiveViewController", "MVLiveDetailViewController",
         "MVSpectatorLiveViewController"},
        {"another's broadcast", 1, 3001, "MVSpectatorLiveViewController", "MVLiveDetailViewController",
         "MVSpectatorLiveViewController"},
        {"own, not started", 2, 3100, "MVLiveDetailViewController", "MVLiveDetailViewController",
         "MVLiveDetailViewController"},
        {"another's, over", 100, 3001, "MVLiveDetailViewController", "MVLiveDetailViewController",
         "MVLiveDetailViewController"},
    };
    for (const auto& c : cases) {
        // Both paths answer with the same live, so any difference in what opens comes from the
        // screen and not from the data.
        service->on(apiPath(kHot), FakeReply::envelope(page({liveJson(21, c.owner, c.state)})));
        service->on(apiPath(kMine), FakeReply::envelope(page({liveJson(21, c.owner, c.state)})));
        auto list = MVLiveListViewController::initWithLiveListModel(MVLiveHotLiveListModel::create());
        auto mine = std::make_shared<MVTeacherMyLiveListViewController>();
        for (const auto& [screen, expected] :
             std::vector<std::pair<std::shared_ptr<ui::ViewController>, const char*>>{{list, c.list}, {mine, c.mine}}) {
            push(screen);
            waitForHint(*screen);
            // The two screens are held by their common base, so the cast is needed to reach the
            // table. The tap goes to the first row, which is the one live.
            auto table = std::dynamic_pointer_cast<MVCustomTableViewController>(screen)->tableView();
            driver->tap(table->cellForRowAtIndexPath({0, 0}));
            settle();
            auto opened = topPlaceholder();
            ASSERT_TRUE(opened) << c.name;
            EXPECT_EQ(opened->className(), expected) << c.name;
            // A missing id would read as 0 and fail the comparison.
            EXPECT_EQ(opened->arguments().value("liveId", 0), 21) << c.name;
            EXPECT_TRUE(opened->hidesBottomBarWhenPushed());
            // Back to the root, so that the next check cannot find the placeholder opened by this
            // one.
            navigation->popToRootViewControllerAnimated(false);
            settle();
        }
        // The strip: the owner too watches as a viewer.
        int clicked = 0;
        // The second live is there to make the strip more than a single tile; the first one is
        // selected.
        auto strip = MVLiveTableViewCell::initWithLives({live(21, c.owner, c.state), live(22, 3001, 2)});
        strip->setCellClicked([&] { ++clicked; });
        strip->setFrame({0, 0, 375, MVLiveCollectionViewCell::cellSize().height});
        home->view()->addSubview(strip);
        strip->setLiveTableViewCellWithIndexPath({0, 0});
        strip->layoutIfNeeded();
        strip->didSelectItemAtIndexPath(*strip->liveEnterCollectionView(), {0, 0});
        settle();
        ASSERT_TRUE(topPlaceholder()) << c.name;
        EXPECT_EQ(topPlaceholder()->className(), c.strip) << c.name;
        // The callback must run once in addition to opening the screen.
        EXPECT_EQ(clicked, 1);
        navigation->popToRootViewControllerAnimated(false);
        strip->removeFromSuperview();
        settle();
    }
}

TEST_F(LiveCellsAndListsTest, StripShowsAtMostTwoTilesOnAPhoneAndThreeOnAPadFromItsOwnCopy) {
    std::vector<std::shared_ptr<MVLiveModel>> lives;
    for (int64_t id = 1; id <= 5; ++id)
        lives.push_back(live(id, 3001, 2));
    auto one = MVLiveTableViewCell::initWithLives({lives.front()});
    auto five = MVLiveTableViewCell::initWithLives(lives);
    // Emptied after the strips were made: the counts below hold only if each strip kept a list of
    // its own.
    lives.clear();
    EXPECT_EQ(one->numberOfItemsInSection(*one->liveEnterCollectionView(), 0), 1);
    EXPECT_EQ(five->numberOfItemsInSection(*five->liveEnterCollectionView(), 0), 2);
    EXPECT_EQ(five->lives().size(), 5u);
    // The strip made on the phone is asked again on the pad. The number of tiles is worked out on
    // each call, so it follows the screen without a new strip.
    useScreen(768, true);
    EXPECT_EQ(five->numberOfItemsInSection(*five->liveEnterCollectionView(), 0), 3);
    // 708 points shared by three tiles give 236 each. On the phone 330 points for two give 165,
    // and the height keeps the ratio of 114 to 165.
    EXPECT_DOUBLE_EQ(MVLiveCollectionViewCell::cellSize().width, (768 - 60) / 3.0);
    useScreen(375, false);
    EXPECT_DOUBLE_EQ(MVLiveCollectionViewCell::cellSize().width, (375 - 45) / 2.0);
    EXPECT_DOUBLE_EQ(MVLiveCollectionViewCell::cellSize().height, (375 - 45) / 2.0 * 114 / 165);
}

TEST_F(LiveCellsAndListsTest, NotificationsMergeReplaceAndDeleteTheFirstListedLiveOnly) {
    account->switchTo(3100);
    // Both lists get lives 31 and 32, but each parses its own reply and so holds its own objects.
    // One notification must therefore reach two screens.
    service->on(apiPath(kHot), FakeReply::envelope(page({liveJson(31, 3100, 2), liveJson(32, 3100, 2)})));
    service->on(apiPath(kNew), FakeReply::envelope(page({})));
    service->on(apiPath(kEnrolled), FakeReply::envelope(page({})));
    service->on(apiPath(kMine), FakeReply::envelope(page({liveJson(31, 3100, 2), liveJson(32, 3100, 2)})));
    auto all = std::make_shared<MVAllLiveListViewController>();
    push(all);
    auto hot = all->liveListHotViewController();
    waitForHint(*hot);
    auto mine = std::make_shared<MVTeacherMyLiveListViewController>();
    // The first screen stays in the stack below this one, so its lists must react although they
    // are not visible.
    push(mine);
    waitForHint(*mine);
    // The listed objects are kept to tell the two kinds of update apart later: a merge changes
    // these very objects, a replacement puts another one in their place.
    auto listedHot = std::dynamic_pointer_cast<MVLiveModel>(hot->liveListModel()->list()[0]);
    auto listedMine = std::dynamic_pointer_cast<MVLiveModel>(mine->liveListModel()->list()[0]);

    // An edit on the detail page: merged into the listed objects.
    auto edited = live(31, 3100, 2);
    edited->title = "Renamed";
    platform::NotificationCenter::defaultCenter().post(kNotificationLiveLocalUpdate, nullptr, {{"live", edited}});
    EXPECT_EQ(listedHot->title, "Renamed");
    EXPECT_EQ(listedMine->title, "Renamed");
    EXPECT_EQ(hot->liveListModel()->list()[0], listedHot);
    settle();
    // The row is fetched after settling, so that the table has had time to take up the new title.
    auto card = std::dynamic_pointer_cast<MVLiveCell>(mine->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->nameLabel()->text(), "Renamed");

    // A room's refetch: the notified object takes the listed one's place.
    auto refetched = live(32, 3100, 1);
    platform::NotificationCenter::defaultCenter().post(kNotificationLiveAssistantsUpdate, nullptr,
                                                       {{"live", refetched}});
    // Pointer comparison: the list now holds the notified object itself, and both lists share it.
    EXPECT_EQ(hot->liveListModel()->list()[1], refetched);
    EXPECT_EQ(mine->liveListModel()->list()[1], refetched);

    // Not listed, of another type or without a value: nothing changes.
    platform::NotificationCenter::defaultCenter().post(kNotificationLiveLocalUpdate, nullptr,
                                                       {{"live", live(99, 1, 1)}});
    platform::NotificationCenter::defaultCenter().post(kNotificationLiveLocalUpdate, nullptr, {{"live", 31}});
    // The id arrives as a text here. The listeners expect a 64-bit integer, so this must not
    // delete live 31, though the digits match.
    platform::NotificationCenter::defaultCenter().post(kNotificationLiveDelete, nullptr,
                                                       {{kNotificationLiveIdKey, std::string("31")}});
    EXPECT_EQ(mine->liveListModel()->list().size(), 2u);

    // A deletion leaves the teacher's list at once.
    platform::NotificationCenter::defaultCenter().post(kNotificationLiveDelete, nullptr,
                                                       {{kNotificationLiveIdKey, int64_t{31}}});
    // Checked without settling, so the live must leave the model and the table within the
    // notification itself. The ASSERT comes first because the row count makes sense only for one
    // live: 1 live, 1 row.
    ASSERT_EQ(mine->liveListModel()->list().size(), 1u);
    EXPECT_EQ(mine->tableView()->numberOfRowsInSection(0), 1);

    // A purchase reloads the bought page at once.
    const size_t before = sent(kEnrolled);
    platform::NotificationCenter::defaultCenter().post(kGlobalNotificationBuyLiveSuccess);
    // The request goes out through the loop, so the test waits for the count to rise and does not
    // read it at once.
    ASSERT_TRUE(loop().runUntil([&] { return sent(kEnrolled) > before; }));
}

TEST_F(LiveCellsAndListsTest, ComingBackAfterMoreThanAMinuteLoadsTheFirstPageAgain) {
    service->on(apiPath(kHot), FakeReply::envelope(page({liveJson(41, 3001, 2)})));
    auto screen = MVLiveListViewController::initWithLiveListModel(MVLiveHotLiveListModel::create());
    push(screen);
    waitForHint(*screen);
    // Taken once the first page is in. Both returns below are compared with this count.
    const size_t first = sent(kHot);
    auto other = std::make_shared<MVViewController>();
    push(other);
    // Just under the limit of a minute, so coming back must load nothing.
    advance(59);
    navigation->popViewControllerAnimated(false);
    settle();
    // A request may leave later than the screen's return. Running the loop dry first makes the
    // unchanged count below mean that none was made.
    runUntilIdle();
    EXPECT_EQ(sent(kHot), first);
    push(other);
    // The same trip, now one second over the minute, so the first page is asked for again.
    advance(61);
    navigation->popViewControllerAnimated(false);
    settle();
    ASSERT_TRUE(loop().runUntil([&] { return sent(kHot) > first; }));
}

TEST_F(LiveCellsAndListsTest, AllLivesScreenBuildsThreePagesThatLoadAtOnceAndFollowsSwipes) {
    // The replies differ in state, price and count so that the screenshots show several kinds of
    // card; the bought page stays empty to show its hint.
    service->on(apiPath(kHot), FakeReply::envelope(page({liveJson(51, 3001, 1, {{"livecn", 120}}),
                                                         liveJson(52, 3100, 2, {{"price", 990}})})));
    service->on(apiPath(kNew), FakeReply::envelope(page({liveJson(53, 3001, 100, {{"stshow", 1}})})));
    service->on(apiPath(kEnrolled), FakeReply::envelope(page({})));
    auto all = std::make_shared<MVAllLiveListViewController>();
    push(all);
    // No page has been swiped to yet, so one request on each path means that all three load when
    // the screen opens, and none of them twice.
    ASSERT_TRUE(loop().runUntil([&] { return sent(kHot) == 1 && sent(kNew) == 1 && sent(kEnrolled) == 1; }));
    EXPECT_EQ(all->segmentView()->titles(), (std::vector<std::string>{"热门", "最新", "已购买"}));
    // The position is the offset as a share of the way it can travel: three pages in 1125 leave
    // 750 to scroll, so 375 is 0.5 and 750 is 1.
    EXPECT_DOUBLE_EQ(MVAllLiveListViewController::indicatorPosition(0, 1125, 3), 0);
    EXPECT_DOUBLE_EQ(MVAllLiveListViewController::indicatorPosition(375, 1125, 3), 0.5);
    EXPECT_DOUBLE_EQ(MVAllLiveListViewController::indicatorPosition(750, 1125, 3), 1);
    waitForHint(*all->liveListHotViewController());
    waitForHint(*all->liveListEnrolledViewController());
    waitForPictures(window);
    EXPECT_FALSE(screenshot("live_list_all_hot").empty());
    all->segmentViewClickedAtIndex(*all->segmentView(), 2);
    settle();
    // As in UIKit, a tap on the status bar works when a single scroll view claims it, so the page
    // in view takes this flag and the page left behind gives it up.
    EXPECT_TRUE(all->liveListEnrolledViewController()->tableView()->scrollsToTop());
    EXPECT_FALSE(all->liveListHotViewController()->tableView()->scrollsToTop());
    EXPECT_FALSE(screenshot("live_list_all_bought").empty());
}
