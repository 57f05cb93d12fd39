// The calls' rooms on the media server as the demo service starts: those of calls that ended here are shut, and
// ids found there that are not this service's are never handed out.

#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoCalls.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace call_rooms_test {

// A media server that lists the rooms it holds and notes what it is asked.
class ListingRoomMaker : public demo::DemoCallRoomMaker {
public:
    std::vector<int64_t> held;
    std::vector<std::string> journal;
    std::optional<std::string> createRoom(int64_t roomId, const std::string& key,
                                          const std::vector<int64_t>& /*members*/) override {
        journal.push_back("create " + std::to_string(roomId) + " " + key);
        return std::nullopt;
    }
    void destroyRoom(int64_t roomId, const std::string& key, const std::vector<int64_t>& /*members*/) override {
        journal.push_back("destroy " + std::to_string(roomId) + " " + key);
    }
    std::optional<std::vector<int64_t>> listRooms() override { return held; }
};

json keptRoom(int64_t id, const char* key, int64_t state) {
    return {{"id", id}, {"key", key}, {"caller", 1}, {"callee", 2}, {"state", state}, {"opened", 10.0}};
}

class DemoCallRoomsTest : public testing_support::PlatformTest {
protected:
    void start() {
        accounts = std::make_unique<demo::DemoAccounts>(state.path() / "state.json");
        options.accounts = accounts.get();
        options.clock = [] { return 20.0; };
        options.roomMaker = maker;
        options.stateFile = state.path() / "calls.json";
        calls = demo::installCallHandlers(handlers, uploads, fixtures, options);
    }

    json saved() const { return demo::DemoStateStore::readArea(state.path(), "calls").value_or(json()); }

    testing_support::TempDir state;
    std::unique_ptr<demo::DemoAccounts> accounts;
    std::shared_ptr<ListingRoomMaker> maker = std::make_shared<ListingRoomMaker>();
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, demo::DemoUploadHandler> uploads;
    std::map<std::string, json> fixtures;
    demo::DemoCallsOptions options;
    std::shared_ptr<demo::DemoCalls> calls;
};

TEST_F(DemoCallRoomsTest, AtStartTheRoomsOfEndedCallsAreShutAndOthersKeepTheirIds) {
    // Killed after saving the close of 880001, before its room was shut; 880002 still rings.
    ASSERT_TRUE(platform::writeFileAtomically(
        state.path() / "calls.json",
        platform::jsonText(
            {{"next_room", 880003},
             {"next_order", 990001},
             {"rooms", json::array({keptRoom(880001, "key-ended", 4), keptRoom(880002, "key-open", 1)})}}),
        0600));
    // Also on the server: a room of another service (or of a state since removed).
    maker->held = {880001, 880002, 880050};
    start();
    EXPECT_EQ(maker->journal, std::vector<std::string>{"destroy 880001 key-ended"});
    EXPECT_EQ(saved().value("next_room", int64_t{0}), 880051);

    // Shut once: a start with the room gone asks nothing more.
    maker->journal.clear();
    maker->held = {880002};
    calls.reset();
    start();
    EXPECT_TRUE(maker->journal.empty());
    EXPECT_EQ(saved().value("next_room", int64_t{0}), 880051);
}

TEST_F(DemoCallRoomsTest, AServerThatCannotTellChangesNothing) {
    struct Silent : ListingRoomMaker {
        std::optional<std::vector<int64_t>> listRooms() override { return std::nullopt; }
    };
    maker = std::make_shared<Silent>();
    start();
    EXPECT_TRUE(maker->journal.empty());
}

} // namespace call_rooms_test
