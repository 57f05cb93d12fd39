/*
 * Gives live-room tests two helpers: one builds the channel JSON a server would answer with, the
 * other turns the fake service's recorded requests into short strings that a test can compare in
 * order.
 */
#pragma once

#include "support/FakeService.h"
#include "support/HttpQuiet.h"
#include "support/LiveRoomScreens.h"

#include "platform/RunLoop.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

using LiveRoomTest = testing_support::LiveRoomScreenTest;

namespace live_room_test {

// The channel's server form.
inline nlohmann::json channelJson(const std::string& push, const std::string& pull) {
    // The inner object is dumped first, so "data" holds JSON text that the receiver has to parse a
    // second time.
    return {{"data", nlohmann::json{{"live_push", push}, {"live_pull", pull}}.dump()}};
}

// The requests the fake service received since the last call, told shortly: the path under "ugc/livecast/" (or
// under the API), a heartbeat with its state and reason ("heartanchor 1 AnchorDidEnterBackground").
class RequestLog {
public:
    explicit RequestLog(const testing_support::FakeService& service) : service_(service) {}
    std::vector<std::string> fresh() {
        const auto all = service_.requests();
        std::vector<std::string> out;
        for (size_t i = seen_; i < all.size(); ++i)
            out.push_back(describe(all[i]));
        // Moves the mark past everything returned, so a second call with no new traffic gives an
        // empty list.
        seen_ = all.size();
        return out;
    }

private:
    static std::string describe(const testing_support::ReceivedRequest& request) {
        std::string path = request.path;
        // The longer prefix must come first: "/mrapi/" also matches livecast paths and would leave
        // "ugc/livecast/heartanchor", which the heartbeat check below would miss.
        for (const std::string prefix : {"/mrapi/ugc/livecast/", "/mrapi/"})
            if (path.rfind(prefix, 0) == 0) {
                path = path.substr(prefix.size());
                break;
            }
        const nlohmann::json body = request.json.value_or(nlohmann::json::object());
        if (path == "heartanchor") {
            if (body.contains("state") && body["state"].is_number())
                path += " " + std::to_string(body["state"].get<int64_t>());
            if (body.contains("reason") && body["reason"].is_string())
                path += " " + body["reason"].get<std::string>();
        }
        return path;
    }

    // Held by reference, so the service must outlive the log.
    const testing_support::FakeService& service_;
    size_t seen_ = 0;
};

} // namespace live_room_test
