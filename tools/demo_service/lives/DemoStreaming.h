#pragma once

#include "DemoLiveStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace demo {

// The streaming server's checks: a plain HTTP listener on loopback that the server asks (its on_publish and on_play
// callbacks, a form POST with the "call", the stream's "name" and the address's own arguments) before it takes or
// plays a stream. It answers 200 only for the current broadcast's key of that live (a publish) or for the key
// handed to that "viewer" for that live (a play), 403 otherwise, so only a live's anchor publishes and only whom the
// live lets watch plays.
class DemoPublishCheck {
public:
    static constexpr const char* kPath = "/live/on_publish";

    explicit DemoPublishCheck(std::shared_ptr<DemoLiveStream> stream);
    ~DemoPublishCheck();
    DemoPublishCheck(const DemoPublishCheck&) = delete;
    DemoPublishCheck& operator=(const DemoPublishCheck&) = delete;

    // Listens on 127.0.0.1 at the port (0: a free one); false when it cannot.
    bool start(uint16_t port = 0);
    void stop();
    uint16_t port() const { return port_; }
    // http://127.0.0.1:<port>/live/on_publish, what the streaming server is configured with.
    std::string url() const;

    // The answer to one check: the form fields of the server's request.
    static int status(const DemoLiveStream& stream, const std::string& call, const std::string& name,
                      const std::string& key, const std::string& viewer = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<DemoLiveStream> stream_;
    uint16_t port_ = 0;
};

} // namespace demo
