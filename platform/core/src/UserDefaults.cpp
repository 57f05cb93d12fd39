/*
 * Keeps a persistent key-value store as one JSON object in memory, backed by a file. Getters and
 * setters lock the shared state and load the file on first use. A change marks the state dirty and
 * schedules one delayed write on the main run loop, so a burst of changes ends in a single write;
 * synchronize() writes at once, and the destructor saves what is still unsaved. The state is held
 * by shared pointer so that a delayed write can tell whether its owner still exists.
 */
#include "platform/UserDefaults.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <utility>

namespace platform {

// Everything a delayed write needs, kept apart from UserDefaults so that it can be referenced
// weakly. dirty means that values differs from what was last read or written; writeScheduled means
// that a run loop call is pending.
struct UserDefaults::State {
    mutable std::mutex mutex;
    std::filesystem::path file;
    bool loaded = false;
    nlohmann::json values = nlohmann::json::object();
    bool dirty = false;
    bool writeScheduled = false;

    // Callers hold the mutex.
    void ensureLoaded() {
        if (loaded)
            return;
        // Set before reading, so a missing or damaged file is not tried again on every access.
        loaded = true;
        values = nlohmann::json::object();
        if (file.empty())
            file = Sandbox::preferences() / "defaults.json";
        auto text = readFile(file);
        if (!text)
            return;
        auto parsed = parseJson(*text); // bounded nesting
        if (parsed.is_discarded() || !parsed.is_object()) {
            // A damaged file must not keep the application from starting; it is replaced on the next write.
            spdlog::error("UserDefaults: {} is not a JSON object; starting empty", file.string());
            return;
        }
        values = std::move(parsed);
    }

    // Callers hold the mutex. When the file cannot be written, dirty keeps its value, so a later
    // change, synchronize() or the destructor can try again.
    bool write() {
        // Settles the file path and fills values first; dumping values that were never loaded
        // would overwrite the stored data with an empty object.
        ensureLoaded();
        // Replace rather than throw on text that is not valid UTF-8.
        auto text = values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        if (!writeFileAtomically(file, text))
            return false;
        dirty = false;
        return true;
    }

    // Callers hold the mutex for as long as they use the result, since it points into values and a
    // change or reload can invalidate it.
    const nlohmann::json* find(const std::string& key) {
        ensureLoaded();
        auto it = values.find(key);
        return it == values.end() ? nullptr : &*it;
    }
};

UserDefaults& UserDefaults::standard() {
    return *Shared<UserDefaults>::get();
}

UserDefaults::UserDefaults(std::filesystem::path file) : state_(std::make_shared<State>()) {
    state_->file = std::move(file);
}

UserDefaults::~UserDefaults() {
    // The lock matters because a delayed write may have taken its own reference and be running
    // now. Whichever comes second finds dirty cleared by a successful write and does nothing.
    std::lock_guard lock(state_->mutex);
    if (state_->dirty)
        state_->write();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto* v = state_->find(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<double> UserDefaults::numberForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto* v = state_->find(key);
    if (!v)
        return std::nullopt;
    // Booleans read as numbers here, and boolForKey reads numbers as booleans, so either setter
    // works with either getter.
    if (v->is_boolean())
        return v->get<bool>() ? 1.0 : 0.0;
    if (!v->is_number())
        return std::nullopt;
    return v->get<double>();
}

// Returns 0 for a missing key or a value that is not numeric. Values beyond the int64_t range are
// clamped to its ends, and fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
int64_t UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto* v = state_->find(key);
    if (!v)
        return 0;
    if (v->is_boolean())
        return v->get<bool>() ? 1 : 0;
    if (v->is_number_unsigned()) {
        auto u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                              : static_cast<int64_t>(u);
    }
    if (v->is_number_integer())
        return v->get<int64_t>();
    if (v->is_number_float()) {
        // Converting an out-of-range double is undefined; clamp first.
        double d = v->get<double>();
        if (std::isnan(d))
            return 0;
        // The constant is 2^63 as a double. INT64_MAX itself, 2^63 - 1, has no exact double, so
        // the test must be >= for 2^63 to be clamped and not converted.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<int64_t>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    return 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto* v = state_->find(key);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number())
        return v->get<double>() != 0.0;
    return false;
}

std::optional<nlohmann::json> UserDefaults::dictionaryForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto* v = state_->find(key);
    if (!v || !v->is_object())
        return std::nullopt;
    return *v;
}

std::optional<nlohmann::json> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto* v = state_->find(key);
    if (!v)
        return std::nullopt;
    return *v;
}

void UserDefaults::setString(const std::string& key, const std::string& value) {
    store(key, value);
}
void UserDefaults::setNumber(const std::string& key, double value) {
    store(key, value);
}
void UserDefaults::setInteger(const std::string& key, int64_t value) {
    store(key, value);
}
void UserDefaults::setBool(const std::string& key, bool value) {
    store(key, value);
}
void UserDefaults::setObject(const std::string& key, const nlohmann::json& value) {
    // A null value removes the key, as storing nil does on the phone.
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    store(key, value);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->ensureLoaded();
        // Removing a key that is not there changes nothing, so no write is scheduled.
        if (state_->values.erase(key) == 0)
            return;
        state_->dirty = true;
        schedule = !std::exchange(state_->writeScheduled, true);
    }
    if (schedule)
        scheduleWrite();
}

// The setters end up here. The value is visible to getters at once and reaches the file later.
void UserDefaults::store(const std::string& key, nlohmann::json value) {
    bool schedule = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->ensureLoaded();
        state_->values[key] = std::move(value);
        state_->dirty = true;
        // Only the change that flips the flag from false to true schedules a call. Three changes
        // in a row give one write, timed from the first of them.
        schedule = !std::exchange(state_->writeScheduled, true);
    }
    // Scheduled after the mutex is released, so the run loop is not called with it held.
    if (schedule)
        scheduleWrite();
}

void UserDefaults::scheduleWrite() {
    // The object may be gone when the call runs; its destructor has written the values then.
    std::weak_ptr<State> weak = state_;
    RunLoop::main().dispatchAfter(kWriteDelay, [weak] {
        auto state = weak.lock();
        if (!state)
            return;
        // Declared after state, so the mutex is unlocked before what may be the last reference to
        // it goes away.
        std::lock_guard lock(state->mutex);
        // Cleared even if nothing is written, or later changes would never be scheduled.
        state->writeScheduled = false;
        if (state->dirty)
            state->write();
    });
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(state_->mutex);
    state_->ensureLoaded();
    // With nothing unsaved, a write is still made when the file does not exist yet, so success
    // means that there is a file. A write call still pending afterwards finds dirty false and does
    // nothing.
    if (!state_->dirty && std::filesystem::exists(state_->file))
        return true;
    return state_->write();
}

// Drops unsaved changes along with the loaded values; the next access reads the file again.
// Clearing dirty keeps a pending write from saving the emptied object.
void UserDefaults::reload() {
    std::lock_guard lock(state_->mutex);
    state_->loaded = false;
    state_->dirty = false;
    state_->values = nlohmann::json::object();
}

std::filesystem::path UserDefaults::path() const {
    std::lock_guard lock(state_->mutex);
    // Settles the default path the same way as ensureLoaded, but without reading the file.
    if (state_->file.empty())
        state_->file = Sandbox::preferences() / "defaults.json";
    return state_->file;
}

} // namespace platform
