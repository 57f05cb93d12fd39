#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Every process-wide shared instance registers a reset here, so a test fixture can start each test from a
// clean process state with one call.
class SharedInstances {
public:
    static void registerReset(std::function<void()> reset);
    static void resetAll();
};

// Holder for a lazily created shared instance. T is created by the given factory on first use and kept;
// resetAll() drops it so the next use creates a fresh one.
template <class T> class Shared {
public:
    template <class Factory> static std::shared_ptr<T> get(Factory&& factory) {
        std::lock_guard lock(mutex());
        auto& slot = instance();
        if (!slot) {
            slot = factory();
            static std::once_flag registered;
            std::call_once(registered, [] { SharedInstances::registerReset([] { reset(); }); });
        }
        return slot;
    }
    static std::shared_ptr<T> get() {
        return get([] { return std::make_shared<T>(); });
    }
    static void set(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex());
        instance() = std::move(value);
        static std::once_flag registered;
        std::call_once(registered, [] { SharedInstances::registerReset([] { reset(); }); });
    }
    static void reset() {
        std::shared_ptr<T> old;
        {
            std::lock_guard lock(mutex());
            old.swap(instance());
        }
    }

private:
    static std::shared_ptr<T>& instance() {
        static std::shared_ptr<T> slot;
        return slot;
    }
    static std::recursive_mutex& mutex() {
        static std::recursive_mutex m;
        return m;
    }
};

} // namespace platform
