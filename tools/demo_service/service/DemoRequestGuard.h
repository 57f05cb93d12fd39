#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class TaskQueue;
struct Request;
} // namespace httplib
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace demo {

// Keeps slow or silent clients from holding the HTTPS server. Connections are served by a pool of workers large
// enough for many at once, and a connection whose next request has not arrived whole within the time limit (TLS
// handshake, headers and body, counted from the connection's start or from its previous reply) is shut. The server's
// own wait for a next request must be no shorter: it also runs between the handshake and the first request.
class DemoRequestGuard {
public:
    // Seconds on any steady scale; tests pass a clock they move by hand.
    using Clock = std::function<double()>;

    DemoRequestGuard(size_t workers, double timeLimit, Clock clock = {});
    ~DemoRequestGuard();
    DemoRequestGuard(const DemoRequestGuard&) = delete;
    DemoRequestGuard& operator=(const DemoRequestGuard&) = delete;

    // The server's connection queue, served by this guard's workers; the server owns and deletes it. The guard
    // must outlive the server.
    httplib::TaskQueue* newTaskQueue();
    // Starts a connection's time limit when its TLS handshake starts.
    void watch(SSL_CTX* context);
    // A reply went out on the calling worker's connection: the next request has a full time limit.
    void replied();
    // Shuts the connections whose request is late and answers how many. The guard's own thread calls it as the
    // limits run out; tests call it after moving their clock.
    size_t shutLateConnections();
    // For a stop, once the server takes no more connections: ends the reading side of every connection, so a worker
    // waiting for a kept connection's next request lets it go at once, while one answering still sends its reply.
    void endConnections();

    // Why a request's body is refused unread, as an HTTP status, from its head alone: over maxBytes, compressed or
    // sent in chunks (its length then bounds nothing), or of no stated length where one is due. Nothing when the
    // body may be read: a server's own payload limit holds only a stated length.
    static std::optional<int> bodyRefusal(const httplib::Request& request, size_t maxBytes);

    size_t workers() const { return slots_.size(); }
    // Connections being served now, and how many were shut for being late so far.
    size_t connectionsServed() const;
    size_t connectionsShut() const;

private:
    struct Slot {
        int socket = -1; // our own descriptor of the connection's socket, so its number is never reused under us
        double deadline = 0;
        bool busy = false;
        bool shut = false;
    };
    class Pool;
    friend class Pool;

    void began(size_t slot);
    void ended(size_t slot);
    void handshakeStarted(size_t slot, int socket);
    static void infoCallback(const SSL* ssl, int where, int ret);
    void watchdog();

    const double timeLimit_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    size_t shutCount_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace demo
