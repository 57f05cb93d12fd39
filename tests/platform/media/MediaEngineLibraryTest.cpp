/*
 * Checks that the media engine loads as a separate library and that its absence is reported
 * instead of crashing. The first test opens it from its usual folder; the second points
 * EngineLibrary at an empty folder and tries playback, recording and a video's first picture.
 */
#include "support/PlatformTest.h"

#include "platform/EngineLibrary.h"
#include "platform/media/AudioRecorder.h"
#include "platform/media/MediaEngineLibrary.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoFirstFrame.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::EngineLibrary;
using platform::MediaItem;

class MediaEngineLibraryTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        // The folder is a static setting, so it must be put back or later tests in this process
        // would look in the empty one.
        EngineLibrary::setFolderForTesting(std::nullopt);
        PlatformTest::TearDown();
    }
    testing_support::TempDir noEngines;
};

TEST_F(MediaEngineLibraryTest, TheProgramsEngineLibraryOpensFromItsFolder) {
    auto library = platform::MediaEngineLibrary::shared();
    ASSERT_TRUE(library.ok()) << library.error();
    EXPECT_TRUE(EngineLibrary::isOpen(platform::MediaEngineLibrary::kName));
    EXPECT_NE(library.value()->makeEngine(), nullptr);
}

// Without its engine library, playback, recording and first pictures fail with the reason; nothing crashes.
TEST_F(MediaEngineLibraryTest, WithoutTheLibraryEachFeatureFailsWithTheReason) {
    EngineLibrary::setFolderForTesting(noEngines.path());

    // No engine is passed, so the item has to get one from the library, which cannot be found.
    auto item = MediaItem::itemWithURL("file:///tmp/clip.aac");
    auto player = platform::MediaPlayer::playerWithItem(item);
    player->play();
    runUntilIdle();
    ASSERT_EQ(item->status(), MediaItem::Status::Failed);
    ASSERT_TRUE(item->error().has_value());
    EXPECT_NE(item->error()->localizedDescription.find("The media engine is not available"), std::string::npos)
        << item->error()->localizedDescription;
    EXPECT_NE(item->error()->localizedDescription.find("libplatform_media_ffmpeg.so"), std::string::npos);

    auto recorder = platform::AudioRecorder::create("file://" + (sandboxRoot() / "take.m4a").string(), {});
    ASSERT_NE(recorder, nullptr);
    EXPECT_FALSE(recorder->prepareToRecord());
    EXPECT_FALSE(recorder->record());
    // A refused recording must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(sandboxRoot() / "take.m4a"));

    EXPECT_EQ(platform::videoFirstFrame("/tmp/clip.mp4"), nullptr);
}

} // namespace
