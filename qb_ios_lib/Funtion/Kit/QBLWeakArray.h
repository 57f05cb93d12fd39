#pragma once

#include "Funtion/Kit/QBLWeakObject.h"

#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <memory>
#include <vector>

// An ordered list of weakly held objects, each at most once. Boxes emptied by their object's end are dropped
// by the next addObject, removeObject, allObjects or clear. Main thread only.
template <class T> class QBLWeakArray {
public:
    static QBLWeakArray array() { return QBLWeakArray(); }

    void addObject(const std::shared_ptr<T>& object) {
        MV_CHECK_MAIN_LOOP();
        if (!object)
            return;
        bool present = std::any_of(boxes_.begin(), boxes_.end(),
                                   [&](const QBLWeakObject<T>& box) { return box.references(object.get()); });
        if (present)
            return;
        boxes_.push_back(QBLWeakObject<T>::weakObjectWithObject(object));
        clear();
    }

    // Removes the boxes of the object and every empty box.
    void removeObject(const T* object) {
        MV_CHECK_MAIN_LOOP();
        std::erase_if(boxes_, [&](const QBLWeakObject<T>& box) { return box.isEmpty() || box.references(object); });
    }
    void removeObject(const std::shared_ptr<T>& object) { removeObject(object.get()); }

    // The live objects in the order they were added.
    std::vector<std::shared_ptr<T>> allObjects() {
        MV_CHECK_MAIN_LOOP();
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(boxes_.size());
        std::erase_if(boxes_, [&](const QBLWeakObject<T>& box) {
            auto object = box.object();
            if (!object)
                return true;
            objects.push_back(std::move(object));
            return false;
        });
        return objects;
    }

    // Drops the empty boxes (the members stay).
    void clear() {
        MV_CHECK_MAIN_LOOP();
        std::erase_if(boxes_, [](const QBLWeakObject<T>& box) { return box.isEmpty(); });
    }

    // Boxes held, empty ones included until the next cleaning.
    size_t boxCount() const { return boxes_.size(); }

private:
    std::vector<QBLWeakObject<T>> boxes_;
};
