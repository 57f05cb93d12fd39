/*
 * Tests the macros that unwrap a Result or return its failure from the calling function. Small
 * steps record each call and yield a move-only value, so the tests see the order of calls, the
 * early return and the move.
 */
#include "platform/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Result;

// A step that hands back a value only an owner can hold, so the value must be moved, never copied.
Result<std::unique_ptr<int>> number(int value, std::vector<int>& calls) {
    // Recorded before the check, so a failing step shows up in the list as well.
    calls.push_back(value);
    if (value < 0)
        return platform::failure("negative: " + std::to_string(value));
    return std::make_unique<int>(value);
}

struct Pair {
    std::unique_ptr<int> first;
    std::unique_ptr<int> second;
};

Result<Pair> pair(int a, int b, std::vector<int>& calls) {
    Pair result;
    MV_TRY_ASSIGN(result.first, number(a, calls));
    // The target may be a new variable, which has to stay visible to the lines below.
    MV_TRY_ASSIGN(auto second, number(b, calls));
    result.second = std::move(second);
    return result;
}

Result<void> both(int a, int b, std::vector<int>& calls) {
    // The value is dropped; only a failure matters here.
    MV_TRY(number(a, calls));
    MV_TRY(number(b, calls));
    return {};
}

TEST(ResultTest, TryAssignMovesTheValueOrHandsTheFirstFailureUp) {
    struct Case {
        int a, b;
        const char* error; // nothing: both succeed
        std::vector<int> calls;
    };
    // With 1 and -2 the first step succeeds and the second is recorded before it fails, so both
    // numbers are listed.
    const Case cases[] = {
        {1, 2, nullptr, {1, 2}},
        {-1, 2, "negative: -1", {-1}},
        {1, -2, "negative: -2", {1, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        std::vector<int> calls;
        auto result = pair(c.a, c.b, calls);
        EXPECT_EQ(calls, c.calls) << "each step runs once, and none after a failure";
        // Stops the test on a mismatch, since the lines below read the error or the value without
        // asking again.
        ASSERT_EQ(result.ok(), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(result.error(), c.error);
        } else {
            EXPECT_EQ(*result.value().first, c.a);
            EXPECT_EQ(*result.value().second, c.b);
        }

        calls.clear();
        auto done = both(c.a, c.b, calls);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(done.ok(), c.error == nullptr);
    }
}

} // namespace
