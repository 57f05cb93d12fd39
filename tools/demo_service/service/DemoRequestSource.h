#pragma once

#include <string>
#include <utility>

namespace demo {

// The address the signed request being answered on this thread came from, for the steps that act on it (the
// call's video is forwarded to the asker, never to an address it names). Set for the length of one dispatch.
class DemoRequestSource {
public:
    explicit DemoRequestSource(std::string address) : previous_(std::move(current_)) { current_ = std::move(address); }
    ~DemoRequestSource() { current_ = std::move(previous_); }
    DemoRequestSource(const DemoRequestSource&) = delete;
    DemoRequestSource& operator=(const DemoRequestSource&) = delete;

    // Empty outside a request.
    static const std::string& current() { return current_; }

private:
    static inline thread_local std::string current_;
    std::string previous_;
};

} // namespace demo
