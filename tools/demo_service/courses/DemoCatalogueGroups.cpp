/*
 * Serves all course groups in one unpaged reply, from a copy of the fixture's list taken at
 * installation.
 */
#include "DemoCatalogueGroups.h"

using nlohmann::json;

namespace demo {

void installCatalogueGroupListHandler(std::map<std::string, DemoHandler>& handlers,
                                      const std::map<std::string, json>& fixtures) {
    // Stays an empty array when the fixture or its list is missing, so the reply has "items"
    // either way.
    json groups = json::array();
    if (auto it = fixtures.find("ugc/curriculum/demo_catalogue"); it != fixtures.end() && it->second.is_object())
        if (auto list = it->second.find("groups"); list != it->second.end() && list->is_array())
            for (const auto& group : *list)
                if (group.is_object())
                    groups.push_back(group);
    handlers["ugc/curriculum/group/list"] = [groups](const json&, int64_t) {
        return DemoReply::ok({{"ent", {{"items", groups}}}});
    };
}

} // namespace demo
