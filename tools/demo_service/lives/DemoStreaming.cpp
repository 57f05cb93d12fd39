/*
 * Answers a streaming server's questions on whether a stream may be published or played, over a
 * small HTTP listener on loopback. A form POST to kPath goes through the size check and then to
 * status(), which puts the key to the shared DemoLiveStream and turns the verdict into 200 or 403.
 * The listener runs on a thread of its own between start() and stop(), and that thread being
 * joinable is the mark of a running listener. The port and url() mean something only after start()
 * has returned true.
 */
#include "DemoStreaming.h"

#include "DemoRequestGuard.h"

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <thread>

namespace demo {

// Keeps the httplib types out of the header.
struct DemoPublishCheck::Impl {
    httplib::Server server;
    std::thread thread;
};

DemoPublishCheck::DemoPublishCheck(std::shared_ptr<DemoLiveStream> stream)
    : impl_(std::make_unique<Impl>()), stream_(std::move(stream)) {}

// Destroying a std::thread that is still joinable ends the process, so the listener is joined
// first.
DemoPublishCheck::~DemoPublishCheck() {
    stop();
}

// Lengths are checked before the stream is asked, so a 65-character name gets 403 without a
// lookup. Any call other than "publish" or "play" is refused too.
int DemoPublishCheck::status(const DemoLiveStream& stream, const std::string& call, const std::string& name,
                             const std::string& key, const std::string& viewer) {
    if (name.empty() || name.size() > 64 || key.size() > 128 || viewer.size() > 20)
        return 403;
    if (call == "publish")
        return stream.checkPublish(name, key) ? 200 : 403;
    if (call == "play")
        return stream.checkPlay(name, viewer, key) ? 200 : 403;
    return 403;
}

// Starting again while the thread runs changes nothing and keeps the first port.
bool DemoPublishCheck::start(uint16_t port) {
    if (impl_->thread.joinable())
        return true;
    constexpr size_t kMaxCheckBytes = 16 * 1024;
    impl_->server.set_payload_max_length(kMaxCheckBytes);
    impl_->server.set_tcp_nodelay(true); // the streaming server waits on each answer
    // Any local user can reach this port: a body of no stated size is refused before it is read.
    impl_->server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (const auto refusal = DemoRequestGuard::bodyRefusal(request, kMaxCheckBytes)) {
            response.status = *refusal;
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The handler holds its own shared pointer to the stream. Without a stream every check is
    // refused.
    impl_->server.Post(kPath, [stream = stream_](const httplib::Request& request, httplib::Response& response) {
        const std::string name = request.get_param_value("name");
        const std::string call = request.get_param_value("call");
        const int status = stream ? DemoPublishCheck::status(*stream, call, name, request.get_param_value("key"),
                                                             request.get_param_value("viewer"))
                                  : 403;
        // The key itself stays out of the log.
        spdlog::info("demo: {} of {} {}", call == "play" ? "play" : "publish", name.substr(0, 64),
                     status == 200 ? "accepted" : "refused");
        response.status = status;
        response.set_content(status == 200 ? "ok" : "refused", "text/plain");
    });
    // Both ways of binding end in one number: the port in use, or a negative one on failure.
    const int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                                : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0)
        return false;
    // The port is kept before the thread starts, so url() is right as soon as start() returns.
    port_ = static_cast<uint16_t>(bound);
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    return true;
}

void DemoPublishCheck::stop() {
    if (!impl_->thread.joinable())
        return;
    impl_->server.stop();
    impl_->thread.join();
}

std::string DemoPublishCheck::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + kPath;
}

} // namespace demo
