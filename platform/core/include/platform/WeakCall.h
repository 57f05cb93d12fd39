#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// A callback that must not keep its object alive: the returned callable runs f while the object lives and
// does nothing once it has gone. f takes the object first, as T& or, when it needs to hand the object on, as
// the std::shared_ptr<T>; the callback's own arguments follow. f may be a member function of T:
// `platform::weakCall(weakFrom(this), &Screen::reload)`.
//
//     timer = loop.scheduleTimer(1, false, platform::weakCall(weak_from_this(), [](Socket& self, Timer&) {
//         self.onTimeout();
//     }));
template <class T, class F> auto weakCall(std::weak_ptr<T> weak, F f) {
    return [weak = std::move(weak), f = std::move(f)](auto&&... args) mutable {
        auto self = weak.lock();
        if (!self)
            return;
        // A member function is called on the object (without <functional>'s std::invoke: a header most files read).
        if constexpr (std::is_member_function_pointer_v<F>)
            ((*self).*f)(std::forward<decltype(args)>(args)...);
        else if constexpr (std::is_invocable_v<F&, T&, decltype(args)...>)
            f(*self, std::forward<decltype(args)>(args)...);
        else
            f(self, std::forward<decltype(args)>(args)...);
    };
}

template <class T, class F> auto weakCall(const std::shared_ptr<T>& object, F f) {
    return weakCall(std::weak_ptr<T>(object), std::move(f));
}

} // namespace platform
