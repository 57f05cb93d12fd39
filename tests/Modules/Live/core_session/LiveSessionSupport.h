#pragma once

// What the room session tests share: the requests a session sent, told shortly ("heartanchor 1
// AnchorDidStartLive"), and a window for the toasts.

#include "support/FakeService.h"
#include "support/HttpQuiet.h"

#include "platform/RunLoop.h"

#include "ui/ViewController.h"
#include "ui/Window.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace live_session_test {

// A request as the tables write it: the path under "ugc/livecast/" (or the whole path), then the heartbeat's state
// and reason, or the status a profile report carries.
inline std::string describeRequest(const testing_support::ReceivedRequest& request) {
    std::string path = request.path;
    for (const std::string prefix : {"/mrapi/ugc/livecast/", "/mrapi/"})
        if (path.rfind(prefix, 0) == 0) {
            path = path.substr(prefix.size());
            break;
        }
    const nlohmann::json body = request.json.value_or(nlohmann::json::object());
    auto number = [&](const char* key) {
        return body.contains(key) && body[key].is_number() ? " " + std::to_string(body[key].get<int64_t>())
                                                           : std::string();
    };
    if (path == "heartanchor" || path == "heartuser") {
        path += number("state");
        if (body.contains("reason") && body["reason"].is_string())
            path += " " + body["reason"].get<std::string>();
    } else if (path == "status/setuserstatus") {
        // What the teacher really is, also while the push connection is down and she is reported offline.
        path += body.contains("real_status") ? number("real_status") : number("status");
    }
    return path;
}

// The requests received since the last call, told shortly.
class RequestLog {
public:
    explicit RequestLog(const testing_support::FakeService& service) : service_(service) {}
    std::vector<std::string> fresh() {
        const auto all = service_.requests();
        std::vector<std::string> out;
        for (size_t i = seen_; i < all.size(); ++i)
            out.push_back(describeRequest(all[i]));
        seen_ = all.size();
        return out;
    }
    size_t pending() const { return service_.requestCount() - seen_; }

private:
    const testing_support::FakeService& service_;
    size_t seen_ = 0;
};

inline std::shared_ptr<ui::Window> makeWindow() {
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 667));
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    return window;
}

// The channel's server form.
inline nlohmann::json channelJson(const std::string& push, const std::string& pull) {
    nlohmann::json data = nlohmann::json::object();
    if (!push.empty())
        data["live_push"] = push;
    if (!pull.empty())
        data["live_pull"] = pull;
    return {{"data", data.dump()}};
}

} // namespace live_session_test
