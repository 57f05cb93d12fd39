/*
 * Sends the banner list built from the fixture at each request, or an empty list when the fixture
 * is missing or has no such array.
 */
#include "DemoHome.h"

using nlohmann::json;

namespace demo {

void installHomeHandlers(std::map<std::string, DemoHandler>& handlers, const std::map<std::string, json>& fixtures) {
    handlers["specialoffer/banneractivity"] = [&fixtures](const json&, int64_t) {
        json list = json::array();
        if (auto it = fixtures.find("home/banners"); it != fixtures.end() && it->second.is_object()) {
            auto found = it->second.find("list");
            if (found != it->second.end() && found->is_array())
                for (json banner : *found) {
                    if (!banner.is_object())
                        continue;
                    // The banner is a copy, so the action stays an object in the fixture. An
                    // action that is not an object is sent unchanged.
                    if (auto action = banner.find("action"); action != banner.end() && action->is_object())
                        *action = action->dump();
                    list.push_back(std::move(banner));
                }
        }
        return DemoReply::ok({{"list", list}});
    };
}

} // namespace demo
