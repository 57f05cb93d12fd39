// The program screens on the whole demo service over its signed HTTPS API: the hot album grid, an album's page, one
// of its programs played from its page, and the play counted by the service and on every screen.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/ProgramUI/ProgramUITest.h"

#include "ProgramUI/MVProgramAlbumDetailController.h"
#include "ProgramUI/MVProgramAlbumListController.h"
#include "ProgramUI/MVProgramCell.h"
#include "ProgramUI/MVProgramDetailController.h"

#include "Base/MVUtils.h"
#include "Funtion/Audio/QBLAudioPlayer.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

namespace {

constexpr char kProgramPagesSalt[] = "Pr0gramPag3sSaltQ2x8";

// SetUp starts the demo service after the base fixture is ready, and TearDown stops it before the
// base is taken down. The directory is declared before the service, so even on plain destruction
// the service goes first and its files outlive it.
class ProgramDemoPagesTest : public ProgramUITest {
protected:
    void SetUp() override {
        ProgramUITest::SetUp();
        demoService = std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR,
                                                                        kProgramPagesSalt);
    }
    void TearDown() override {
        demoService.reset();
        ProgramUITest::TearDown();
    }

    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

TEST_F(ProgramDemoPagesTest, AnAlbumOpensAProgramPlaysAndItsCountRisesEverywhere) {
    ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    auto grid = MVProgramAlbumListController::initWithProgramAlbumListModel(
        MVProgramAlbumListModel::initWithType(MVProgramListTypeHot));
    push(grid);
    ASSERT_TRUE(loop().runUntil([&] { return grid->programAlbumListModel()->list().size() >= 3; }));
    auto first = std::static_pointer_cast<MVProgramAlbumModel>(grid->programAlbumListModel()->list().front());
    // Copied as a number now, because the play further down raises the album's count. The same
    // figure is compared later with both the page and the service.
    const int64_t albumPlays = first->playCount;

    grid->didSelectItemAtIndexPath(*grid->collectionView(), ui::IndexPath::forItem(0, 0));
    driver->runUntilIdle();
    auto albumPage = std::dynamic_pointer_cast<MVProgramAlbumDetailController>(navigation->topViewController());
    ASSERT_TRUE(albumPage);
    ASSERT_TRUE(loop().runUntil([&] { return albumPage->programAlbum() != nullptr; }));
    // The album and its cover arrive separately, so each has its own wait. Without the second one
    // the screenshot could be taken before the picture is in.
    ASSERT_TRUE(loop().runUntil([&] { return albumPage->headerView()->coverImageView()->image() != nullptr; }));
    driver->settle();
    EXPECT_EQ(albumPage->headerView()->titleLabel()->text(), first->title.value_or(""));
    auto& table = *albumPage->tableView();
    const long programs = albumPage->numberOfRowsInSection(table, MVProgramAlbumDetailController::kSectionPrograms);
    ASSERT_GT(programs, 0);
    screenshot("demo_album_page_phone");

    // The first audio program of the album opens its page and plays.
    long audioRow = -1;
    // The loop ends at the first audio row, since audioRow then stops being negative. If the album
    // holds none, audioRow stays at -1 and the check below ends the test before -1 is used as a
    // row.
    for (long row = 0; row < programs && audioRow < 0; ++row) {
        auto program = std::static_pointer_cast<MVProgramModel>(
            albumPage->programInAlbumListModel()->list()[static_cast<size_t>(row)]);
        if (program->type == MVProgramTypeAudio)
            audioRow = row;
    }
    ASSERT_GE(audioRow, 0);
    albumPage->didSelectRowAtIndexPath(table, {MVProgramAlbumDetailController::kSectionPrograms, audioRow});
    driver->runUntilIdle();
    auto programPage = std::dynamic_pointer_cast<MVProgramDetailController>(navigation->topViewController());
    ASSERT_TRUE(programPage);
    ASSERT_TRUE(loop().runUntil([&] { return programPage->isLoaded(); }));
    driver->settle();
    auto program = programPage->program();
    // The model is kept by pointer but its count by value, so the later waits can see this same
    // object go from before to before + 1.
    const int64_t before = program->playCount;
    auto cell = programPage->programDetailCell();
    driver->tap(cell->bnPlay());
    // The count rises while the fake engine's item is still not ready, so the report does not wait
    // for sound. The item has to be made ready by hand afterwards, or the cell would have no
    // playback to show.
    ASSERT_TRUE(loop().runUntil([&] { return program->playCount == before + 1; }));
    engine->lastItem()->becomeReady(static_cast<double>(program->audioDuration));
    driver->runUntilIdle();
    EXPECT_TRUE(cell->isPlaying());
    EXPECT_EQ(cell->playCountLabel()->text(), MVUtils::readableNumberWithNumber(before + 1));
    EXPECT_EQ(MVAudioPlayer::sharedInstance()->audioUrl(), program->audioUrl);
    screenshot("demo_program_page_phone");

    // The album page's header holds the same album as its programs: raised once.
    EXPECT_EQ(albumPage->programAlbum()->playCount, albumPlays + 1);
    // The service counted it.
    const auto reply = testing_support::demoPost("ugc/prog/detail", {{"lid", program->programId}});
    ASSERT_TRUE(reply.data);
    // Read back from the service by a fresh request, so a count raised just in the app's own
    // models would fail here. An absent field reads as 0, which cannot equal before + 1 for a
    // count that starts at 0 or more. One play raises the program and its album by one each.
    EXPECT_EQ((*reply.data)["ent"]["info"].value("play", int64_t{0}), before + 1);
    EXPECT_EQ((*reply.data)["ext"]["cate"].value("play", int64_t{0}), albumPlays + 1);
}
