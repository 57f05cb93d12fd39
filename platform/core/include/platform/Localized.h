#pragma once

#include <string>

namespace platform {

// The shared string table's text for key (StringTable::shared().localizedString).
std::string localized(const std::string& key);

} // namespace platform
