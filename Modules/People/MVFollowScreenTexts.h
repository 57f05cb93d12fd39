#pragma once

#include <cstdint>
#include <string>

// Texts of the follow screens, through the interface-text table.
namespace follow_screen {

std::string localized(const std::string& text);
// "粉丝(12)": the title with a follower count.
std::string followerTitleWithCount(int64_t count);

} // namespace follow_screen
