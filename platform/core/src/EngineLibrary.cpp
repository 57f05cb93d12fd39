#include "platform/EngineLibrary.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <system_error>

// Each program defines where its engines folder lies, relative to the program's folder (cmake/Targets.cmake writes
// it into every program of the tree); a program without one opens no engine.
extern "C" __attribute__((weak)) const char* moravin_engine_folder();

namespace platform {

namespace {

struct EngineLibraries {
    std::mutex mutex;
    std::map<std::string, void*> open;
    std::optional<std::filesystem::path> testFolder;
};

EngineLibraries& engineLibraries() {
    static auto* state = new EngineLibraries; // engines stay loaded until the process ends
    return *state;
}

bool plainEngineName(const std::string& name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    return true;
}

} // namespace

Result<std::filesystem::path> EngineLibrary::folder() {
    {
        auto& state = engineLibraries();
        std::lock_guard lock(state.mutex);
        if (state.testFolder)
            return *state.testFolder;
    }
    if (!moravin_engine_folder)
        return failure("this program has no engines folder");
    std::error_code error;
    // The kernel's link names the program's file itself, whatever the command line or working folder.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute())
        return failure("the program's own file is unknown: " + error.message());
    return (program.parent_path() / moravin_engine_folder()).lexically_normal();
}

Result<void*> EngineLibrary::entry(const std::string& name, const std::string& entry) {
    if (!plainEngineName(name))
        return failure("no engine library is named \"" + name + "\"");
    auto folder = EngineLibrary::folder();
    auto& state = engineLibraries();
    std::lock_guard lock(state.mutex);
    void* handle = nullptr;
    if (auto found = state.open.find(name); found != state.open.end()) {
        handle = found->second;
    } else {
        if (!folder.ok())
            return failure("lib" + name + ".so: " + folder.error());
        const auto path = folder.value() / ("lib" + name + ".so");
        // Bound at once: a library that lacks a symbol fails here, with a message, rather than at its first call.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            std::string message = "the engine library " + path.string() + " did not load: " + (why ? why : "unknown");
            spdlog::error("{}", message);
            return failure(message);
        }
        spdlog::info("engine library {} opened", path.string());
        state.open.emplace(name, handle);
    }
    ::dlerror();
    void* address = ::dlsym(handle, entry.c_str());
    if (!address)
        return failure("lib" + name + ".so has no " + entry);
    return address;
}

bool EngineLibrary::isOpen(const std::string& name) {
    if (!plainEngineName(name))
        return false;
    {
        auto& state = engineLibraries();
        std::lock_guard lock(state.mutex);
        if (state.open.contains(name))
            return true;
    }
    auto folder = EngineLibrary::folder();
    if (!folder.ok())
        return false;
    const auto path = folder.value() / ("lib" + name + ".so");
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle); // drops only the reference RTLD_NOLOAD took
    return handle != nullptr;
}

void EngineLibrary::setFolderForTesting(std::optional<std::filesystem::path> folder) {
    auto& state = engineLibraries();
    std::lock_guard lock(state.mutex);
    state.testFolder = std::move(folder);
    state.open.clear();
}

} // namespace platform
