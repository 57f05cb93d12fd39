/*
 * Resolves the folders the application keeps its files in, all below one root that a mutex guards.
 * The root is settled on the first request and kept until setRoot changes it, and a folder getter
 * creates its folder on disk before returning the path. Changing the root moves nothing already
 * written.
 */
#include "platform/Sandbox.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace platform {

namespace {
std::mutex rootMutex;
std::filesystem::path currentRoot;

std::filesystem::path defaultRoot() {
    if (const char* env = std::getenv("MORAVIN_SANDBOX"); env && *env)
        return env;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/moravin";
    return std::filesystem::temp_directory_path() / "moravin";
}

// Folders are made on first use so callers can write into them at once.
std::filesystem::path ensure(const std::filesystem::path& p) {
    std::error_code ec;
    // The error code overload keeps a failure from throwing; the path is returned either way.
    std::filesystem::create_directories(p, ec);
    return p;
}
} // namespace

std::filesystem::path Sandbox::root() {
    std::lock_guard lock(rootMutex);
    if (currentRoot.empty())
        currentRoot = defaultRoot();
    return currentRoot;
}

void Sandbox::setRoot(const std::filesystem::path& root) {
    std::lock_guard lock(rootMutex);
    // An empty path makes the next root() work out the default again.
    currentRoot = root;
}

std::filesystem::path Sandbox::documents() {
    return ensure(root() / "Documents");
}
std::filesystem::path Sandbox::library() {
    return ensure(root() / "Library");
}
std::filesystem::path Sandbox::libraryCaches() {
    return ensure(root() / "Library" / "Caches");
}
std::filesystem::path Sandbox::tmp() {
    return ensure(root() / "tmp");
}
std::filesystem::path Sandbox::preferences() {
    return ensure(root() / "Library" / "Preferences");
}

} // namespace platform
