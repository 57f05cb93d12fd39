#pragma once

#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <concepts>
#include <memory>
#include <vector>

// An ordered list that does not own its members; duplicates are allowed. A member that ends while listed is
// skipped and dropped rather than left dangling. Membership and removal use the members' own equality
// (operator== of T), or identity for types without one. Main thread only.
template <class T> class UnretainedArray {
public:
    void addObject(const std::shared_ptr<T>& object) {
        if (object)
            members_.push_back(object);
    }

    // Removes every live member equal to the object; gone members go with them.
    void removeObject(const T& object) {
        MV_CHECK_MAIN_LOOP();
        std::erase_if(members_, [&](const std::weak_ptr<T>& member) {
            auto live = member.lock();
            return !live || same(*live, object);
        });
    }
    void removeObject(const std::shared_ptr<T>& object) {
        MV_CHECK_MAIN_LOOP();
        if (object)
            removeObject(*object);
        else
            purge();
    }

    bool containsObject(const T& object) {
        MV_CHECK_MAIN_LOOP();
        purge();
        return std::any_of(members_.begin(), members_.end(), [&](const std::weak_ptr<T>& member) {
            auto live = member.lock();
            return live && same(*live, object);
        });
    }

    void removeAllObjects() { members_.clear(); }

    // The live members in order: the list to walk when telling them something.
    std::vector<std::shared_ptr<T>> allObjects() {
        MV_CHECK_MAIN_LOOP();
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(members_.size());
        std::erase_if(members_, [&](const std::weak_ptr<T>& member) {
            auto live = member.lock();
            if (!live)
                return true;
            objects.push_back(std::move(live));
            return false;
        });
        return objects;
    }

    size_t count() {
        MV_CHECK_MAIN_LOOP();
        purge();
        return members_.size();
    }

private:
    static bool same(const T& a, const T& b) {
        if constexpr (std::equality_comparable<T>)
            return a == b;
        else
            return &a == &b;
    }
    void purge() {
        std::erase_if(members_, [](const std::weak_ptr<T>& member) { return member.expired(); });
    }

    std::vector<std::weak_ptr<T>> members_;
};

template <class T> UnretainedArray<T> unretainedArray() {
    return UnretainedArray<T>();
}
