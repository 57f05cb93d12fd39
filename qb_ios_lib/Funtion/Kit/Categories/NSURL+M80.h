#pragma once

#include <map>
#include <string>
#include <string_view>

struct NSURLM80 {
    // The query's name=value pairs, still percent-encoded; parts without exactly two non-empty sides are
    // skipped and a later name replaces an earlier one. Empty when the address has no query.
    static std::map<std::string, std::string> m80QueryComponents(std::string_view url);
};
