#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The text for a count of things, the count not filled in. A table entry may give forms by count instead of one
// text ({"one": "%@ photo", "other": "%@ photos"}): the form for the count is answered, "other" where the count
// has no form of its own; an entry of one text answers it for every count. Asked for without a count
// (localized), an entry with forms answers its "other".
std::string localized(const std::string& key, int64_t count);

} // namespace platform
