#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

// The chat paths: the sync and the history over the fixture "im/demo_messages" and what each account sent in
// this run (kept in memory, a bounded number per account), sends to a person or a group, deletion reports that
// hide messages from that account, and a demo translation. The language list is a plain fixture.
void installChatHandlers(std::map<std::string, DemoHandler>& handlers,
                         const std::map<std::string, nlohmann::json>& fixtures);

} // namespace demo
