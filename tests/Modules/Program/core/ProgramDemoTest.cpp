// The program paths of the demo service through the models: the albums and their programs, one program with its
// album, and play reports that only a signed-in caller may make, raising the program's and its album's counts.

#include "DemoAccounts.h"
#include "DemoPrograms.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "Program/MVProgramListModel.h"
#include "Program/MVProgramModel.h"
#include "Program/MVProgramPlayCount.h"

#include "support/DemoClient.h"
#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

using nlohmann::json;

namespace {

constexpr char kProgramDemoSalt[] = "Pr0gramsDem0SaltK7w2";

class ProgramDemoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        demoService = std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR,
                                                                        kProgramDemoSalt);
    }
    void TearDown() override {
        demoService.reset();
        ShellTest::TearDown();
    }
    void load(QBListModel& list, bool first) {
        bool done = false;
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }
    std::shared_ptr<MVProgramModel> detail(int64_t id, bool* deleted = nullptr) {
        std::shared_ptr<MVProgramModel> got;
        bool done = false;
        MVProgramModel::getProgramWithProgramId(
            id,
            [&](const auto& program) {
                got = program;
                done = true;
            },
            [&](const QBError& error) {
                if (deleted)
                    *deleted = MVProgramModel::isProgramDeleted(error);
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return got;
    }
    // Reports a play and waits for the answer; whether the service took it.
    bool play(const std::shared_ptr<MVProgramModel>& program) {
        bool counted = false;
        bool finished = false;
        MVProgramPlayCount::reportPlay(
            program, [&] { counted = true; }, [&] { finished = true; });
        EXPECT_TRUE(loop().runUntil([&] { return finished; }));
        return counted;
    }

    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

TEST_F(ProgramDemoTest, AnAlbumOpensAProgramPlaysAndTheCountsRise) {
    ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    auto albums = MVProgramAlbumListModel::initWithType(MVProgramListTypeHot);
    load(*albums, true);
    ASSERT_GE(albums->list().size(), 3u);
    auto top = std::static_pointer_cast<MVProgramAlbumModel>(albums->list().front());
    ASSERT_GT(top->programAlbumId, 0);
    EXPECT_GT(top->programCount, 0);
    EXPECT_TRUE(top->avatarImageUrl.value_or("").starts_with("https://127.0.0.1:")) << top->avatarImageUrl.value_or("");

    auto inAlbum = MVProgramInAlbumListModel::initWithProgramAlbumId(top->programAlbumId);
    load(*inAlbum, true);
    ASSERT_TRUE(inAlbum->programAlbum);
    EXPECT_EQ(inAlbum->programAlbum->programAlbumId, top->programAlbumId);
    EXPECT_EQ(static_cast<int64_t>(inAlbum->list().size()), top->programCount);
    auto program = std::static_pointer_cast<MVProgramModel>(inAlbum->list().front());
    ASSERT_TRUE(program->user);
    EXPECT_EQ(program->programAlbum, inAlbum->programAlbum);

    const int64_t before = program->playCount;
    const int64_t albumBefore = inAlbum->programAlbum->playCount;
    testing_support::NotificationRecorder plays({kGlobalNotificationPlayProgram});
    ASSERT_TRUE(play(program));
    EXPECT_EQ(program->playCount, before + 1);
    // The notification names the album, for the album views that are alive to raise it.
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(MVProgramPlayCount::albumIdOfNotification(plays[0]), top->programAlbumId);

    // The service counted it too, for the program and its album.
    auto reloaded = detail(program->programId);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->playCount, before + 1);
    ASSERT_TRUE(reloaded->programAlbum);
    EXPECT_EQ(reloaded->programAlbum->programAlbumId, top->programAlbumId);
    EXPECT_EQ(reloaded->programAlbum->playCount, albumBefore + 1);
}

TEST_F(ProgramDemoTest, TheCatalogueHoldsEveryKindAndOnlyASignedInCallerCounts) {
    auto hot = MVProgramListModel::initWithType(MVProgramListTypeHot);
    load(*hot, true);
    std::set<int64_t> kinds;
    int64_t previous = INT64_MAX;
    for (const auto& entry : hot->list()) {
        auto program = std::static_pointer_cast<MVProgramModel>(entry);
        kinds.insert(program->type);
        // Most played first, every one with its album's title.
        EXPECT_LE(program->playCount, previous);
        previous = program->playCount;
        ASSERT_TRUE(program->programAlbum) << program->programId;
        EXPECT_FALSE(program->programAlbum->title.value_or("").empty());
        if (program->type == MVProgramTypeAudio)
            EXPECT_GT(program->audioDuration, 0);
        if (program->type == MVProgramTypeVideo)
            EXPECT_FALSE(program->videoUrl.value_or("").empty());
        if (program->type == MVProgramTypeLink)
            EXPECT_FALSE(program->link.value_or("").empty());
    }
    EXPECT_EQ(kinds, (std::set<int64_t>{MVProgramTypeAudio, MVProgramTypeVideo, MVProgramTypeLink}));

    // Nobody signed in: the service refuses the report and nothing counts.
    account->midValue = 0;
    account->tokenValue.reset();
    account->userSignIn = false;
    auto program = std::static_pointer_cast<MVProgramModel>(hot->list().back());
    const int64_t before = program->playCount;
    EXPECT_FALSE(play(program));
    EXPECT_EQ(program->playCount, before);

    bool deleted = false;
    EXPECT_FALSE(detail(987654321, &deleted));
    EXPECT_TRUE(deleted);
    const auto missingAlbum = testing_support::demoPost("ugc/prog/withcate", {{"cateid", 987654321}, {"offset", 0}});
    ASSERT_TRUE(missingAlbum.error);
    EXPECT_EQ(missingAlbum.error->errorCode, demo::kRetProgramMissing);
}

TEST_F(ProgramDemoTest, CountsNearTheTopHoldThereAndSurviveARestart) {
    // A state from an earlier run: the morning chime played as often as a count can say.
    demoService.reset();
    {
        std::ofstream file(state.path() / "programs.json");
        file << json{{"plays", {{"101", INT64_MAX}, {"102", INT64_MAX - 1}, {"103", "many"}}}}.dump();
    }
    demoService =
        std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kProgramDemoSalt);
    ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    auto chime = detail(101);
    ASSERT_TRUE(chime);
    EXPECT_EQ(chime->playCount, INT64_MAX);
    ASSERT_TRUE(play(chime));
    // The client and the service both stop at the top.
    EXPECT_EQ(chime->playCount, INT64_MAX);
    EXPECT_EQ(detail(101)->playCount, INT64_MAX);
    auto greeting = detail(102);
    ASSERT_TRUE(play(greeting));
    EXPECT_EQ(detail(102)->playCount, INT64_MAX);
    // The album's sum holds at the top too; a count that is no number was left at the catalogue's own.
    EXPECT_EQ(detail(102)->programAlbum->playCount, INT64_MAX);
    EXPECT_EQ(detail(103)->playCount, 12);

    // A restart reads the counts back.
    demoService.reset();
    demoService =
        std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kProgramDemoSalt);
    auto again = detail(102);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->playCount, INT64_MAX);
}
