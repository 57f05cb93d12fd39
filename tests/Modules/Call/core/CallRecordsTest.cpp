// The close report as it travels, and which incoming rooms may ring this account.

#include "Call/MVCallReportInfo.h"
#include "Call/MVRtcRoomModel.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

using nlohmann::json;

namespace {

using CallRecordsTest = testing_support::PlatformTest;

// Checks two value types without a service: the close report, which turns category, code and an
// optional message into the closeinfo JSON, and the room parsed from a notice, which answers with
// a refusal code or with nothing when it may ring. Setting an application code on a report resets
// category and message together, so the steps of the first test build on one another.
TEST_F(CallRecordsTest, AReportStartsAsTheApplicationsAndCarriesItsMessageOnlyWhenItHasOne) {
    MVCallReportInfo info;
    EXPECT_EQ(info.cate, MVCallCloseCategoryApp);
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.brokenTimes, 0);
    EXPECT_EQ(info.closeInfo(), json({{"code", 0}, {"cate", 1}}));

    MVCallReportInfo engine(MVCallCloseCategoryEngine);
    engine.code = -2033;
    engine.brokenTimes = 3;
    EXPECT_EQ(engine.closeInfo(), json({{"code", -2033}, {"cate", 2}}));

    // A close of the application's own replaces the engine's code and any earlier message.
    engine.msg = "lost";
    engine.setAppCode(MVCallCloseCodeHangUp);
    EXPECT_EQ(engine.closeInfo(), json({{"code", 104}, {"cate", 1}}));
    // The count of breaks survives the change of code, and it is not part of closeinfo.
    EXPECT_EQ(engine.brokenTimes, 3);
    engine.setAppCode(MVCallCloseCodeCallFailed, "对方不在线");
    EXPECT_EQ(engine.closeInfo(), json({{"code", 102}, {"msg", "对方不在线"}, {"cate", 1}}));
    // An empty message is still a message.
    engine.msg = "";
    EXPECT_EQ(engine.closeInfo(), json({{"code", 102}, {"msg", ""}, {"cate", 1}}));
}

// Each case spoils one property of a valid room for account 9002. An empty refusal means the room
// may ring; an unknown engine type is accepted as long as type and version are present.
TEST_F(CallRecordsTest, AnIncomingRoomRingsOnlyTheAccountItCalls) {
    constexpr int64_t kMe = 9002;
    struct Case {
        const char* name;
        json data;
        std::optional<int64_t> refusal;
    };
    const json sdk = {{"stype", "agora"}, {"ver", "4.0"}};
    const Case cases[] = {
        {"mine", {{"room", {{"id", 1}, {"caller", 7001}, {"callee", kMe}}}, {"sdk", sdk}}, std::nullopt},
        {"an engine this client lacks still rings",
         {{"room", {{"id", 1}, {"caller", 7001}, {"callee", kMe}}}, {"sdk", {{"stype", "other"}, {"ver", "1"}}}},
         std::nullopt},
        {"no room id", {{"room", {{"caller", 7001}, {"callee", kMe}}}, {"sdk", sdk}}, MVCallCloseCodeBadRoom},
        {"negative room id",
         {{"room", {{"id", -4}, {"caller", 7001}, {"callee", kMe}}}, {"sdk", sdk}},
         MVCallCloseCodeBadRoom},
        {"no engine version",
         {{"room", {{"id", 1}, {"caller", 7001}, {"callee", kMe}}}, {"sdk", {{"stype", "agora"}}}},
         MVCallCloseCodeBadRoom},
        {"no engine type",
         {{"room", {{"id", 1}, {"caller", 7001}, {"callee", kMe}}}, {"sdk", {{"ver", "4.0"}}}},
         MVCallCloseCodeBadRoom},
        {"no caller", {{"room", {{"id", 1}, {"callee", kMe}}}, {"sdk", sdk}}, MVCallCloseCodeBadUsers},
        {"no callee", {{"room", {{"id", 1}, {"caller", 7001}}}, {"sdk", sdk}}, MVCallCloseCodeBadUsers},
        {"another account's call",
         {{"room", {{"id", 1}, {"caller", 7001}, {"callee", 9003}}}, {"sdk", sdk}},
         MVCallCloseCodeBadUsers},
    };
    // The room parses even when fields are missing; refusing it is left to refusalCodeForCallee.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = MVRtcRoomModel::modelFromResponseJSONDictionary(c.data);
        ASSERT_TRUE(room);
        EXPECT_EQ(room->refusalCodeForCallee(kMe), c.refusal);
    }

    // Matching the caller needs neither a callee nor an engine section.
    auto room = MVRtcRoomModel::modelFromResponseJSONDictionary({{"room", {{"id", 1}, {"caller", 7001}}}});
    EXPECT_TRUE(room->isCalledBy(7001));
    EXPECT_FALSE(room->isCalledBy(7002));
    // A room without a caller does not match id 0, so an account id that is not set cannot pass
    // for the peer.
    EXPECT_FALSE(MVRtcRoomModel::create()->isCalledBy(0));
}

} // namespace
