#pragma once

#include <memory>

namespace platform {

// The owning pointer of an object from inside its own member functions, typed as the object's class rather than
// the class that derives from std::enable_shared_from_this: `auto self = sharedFrom(this);`. Like
// shared_from_this, it needs an owner already (it throws std::bad_weak_ptr from a constructor).
template <class T> std::shared_ptr<T> sharedFrom(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}

// The weak form, for callbacks that must not keep the object alive: `[weak = weakFrom(this)]`. Empty when the
// object has no owner (yet or any more), never a throw.
template <class T> std::weak_ptr<T> weakFrom(T* self) {
    return std::static_pointer_cast<T>(self->weak_from_this().lock());
}

} // namespace platform

using platform::sharedFrom;
using platform::weakFrom;
