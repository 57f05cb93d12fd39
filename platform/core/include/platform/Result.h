#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// The error side of a Result on its way in: `return platform::failure("why");`.
template <class E> struct Failure { E error; };

template <class E> Failure<std::decay_t<E>> failure(E&& error) {
    return {std::forward<E>(error)};
}

inline Failure<std::string> failure(const char* error) {
    return {std::string(error)};
}

// A value or the reason there is none, for code of several steps that can each fail: a step returns a
// Result, and MV_TRY (or MV_TRY_ASSIGN, which also takes the value) hands a failure straight up to the caller.
// Checking an empty value is a programming error (the value is read only after the test).
template <class T, class E = std::string> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class G, std::enable_if_t<std::is_constructible_v<E, G>, int> = 0>
    Result(Failure<G> failed) : state_(std::in_place_index<1>, E(std::move(failed.error))) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, E> state_;
};

// A step with nothing to hand back but success or its failure.
template <class E> class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <class G, std::enable_if_t<std::is_constructible_v<E, G>, int> = 0>
    Result(Failure<G> failed) : error_(E(std::move(failed.error))) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const E& error() const& { return *error_; }
    E&& error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

} // namespace platform

// Evaluates a Result and returns its failure from the enclosing function (which returns a Result of the same
// error type); a success goes on to the next statement.
#define MV_TRY(expression)                                                                                             \
    do {                                                                                                               \
        auto&& mv_try_result_ = (expression);                                                                          \
        if (!mv_try_result_.ok())                                                                                      \
            return ::platform::failure(std::move(mv_try_result_).error());                                             \
    } while (0)

// Evaluates a Result once; a failure returns from the enclosing function as MV_TRY does, a success moves the value
// into the left side: a declaration (`MV_TRY_ASSIGN(auto steps, loadWalk(path));`) or a place that exists
// (`MV_TRY_ASSIGN(step.view, parseQuery(value));`). It expands to several statements, so it stands in a block
// of its own, never as the body of an unbraced if or loop.
#define MV_TRY_ASSIGN(lhs, expression) MV_TRY_ASSIGN_(MV_TRY_CONCAT_(mv_try_assign_, __COUNTER__), lhs, expression)

#define MV_TRY_CONCAT_IMPL_(a, b) a##b
#define MV_TRY_CONCAT_(a, b) MV_TRY_CONCAT_IMPL_(a, b)
#define MV_TRY_ASSIGN_(result, lhs, expression)                                                                        \
    auto&& result = (expression);                                                                                      \
    if (!result.ok())                                                                                                  \
        return ::platform::failure(std::move(result).error());                                                         \
    lhs = std::move(result).value()
