#include "support/DemoClient.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "MediaUI/MVAudioPlayer.h"

#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/MediaPlayer.h"

#include <gtest/gtest.h>

namespace {

// The demo service's clips play over its HTTPS, checked against its own CA, to their end.
class DemoClipTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, "demo-clip-test");
        platform::FfmpegMediaEngine::Options engine;
        engine.output = platform::FfmpegMediaEngine::Output::NullSink;
        platform::MediaEngine::setShared(std::make_shared<platform::FfmpegMediaEngine>(engine));
    }
    void TearDown() override {
        platform::MediaEngine::setShared(nullptr);
        service.stop();
        PlatformTest::TearDown();
    }
    std::string clipUrl(const std::string& name) const {
        return "https://127.0.0.1:" + std::to_string(service->apiPort()) + "/files/" + name;
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
};

TEST_F(DemoClipTest, EachClipPlaysToItsEnd) {
    for (const char* name : {"demo_speech_1.m4a", "demo_speech_1.mp3", "demo_chime.m4a"}) {
        SCOPED_TRACE(name);
        auto player = MVAudioPlayer::sharedInstance();
        testing_support::NotificationRecorder ends({platform::MediaItem::DidPlayToEndTimeNotification});
        player->playOrPausePodcast({clipUrl(name), 0, "Demo", "Moravin", std::nullopt});
        // The whole clip arrives (real time), then plays in virtual time.
        ASSERT_TRUE(loop().runUntil([&] { return player->loadedProgress() >= 0.99 || !player->audioUrl(); }, 20));
        ASSERT_TRUE(player->audioUrl()) << "the clip failed";
        const double length = player->duration();
        EXPECT_GT(length, 2);
        EXPECT_LT(length, 10);
        // Virtual time for the sink; real time for the service, which may take a moment to answer a range.
        for (int i = 0; i < 800 && ends.empty(); ++i) {
            advance(0.05);
            loop().runUntil([&] { return !ends.empty(); }, 0.02);
        }
        EXPECT_EQ(ends.size(), 1u);
        EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
        EXPECT_EQ(player->type(), MVAudioPlayTypeNone);
    }
}

} // namespace
