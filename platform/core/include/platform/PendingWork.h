#pragma once

#include <cstddef>

namespace platform {

// Work handed to other threads whose result the main run loop is still owed (a picture being decoded, a
// listing being read). A walk or a screenshot waits until none is left, so it sees the screen as a person
// would once the work has come in. Thread-safe.
class PendingWork {
public:
    // Counts as pending from begin() until the token is destroyed: hand it on with the result, so it goes once
    // the main loop has taken the result in.
    class Token {
    public:
        Token();
        ~Token();
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

    private:
        bool counted_ = false;
    };

    static Token begin() { return Token(); }
    static size_t count();
};

} // namespace platform
