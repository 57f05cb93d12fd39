#pragma once

#include <optional>
#include <vector>

// A stack on a growable array: the last element is the top.
struct NSMutableArrayStack {
    template <class T> static void push(std::vector<T>& stack, T element) { stack.push_back(std::move(element)); }

    template <class T> static std::optional<T> peek(const std::vector<T>& stack) {
        if (stack.empty())
            return std::nullopt;
        return stack.back();
    }

    // Nothing, and no change, on an empty stack.
    template <class T> static std::optional<T> pop(std::vector<T>& stack) {
        if (stack.empty())
            return std::nullopt;
        std::optional<T> top(std::move(stack.back()));
        stack.pop_back();
        return top;
    }
};
