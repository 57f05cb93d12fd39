/*
 * Formats the caches' error log lines, with the source path cut to its file name, and the address
 * text used in labels.
 */
#include "Funtion/Cache/WZCacheSupport.h"

#include <cstdio>
#include <filesystem>
#include <spdlog/spdlog.h>

namespace wzcache_detail {

void logError(const char* file, int line, std::string_view description) {
    spdlog::error("{} ({}) ERROR: {}", std::filesystem::path(file).filename().string(), line, description);
}

std::string addressText(const void* object) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", object);
    return buffer;
}

} // namespace wzcache_detail
