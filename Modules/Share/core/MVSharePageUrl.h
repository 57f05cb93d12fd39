#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Share page addresses: the share base address, the page's path and its query, built so that no value can end
// its field or the address early.
class MVSharePageUrl {
public:
    using Query = std::vector<std::pair<std::string, std::string>>;

    MVSharePageUrl() = delete;

    // base, one "/", the path, then "?" and the fields in order, each value encoded. An empty base gives
    // "/path" (a relative address, as callers without a base expect).
    static std::string urlWithBaseUrl(std::string_view baseUrl, std::string_view path, const Query& query = {});
    // Every byte but ASCII letters, digits, "-", ".", "_" and "~" as %XX (UTF-8, upper-case hex), so spaces,
    // "&", "=", "#", "+", "/" and Chinese all travel inside the value; a "%" that already opens an escape (two
    // hex digits follow) is kept, so a value that arrives encoded is not encoded twice.
    static std::string encodedQueryValue(std::string_view value);
};
