/*
 * Checks when HttpClient sends a request a second time after its connection died. A small threaded
 * server on loopback plays a policy that picks a fate for each request on each connection, and
 * logs each attempt as soon as its head is read. Most tests first send one request that is
 * answered, so that a kept connection exists, then send "/second" and compare the log and the
 * connection count with what the retry rule allows: one more try on a fresh connection, and none
 * once part of a reply has arrived or when the failed connection was itself new.
 */
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/net/HttpClient.h"
#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using platform::HttpClient;
using platform::HttpErrorCode;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MultipartPart;
using testing_support::PlatformTest;
using testing_support::TestPki;

namespace {

// A loopback HTTP/1.1 server that keeps connections open and decides, per connection and per request on it,
// whether to answer or how to let the connection die: what a service closing idle keep-alive connections
// does to a client that picks one of them just then. The scripted fake service cannot drop at that moment.
class KeepAliveServer {
public:
    enum class Fate {
        Answer,
        AnswerThenClose,   // answers, then closes the now idle connection
        ResetOnArrival,    // reads the request head, then resets the connection (the body is never read)
        CloseAfterReading, // reads the whole request, then closes without a reply
        PartialReply,      // reads the request, sends the start of a reply, then closes
    };
    // Connection and request on it count from 0.
    using Policy = std::function<Fate(int connection, int request)>;

    // Logged when the request head has been parsed and completed later, once the body is in. An
    // entry with bodyRead false therefore stands for a request whose connection ended, or was
    // reset on purpose, before the server had all of it.
    struct Attempt {
        int connection = 0;
        std::string method;
        std::string path;
        std::string body; // when it was read in full
        bool bodyRead = false;
    };

    explicit KeepAliveServer(Policy policy, bool tls = false) : policy_(std::move(policy)) {
        // SSL_write has no counterpart to the MSG_NOSIGNAL flag used for plain sends, so a client
        // that hung up first would otherwise kill the test process. The setting holds for the
        // whole process.
        std::signal(SIGPIPE, SIG_IGN);
        if (tls) {
            // The test CA's certificate for 127.0.0.1. A TLS server says goodbye with a close_notify before it
            // closes, which leaves the idle connection looking alive to a client that peeks at it.
            const auto& pair = TestPki::instance().server;
            tls_ = SSL_CTX_new(TLS_server_method());
            if (!tls_ || SSL_CTX_use_certificate_chain_file(tls_, pair.certificate.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(tls_, pair.key.c_str(), SSL_FILETYPE_PEM) != 1)
                throw std::runtime_error("keep-alive server: TLS set-up failed");
        }
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname
        // then reads back which one it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("keep-alive server: cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        // The accept loop polls without a timeout, so it needs a second descriptor that the
        // destructor can make readable to end it.
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        // Started last: the thread reads the listener and the wake descriptor without a lock, so
        // both must be set before it exists.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // The order matters. The acceptor is joined first, so no new worker can appear; then the open
    // sockets are shut down to wake workers blocked in a read; then the workers are joined; and
    // only after that are the descriptors and the TLS context they use released.
    ~KeepAliveServer() {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            // Shut down, not closed: each descriptor still belongs to its worker, which closes it
            // on the way out.
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
            workers.swap(workers_);
        }
        // Joined outside the lock, because every worker takes the same mutex at the end of serve
        // and would wait for ever if it were held here.
        for (auto& worker : workers)
            worker.join();
        ::close(listener_);
        ::close(wake_);
        if (tls_)
            SSL_CTX_free(tls_);
    }

    std::string url(const std::string& path) const {
        return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
    }

    int connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    // Returns copies, so a caller can look at them while workers go on adding to the log. The path
    // is the request target as sent, so a query string would have to be part of the argument.
    std::vector<Attempt> attemptsAt(const std::string& path) const {
        std::lock_guard lock(mutex_);
        std::vector<Attempt> out;
        for (const auto& a : attempts_)
            if (a.path == path)
                out.push_back(a);
        return out;
    }

private:
    void acceptLoop() {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
        while (::poll(fds, 2, -1) >= 0 && !(fds[1].revents & POLLIN)) {
            if (!(fds[0].revents & POLLIN))
                continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // Held until the worker is stored, so that a short-lived connection cannot remove its
            // descriptor from the set before it was put in.
            std::lock_guard lock(mutex_);
            open_.insert(fd);
            int index = connections_++;
            workers_.emplace_back([this, fd, index] { serve(fd, index); });
        }
    }

    // One accepted connection, plain or TLS.
    struct Link {
        // Both handles are borrowed: serve creates the TLS session, frees it and closes the
        // descriptor.
        int fd = -1;
        SSL* ssl = nullptr;

        // More bytes into buffer; false when the connection ended.
        bool read(std::string& buffer) const {
            char chunk[65536];
            // Zero means the peer closed in an orderly way and a negative value means an error;
            // the callers treat both as the end of the connection.
            int n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        void write(std::string_view data) const {
            while (!data.empty()) {
                // One call may take only part of the data, so the rest is offered again. A failure
                // just ends the write and is not reported.
                int n = ssl ? SSL_write(ssl, data.data(), static_cast<int>(data.size()))
                            : static_cast<int>(::send(fd, data.data(), data.size(), MSG_NOSIGNAL));
                if (n <= 0)
                    return;
                data.remove_prefix(static_cast<size_t>(n));
            }
        }
    };

    // Reads until the buffer holds at least `size` bytes; false when the connection ended first.
    static bool fill(const Link& link, std::string& buffer, size_t size) {
        // With a size of 0 this returns at once without reading, which keeps a GET from waiting
        // for a body that will not come.
        while (buffer.size() < size)
            if (!link.read(buffer))
                return false;
        return true;
    }

    // Cuts the head, including its blank line, off the front of the buffer. Body bytes that
    // arrived in the same read stay there for fill to count.
    static bool readHead(const Link& link, std::string& buffer, std::string& head) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
            if (!link.read(buffer))
                return false;
        head = buffer.substr(0, end + 4);
        buffer.erase(0, end + 4);
        return true;
    }

    // Header names may come in any case, so the search runs on a lower-cased copy. The leading
    // line break keeps it from matching the end of a longer header name, and 17 is the length of
    // the text searched for. Without the header the body counts as empty.
    static size_t contentLength(const std::string& head) {
        std::string lower = head;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
    }

    void serve(int fd, int connection) {
        Link link{fd, nullptr};
        if (tls_) {
            link.ssl = SSL_new(tls_);
            SSL_set_fd(link.ssl, fd);
        }
        // Lives as long as the connection, not the request: a read may bring in the beginning of
        // the next request, which must still be there on the next turn of the loop.
        std::string buffer;
        bool reset = false;
        bool closeNotify = false;
        // The TLS handshake runs once, before request 0; later turns skip it through the middle
        // condition, and a plain connection skips it through the first. If the handshake fails,
        // the connection ends with no attempt logged.
        for (int request = 0; !link.ssl || request > 0 || SSL_accept(link.ssl) == 1; ++request) {
            std::string head;
            if (!readHead(link, buffer, head))
                break;
            Attempt attempt;
            attempt.connection = connection;
            // For "GET /first HTTP/1.1" the spaces are at 3 and 10, so the method is the first 3
            // characters and the path the 6 from position 4.
            auto firstSpace = head.find(' ');
            auto secondSpace = head.find(' ', firstSpace + 1);
            attempt.method = head.substr(0, firstSpace);
            attempt.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
            // Called on the worker's thread without the lock, so with several connections a policy
            // can run at the same time on each. The ones in these tests only read values they
            // captured by copy.
            const Fate fate = policy_(connection, request);
            size_t index = 0;
            {
                // Logged before the fate is carried out, so that dropped requests count as well.
                // The index is kept and not a reference, since another connection may make the
                // vector grow and move its elements.
                std::lock_guard lock(mutex_);
                index = attempts_.size();
                attempts_.push_back(attempt);
            }
            if (fate == Fate::ResetOnArrival) {
                reset = true;
                break;
            }
            const size_t length = contentLength(head);
            if (!fill(link, buffer, length))
                break;
            {
                std::lock_guard lock(mutex_);
                attempts_[index].body = buffer.substr(0, length);
                attempts_[index].bodyRead = true;
            }
            buffer.erase(0, length);
            if (fate == Fate::CloseAfterReading)
                break;
            // Announces 100 bytes and sends 4, so the client has seen a status line and some body
            // when the connection ends.
            if (fate == Fate::PartialReply) {
                link.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npart");
                break;
            }
            // The reply names the path and the body size the server read: a 7-byte post to /second
            // gets "ok /second 7".
            const std::string body = "ok " + attempt.path + " " + std::to_string(length);
            link.write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body);
            if (fate == Fate::AnswerThenClose) {
                closeNotify = true;
                break;
            }
        }
        if (link.ssl) {
            // Only the fate that plays an orderly idle close sends the TLS goodbye; with the
            // others the stream is simply cut off. SSL_free leaves the descriptor open, as
            // SSL_set_fd did not hand over its ownership.
            if (closeNotify)
                SSL_shutdown(link.ssl);
            SSL_free(link.ssl);
        }
        // Held past the close, so the destructor cannot shut down a descriptor number that has
        // been closed here and may already stand for another socket.
        std::lock_guard lock(mutex_);
        if (reset) {
            // No lingering: the peer gets a reset, as from a server that dropped the connection under it.
            linger off{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        } else {
            ::shutdown(fd, SHUT_RDWR);
        }
        open_.erase(fd);
        ::close(fd);
    }

    Policy policy_;
    // Null means plain HTTP; serve and url both choose by it.
    SSL_CTX* tls_ = nullptr;
    int listener_ = -1;
    int wake_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    // Guards the open descriptors, the workers, the connection count and the attempts. The other
    // members are set before the acceptor starts and are read without it.
    mutable std::mutex mutex_;
    std::set<int> open_;
    std::vector<std::thread> workers_;
    int connections_ = 0;
    std::vector<Attempt> attempts_;
};

using Fate = KeepAliveServer::Fate;

// The second term shifts the sequence by one every 4093 bytes; without it the pattern would repeat
// every 256, and a block sent twice or left out could go unnoticed. Bytes 0, 1 and 2 are 0, 131
// and 6.
std::string patternBytes(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    return s;
}

class HttpClientRetryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        client_ = std::make_unique<HttpClient>();
        client_->setCaFile(TestPki::instance().caFile);
    }
    void TearDown() override {
        client_.reset();
        PlatformTest::TearDown();
    }

    HttpResponse sendAndWait(HttpRequest request) {
        std::optional<HttpResponse> got;
        auto task = client_->send(std::move(request), [&](const HttpResponse& r) { got = r; });
        // An expectation and not an assertion, because GoogleTest's fatal assertions can only be
        // used in functions that return void.
        EXPECT_TRUE(loop().runUntil([&] { return got.has_value(); }, 30));
        return got.value_or(HttpResponse{});
    }

    // The first request opens the connection the second one is then sent on.
    void openConnection(KeepAliveServer& server) {
        // A failed assertion in here leaves only this helper, not the test that called it. The
        // expected 0 is the body length of a GET.
        HttpResponse first = sendAndWait(HttpRequest::get(server.url("/first")));
        ASSERT_TRUE(first.succeeded()) << first.error->message;
        ASSERT_EQ(first.body, "ok /first 0");
    }

    std::unique_ptr<HttpClient> client_;
};

// Big enough that the client is still sending when the server resets the connection.
constexpr size_t kBigBody = 8u << 20;

// Built on first use and shared from then on, so the 8 MiB pattern is computed once however many
// cases ask for it.
const std::string& bigBody() {
    static const std::string body = patternBytes(kBigBody);
    return body;
}

// The request is made by a function and not stored, because each case starts a server of its own
// and the URL is known only then.
struct RequestKind {
    const char* name;
    std::function<HttpRequest(const std::string& url)> make;
    size_t bodySize; // what the server reads when the request arrives in full; 0 when not known here
    size_t atLeast;  // the least it reads then
};

// The JSON body is 7 bytes long. The upload wraps the file in part headers and boundaries, so its
// exact size is left at 0 and only the file's own size is given as a lower bound. The path is
// captured by copy, so the list does not depend on the argument.
std::vector<RequestKind> requestKinds(const std::filesystem::path& bigFile) {
    return {
        {"GET", [](const std::string& url) { return HttpRequest::get(url); }, 0, 0},
        {"JSON POST", [](const std::string& url) { return HttpRequest::post(url, R"({"a":1})", "application/json"); },
         7, 7},
        {"big POST", [](const std::string& url) { return HttpRequest::post(url, bigBody(), "x/y"); }, kBigBody,
         kBigBody},
        {"upload read from a file",
         [bigFile](const std::string& url) {
             return HttpRequest::upload(url,
                                        {MultipartPart::file("file", "a.bin", "application/octet-stream", bigFile)});
         },
         0, kBigBody},
    };
}

TEST_F(HttpClientRetryTest, RequestOnAConnectionTheServerDroppedGoesOutAgainOnAFreshOne) {
    auto bigFile = platform::Sandbox::tmp() / "big.bin";
    std::filesystem::create_directories(bigFile.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an upload opens it.
    std::ofstream(bigFile, std::ios::binary) << bigBody();

    const auto kinds = requestKinds(bigFile);
    // The two big bodies run only with ResetOnArrival, which makes 2 + 4 + 2 cases for each
    // transport and 16 in all.
    for (bool tls : {false, true}) {
        for (Fate fate : {Fate::AnswerThenClose, Fate::ResetOnArrival, Fate::CloseAfterReading}) {
            for (const auto& kind : kinds) {
                // A big body matters where the connection dies while it is being sent.
                if (kind.atLeast >= kBigBody && fate != Fate::ResetOnArrival)
                    continue;
                SCOPED_TRACE(std::string(kind.name) + (tls ? ", TLS" : ", plain") + ", fate " +
                             std::to_string(static_cast<int>(fate)));
                // The first connection answers its first request and dies as `fate` says; later ones answer.
                KeepAliveServer server(
                    [fate](int connection, int request) {
                        if (connection > 0)
                            return Fate::Answer;
                        if (fate == Fate::AnswerThenClose)
                            return Fate::AnswerThenClose;
                        // Request 0 here is the one from openConnection; the chosen fate hits the
                        // request after it, which is the one under test.
                        return request == 0 ? Fate::Answer : fate;
                    },
                    tls);
                openConnection(server);

                HttpResponse r = sendAndWait(kind.make(server.url("/second")));

                ASSERT_TRUE(r.succeeded()) << r.error->message;
                EXPECT_EQ(r.status, 200);
                EXPECT_EQ(server.connections(), 2);
                auto attempts = server.attemptsAt("/second");
                // The number of attempts is left open, because a client that notices the close
                // before sending leaves no trace of the first try. What counts is that the last
                // attempt was answered, on connection 1.
                ASSERT_FALSE(attempts.empty());
                const auto& answered = attempts.back();
                EXPECT_EQ(answered.connection, 1);
                ASSERT_TRUE(answered.bodyRead);
                EXPECT_GE(answered.body.size(), kind.atLeast);
                // Where the exact size is not known, the reply is checked against what the server
                // itself says it read.
                if (kind.bodySize > 0) {
                    EXPECT_EQ(answered.body.size(), kind.bodySize);
                    EXPECT_EQ(r.body, "ok /second " + std::to_string(kind.bodySize));
                } else {
                    EXPECT_EQ(r.body, "ok /second " + std::to_string(answered.body.size()));
                }
                if (kind.bodySize == kBigBody) {
                    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not
                    // two bodies of 8 MiB.
                    EXPECT_TRUE(answered.body == bigBody()) << "the body sent again is whole";
                }
            }
        }
    }
}

TEST_F(HttpClientRetryTest, ServerThatDropsEveryRequestGivesOneErrorAfterOneRetry) {
    for (Fate fate : {Fate::ResetOnArrival, Fate::CloseAfterReading}) {
        SCOPED_TRACE(static_cast<int>(fate));
        // Only the very first request is answered. "/second" is then dropped as request 1 on
        // connection 0 and again as request 0 on connection 1, where the client has to give up.
        KeepAliveServer server(
            [fate](int connection, int request) { return connection == 0 && request == 0 ? Fate::Answer : fate; });
        openConnection(server);

        HttpResponse r = sendAndWait(HttpRequest::post(server.url("/second"), R"({"a":1})", "application/json"));

        ASSERT_FALSE(r.succeeded());
        EXPECT_EQ(r.error->code, HttpErrorCode::NetworkConnectionLost) << r.error->message;
        EXPECT_EQ(r.status, 0);
        // Once on the kept connection, once on a fresh one.
        EXPECT_EQ(server.attemptsAt("/second").size(), 2u);
        EXPECT_EQ(server.connections(), 2);
    }
}

// A reply that has begun shows that the server took the request, so sending the post again could
// carry it out twice. One attempt on one connection is all that may be seen.
TEST_F(HttpClientRetryTest, NoRetryOnceAnyOfTheReplyArrived) {
    KeepAliveServer server([](int connection, int request) {
        return connection == 0 && request == 0 ? Fate::Answer : Fate::PartialReply;
    });
    openConnection(server);

    HttpResponse r = sendAndWait(HttpRequest::post(server.url("/second"), R"({"a":1})", "application/json"));

    ASSERT_FALSE(r.succeeded());
    EXPECT_EQ(r.error->code, HttpErrorCode::NetworkConnectionLost) << r.error->message;
    EXPECT_EQ(server.attemptsAt("/second").size(), 1u);
    EXPECT_EQ(server.connections(), 1);
}

// There is no openConnection here, so the request goes out on a new connection. A reset there
// cannot be put down to an idle connection that had gone stale, and the error is reported at once.
TEST_F(HttpClientRetryTest, FreshConnectionThatFailsIsNotRetried) {
    KeepAliveServer server([](int, int) { return Fate::ResetOnArrival; });

    HttpResponse r = sendAndWait(HttpRequest::get(server.url("/only")));

    ASSERT_FALSE(r.succeeded());
    EXPECT_EQ(r.error->code, HttpErrorCode::NetworkConnectionLost) << r.error->message;
    EXPECT_EQ(server.attemptsAt("/only").size(), 1u);
}

} // namespace
