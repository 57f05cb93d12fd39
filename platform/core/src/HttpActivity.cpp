/*
 * Counts requests sent and ended per URL path, in one process-wide table behind one mutex. sent()
 * makes a path's entry on first use, ended() adds only to an entry that already exists, and
 * countsFor() sums the entries whose path ends with a given suffix. Sends are also numbered across
 * all paths, so a lastSend can be compared with an earlier sendsSoFar().
 */
#include "platform/HttpActivity.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex activityMutex;
uint64_t sends = 0; // under activityMutex
std::map<std::string, HttpActivity::Counts, std::less<>>& activity() {
    static auto* counts = new std::map<std::string, HttpActivity::Counts, std::less<>>(); // outlives exit-time posts
    return *counts;
}

std::string_view pathOf(std::string_view url) {
    if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
        const auto slash = url.find('/');
        url = slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
    }
    return url.substr(0, url.find_first_of("?#"));
}

HttpActivity::Counts* countsOf(std::string_view url) {
    auto& all = activity();
    const auto path = pathOf(url);
    if (auto it = all.find(path); it != all.end())
        return &it->second;
    // A full table takes no new path, while paths already in it go on counting.
    if (all.size() >= HttpActivity::kMaxPaths)
        return nullptr;
    return &all.emplace(std::string(path), HttpActivity::Counts{}).first->second;
}

} // namespace

void HttpActivity::sent(std::string_view url) {
    std::lock_guard lock(activityMutex);
    // Counted even when the table is full and the path gets no entry.
    ++sends;
    if (auto* counts = countsOf(url)) {
        ++counts->sent;
        counts->lastSend = sends;
    }
}

void HttpActivity::ended(std::string_view url) {
    std::lock_guard lock(activityMutex);
    auto& all = activity();
    // Only a request counted when sent: an end never outnumbers its sends.
    if (auto it = all.find(pathOf(url)); it != all.end() && it->second.ended < it->second.sent)
        ++it->second.ended;
}

HttpActivity::Counts HttpActivity::countsFor(std::string_view pathSuffix) {
    std::lock_guard lock(activityMutex);
    Counts total;
    for (const auto& [path, counts] : activity())
        if (std::string_view(path).ends_with(pathSuffix)) {
            total.sent += counts.sent;
            total.ended += counts.ended;
            total.lastSend = std::max(total.lastSend, counts.lastSend);
        }
    return total;
}

uint64_t HttpActivity::sendsSoFar() {
    std::lock_guard lock(activityMutex);
    return sends;
}

} // namespace platform
