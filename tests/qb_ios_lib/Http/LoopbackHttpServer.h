/*
 * Accepts HTTP connections on a thread of its own, parses one request from each, records it and
 * sends back what the handler makes of it. The constructor returns with the port open and known,
 * so a test can build addresses at once. The request list is shared between the server's thread
 * and the test's and is guarded by a mutex. The destructor wakes the thread through a pipe and
 * joins it before the descriptors are closed.
 */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A one-connection-at-a-time HTTP server on 127.0.0.1 and a free port, answering each request with the raw
// bytes its handler returns, so tests can also send replies that are not HTTP at all.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::string head; // request line and headers
        std::string body;
    };
    using Handler = std::function<std::string(const Request&)>;

    // The handler runs on the server's thread, so whatever it captures by reference must outlive
    // the server.
    explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname below then tells which.
        address.sin_port = 0;
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listenFd_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0)
            wake_[0] = wake_[1] = -1;
        // Started last, because run() uses the listening socket and the pipe at once.
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackHttpServer() {
        stopping_ = true;
        // The thread may be waiting in poll without a time limit, where the flag alone would not
        // be noticed.
        [[maybe_unused]] auto written = ::write(wake_[1], "x", 1);
        thread_.join();
        ::close(listenFd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Returns a copy made under the lock, so the caller can go through it while the thread records
    // more.
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Each extra header must end in \r\n itself, as in "X-Reply: yes\r\n", because the blank line
    // that closes the head follows directly.
    static std::string response(int status, const std::string& body, const std::string& extraHeaders = {}) {
        return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    // A port on which nothing listens.
    static int closedPort() {
        // Binding finds a free port and closing gives it up without ever listening, so a
        // connection is refused as long as nobody else takes the port.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    void run() {
        while (!stopping_) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || fds[1].revents)
                return;
            int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            serve(client);
            ::close(client);
        }
    }

    void serve(int client) {
        std::string received;
        char buffer[4096];
        size_t headEnd;
        // The head may arrive in pieces, so reading goes on until the blank line. A client that
        // closes earlier is neither recorded nor answered.
        while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
            auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            received.append(buffer, static_cast<size_t>(n));
        }
        Request request;
        request.head = received.substr(0, headEnd);
        auto firstSpace = request.head.find(' ');
        // The target lies between the two spaces: in "GET /x HTTP/1.1" they are at 3 and 6, so two
        // characters from 4 give /x.
        auto secondSpace = request.head.find(' ', firstSpace + 1);
        request.method = request.head.substr(0, firstSpace);
        request.target = request.head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        size_t contentLength = 0;
        auto lengthAt = request.head.find("Content-Length: ");
        if (lengthAt != std::string::npos)
            contentLength = std::stoul(request.head.substr(lengthAt + 16));
        // The last read may already have brought part of the body; the loop fetches only what is
        // still missing.
        request.body = received.substr(headEnd + 4);
        while (request.body.size() < contentLength) {
            auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.body.append(buffer, static_cast<size_t>(n));
        }
        {
            // Recorded before the reply goes out, so a test that has its reply also finds the
            // request. The lock ends before the handler runs.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::string reply = handler_(request);
        size_t sent = 0;
        while (sent < reply.size()) {
            // send may take only part of the reply. MSG_NOSIGNAL turns a closed connection into an
            // error here instead of a signal that would end the test process.
            auto n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
    }

    Handler handler_;
    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace testing_support
