#pragma once

#include <string_view>
#include <type_traits>

namespace platform {

// Base of protocols with optional operations: an implementation that leaves one out says so here, since a
// caller's behaviour may depend on whether the operation is answered at all.
class Responder {
public:
    virtual ~Responder() = default;
    virtual bool respondsToSelector(std::string_view /*selector*/) const { return true; }
};

// Whether an object answers an operation; objects that are no Responder answer every operation they have.
template <class T> bool respondsTo(const T& object, std::string_view selector) {
    if constexpr (std::is_base_of_v<Responder, T>) {
        return static_cast<const Responder&>(object).respondsToSelector(selector);
    } else if constexpr (std::is_polymorphic_v<T>) {
        auto* responder = dynamic_cast<const Responder*>(&object);
        return !responder || responder->respondsToSelector(selector);
    } else {
        return true;
    }
}

} // namespace platform
