// The room of a call as the service sends it.

#include "Call/MVRtcRoomModel.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using RtcRoomModelTest = testing_support::PlatformTest;

// Nested response keys land in flat fields: room.id 4242 becomes roomId and sdk.stype "agora"
// becomes sdkType.
TEST_F(RtcRoomModelTest, ReadsTheRoomAndTheEngineByKeyPath) {
    auto room = MVRtcRoomModel::modelFromResponseJSONDictionary(nlohmann::json::parse(
        R"({"room":{"id":4242,"caller":7001,"callee":9002,"key":"k3y"},"sdk":{"stype":"agora","ver":"2.9"},
            "calltype":1})"));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->roomId, 4242);
    EXPECT_EQ(room->callerId, 7001);
    EXPECT_EQ(room->calleeId, 9002);
    EXPECT_EQ(room->roomKey, "k3y");
    EXPECT_EQ(room->sdkType, "agora");
    EXPECT_EQ(room->sdkVer, "2.9");
    EXPECT_EQ(room->copy()->isEqual(*room), true);
    // copy() returns a pointer to a base type, so a cast is needed to reach roomKey. Checking the
    // key on its own shows that the copy carries it, whatever isEqual compares.
    EXPECT_EQ(std::static_pointer_cast<MVRtcRoomModel>(room->copy())->roomKey, "k3y");

    // Missing parts read as 0 or absent.
    auto bare = MVRtcRoomModel::modelFromResponseJSONDictionary(nlohmann::json::parse(R"({"room":{"id":5}})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->roomId, 5);
    EXPECT_EQ(bare->callerId, 0);
    EXPECT_FALSE(bare->roomKey);
    EXPECT_FALSE(bare->sdkType);
}

TEST_F(RtcRoomModelTest, TheRoomKeyIsNeverWrittenDown) {
    auto room = MVRtcRoomModel::create();
    room->roomId = 1;
    room->roomKey = "k3y";
    auto stored = room->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    // The stored form uses property names, so the key would appear as roomKey if it were written;
    // roomId beside it shows the rest is still stored.
    EXPECT_FALSE(stored->contains("roomKey"));
    EXPECT_EQ(stored->value("roomId", 0), 1);
    EXPECT_FALSE(MVRtcRoomModel::modelClass().savePath());
    // The response form still carries the key, under room.key.
    EXPECT_EQ(room->responseJSONDictionary()->at("room").at("key"), "k3y");
}

} // namespace
