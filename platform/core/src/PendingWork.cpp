/*
 * Counts live work tokens across the whole process in one atomic: making a token adds one,
 * destroying it takes one off, and moving it hands its unit over.
 */
#include "platform/PendingWork.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<size_t> pendingWorkCount{0};

} // namespace

PendingWork::Token::Token() : counted_(true) {
    pendingWorkCount.fetch_add(1);
}

PendingWork::Token::~Token() {
    if (counted_)
        pendingWorkCount.fetch_sub(1);
}

PendingWork::Token::Token(Token&& other) noexcept : counted_(other.counted_) {
    other.counted_ = false;
}

PendingWork::Token& PendingWork::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        // The target's own unit is given back first, or it would stay counted for good.
        if (counted_)
            pendingWorkCount.fetch_sub(1);
        counted_ = other.counted_;
        other.counted_ = false;
    }
    return *this;
}

size_t PendingWork::count() {
    return pendingWorkCount.load();
}

} // namespace platform
