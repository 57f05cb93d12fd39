/*
 * Locates the resource folder, loads its Info.json once at construction, and then answers lookups
 * of values and files from there. A missing or malformed Info.json is only logged: file lookups
 * still work, and values read as absent.
 */
#include "platform/Bundle.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <system_error>

namespace platform {

namespace {

// An unset variable and an empty one both give an empty path, which findResourceFolder passes
// over.
std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

} // namespace

Bundle& Bundle::main() {
    return *Shared<Bundle>::get([] { return std::make_shared<Bundle>(findResourceFolder()); });
}

// A folder named by the environment wins and is taken without a check. Otherwise the search climbs
// from the executable: for /work/build/app it tries /work/build/Resources, /work/Resources, then
// /Resources. The last resort is relative to the working directory.
std::filesystem::path Bundle::findResourceFolder() {
    for (const char* name : {"MORAVIN_RESOURCES", "MORAVIN_TEST_RESOURCES"})
        if (auto folder = fromEnvironment(name); !folder.empty())
            return folder;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // An in-tree build finds the source tree's folder by walking up from the build folder.
        for (auto dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            auto candidate = dir / "Resources";
            if (std::filesystem::is_regular_file(candidate / "Info.json", ec))
                return candidate;
            // The parent of the root is the root itself, so the loop would never end without this.
            if (dir == dir.root_path())
                break;
        }
    }
    spdlog::warn("Bundle: no resources folder found; set MORAVIN_RESOURCES");
    return "Resources";
}

Bundle::Bundle(std::filesystem::path resourceFolder) : folder_(std::move(resourceFolder)) {
    auto text = readFile(folder_ / "Info.json");
    if (!text) {
        spdlog::warn("Bundle: no Info.json in {}", folder_.string());
        return;
    }
    auto parsed = parseJson(*text); // bounded nesting
    if (parsed.is_discarded() || !parsed.is_object()) {
        spdlog::error("Bundle: {} is not a JSON object", (folder_ / "Info.json").string());
        return;
    }
    info_ = std::move(parsed);
}

// A value that is not a string, such as a number, answers nothing, just like a missing key.
std::optional<std::string> Bundle::infoValue(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string Bundle::bundleIdentifier() const {
    return infoValue("CFBundleIdentifier").value_or("");
}

std::optional<std::filesystem::path> Bundle::resourcePath(const std::string& name) const {
    std::filesystem::path relative(name);
    // Joining an absolute path to folder_ would replace the folder altogether.
    if (name.empty() || relative.is_absolute())
        return std::nullopt;
    // Any ".." part is refused, even in a name like a/../b.png that would stay inside the folder.
    for (const auto& part : relative)
        if (part == "..")
            return std::nullopt;
    auto path = folder_ / relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

std::optional<std::string> Bundle::readResource(const std::string& name) const {
    auto path = resourcePath(name);
    return path ? readFile(*path) : std::nullopt;
}

} // namespace platform
