// The program row, the album tile, strip and shelf, and the album header: their layouts by kind, what a play button
// does by kind, the play-counting rule with the shared player, and the counts every live view shows after a report.

#include "Modules/ProgramUI/ProgramUITest.h"

#include "ProgramUI/MVProgramAlbumCell.h"
#include "ProgramUI/MVProgramAlbumDetailController.h"
#include "ProgramUI/MVProgramAlbumDetailView.h"
#include "ProgramUI/MVProgramAlbumStripCell.h"
#include "ProgramUI/MVProgramAlbumTableViewCell.h"
#include "ProgramUI/MVProgramCell.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "Program/MVProgramPlayCount.h"

#include "Base/MVUtils.h"
#include "Funtion/Audio/QBLAudioPlayer.h"

#include <gtest/gtest.h>

#include <limits>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The view tests build cells straight from JSON, without a table, and press their play buttons. A
// press may open a page, drive the shared audio player or send a play report; the tests wait for
// the report to be handled and then compare models and labels. Models are changed when the answer
// arrives, not at the press, so checks on counts come after a wait.
class ProgramCellsTest : public ProgramUITest {
protected:
    // The joined album is built from albumJson(5) whatever album the item itself names. Each call
    // makes a new album object, so two programs made here do not share one.
    std::shared_ptr<MVProgramModel> model(const json& item, bool withAlbum = true) {
        auto made = MVProgramModel::modelFromResponseJSONDictionary(item);
        EXPECT_TRUE(made);
        if (withAlbum)
            made->programAlbum = MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(5));
        return made;
    }
    // Layout runs last, after the frame and the content are set, because the margins depend on
    // both the place and the kind. No table owns the cell, so the caller must keep the returned
    // pointer for as long as the row is used.
    std::shared_ptr<MVProgramCell> row(const std::shared_ptr<MVProgramModel>& program, int type) {
        auto cell = MVProgramCell::cell();
        cell->setFrame({0, 0, 375, MVProgramCell::cellHeight()});
        cell->setCellWithProgram(program, type);
        cell->layoutIfNeeded();
        return cell;
    }
    // Waits for the reports sent so far to be answered and handled.
    void waitForReports(size_t count) {
        // The count is the total since the test began, not the number of new reports, so tests
        // with several presses have to add up.
        ASSERT_TRUE(loop().runUntil([&] { return reportsSent() == count; }));
        driver->runUntilIdle();
    }
};

} // namespace

TEST_F(ProgramCellsTest, TheRowsLayoutAndIconFollowItsKindAndPlace) {
    struct Case {
        const char* name;
        int64_t type;
        int layout;
        bool albumLine;
        double margin;
        const char* icon;
    } cases[] = {
        {"audio in a list", 1, MVProgramCell::kTypeList, true, 10, "icon_play_num"},
        {"audio on its album page", 1, MVProgramCell::kTypeAlbum, false, 18, "icon_play_num"},
        {"video", 2, MVProgramCell::kTypeList, true, 10, "icon_play_video_num"},
        {"web page", 3, 7, false, 18, "icon_play_video_num"},
        {"no kind", 0, MVProgramCell::kTypeList, true, 10, "icon_play_num"},
        {"unknown kind", 4, MVProgramCell::kTypeList, true, 10, "icon_play_num"},
    };
    // The first two cases show the same audio program in two places: the place decides the album
    // line and the margins, while the icon stays. Kinds 2 and 3 have the video icon; kinds 0 and 4
    // are drawn like audio.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = row(model(programJson(1, c.type, 5, 12345)), c.layout);
        EXPECT_EQ(cell->programTitleLabel()->text(), "Program 1");
        EXPECT_EQ(cell->programAlbumTitleLabel()->isHidden(), !c.albumLine);
        // The album line is filled in both layouts.
        EXPECT_EQ(cell->programAlbumTitleLabel()->text(), "专辑 · Songs and sounds");
        // The margins go with the album line: 10 above and below when it is shown, 18 when it is
        // hidden and the remaining lines have more room.
        EXPECT_EQ(cell->programTitleLabelTopCt(), c.margin);
        EXPECT_EQ(cell->timeLabelBottomCt(), c.margin);
        EXPECT_EQ(cell->playImageName(), c.icon);
        // A freshly filled row shows the shortened number; the plain digits appear after a report,
        // as a later test checks.
        EXPECT_EQ(cell->playCountLabel()->text(), MVUtils::readableNumberWithNumber(12345));
        EXPECT_EQ(cell->reviewCountLabel()->text(), "3");
        EXPECT_FALSE(cell->isPlaying());
        EXPECT_TRUE(cell->loadingImageView()->isHidden());
    }
    // Without an album the line names none.
    EXPECT_EQ(row(model(programJson(1, 1), false), 0)->programAlbumTitleLabel()->text(), "专辑 · ");
    EXPECT_EQ(MVProgramCell::cellHeight(), 88);
}

TEST_F(ProgramCellsTest, APlayButtonOpensAndCountsByKind) {
    struct Case {
        const char* name;
        int64_t type;
        size_t reports;
        bool video;
        bool pushed;
    } cases[] = {
        {"video", 2, 1, true, true},
        {"web page", 3, 1, false, true},
        {"no kind", 0, 0, false, false},
        {"unknown kind", 4, 0, false, false},
    };
    // Running total for waitForReports: it goes 1, 2, 2, 2, as the last two kinds send nothing.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope());
        auto program = model(programJson(9, c.type, 5, 41));
        auto cell = row(program, 0);
        // Addresses of an earlier case would otherwise be counted as opened by this one.
        videoUrls.clear();
        const size_t depth = navigation->viewControllers().size();
        cell->onPlay();
        // Lets the push finish before the navigation depth is read.
        driver->settle();
        sent += c.reports;
        waitForReports(sent);
        EXPECT_EQ(videoUrls.size(), c.video ? 1u : 0u);
        if (c.video)
            EXPECT_EQ(videoUrls.front(), program->videoUrl.value_or(""));
        EXPECT_EQ(navigation->viewControllers().size(), depth + (c.pushed ? 1 : 0));
        // A report that was sent has not yet been counted; the count moves from 41 to 42 once the
        // answer is handled, so this needs a wait of its own.
        if (c.reports)
            ASSERT_TRUE(loop().runUntil([&] { return program->playCount == 42; }));
        EXPECT_EQ(program->playCount, c.reports ? 42 : 41);
        // Back to the root, so that pages opened by one case do not pile up under the next.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ProgramCellsTest, AnAudioRowCountsAStartAndAResumeButNeverAPause) {
    auto program = model(programJson(3, 1, 5, 10));
    auto other = model(programJson(4, 1, 5, 0));
    auto cell = row(program, 0);
    auto otherCell = row(other, 0);
    // There is one player for all rows, which is why a start in one row has to end the playing
    // state of another.
    auto player = MVAudioPlayer::sharedInstance();
    struct Step {
        const char* step;
        MVProgramCell* cell;
        bool ready;
        int64_t state;
        size_t reports;
        bool playing;
    } steps[] = {
        {"start", cell.get(), true, QBLAudioPlayerStatePlaying, 1, true},
        {"pause", cell.get(), false, QBLAudioPlayerStatePaused, 1, false},
        {"resume", cell.get(), false, QBLAudioPlayerStatePlaying, 2, true},
        // Another program starts: this row lets go.
        {"other", otherCell.get(), false, QBLAudioPlayerStateBuffering, 3, false},
    };
    // The steps build on each other. The reports go 1, 1, 2, 3: start and resume each send one,
    // the pause none, and the other row's start the third. The last column describes the first row
    // throughout, so it is false once the other program has taken the player, even though the
    // button pressed was the other row's.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope());
        s.cell->onPlay();
        driver->runUntilIdle();
        // Only the first start is given a ready item. The other program's item stays unready,
        // which is what leaves the player buffering for the checks at the end.
        if (s.ready) {
            engine->lastItem()->becomeReady(125);
            driver->runUntilIdle();
        }
        EXPECT_EQ(player->state(), s.state);
        waitForReports(s.reports);
        EXPECT_EQ(cell->isPlaying(), s.playing);
    }
    // Two counted plays take the first program from 10 to 12, and one takes the other from 0 to 1.
    ASSERT_TRUE(loop().runUntil([&] { return program->playCount == 12 && other->playCount == 1; }));
    // The other row is buffering: spinner shown, stop image.
    EXPECT_FALSE(otherCell->loadingImageView()->isHidden());
    EXPECT_TRUE(otherCell->isPlaying());
    // A visible spinner is not enough; the rotation has to be running on its layer too.
    EXPECT_TRUE(otherCell->loadingImageView()->layer().animationForKey("rotateAnimation"));
}

TEST_F(ProgramCellsTest, AfterAnyReportEveryRowShowsItsCountPlainAndOnlyItsAlbumsViewsRise) {
    auto first = model(programJson(1, 2, 5, 12345));
    auto second = model(programJson(2, 1, 6, 99999));
    auto firstRow = row(first, 0);
    auto secondRow = row(second, 0);
    // Confirms that the second row starts with the shortened form, so the plain "99999" expected
    // later must come from the report.
    EXPECT_NE(secondRow->playCountLabel()->text(), "99999");

    auto tileOfFive = MVProgramAlbumCell::cell();
    // This object is kept in a variable because the tile and, further down, the first program are
    // both to hold it. The header and the strip get album objects of their own with the same id.
    auto albumFive = MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(5, 3456));
    tileOfFive->setCellWithProgramAlbum(albumFive);
    auto tileOfSix = MVProgramAlbumCell::cell();
    tileOfSix->setCellWithProgramAlbum(MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(6, 10)));
    auto header = MVProgramAlbumDetailView::programAlbumDetailView();
    header->setViewWithProgramAlbum(MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(5, 3456)));
    auto strip = MVProgramAlbumStripCell::cell();
    strip->setCellWithProgramAlbum(MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(5, 3456)));
    // The program's own album object is the one the first row names.
    first->programAlbum = albumFive;

    service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope());
    firstRow->onPlay();
    waitForReports(1);
    // The answer raises the program first; running the driver afterwards lets the views finish
    // their updates before the labels are read.
    ASSERT_TRUE(loop().runUntil([&] { return first->playCount == 12346; }));
    driver->runUntilIdle();
    EXPECT_EQ(firstRow->playCountLabel()->text(), "12346");
    // The second program was not played and its count is unchanged, but its label switches to
    // plain digits: each live row rewrites its label after a report, whichever program was
    // reported.
    EXPECT_EQ(secondRow->playCountLabel()->text(), "99999");
    // The tile holds the program's album object: one report raises it once.
    EXPECT_EQ(albumFive->playCount, 3457);
    EXPECT_EQ(tileOfFive->playCountLabel()->text(), MVUtils::readableNumberWithNumber(3457));
    EXPECT_EQ(tileOfSix->playCountLabel()->text(), "10");
    // The header and the strip hold separate objects, so they reach 3457 by matching the album id,
    // not by sharing the tile's object.
    EXPECT_EQ(header->programAlbum()->playCount, 3457);
    EXPECT_EQ(header->playNumLabel()->text(), MVUtils::readableNumberWithNumber(3457));
    EXPECT_EQ(strip->programAlbum()->playCount, 3457);

    // A nil album leaves a tile as it was.
    tileOfSix->setCellWithProgramAlbum(nullptr);
    EXPECT_EQ(tileOfSix->titleLabel()->text(), "Songs and sounds");
    EXPECT_EQ(tileOfSix->programCountLabel()->text(), "7个节目");
}

TEST_F(ProgramCellsTest, TilesShelvesAndTheHeaderTakeTheirSizesFromTheScreen) {
    // Tiles fill the width left by 15-point gaps: (375 - 3 * 15) / 2 = 165, (414 - 45) / 2 =
    // 184.5, and with three columns on the pad (768 - 4 * 15) / 3 = 236. Heights keep the 114 to
    // 165 ratio. The header scales 160 from a width of 375 and is rounded: 414 gives 176.64, so
    // 177, and 768 gives 327.68, so 328.
    struct Case {
        double width;
        bool pad;
        ui::Size tile;
        long shelf;
        double header;
    } cases[] = {
        {375, false, {165, 114}, 2, 160},
        {414, false, {184.5, 184.5 * 114 / 165}, 2, 177},
        {768, true, {236, 236 * 114.0 / 165}, 3, 328},
    };
    // Five albums are more than a shelf holds on either device, so the item count shows the limit
    // of the screen, 2 or 3, and not the size of the list.
    std::vector<std::shared_ptr<MVProgramAlbumModel>> five;
    for (int64_t id = 1; id <= 5; ++id)
        five.push_back(MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(id)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The screen is set before anything is measured, and each case builds a new shelf after
        // it.
        useScreen(c.width, c.pad ? 1024 : 736, c.pad);
        EXPECT_DOUBLE_EQ(MVProgramAlbumCell::cellSize().width, c.tile.width);
        EXPECT_DOUBLE_EQ(MVProgramAlbumCell::cellSize().height, c.tile.height);
        EXPECT_EQ(MVProgramAlbumCell::cellSpacing(), 15);
        EXPECT_EQ(MVProgramAlbumDetailView::viewHeight(), c.header);
        auto shelf = MVProgramAlbumTableViewCell::initWithProgramAlbums(five);
        shelf->setFrame({0, 0, c.width, c.tile.height});
        shelf->setProgramAlbumTableViewCellWithIndexPath({3, 0});
        shelf->layoutIfNeeded();
        // The shelf passes its table position on to the inner collection view, which can then tell
        // which shelf it belongs to.
        EXPECT_EQ(shelf->programAlbumCollectionView()->indexPath().section, 3);
        EXPECT_EQ(shelf->numberOfItemsInSection(*shelf->programAlbumCollectionView(), 0), c.shelf);
    }
    EXPECT_EQ(MVProgramAlbumStripCell::cellHeight(), 80);
}

TEST_F(ProgramCellsTest, AShelfTileRunsItsBlockAndOpensTheAlbumPage) {
    // The second album has id 0, the value for "no album", to test a tile that has nothing to
    // open.
    std::vector<std::shared_ptr<MVProgramAlbumModel>> albums = {
        MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(5)),
        MVProgramAlbumModel::modelFromResponseJSONDictionary(albumJson(0))};
    auto shelf = MVProgramAlbumTableViewCell::initWithProgramAlbums(albums);
    int clicked = 0;
    shelf->setCellClicked([&] { ++clicked; });
    service->on(apiPath("ugc/prog/withcate"), page({}, json::object(), {{"cate", albumJson(5)}}));
    shelf->didSelectItemAtIndexPath(*shelf->programAlbumCollectionView(), ui::IndexPath::forItem(0, 0));
    driver->runUntilIdle();
    EXPECT_EQ(clicked, 1);
    // The cast gives null if some other page is on top, so the assertion below checks the type of
    // the page as well as its presence.
    auto albumPage = std::dynamic_pointer_cast<MVProgramAlbumDetailController>(navigation->topViewController());
    ASSERT_TRUE(albumPage);
    EXPECT_EQ(albumPage->programAlbumId(), 5);
    EXPECT_TRUE(albumPage->hidesBottomBarWhenPushed());
    // An album without an id has no page to open.
    shelf->didSelectItemAtIndexPath(*shelf->programAlbumCollectionView(), ui::IndexPath::forItem(1, 0));
    driver->runUntilIdle();
    // The block runs for each tile tapped, also for one that opens nothing; the page on top stays
    // the one opened before.
    EXPECT_EQ(clicked, 2);
    EXPECT_EQ(navigation->topViewController(), albumPage);
}

TEST_F(ProgramCellsTest, AReusedRowRaisesTheProgramItReportedAndACountAtTheTopStaysThere) {
    auto reported = model(programJson(11, 2, 5, 41));
    auto shownNext = model(programJson(12, 1, 5, 7));
    auto cell = row(reported, 0);
    // Holding the answer back opens a gap between sending the report and handling it, in which the
    // row can be given another program.
    service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope().heldUntilReleased());
    cell->onPlay();
    driver->settle();
    // The report must be on its way before the row is reused; otherwise it would not be clear
    // which program it was sent for.
    ASSERT_TRUE(loop().runUntil([&] { return reportsSent() == 1; }));
    // The table reuses the row for another program before the answer comes.
    cell->setCellWithProgram(shownNext, MVProgramCell::kTypeList);
    service->releaseHeld();
    // The rise from 41 to 42 belongs to the program that was reported, so the handler must not
    // look up whatever the row shows by then. That program keeps its 7, in the model and on the
    // label.
    ASSERT_TRUE(loop().runUntil([&] { return reported->playCount == 42; }));
    driver->runUntilIdle();
    EXPECT_EQ(shownNext->playCount, 7);
    EXPECT_EQ(cell->program(), shownNext);
    EXPECT_EQ(cell->playCountLabel()->text(), "7");
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // The largest int64_t: one more play must leave program and album where they are instead of
    // overflowing.
    auto top = model(programJson(13, 2, 5, std::numeric_limits<int64_t>::max()));
    top->programAlbum->playCount = std::numeric_limits<int64_t>::max();
    auto topRow = row(top, 0);
    auto tile = MVProgramAlbumCell::cell();
    tile->setCellWithProgramAlbum(top->programAlbum);
    service->enqueue(apiPath("ugc/prog/play"), FakeReply::envelope());
    topRow->onPlay();
    driver->settle();
    // The total is 2 because the first half of the test already sent one report.
    ASSERT_TRUE(loop().runUntil([&] { return reportsSent() == 2; }));
    // The count itself cannot show that the answer was handled, since it does not change. The wait
    // looks for the plain digits instead, which the row takes on only after a report.
    ASSERT_TRUE(loop().runUntil([&] { return topRow->playCountLabel()->text() == "9223372036854775807"; }));
    EXPECT_EQ(top->playCount, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(top->programAlbum->playCount, std::numeric_limits<int64_t>::max());
    // The album tile keeps the shortened form after a report, unlike the rows.
    EXPECT_EQ(tile->playCountLabel()->text(), MVUtils::readableNumberWithNumber(std::numeric_limits<int64_t>::max()));
}
