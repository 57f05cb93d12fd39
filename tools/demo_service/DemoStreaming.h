#pragma once

#include "DemoLiveStream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace demo {

// The streaming server's publish check: a plain HTTP listener on loopback that the server asks (its on_publish
// callback, a form POST with the stream's "name" and the publish address's "key") before it takes a stream. It
// answers 200 only for the key handed out for that live, 403 otherwise, so only a live's anchor can publish to it.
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
                      const std::string& key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<DemoLiveStream> stream_;
    uint16_t port_ = 0;
};

} // namespace demo
