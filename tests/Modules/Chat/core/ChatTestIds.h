#pragma once

#include <cstdint>

// The chat suites' signed-in account, the person and group it talks with, and a time their messages start at.
inline constexpr int64_t kMe = 500;
inline constexpr int64_t kPeer = 42;
inline constexpr int64_t kGroup = 9001;
inline constexpr int64_t kT0 = 1700000000;
