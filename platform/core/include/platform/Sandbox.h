#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The application's folders, all under one root: Documents, Library, Library/Caches and tmp.
// The root comes from MORAVIN_SANDBOX, else ~/.local/share/moravin; tests set a fresh temporary root.
class Sandbox {
public:
    static std::filesystem::path root();
    static void setRoot(const std::filesystem::path& root);

    static std::filesystem::path documents();
    static std::filesystem::path library();
    static std::filesystem::path libraryCaches();
    // The platform's caches directory is Library/Caches.
    static std::filesystem::path caches() { return libraryCaches(); }
    static std::filesystem::path tmp();
    // Library/Preferences, where the user defaults live.
    static std::filesystem::path preferences();
};

} // namespace platform
