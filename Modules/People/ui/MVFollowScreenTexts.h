#pragma once

#include <cstdint>
#include <string>

#include "platform/Localized.h"

// Texts of the follow screens, through the interface-text table.
namespace follow_screen {

using platform::localized;
// "粉丝(12)": the title with a follower count.
std::string followerTitleWithCount(int64_t count);

} // namespace follow_screen
