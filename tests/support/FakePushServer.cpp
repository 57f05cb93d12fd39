/*
 * Plays the server end of the push protocol for tests, with asio on one background thread. An
 * accepted socket becomes a Session: bytes go from beginRead() to onRead(), are cut into packets,
 * logged and perhaps answered, while outgoing bytes wait in an outbox that pump() and onWritten()
 * empty one write at a time. Sessions are used on that thread only, so public calls that touch
 * them post an action there and return at once. Settings, counters and the packet log are shared
 * with the test's thread under one mutex.
 */
#include "support/FakePushServer.h"

#include "support/FakeService.h"

#include "Push/PushService/QBPushMessageBuildHelper.h"

#include "platform/RunLoop.h"

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <zlib.h>

#include <array>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testing_support {

using asio::ip::tcp;

namespace {
void wakeMainLoop() {
    platform::RunLoop::main().post([] {});
}
} // namespace

struct FakePushServer::Impl {
    // Handlers capture a shared_ptr to the session, so it lives until its last pending operation
    // has reported back. Its fields need no lock because its methods run on the server's thread.
    struct Session : std::enable_shared_from_this<Session> {
        Session(Impl& server, tcp::socket s) : server(server), socket(std::move(s)) {}

        Impl& server; // outlives every session: the server holds them and its io_context their handlers
        tcp::socket socket;
        // Null for plain TCP. It refers to socket, which is therefore declared first and destroyed
        // last.
        std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
        std::string readBuffer;
        std::array<char, 4096> chunk{};
        // The front entry is the buffer of the write in progress. push_back() on a deque leaves
        // references to its elements valid, so more can be queued meanwhile.
        std::deque<std::string> outbox;
        bool writing = false;
        bool readPending = false;
        bool ready = false; // after the TLS handshake
        bool closed = false;
        size_t sent = 0;

        void start() {
            if (!server.sslContext) {
                ready = true;
                return beginRead();
            }
            tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(socket, *server.sslContext);
            auto self = shared_from_this();
            tls->async_handshake(asio::ssl::stream_base::server, [self](const std::error_code& ec) {
                // close() may have run during the handshake; the handler is still called and must
                // then do nothing.
                if (self->closed)
                    return;
                if (ec) {
                    {
                        // Counted before close() wakes the main loop, so a woken test sees the new
                        // count. The lock must end first, as close() takes the same non-recursive
                        // mutex.
                        std::lock_guard lock(self->server.mutex);
                        ++self->server.failedHandshakes;
                    }
                    return self->close();
                }
                self->ready = true;
                self->beginRead();
                // Sends what was queued during the handshake, which pump() held back while ready
                // was false.
                self->pump();
            });
        }

        // Starts a read only if none is pending, since chunk has room for one. onRead() calls it
        // to go on, and setReading(true) to restart a session that stopped at the reading check.
        void beginRead() {
            if (closed || readPending || !ready)
                return;
            {
                std::lock_guard lock(server.mutex);
                if (!server.reading)
                    return;
            }
            readPending = true;
            auto self = shared_from_this();
            auto done = [self](const std::error_code& ec, size_t n) { self->onRead(ec, n); };
            if (tls)
                tls->async_read_some(asio::buffer(chunk), done);
            else
                socket.async_read_some(asio::buffer(chunk), done);
        }

        void onRead(const std::error_code& ec, size_t n) {
            readPending = false;
            if (closed)
                return;
            if (ec)
                return close();
            readBuffer.append(chunk.data(), n);
            // One read may carry several frames. more is cleared before each call, so the loop
            // ends unless the callback reports further data.
            bool more = true;
            while (more) {
                more = false;
                auto status = QBPushMessageBuildHelper::extractMessageFromReadBuffer(
                    readBuffer, [&](bool hasMore, std::shared_ptr<Vaxo> packet) {
                        more = hasMore;
                        if (packet)
                            received(*packet);
                    });
                if (status == QBPushFrameStatus::Corrupt)
                    return close();
            }
            beginRead();
        }

        // Logs the packet even when silent. The answer is chosen under the lock but sent after it,
        // because enqueue() locks the same mutex.
        void received(const Vaxo& packet) {
            std::optional<Vaxo> answer;
            {
                std::lock_guard lock(server.mutex);
                server.log.push_back(packet);
                if (!server.silent) {
                    if (packet.type() == VaxoTypeSyn && server.synAckClientId)
                        answer = synAck(*server.synAckClientId);
                    else if (packet.type() == VaxoTypeHeartbeat && server.answersHeartbeats)
                        answer = heartbeat();
                }
            }
            if (answer)
                enqueue(QBPushMessageBuildHelper::buildDataForProtoBufObject(*answer));
            wakeMainLoop();
        }

        void enqueue(std::string bytes) {
            if (closed)
                return;
            bool split;
            {
                std::lock_guard lock(server.mutex);
                split = server.splitWrites;
            }
            // Each byte becomes an entry and so a write of its own: 5 bytes give 5 outbox entries.
            if (split) {
                for (char c : bytes)
                    outbox.emplace_back(1, c);
            } else {
                outbox.push_back(std::move(bytes));
            }
            pump();
        }

        // Starts at most one write, since asio allows no second async_write on a stream before the
        // first completes; onWritten() calls it again for the next entry.
        void pump() {
            if (closed || writing || !ready || outbox.empty())
                return;
            std::optional<size_t> limit;
            {
                std::lock_guard lock(server.mutex);
                limit = server.disconnectAfterBytes;
            }
            std::string& next = outbox.front();
            if (limit) {
                // A limit of 0, or one lowered to what has already gone out, closes the connection
                // here at the next attempt to send.
                if (sent >= *limit)
                    return close();
                // With a limit of 10 and 8 bytes sent, an entry of 5 is cut to 2; onWritten() then
                // reaches 10 and closes.
                if (next.size() > *limit - sent)
                    next.resize(*limit - sent);
            }
            writing = true;
            auto self = shared_from_this();
            auto done = [self](const std::error_code& ec, size_t n) { self->onWritten(ec, n); };
            if (tls)
                asio::async_write(*tls, asio::buffer(next), done);
            else
                asio::async_write(socket, asio::buffer(next), done);
        }

        void onWritten(const std::error_code& ec, size_t n) {
            writing = false;
            if (closed)
                return;
            if (ec)
                return close();
            sent += n;
            // Only now may the entry go: the write was reading from its storage.
            outbox.pop_front();
            std::optional<size_t> limit;
            {
                std::lock_guard lock(server.mutex);
                limit = server.disconnectAfterBytes;
            }
            if (limit && sent >= *limit)
                return close();
            pump();
        }

        // Later calls do nothing, so openConnections falls once per session. Pending handlers
        // still run afterwards and leave at their closed check.
        void close() {
            if (closed)
                return;
            closed = true;
            std::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            {
                std::lock_guard lock(server.mutex);
                --server.openConnections;
            }
            wakeMainLoop();
        }
    };

    // The port is known and the first accept is queued before the thread starts, so nothing here
    // needs a lock and a client can connect as soon as the constructor returns.
    explicit Impl(Transport transport) : work(io.get_executor()), acceptor(io) {
        if (transport != Transport::Plain) {
            const auto& pair = TestPki::instance().serverPair(transport);
            sslContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
            sslContext->use_certificate_chain_file(pair.certificate.string());
            sslContext->use_private_key_file(pair.key.string(), asio::ssl::context::pem);
        }
        // Port 0 lets the kernel pick a free one, which local_endpoint() reports after the bind.
        tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        accept();
        thread = std::thread([this] { io.run(); });
    }

    // Resetting the work guard is not enough: the pending accept and reads would keep run() going,
    // so stop() ends it. The members may be destroyed only after the join.
    ~Impl() {
        work.reset();
        io.stop();
        if (thread.joinable())
            thread.join();
    }

    // Takes one connection and then queues itself for the next; an error ends the accepting.
    void accept() {
        acceptor.async_accept([this](const std::error_code& ec, tcp::socket socket) {
            if (ec)
                return;
            auto session = std::make_shared<Session>(*this, std::move(socket));
            {
                std::lock_guard lock(mutex);
                ++connections;
                ++openConnections;
            }
            sessions.push_back(session);
            session->start();
            wakeMainLoop();
            accept();
        });
    }

    // Runs on the server's thread.
    template <class Action> void run(Action action) { asio::post(io, std::move(action)); }

    // Sessions are listed in order of acceptance, so the search runs from the back. Closed ones
    // stay in the list and are skipped; null means none is open.
    std::shared_ptr<Session> newestSession() {
        for (auto it = sessions.rbegin(); it != sessions.rend(); ++it)
            if (!(*it)->closed)
                return *it;
        return nullptr;
    }

    // Declared before the io_context: sessions still queued there use it until the context goes.
    std::unique_ptr<asio::ssl::context> sslContext;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    tcp::acceptor acceptor;
    uint16_t port = 0;
    std::thread thread;
    // Server thread only. Held here too: a session that neither reads nor writes must stay open.
    std::vector<std::shared_ptr<Session>> sessions;

    // Guards the fields below, which the test's thread and the server's thread both use.
    mutable std::mutex mutex;
    std::optional<std::string> synAckClientId = std::string("fake-client-id");
    bool answersHeartbeats = true;
    bool silent = false;
    bool reading = true;
    bool splitWrites = false;
    std::optional<size_t> disconnectAfterBytes;
    std::vector<Vaxo> log;
    size_t connections = 0;
    size_t openConnections = 0;
    size_t failedHandshakes = 0;
};

FakePushServer::FakePushServer(Transport transport) : impl_(std::make_unique<Impl>(transport)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
FakePushServer::~FakePushServer() = default;

// Needs no lock: the port is set once, before the constructor returns.
uint16_t FakePushServer::port() const {
    return impl_->port;
}

void FakePushServer::setSynAckClientId(std::optional<std::string> clientId) {
    std::lock_guard lock(impl_->mutex);
    impl_->synAckClientId = std::move(clientId);
}

void FakePushServer::setAnswersHeartbeats(bool answers) {
    std::lock_guard lock(impl_->mutex);
    impl_->answersHeartbeats = answers;
}

void FakePushServer::setSilent(bool silent) {
    std::lock_guard lock(impl_->mutex);
    impl_->silent = silent;
}

// Turning reading off does not cancel a pending read, so one more chunk of up to 4096 bytes can
// still arrive. Turning it on has to restart the sessions, on the thread that owns their list.
void FakePushServer::setReading(bool reading) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->reading = reading;
    }
    if (reading)
        impl_->run([impl = impl_.get()] {
            for (auto& s : impl->sessions)
                s->beginRead();
        });
}

void FakePushServer::setSplitWrites(bool byteByByte) {
    std::lock_guard lock(impl_->mutex);
    impl_->splitWrites = byteByByte;
}

// Each connection compares the limit with its own total when it next starts or finishes a write;
// setting it closes nothing by itself.
void FakePushServer::setDisconnectAfterBytes(std::optional<size_t> bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->disconnectAfterBytes = bytes;
}

void FakePushServer::sendPacket(const Vaxo& packet) {
    sendBytes(QBPushMessageBuildHelper::buildDataForProtoBufObject(packet));
}

// Joined into one string, the frames make a single outbox entry and thus one write, unless
// splitWrites takes it apart.
void FakePushServer::sendPackets(const std::vector<Vaxo>& packets) {
    std::string bytes;
    for (const auto& p : packets)
        bytes += QBPushMessageBuildHelper::buildDataForProtoBufObject(p);
    sendBytes(std::move(bytes));
}

// Returns before anything is sent. The newest open session is looked up when the action runs; if
// there is none, the bytes are dropped.
void FakePushServer::sendBytes(std::string bytes) {
    impl_->run([impl = impl_.get(), bytes = std::move(bytes)]() mutable {
        if (auto s = impl->newestSession())
            s->enqueue(std::move(bytes));
    });
}

// Also asynchronous: openConnectionCount() falls only once the action has run.
void FakePushServer::disconnectClients() {
    impl_->run([impl = impl_.get()] {
        for (auto& s : impl->sessions)
            s->close();
    });
}

Vaxo FakePushServer::synAck(const std::string& clientId) {
    Vaxo p;
    p.set_type(VaxoTypeSynAck);
    p.set_clientid(clientId);
    return p;
}

Vaxo FakePushServer::heartbeat() {
    Vaxo p;
    p.set_type(VaxoTypeHeartbeat);
    return p;
}

Vaxo FakePushServer::reroute() {
    Vaxo p;
    p.set_type(VaxoTypeReroute);
    return p;
}

Vaxo FakePushServer::reconnect() {
    Vaxo p;
    p.set_type(VaxoTypeReconnect);
    return p;
}

Vaxo FakePushServer::business(uint64_t messageId, int32_t dataType, std::string data, bool compress) {
    Vaxo p;
    p.set_type(VaxoTypeBusiness);
    p.set_msgid(messageId);
    p.set_datatype(dataType);
    p.set_ziptype(compress ? VaxoZipTypeGzip : VaxoZipTypeNone);
    p.set_bussdata(compress ? gzip(data) : std::move(data));
    return p;
}

std::string FakePushServer::gzip(std::string_view data) {
    z_stream zs{};
    // 16 + 15 window bits: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: deflateInit2");
    // deflateBound() gives the largest possible output for this input, so one deflate() call with
    // Z_FINISH can complete the stream.
    std::string out(deflateBound(&zs, data.size()) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    // total_out is read before deflateEnd(), and rc is checked after it, so the stream's memory is
    // freed on failure too.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gzip: deflate");
    return out;
}

// Returns a copy, so the caller can look through it while the server's thread goes on logging.
std::vector<Vaxo> FakePushServer::receivedPackets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

size_t FakePushServer::receivedCount(VaxoType type) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<size_t>(
        std::count_if(impl_->log.begin(), impl_->log.end(), [type](const Vaxo& p) { return p.type() == type; }));
}

size_t FakePushServer::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->connections;
}

size_t FakePushServer::openConnectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->openConnections;
}

size_t FakePushServer::failedHandshakeCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->failedHandshakes;
}

// Empties the packet log only; the connection and handshake counts keep running.
void FakePushServer::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

} // namespace testing_support
