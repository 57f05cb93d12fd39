#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// Stands in for an object without keeping it: calls reach the target while it lives; once it has gone they
// do nothing and yield a value-initialised result.
template <class T> class M80WeakProxy {
public:
    M80WeakProxy() = default;
    explicit M80WeakProxy(const std::shared_ptr<T>& target) : target_(target) {}

    static std::shared_ptr<M80WeakProxy> weakProxyForObject(const std::shared_ptr<T>& object) {
        return std::make_shared<M80WeakProxy>(object);
    }

    std::shared_ptr<T> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<T>& target) { target_ = target; }

    template <class Method, class... Args>
    auto call(Method method, Args&&... args) const -> std::invoke_result_t<Method, T&, Args&&...> {
        using Result = std::invoke_result_t<Method, T&, Args&&...>;
        if (auto target = target_.lock())
            return std::invoke(method, *target, std::forward<Args>(args)...);
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }

private:
    std::weak_ptr<T> target_;
};
