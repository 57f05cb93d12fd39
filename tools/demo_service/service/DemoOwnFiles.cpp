/*
 * Decides whether a URL names one of the service's own files and remembers which account each
 * upload belongs to. Parsing cuts the URL into scheme, authority, folder and name, and one failing
 * piece yields nothing for the whole address. Ownership sits in a map filled from the state area
 * at construction; a later change goes to the area first and then to the map, both under one
 * mutex.
 */
#include "DemoOwnFiles.h"

#include "DemoJson.h"

#include <algorithm>
#include <utility>

namespace demo {

using nlohmann::json;

namespace demo_own_files {

// Slashes, percent signs and question marks are outside this set, so a name that passes is a
// single path segment with no escape or query. "." and ".." consist of allowed characters and need
// their own test.
bool plainName(std::string_view name) {
    return !name.empty() && name.size() <= 128 && name != "." && name != ".." &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
           });
}

// The host of "host[:port]" (an IPv6 host in its brackets, kept with them); nothing for anything else.
std::optional<std::string_view> hostIn(std::string_view authority) {
    if (authority.empty() || authority.find('@') != std::string_view::npos)
        return std::nullopt;
    size_t end = authority.starts_with('[') ? authority.find(']') : authority.find(':');
    if (end == std::string_view::npos)
        return authority.starts_with('[') ? std::nullopt : std::optional(authority);
    if (authority.starts_with('['))
        ++end;
    const auto port = authority.substr(end);
    // What follows the host must be empty or a colon with one to five digits: "[::1]:8080" leaves
    // ":8080" and passes, a bare ":" does not.
    if (!port.empty() && (port[0] != ':' || port.size() < 2 || port.size() > 6 ||
                          !std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; })))
        return std::nullopt;
    return authority.substr(0, end);
}

} // namespace demo_own_files

std::optional<DemoOwnFileAddress> demoOwnFileAddress(std::string_view url, const std::vector<std::string>& hostNames) {
    using namespace demo_own_files;
    size_t schemeLength = url.starts_with("https://") ? 8 : url.starts_with("http://") ? 7 : 0;
    if (schemeLength == 0)
        return std::nullopt;
    url.remove_prefix(schemeLength);
    const size_t slash = url.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const auto host = hostIn(url.substr(0, slash));
    if (!host)
        return std::nullopt;
    const bool ours = std::any_of(hostNames.begin(), hostNames.end(), [&](const std::string& name) {
        // An IPv6 name may be listed without brackets, so "::1" also matches the "[::1]" that
        // hostIn returns.
        return *host == name || (name.find(':') != std::string::npos && *host == "[" + name + "]");
    });
    if (!ours)
        return std::nullopt;
    const std::string_view path = url.substr(slash + 1);
    const size_t middle = path.find('/');
    if (middle == std::string_view::npos)
        return std::nullopt;
    const auto folder = path.substr(0, middle);
    const auto name = path.substr(middle + 1);
    if (!plainName(folder) || !plainName(name))
        return std::nullopt;
    return DemoOwnFileAddress{std::string(folder), std::string(name)};
}

DemoUploadOwners::DemoUploadOwners(std::filesystem::path stateFile) : area_(std::move(stateFile), {{}, {"owners"}}) {
    auto kept = area_.load();
    if (!kept)
        return;
    if (auto owners = kept->find("owners"); owners != kept->end() && owners->is_object())
        for (const auto& [name, owner] : owners->items())
            if (auto mid = demoInteger(owner, kDemoIds); mid && *mid > 0)
                owners_[name] = *mid;
}

bool DemoUploadOwners::keep(const std::string& name, int64_t owner) {
    std::lock_guard lock(mutex_);
    // The map changes only after the write succeeded, so a failed write leaves the earlier owner,
    // if there was one, in force.
    if (!area_.write(area_.changes().put("owners", name, json(owner))))
        return false;
    owners_[name] = owner;
    return true;
}

std::optional<int64_t> DemoUploadOwners::ownerOf(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = owners_.find(name);
    return it == owners_.end() ? std::nullopt : std::optional<int64_t>(it->second);
}

} // namespace demo
