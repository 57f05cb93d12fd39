#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The engines that only some screens need (media, calls, lives, the desktop window) are libraries of their own,
// opened when first used: a program starts without mapping them and the dozens of libraries they pull in. They
// are taken from one place only, the engines folder at a fixed path relative to the program's own file (never a
// search path, the working folder or the environment). Any thread.
class EngineLibrary {
public:
    // The engines folder of this program; a failure when the program was built without one.
    static Result<std::filesystem::path> folder();
    // The address of the C entry `entry` of lib<name>.so in the engines folder. The library is opened (all its
    // symbols bound) on the first call and kept for the life of the process; a library that is missing or does not
    // load is a failure naming it, asked again on a later call.
    static Result<void*> entry(const std::string& name, const std::string& entry);
    // Whether lib<name>.so of the engines folder is loaded in this process (through entry, or linked).
    static bool isOpen(const std::string& name);

    // Tests: engines come from this folder from now on (none: the program's own again), and the libraries opened
    // so far are forgotten (they stay loaded).
    static void setFolderForTesting(std::optional<std::filesystem::path> folder);
};

// An engine's entry that answers its one process-wide object: `extern "C" T* entry()`.
template <class T> Result<T*> engineObject(const std::string& library, const std::string& entry) {
    auto address = EngineLibrary::entry(library, entry);
    if (!address.ok())
        return failure(address.error());
    auto make = reinterpret_cast<T* (*)()>(address.value());
    T* object = make();
    if (!object)
        return failure("lib" + library + ".so: " + entry + " gave nothing");
    return object;
}

} // namespace platform
