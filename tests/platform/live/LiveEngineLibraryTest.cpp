/*
 * Checks that the live capture and player engines handed out for first use open the engine library
 * when they are called, and that they remain usable objects without it. Pointed at an empty
 * folder, they make null captures and players, and their version text tells what is missing.
 */
#include "support/PlatformTest.h"

#include "platform/EngineLibrary.h"
#include "platform/live/LiveEngineLibrary.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using platform::EngineLibrary;

class LiveEngineLibraryTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        // The folder is a static setting and would otherwise carry over into the next test.
        EngineLibrary::setFolderForTesting(std::nullopt);
        PlatformTest::TearDown();
    }
};

TEST_F(LiveEngineLibraryTest, TheEnginesComeFromTheLibraryOnFirstUse) {
    auto capture = platform::live::liveCaptureEngineOnFirstUse();
    auto player = platform::live::livePlayerEngineOnFirstUse();
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the rest of the version open.
    EXPECT_EQ(capture->version().rfind("ffmpeg-live-capture 1.0", 0), 0u) << capture->version();
    EXPECT_EQ(player->version().rfind("ffmpeg-live-player 1.0", 0), 0u) << player->version();
    EXPECT_TRUE(EngineLibrary::isOpen(platform::live::LiveEngineLibrary::kName));
    // What the real engines refuse, the stand-ins refuse too.
    EXPECT_EQ(player->makePlayer("file:///etc/passwd"), nullptr);
}

TEST_F(LiveEngineLibraryTest, WithoutTheLibraryNothingIsMadeAndTheVersionSaysWhy) {
    testing_support::TempDir noEngines;
    EngineLibrary::setFolderForTesting(noEngines.path());
    auto capture = platform::live::liveCaptureEngineOnFirstUse();
    auto player = platform::live::livePlayerEngineOnFirstUse();
    EXPECT_EQ(capture->makeCapture("rtmp://127.0.0.1:1/live/x", {}), nullptr);
    EXPECT_EQ(player->makePlayer("rtmp://127.0.0.1:1/live/x"), nullptr);
    EXPECT_NE(capture->version().find("not available"), std::string::npos) << capture->version();
    EXPECT_NE(player->version().find("libplatform_media_ffmpeg.so"), std::string::npos) << player->version();
}

} // namespace
