#pragma once

#include <initializer_list>
#include <string>

namespace platform {

// The shared string table's text for key (StringTable::shared().localizedString).
std::string localized(const std::string& key);

// The format with each "%@" filled, in order, with the next value; the values are never scanned for placeholders,
// and placeholders beyond the values stay as they are.
std::string fillPlaceholders(const std::string& format, std::initializer_list<std::string> values);

} // namespace platform
