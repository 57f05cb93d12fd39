#pragma once

#include "DemoDiscovery.h"

#include <map>
#include <string>

namespace demo {

// The lives teachers announce here ("ugc/livecast/create") and their edits ("ugc/livecast/updatedetails"), kept
// in memory: listed first among the newest lives and their owner's lives, and found by the detail. Installed
// after the lives' own paths, whose list and detail answers it extends.
void installLiveCatalogueHandlers(std::map<std::string, DemoHandler>& handlers);

} // namespace demo
