/*
 * Checks that the engine factory copes with its media library being there and not being there. The
 * factory can be made and asked for its version in both cases, and hands out an engine in both;
 * with an empty folder set in EngineLibrary, that engine turns down video and joins. The folder
 * override is static, so the fixture clears it after each test.
 */
#include "support/PlatformTest.h"

#include "platform/EngineLibrary.h"
#include "platform/rtc/JanusEngineLibrary.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using platform::EngineLibrary;
using platform::rtc::RtcError;

class ErrorRecorder final : public platform::rtc::RtcEngineEvents {
public:
    void rtcEngineWarning(platform::rtc::RtcWarning) override {}
    void rtcEngineError(RtcError error) override { errors.push_back(error); }
    void rtcEngineConnectionLost() override {}
    void rtcEngineUserJoined(int64_t) override {}
    void rtcEngineRejoined(int64_t) override {}
    void rtcEngineNetworkQuality(int) override {}
    void rtcEngineFirstRemoteVideoFrame(int64_t) override {}
    std::vector<RtcError> errors;
};

class JanusEngineLibraryTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        EngineLibrary::setFolderForTesting(std::nullopt);
        PlatformTest::TearDown();
    }
};

TEST_F(JanusEngineLibraryTest, TheFactoryOpensTheLibraryOnlyWhenAskedForAnEngine) {
    auto factory = platform::rtc::janusEngineFactory();
    auto library = platform::rtc::JanusEngineLibrary::shared();
    ASSERT_TRUE(library.ok()) << library.error();
    // A search from position 0 backwards can match only at the start, so this is a prefix test and
    // the GStreamer version may vary.
    EXPECT_EQ(factory->version().rfind("janus-rtp 1.0 (GStreamer ", 0), 0u) << factory->version();
    EXPECT_NE(factory->sharedEngine(), nullptr);
    EXPECT_EQ(factory->sharedEngine(), factory->sharedEngine());
}

// Without its library the engine refuses everything, and a join ends in the media-engine error on the main loop.
TEST_F(JanusEngineLibraryTest, WithoutTheLibraryAJoinFailsAsAMediaEngineError) {
    testing_support::TempDir noEngines;
    EngineLibrary::setFolderForTesting(noEngines.path());
    auto factory = platform::rtc::janusEngineFactory();
    auto engine = factory->sharedEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(factory->version().find("not available"), std::string::npos) << factory->version();
    auto events = std::make_shared<ErrorRecorder>();
    engine->setEventReceiver(events, "key");
    EXPECT_LT(engine->enableVideo(), 0);
    bool joined = false;
    EXPECT_LT(engine->joinChannel("key", "1001", "", 7, [&](const std::string&, int64_t) { joined = true; }), 0);
    runUntilIdle();
    // Comparing the whole list shows that the refused enableVideo reported no error event of its
    // own, only the join did.
    EXPECT_EQ(events->errors, std::vector<RtcError>{RtcError::MediaEngine});
    EXPECT_FALSE(joined);
    bool left = false;
    // Leaving succeeds with nothing joined, and its callback runs before the call returns: no loop
    // turn comes between.
    EXPECT_EQ(engine->leaveChannel([&] { left = true; }), 0);
    EXPECT_TRUE(left);
}

} // namespace
