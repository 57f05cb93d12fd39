// The program page (audio, video and web-page programs), the album page, the program list and album grid with the
// grid's reload after a minute away, and the two tabbed pages, on phone and pad windows against the loopback fake.

#include "Modules/ProgramUI/ProgramUITest.h"

#include "ProgramUI/MVDiscoveryProgramTabs.h"
#include "ProgramUI/MVProgramAlbumDetailController.h"
#include "ProgramUI/MVProgramCell.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "Base/MVUtils.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class ProgramPagesTest : public ProgramUITest {
protected:
    // The user with id 77 matches the uid that programJson gives its programs. With withAlbum
    // false the "cate" object is left out, although the program itself still carries its cateid.
    json detailReply(const json& info, bool withAlbum = true) const {
        json extend = {{"users", json::array({{{"id", 77}, {"name", "Lily"}}})}, {"isfollowed", false}};
        if (withAlbum)
            extend["cate"] = albumJson(5);
        return {{"ent", {{"info", info}}}, {"ext", extend}};
    }
    // Sets standing answers for the detail and the comments, then opens the page by the "lid" in
    // info, so the id asked for and the id answered agree. The wait uses EXPECT_TRUE because
    // gtest's ASSERT macros need a function that returns void; after a failed wait the page is
    // still returned.
    std::shared_ptr<MVProgramDetailController> openProgram(const json& info, bool withAlbum = true) {
        service->on(apiPath("ugc/prog/detail"), FakeReply::envelope(detailReply(info, withAlbum)));
        service->on(apiPath("ugc/prog/reply/get"),
                    FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
        auto page = MVProgramDetailController::initWithProgramId(info.value("lid", int64_t{0}));
        push(page);
        EXPECT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
        driver->settle();
        return page;
    }
    long rows(MVProgramDetailController& page, long section) {
        return page.numberOfRowsInSection(*page.tableView(), section);
    }
};

} // namespace

// The detail reply is held back, which keeps the page in its loading state long enough to check
// the hint, the empty title and the absent share button. After the release the same page is
// checked again with its rows filled.
TEST_F(ProgramPagesTest, OpenedByIdItShowsOnlyTheLoadingHintUntilTheProgramComes) {
    json info = programJson(21, 1);
    info["text"] = "Three notes to start the day: listen, then hum them back.";
    // Replaces the 125 seconds from programJson with a full hour, to show that the label does not
    // roll over into hours: 3600 / 60 gives 60 minutes and 0 seconds.
    info["audiolen"] = 3600;
    service->enqueue(apiPath("ugc/prog/detail"), FakeReply::envelope(detailReply(info)).heldUntilReleased());
    service->on(apiPath("ugc/prog/reply/get"),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    auto page = MVProgramDetailController::initWithProgramId(21);
    push(page);
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeLoading);
    EXPECT_EQ(title(*page), "");
    EXPECT_FALSE(page->hasShareButton());
    // Sharing before the program came does nothing.
    page->onShare();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/prog/detail")).size() == 1; }));
    // Released after the wait above has seen the request arrive, so there is a held reply to let
    // go. That wait also asks for exactly one request, so the early onShare must not have caused a
    // second one.
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
    driver->settle();
    EXPECT_EQ(UIViewControllerLoad::hintType(*page), QBHintTypeNone);
    EXPECT_EQ(title(*page), "节目详情");
    EXPECT_TRUE(page->hasShareButton());
    // One row because text was filled in above; programJson leaves it empty, and then this section
    // has no row.
    EXPECT_EQ(rows(*page, MVProgramDetailController::kSectionBrief), 1);
    EXPECT_EQ(rows(*page, MVProgramDetailController::kSectionAlbumTitle), 1);
    EXPECT_EQ(rows(*page, MVProgramDetailController::kSectionAlbum), 1);
    auto cell = page->programDetailCell();
    EXPECT_EQ(cell->durationLabel()->text(), "60'00''");
    EXPECT_EQ(cell->currentLabel()->text(), "00'00''");
    EXPECT_FALSE(cell->audioPlayerContainer()->isHidden());
    EXPECT_TRUE(cell->videoPosterView()->isHidden());
    // 125 seconds are 2 * 60 + 5, each part padded to two digits. A negative time is shown as zero
    // instead of with a minus sign.
    EXPECT_EQ(cell->stringWithTime(125), "02'05''");
    EXPECT_EQ(cell->stringWithTime(-5), "00'00''");
    // The comments are asked for once the program has come, on a request of their own.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/prog/reply/get")).empty(); }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/prog/reply/get")).back().json.value_or(json()).value("lid", 0), 21);
    screenshot("program_page_audio_phone");
}

// Each case gives a program type and what the player row must show for it. Types 2 and 3 show the
// poster and hide the audio bar; type 4, which is none of the known kinds, falls back to the audio
// bar and the plain play icon.
TEST_F(ProgramPagesTest, ThePlayerRowFollowsTheKind) {
    struct Case {
        const char* name;
        int64_t type;
        bool poster;
        const char* icon;
        std::string videoPath;
    } cases[] = {
        {"video", 2, true, "icon_play_video_num", "http://127.0.0.1:1/video/22.mp4"},
        {"web page", 3, true, "icon_play_video_num", ""},
        {"unknown kind", 4, false, "icon_play_num", ""},
    };
    // Each pass opens its own page and goes back to the root at the end, so a case does not start
    // on top of the page before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json info = programJson(22, c.type);
        info["text"] = "Watch the square cross the picture and say each colour as it passes.";
        auto page = openProgram(info);
        auto cell = page->programDetailCell();
        EXPECT_EQ(cell->videoPosterView()->isHidden(), !c.poster);
        EXPECT_EQ(cell->audioPlayerContainer()->isHidden(), c.poster);
        // The constraint drops to 0 along with the hidden bar, so the poster is not left with an
        // empty strip of 50 points beside it.
        EXPECT_EQ(cell->audioPlayerHeightCt(), c.poster ? 0 : 50);
        EXPECT_EQ(cell->playImageName(), c.icon);
        if (c.poster) {
            // The phone window is 375 wide and the margins take 30, which leaves 345. The expected
            // height below is worked out from that same 345.
            EXPECT_EQ(cell->videoPosterViewWidthCt(), 375 - 30);
            EXPECT_EQ(cell->videoPosterViewHeightCt(), MVVideoPosterView::preferedNaturalHeightWithWidth(345));
            EXPECT_EQ(cell->videoPosterView()->videoUrl(), c.videoPath);
            screenshot(std::string("program_page_") + (c.type == 2 ? "video" : "link") + "_phone");
            // The poster's button opens the video or the page and counts a play each time.
            service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope());
            // The recorded addresses pile up over the whole test, so they are cleared for the size
            // check below to count this case's opening alone.
            videoUrls.clear();
            const size_t depth = navigation->viewControllers().size();
            cell->videoPosterView()->onPlay();
            // programJson starts each program at 12 plays, so one counted play makes 13. The label
            // is checked further down for the same number.
            ASSERT_TRUE(loop().runUntil([&] { return page->program()->playCount == 13; }));
            driver->runUntilIdle();
            // Both kinds push one screen, but only the video goes through the registered playback
            // screen that records addresses. The web page must therefore add nothing to videoUrls
            // while the stack still grows by one.
            EXPECT_EQ(videoUrls.size(), c.type == 2 ? 1u : 0u);
            EXPECT_EQ(navigation->viewControllers().size(), depth + 1);
            EXPECT_EQ(cell->playCountLabel()->text(), "13");
        }
        driver->settle();
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Follows one shared player from a foreign sound to this program, through a seek and then a pause.
// Just the switch to the program may send a play report; the total is checked once more at the
// very end.
TEST_F(ProgramPagesTest, DragAndReleaseStartsAnotherProgramAndCountsButOnlySeeksItsOwn) {
    json info = programJson(23, 1);
    auto page = openProgram(info);
    auto cell = page->programDetailCell();
    auto player = MVAudioPlayer::sharedInstance();
    // Something else plays first.
    player->playOrPauseCommonAudioUrl(std::string("http://127.0.0.1:1/other.m4a"), 30);
    engine->lastItem()->becomeReady(30);
    driver->runUntilIdle();
    // A single reply is queued for the single report expected from the switch.
    service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope());
    cell->progressChanged(0.5);
    // After the release lastItem is the program's own item, no longer the other sound's. Its 125
    // seconds match the audiolen in programJson, and playback starts once it is ready.
    engine->lastItem()->becomeReady(125);
    driver->runUntilIdle();
    ASSERT_TRUE(loop().runUntil([&] { return reportsSent() == 1; }));
    EXPECT_EQ(player->audioUrl(), page->program()->audioUrl);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_TRUE(cell->isPlaying());
    // Released again while it plays: a seek, no report.
    cell->progressChanged(0.2);
    driver->runUntilIdle();
    cell->progressChanging(0.2);
    // The drag position is a fraction of the length: 0.2 * 125 = 25 seconds.
    EXPECT_EQ(cell->currentLabel()->text(), "00'25''");
    // Pause from the button: no report either.
    cell->onPlay();
    driver->runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_FALSE(cell->isPlaying());
    // The count goes from 12 to 13 and stays there, so neither the seek nor the pause raised it.
    // The number of reports is read after this wait, when the earlier steps have had their chance
    // to send one.
    ASSERT_TRUE(loop().runUntil([&] { return page->program()->playCount == 13; }));
    EXPECT_EQ(reportsSent(), 1u);
}

// programJson leaves the text empty and the false argument leaves the album out of the reply, so
// both optional parts of the page are absent at once.
TEST_F(ProgramPagesTest, AProgramWithoutAlbumOrDescriptionShowsNeitherRow) {
    auto page = openProgram(programJson(24, 1), false);
    EXPECT_EQ(rows(*page, MVProgramDetailController::kSectionBrief), 0);
    // No album came: no album rows, so no album page for id 0 can open.
    ASSERT_TRUE(page->program()->programAlbum);
    // The program's JSON names cateid 5, yet without a "cate" object in the reply the album model
    // has id 0. A pointer that is set is therefore no sign of a real album; the id has to be
    // looked at.
    EXPECT_EQ(page->program()->programAlbum->programAlbumId, 0);
    EXPECT_EQ(rows(*page, MVProgramDetailController::kSectionAlbumTitle), 0);
    EXPECT_EQ(rows(*page, MVProgramDetailController::kSectionAlbum), 0);
    const size_t depth = navigation->viewControllers().size();
    // Selects a row the section does not have, by calling the handler directly. The page must
    // ignore it, so the stack keeps its depth.
    page->didSelectRowAtIndexPath(*page->tableView(), {MVProgramDetailController::kSectionAlbum, 0});
    driver->runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), depth);
}

// Covers the two outcomes of the detail request for a page: a good reply is written into the model
// the caller passed in, and a refusal leaves a message with no title and no share button.
TEST_F(ProgramPagesTest, AGivenProgramIsUpdatedInPlaceAndADeletedOneShowsTheMessage) {
    // Starts with 1 play, against 77 in the reply, so the old and the new values cannot be
    // confused.
    auto held = MVProgramModel::modelFromResponseJSONDictionary(programJson(25, 1, 5, 1));
    json fresh = programJson(25, 1, 5, 77);
    fresh["title"] = "Renamed";
    service->on(apiPath("ugc/prog/detail"), FakeReply::envelope(detailReply(fresh)));
    service->on(apiPath("ugc/prog/reply/get"),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    auto screen = MVProgramDetailController::initWithProgram(held);
    push(screen);
    ASSERT_TRUE(loop().runUntil([&] { return screen->isLoaded(); }));
    // Compares the pointers, not the contents. Whoever else holds this object, such as a list
    // behind the page, sees the new title and count because the page did not swap in another
    // model.
    EXPECT_EQ(screen->program(), held);
    EXPECT_EQ(held->title, "Renamed");
    EXPECT_EQ(held->playCount, 77);
    ASSERT_TRUE(held->programAlbum);
    EXPECT_EQ(held->programAlbum->programAlbumId, 5);
    // The strip opens the album page.
    service->on(apiPath("ugc/prog/withcate"), page({}, json::object(), {{"cate", albumJson(5)}}));
    screen->didSelectRowAtIndexPath(*screen->tableView(), {MVProgramDetailController::kSectionAlbum, 0});
    driver->runUntilIdle();
    auto albumPage = std::dynamic_pointer_cast<MVProgramAlbumDetailController>(navigation->topViewController());
    ASSERT_TRUE(albumPage);
    EXPECT_EQ(albumPage->programAlbumId(), 5);
    driver->settle();
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // The non-zero code makes this a refusal, and it takes the place of the earlier standing
    // answer. The page opened by id has no model to fall back on, so the message is what it shows.
    service->on(apiPath("ugc/prog/detail"), FakeReply::envelope(json::object(), 2, "节目已删除"));
    auto gone = MVProgramDetailController::initWithProgramId(26);
    push(gone);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*gone) == QBHintTypeShowMessage; }));
    EXPECT_EQ(title(*gone), "");
    EXPECT_FALSE(gone->hasShareButton());
}

// Runs the same album on a phone and then on a pad window. The first reply is held so the state
// before it can be checked: title already set, loading hint up, and sharing without effect.
TEST_F(ProgramPagesTest, TheAlbumPageComesWithItsFirstPageAndCountsItsPrograms) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        if (pad)
            useScreen(768, 1024, true);
        std::vector<json> items;
        // Makes programs 31, 32 and 33 with 3100, 3200 and 3300 plays; the middle one is a video
        // and the others are audio.
        for (int64_t id = 31; id <= 33; ++id)
            items.push_back(programJson(id, id == 32 ? 2 : 1, 5, id * 100));
        service->enqueue(
            apiPath("ugc/prog/withcate"),
            page(items, {{"users", json::array({{{"id", 77}, {"name", "Lily"}}})}}, {{"cate", albumJson(5)}})
                .heldUntilReleased());
        auto albumPage = MVProgramAlbumDetailController::initWithProgramAlbumId(5);
        push(albumPage);
        EXPECT_EQ(title(*albumPage), "专辑详情");
        EXPECT_EQ(UIViewControllerLoad::hintType(*albumPage), QBHintTypeLoading);
        // Nothing to share yet.
        albumPage->onShare();
        EXPECT_FALSE(albumPage->programAlbum());
        // The fake keeps its record of requests over both passes, so the pad pass has to wait for
        // the second one. Waiting for 1 there would be met at once by the phone's request, and the
        // release could come too early.
        ASSERT_TRUE(loop().runUntil(
            [&] { return service->requestsTo(apiPath("ugc/prog/withcate")).size() == (pad ? 2u : 1u); }));
        service->releaseHeld();
        ASSERT_TRUE(loop().runUntil([&] { return albumPage->programAlbum() != nullptr; }));
        driver->settle();
        auto& table = *albumPage->tableView();
        EXPECT_EQ(albumPage->headerView()->frame().height(), pad ? 328 : 160);
        EXPECT_EQ(albumPage->headerView()->titleLabel()->text(), "Songs and sounds");
        EXPECT_EQ(albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionBrief), 1);
        EXPECT_EQ(albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionPrograms), 3);
        auto header = std::dynamic_pointer_cast<MVHeaderTitleTableViewCell>(
            albumPage->cellForRowAtIndexPath(table, {MVProgramAlbumDetailController::kSectionProgramsTitle, 0}));
        ASSERT_TRUE(header);
        // The service's count, not the rows loaded so far.
        EXPECT_EQ(header->titleLabel()->text(), "节目(7)");
        auto row = std::dynamic_pointer_cast<MVProgramCell>(
            albumPage->cellForRowAtIndexPath(table, {MVProgramAlbumDetailController::kSectionPrograms, 0}));
        ASSERT_TRUE(row);
        // Inside an album page the rows leave out the album's name, which the header already
        // shows.
        EXPECT_TRUE(row->programAlbumTitleLabel()->isHidden());
        screenshot(std::string("album_page_") + (pad ? "pad" : "phone"));
        driver->settle();
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// Two different ends of a load: an album that arrives without programs, and a request that fails.
// In both cases the page drops its loading state without inventing rows or a model.
TEST_F(ProgramPagesTest, AnEmptyAlbumShowsNeitherTitleNorRowsAndAFailedOneStillShowsItsHeader) {
    json empty = albumJson(6);
    // With the text emptied the brief row has to go as well; albumJson otherwise fills it.
    empty["text"] = "";
    service->enqueue(apiPath("ugc/prog/withcate"), page({}, json::object(), {{"cate", empty}}));
    auto albumPage = MVProgramAlbumDetailController::initWithProgramAlbumId(6);
    push(albumPage);
    ASSERT_TRUE(loop().runUntil([&] { return albumPage->programAlbum() != nullptr; }));
    auto& table = *albumPage->tableView();
    EXPECT_EQ(albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionSpacer), 1);
    EXPECT_EQ(albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionBrief), 0);
    // albumJson still claims 7 programs for this album, so the title row depends on the rows that
    // came and not on the album's own count.
    EXPECT_EQ(albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionProgramsTitle), 0);
    EXPECT_EQ(albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionPrograms), 0);

    service->enqueue(apiPath("ugc/prog/withcate"), FakeReply::envelope(json::object(), 5, "busy"));
    auto failed = MVProgramAlbumDetailController::initWithProgramAlbumId(7);
    push(failed);
    // The page starts with the loading hint, so reaching no hint means the failure was handled.
    // The error text is not put over the page here, which leaves the header visible with its empty
    // title and a play count of 0.
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*failed) == QBHintTypeNone; }));
    EXPECT_FALSE(failed->programAlbum());
    EXPECT_EQ(failed->headerView()->titleLabel()->text(), "");
    EXPECT_EQ(failed->headerView()->playNumLabel()->text(), "0");
}

// The steps share one grid, and asked is the running total of requests, the first load included.
// Exactly 60 seconds is not enough and 61 is. The first two absences add up to 90 seconds without
// a reload, so each absence is measured by itself; the last step shows a short one after a reload
// stays quiet too.
TEST_F(ProgramPagesTest, TheAlbumGridReloadsOnlyAfterMoreThanAMinuteAway) {
    service->on(apiPath("ugc/prog/catelist"), page({albumJson(5), albumJson(6)}));
    auto grid = MVProgramAlbumListController::initWithProgramAlbumListModel(
        MVProgramAlbumListModel::initWithType(MVProgramListTypeHot));
    push(grid);
    ASSERT_TRUE(loop().runUntil([&] { return grid->programAlbumListModel()->list().size() == 2; }));
    driver->settle();
    struct Step {
        double away;
        size_t asked;
    } steps[] = {{30, 1}, {60, 1}, {61, 2}, {5, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.away);
        // A plain screen covers the grid, the test clock is moved by hand, and the pop brings the
        // grid back. The clock has to move between the two, since that gap is the time away.
        push(std::make_shared<MVViewController>());
        driver->settle();
        clock().advance(s.away);
        navigation->popViewControllerAnimated(false);
        driver->settle();
        ASSERT_TRUE(
            loop().runUntil([&] { return service->requestsTo(apiPath("ugc/prog/catelist")).size() == s.asked; }));
        driver->runUntilIdle();
        // Checked again after the wait because, where no reload is due, the wait is met at once.
        // Running until idle first gives an unwanted request time to show up.
        EXPECT_EQ(service->requestsTo(apiPath("ugc/prog/catelist")).size(), s.asked);
    }
}

// Visits the program tabs first, then the album tabs on both window sizes. The standing answers
// serve each load, whichever tab or pass asks.
TEST_F(ProgramPagesTest, TheTabbedPagesShowHotThenNewAndReportEachSwitch) {
    service->on(apiPath("ugc/prog/getall"),
                page({programJson(41, 1, 5, 1200), programJson(42, 2, 6, 300), programJson(43, 3, 5, 9)},
                     {{"users", json::array({{{"id", 77}, {"name", "Lily"}}})},
                      {"cates", json::array({{{"cateid", 5}, {"title", "Songs and sounds"}},
                                             {{"cateid", 6}, {"title", "Colours and shapes"}}})}}));
    service->on(apiPath("ugc/prog/catelist"), page({albumJson(5), albumJson(6, 20, 2), albumJson(7, 0, 1)}));
    auto programs = std::make_shared<MVDiscoveryProgramListController>();
    push(programs);
    auto hot = programs->programHotListController();
    ASSERT_TRUE(hot);
    ASSERT_TRUE(loop().runUntil([&] { return hot->programListModel()->list().size() == 3; }));
    EXPECT_EQ(hot->programListModel()->type, MVProgramListTypeHot);
    // Hot comes first and new second, matching segment indexes 0 and 1 used below.
    EXPECT_EQ(programs->programNewListController()->programListModel()->type, MVProgramListTypeNew);
    screenshot("program_list_phone");
    programs->segmentViewClickedAtIndex(*programs->segmentView(), 1);
    driver->settle();
    programs->segmentViewClickedAtIndex(*programs->segmentView(), 0);
    driver->settle();
    // A swipe that ends on the new list selects its segment.
    programs->pageViewScrollDidEndAtIndex(*programs->pageView(), 1);
    EXPECT_EQ(programs->segmentView()->selectedSegmentIndex(), 1u);
    // Five tags in order: entering the page, the hot list shown at the start, then new, hot and
    // new again from two clicks and one swipe. A switch that logged twice, or a swipe that logged
    // nothing, would break the exact match.
    EXPECT_EQ(eventTags(MVDiscoveryProgramListController::kEvent),
              (std::vector<std::string>{"页面进入", "展示热门列表", "展示最新列表", "展示热门列表", "展示最新列表"}));
    // The position is counted in tabs: 375 of 750 is half the width, and half of 2 tabs is 1, the
    // second tab. No offset gives 0, the first.
    EXPECT_DOUBLE_EQ(MVDiscoveryProgramTabsController::indicatorPosition(375, 750, 2), 1);
    EXPECT_DOUBLE_EQ(MVDiscoveryProgramTabsController::indicatorPosition(0, 750, 2), 0);
    // A row opens the program page over the list's own object.
    service->on(apiPath("ugc/prog/detail"), FakeReply::envelope(json::object(), 5, "busy"));
    hot->didSelectRowAtIndexPath(*hot->tableView(), {0, 0});
    driver->runUntilIdle();
    auto opened = std::dynamic_pointer_cast<MVProgramDetailController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    // The detail request is answered with an error, so the program on the page can have come just
    // from the list. It must be the same object, which lets a play counted on the page show in the
    // list's model too.
    EXPECT_EQ(opened->program(), hot->programListModel()->list().front());
    driver->settle();
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        if (pad)
            useScreen(768, 1024, true);
        auto albums = std::make_shared<MVDiscoveryProgramAlbumListController>();
        push(albums);
        auto grid = albums->programAlbumHotListController();
        ASSERT_TRUE(loop().runUntil([&] { return grid->programAlbumListModel()->list().size() == 3; }));
        screenshot(std::string("album_grid_") + (pad ? "pad" : "phone"));
        driver->settle();
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    // The tags of both passes are collected under one name, so the check takes the first alone.
    EXPECT_EQ(eventTags(MVDiscoveryProgramAlbumListController::kEvent).front(), "页面进入");
}

// Checks the program list and the album grid side by side, one with the hot type and one with the
// new. An empty but successful reply must give the no-data hint.
TEST_F(ProgramPagesTest, AnEmptyListSaysThereAreNoProgramsYet) {
    service->on(apiPath("ugc/prog/getall"), page({}));
    service->on(apiPath("ugc/prog/catelist"), page({}));
    auto list =
        MVProgramListController::initWithProgramListModel(MVProgramListModel::initWithType(MVProgramListTypeHot));
    push(list);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*list) == QBHintTypeNoData; }));
    auto grid = MVProgramAlbumListController::initWithProgramAlbumListModel(
        MVProgramAlbumListModel::initWithType(MVProgramListTypeNew));
    push(grid);
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*grid) == QBHintTypeNoData; }));
    // Plain pointers let one loop handle two unrelated controller types; list and grid keep the
    // screens alive meanwhile. The view is made by calling the factory directly, so its text is
    // checked without searching the window.
    for (auto* screen : std::initializer_list<MVViewController*>{list.get(), grid.get()}) {
        auto label = std::dynamic_pointer_cast<ui::Label>(screen->createNoDataView());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), "还没有节目");
    }
}

// Screens are made here by name with JSON arguments. An id that is absent, 0 or given as a string
// must yield no screen, while the two tabbed pages need no arguments at all. INT64_MAX shows that
// an id is not cut down to 32 bits or passed through a double on its way.
TEST_F(ProgramPagesTest, TheRegisteredScreensTakeTheirIdsAndRefuseNone) {
    struct Case {
        const char* name;
        json arguments;
        bool made;
    } cases[] = {
        {"MVProgramDetailController", {{"program_id", 703}}, true},
        {"MVProgramDetailController", {{"program_id", 0}}, false},
        {"MVProgramDetailController", {{"program_id", "703"}}, false},
        {"MVProgramAlbumDetailController", {{"album_id", INT64_MAX}}, true},
        {"MVProgramAlbumDetailController", json::object(), false},
        {"MVDiscoveryProgramListController", json::object(), true},
        {"MVDiscoveryProgramAlbumListController", json::object(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + c.arguments.dump());
        auto screen = MVScreenRegistry::makeScreen(c.name, c.arguments);
        EXPECT_EQ(screen != nullptr, c.made);
        // Casting a null screen gives null, so the refused cases pass over both blocks. The
        // accepted ones must carry the exact id they were given.
        if (auto detail = std::dynamic_pointer_cast<MVProgramDetailController>(screen))
            EXPECT_EQ(detail->programId(), 703);
        if (auto albumPage = std::dynamic_pointer_cast<MVProgramAlbumDetailController>(screen))
            EXPECT_EQ(albumPage->programAlbumId(), INT64_MAX);
    }
}

// The pad's width of 768 less 30 leaves 738, and 738 * 3 / 4.0 is 553.5. Dividing by 4.0 keeps the
// half point that whole-number division would drop. The cell must be at least as tall as its
// poster.
TEST_F(ProgramPagesTest, OnAPadThePosterTakesTheWidthLessItsMargins) {
    useScreen(768, 1024, true);
    json info = programJson(27, 2);
    info["text"] = "Which colour comes first? Watch the square cross the picture.";
    auto page = openProgram(info);
    auto cell = page->programDetailCell();
    EXPECT_EQ(cell->videoPosterViewWidthCt(), 768 - 30);
    EXPECT_EQ(cell->videoPosterViewHeightCt(), (768 - 30) * 3 / 4.0);
    EXPECT_GE(cell->cellHeight(), cell->videoPosterViewHeightCt());
    screenshot("program_page_video_pad");
}
