/*
 * Accepts TLS connections and exchanges length-limited streams of Vaxo packets with push clients,
 * all on one thread that runs the io_context. Each accepted socket becomes a Session that loops
 * over reads, answers packets as they are extracted and queues its replies for writing. Sessions,
 * acknowledgements and message ids have no lock because only that thread touches them; other
 * threads reach them by posting work, and call() also waits for the result. Stopping closes the
 * acceptor and the sessions on that same thread, then joins it.
 */
#include "DemoPushServer.h"
#include "DemoClock.h"

#include "DemoAccounts.h"

#include "Push/PushService/QBPushMessageBuildHelper.h"

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <spdlog/spdlog.h>
#include <zlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <optional>
#include <thread>

namespace demo {

using asio::ip::tcp;

namespace {

// Clients send only SYNs, heartbeats and ACKs: a few dozen bytes each.
constexpr size_t kMaxReadBuffer = 64 * 1024;
// After a failed accept (no descriptor left, a connection reset while queued) the next one waits this long,
// doubling up to the longest, so a lasting failure neither ends accepting nor spins.
constexpr auto kFirstAcceptRetry = std::chrono::milliseconds(50);
constexpr auto kLongestAcceptRetry = std::chrono::milliseconds(2000);
constexpr size_t kAckedKept = 1000;

// Compresses in a single deflate call: deflateBound sizes the buffer for the worst case, so
// Z_FINISH can reach the end of the stream at once. Window bits of 15 + 16 ask zlib for a gzip
// header and trailer instead of its own format. An empty result means failure, as even empty input
// gives a header and trailer.
std::string gzipCompress(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? out : std::string();
}

Vaxo packetOfType(VaxoType type) {
    Vaxo p;
    p.set_type(type);
    return p;
}

} // namespace

// Held by shared_ptr because the server's thread and the posted handlers keep their own references
// to it.
struct DemoPushServer::Impl : std::enable_shared_from_this<DemoPushServer::Impl> {
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl& server, tcp::socket s) : server(server), stream(std::move(s), server.ssl) {}

        Impl& server; // outlives the sessions: they run only while its io_context does
        asio::ssl::stream<tcp::socket> stream;
        std::string readBuffer;
        std::array<char, 4096> chunk{};
        std::deque<std::string> outbox;
        bool writing = false;
        bool closed = false;
        bool ready = false; // SYN answered
        std::string clientId;
        std::string installId;
        std::string appId;

        void start() {
            // The handler's copy of self keeps the session alive until the operation completes,
            // even when it has left the sessions list meanwhile. The other asynchronous calls here
            // do the same.
            auto self = shared_from_this();
            stream.async_handshake(asio::ssl::stream_base::server, [self](const std::error_code& ec) {
                if (ec) {
                    spdlog::info("demo push: TLS handshake failed: {}", ec.message());
                    return self->close();
                }
                self->read();
            });
        }

        // The next read starts only after the last chunk was handled, so one read at a time uses
        // chunk.
        void read() {
            if (closed)
                return;
            auto self = shared_from_this();
            stream.async_read_some(asio::buffer(chunk), [self](const std::error_code& ec, size_t n) {
                if (ec || self->closed)
                    return self->close();
                self->readBuffer.append(self->chunk.data(), n);
                auto status = QBPushMessageBuildHelper::extractMessagesFromReadBuffer(
                    self->readBuffer, [&](std::shared_ptr<Vaxo> packet) {
                        if (packet)
                            self->received(*packet);
                    });
                // The size is tested after extraction, so the limit applies to what is still in
                // the buffer, not to all that ever arrived.
                if (status == QBPushFrameStatus::Corrupt || self->readBuffer.size() > kMaxReadBuffer) {
                    spdlog::warn("demo push: unreadable stream from a client, closed");
                    return self->close();
                }
                self->read();
            });
        }

        void received(const Vaxo& packet) {
            switch (packet.type()) {
            case VaxoTypeSyn: {
                installId = packet.installid();
                appId = packet.appid();
                // A repeated SYN on the same connection gets the id it was given before, while the
                // install and app ids are taken anew.
                if (clientId.empty())
                    clientId = "demo" + randomHex(12);
                ready = true;
                Vaxo ack = packetOfType(VaxoTypeSynAck);
                ack.set_clientid(clientId);
                send(QBPushMessageBuildHelper::buildDataForProtoBufObject(ack));
                spdlog::info("demo push: client {} ready", clientId);
                break;
            }
            case VaxoTypeHeartbeat:
                send(QBPushMessageBuildHelper::messageDataForHeartbeat());
                break;
            case VaxoTypeAck:
                server.acked.push_back(packet.ackmsgid());
                // With 1000 ids kept, the next one pushes out the oldest.
                if (server.acked.size() > kAckedKept)
                    server.acked.pop_front();
                break;
            default:
                break;
            }
        }

        void send(std::string bytes) {
            if (closed)
                return;
            outbox.push_back(std::move(bytes));
            pump();
        }

        // Starts a write only when none is running, since two overlapping async_write calls on one
        // stream could mix their bytes. The front element stays in the deque until its write ends
        // because the buffer points into it; push_back on a deque does not move it. Each
        // completion calls pump again until the outbox is empty.
        void pump() {
            if (closed || writing || outbox.empty())
                return;
            writing = true;
            auto self = shared_from_this();
            asio::async_write(stream, asio::buffer(outbox.front()), [self](const std::error_code& ec, size_t) {
                self->writing = false;
                if (ec)
                    return self->close();
                self->outbox.pop_front();
                self->pump();
            });
        }

        void close() {
            if (closed)
                return;
            // Set before the socket is closed: operations still pending then end with an error,
            // and their handlers call close again, which returns at once.
            closed = true;
            std::error_code ignored;
            stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
            stream.lowest_layer().close(ignored);
        }
    };

    Impl() : work(io.get_executor()), acceptor(io), ssl(asio::ssl::context::tls_server), retryTimer(io) {}

    void accept() {
        auto self = shared_from_this();
        if (failuresToInject > 0) {
            // As the accept fails when no descriptor is left: the connection stays queued.
            --failuresToInject;
            // Posted, not called directly, so accept() returns first and a run of failures does
            // not nest.
            asio::post(io, [self] { self->accepted(std::make_error_code(std::errc::too_many_files_open), {}); });
            return;
        }
        acceptor.async_accept(
            [self](const std::error_code& ec, tcp::socket socket) { self->accepted(ec, std::move(socket)); });
    }

    void accepted(const std::error_code& ec, std::optional<tcp::socket> socket) {
        if (!acceptor.is_open())
            return; // stopped
        // failAccepts cancels the waiting accept, which ends here without being counted; the new
        // accept() then meets the injected failures.
        if (ec == asio::error::operation_aborted)
            return accept(); // called off while open: accept anew
        if (ec || !socket)
            return acceptAgainLater(ec);
        acceptRetry = kFirstAcceptRetry;
        // Closed sessions are dropped from the list only when another connection arrives, so loops
        // over sessions must test closed themselves.
        std::erase_if(sessions, [](const auto& s) { return s->closed; });
        auto session = std::make_shared<Session>(*this, std::move(*socket));
        sessions.push_back(session);
        session->start();
        accept();
    }

    void acceptAgainLater(const std::error_code& ec) {
        ++acceptErrors;
        spdlog::warn("demo push: accepting a connection failed ({}); trying again in {} ms", ec.message(),
                     acceptRetry.count());
        retryTimer.expires_after(acceptRetry);
        // Successive failures wait 50, 100, 200, 400, 800, 1600 and then 2000 ms each; a
        // successful accept goes back to 50.
        acceptRetry = std::min(acceptRetry * 2, kLongestAcceptRetry);
        retryTimer.async_wait([self = shared_from_this()](const std::error_code& waited) {
            if (!waited && self->acceptor.is_open())
                self->accept();
        });
    }

    // Runs on the server's thread and waits for the answer.
    template <class F> auto call(F f) -> decltype(f()) {
        // The task lives on the caller's stack and is posted by reference, which holds because the
        // caller blocks on the future. Calling this from the server's own thread would wait
        // forever for a task only that thread can run, so clientMid must not call sendNotice or
        // describe. An exception in f reaches the caller through the future.
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto future = task.get_future();
        asio::post(io, [&task] { task(); });
        return future.get();
    }

    // Declared before the members built on it, so it is destroyed after them.
    asio::io_context io;
    // Keeps io.run() from returning while nothing is pending; stop() resets it so the thread can
    // end.
    asio::executor_work_guard<asio::io_context::executor_type> work;
    tcp::acceptor acceptor;
    asio::ssl::context ssl;
    std::thread thread;
    std::atomic<bool> stopped{false};
    // Written before the thread starts and not changed afterwards, so it is read without a lock.
    uint16_t port = 0;
    // Runs on the server's thread, from sendNotice and describe.
    ClientMid clientMid;
    // Server thread only.
    std::vector<std::shared_ptr<Session>> sessions;
    std::deque<uint64_t> acked;
    asio::steady_timer retryTimer;
    std::chrono::milliseconds acceptRetry = kFirstAcceptRetry;
    // Atomic because acceptErrors() reads it from the caller's thread.
    std::atomic<size_t> acceptErrors{0};
    size_t failuresToInject = 0;
    // Seeded from the clock: a client keeps the ids it has seen while it runs, also across a restart of ours.
    uint64_t nextMessageId = static_cast<uint64_t>(demoSystemMilliseconds()) * 1000;
};

DemoPushServer::DemoPushServer(const DemoCertificates& certificates, const std::string& host, uint16_t port,
                               ClientMid clientMid)
    : impl_(std::make_shared<Impl>()) {
    impl_->clientMid = std::move(clientMid);
    impl_->ssl.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                           asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                           asio::ssl::context::no_tlsv1_1);
    impl_->ssl.use_certificate_chain_file(certificates.certificate.string());
    impl_->ssl.use_private_key_file(certificates.key.string(), asio::ssl::context::pem);
    tcp::endpoint endpoint(asio::ip::make_address(host), port);
    impl_->acceptor.open(endpoint.protocol());
    // Must come before bind to take effect; it lets a restarted server bind although old
    // connections on the port still linger.
    impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Asked of the socket, since port 0 lets the system choose a free one.
    impl_->port = impl_->acceptor.local_endpoint().port();
    // The first accept is set up before the thread exists, so it cannot race with the handlers.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

DemoPushServer::~DemoPushServer() {
    stop();
}

void DemoPushServer::stop() {
    // Only the first call does the work, so the destructor may follow an explicit stop. It joins
    // the server's thread and so must not run on it.
    if (impl_->stopped.exchange(true))
        return;
    asio::post(impl_->io, [impl = impl_] {
        std::error_code ignored;
        impl->acceptor.close(ignored);
        impl->retryTimer.cancel();
        for (auto& s : impl->sessions)
            s->close();
        impl->sessions.clear();
        impl->work.reset();
    });
    if (impl_->thread.joinable())
        impl_->thread.join();
}

uint16_t DemoPushServer::port() const {
    return impl_->port;
}

size_t DemoPushServer::acceptErrors() const {
    return impl_->acceptErrors;
}

void DemoPushServer::failAccepts(size_t count) {
    asio::post(impl_->io, [impl = impl_, count] {
        impl->failuresToInject += count;
        std::error_code ignored;
        impl->acceptor.cancel(ignored); // the accept waiting now fails too
    });
}

DemoPushServer::Sent DemoPushServer::sendNotice(int64_t mid, const nlohmann::json& notice, bool gzip) {
    // Invalid UTF-8 in the notice is replaced instead of making dump throw.
    std::string payload = notice.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (gzip)
        payload = gzipCompress(payload);
    if (impl_->stopped)
        return {};
    return impl_->call([impl = impl_.get(), mid, payload = std::move(payload), gzip] {
        Sent sent;
        // One id serves all receivers of the notice and is used up even when no connection gets
        // it.
        sent.messageId = impl->nextMessageId++;
        Vaxo packet = packetOfType(VaxoTypeBusiness);
        packet.set_msgid(sent.messageId);
        packet.set_ziptype(gzip ? VaxoZipTypeGzip : VaxoZipTypeNone);
        packet.set_datatype(VaxoDataTypeNotice);
        packet.set_bussdata(payload);
        const std::string frame = QBPushMessageBuildHelper::buildDataForProtoBufObject(packet);
        for (auto& s : impl->sessions) {
            if (s->closed || !s->ready)
                continue;
            // An unbound client yields an empty optional, which differs from any mid, so it is
            // skipped unless mid is 0.
            if (mid != 0 && impl->clientMid(s->clientId) != mid)
                continue;
            s->send(frame);
            // Counts frames handed to a session's outbox, not confirmed deliveries; those show up
            // later as acknowledged ids.
            ++sent.connections;
        }
        return sent;
    });
}

// Lists connections before their SYN too, with ready false and empty ids, and adds mid only for a
// bound client. After stop() the result is an empty object, as no thread is left to answer.
nlohmann::json DemoPushServer::describe() const {
    if (impl_->stopped)
        return nlohmann::json::object();
    return impl_->call([impl = impl_.get()] {
        nlohmann::json connections = nlohmann::json::array();
        for (auto& s : impl->sessions) {
            if (s->closed)
                continue;
            nlohmann::json c = {
                {"ready", s->ready}, {"clientid", s->clientId}, {"installid", s->installId}, {"appid", s->appId}};
            if (auto mid = impl->clientMid(s->clientId))
                c["mid"] = *mid;
            connections.push_back(std::move(c));
        }
        return nlohmann::json{{"connections", std::move(connections)},
                              {"acked", nlohmann::json(std::vector<uint64_t>(impl->acked.begin(), impl->acked.end()))}};
    });
}

} // namespace demo
