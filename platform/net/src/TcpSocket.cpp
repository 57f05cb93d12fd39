/*
 * Carries a TCP stream, optionally wrapped in TLS, between a delegate on the main run loop and a
 * private I/O thread. TcpSocket keeps the public state, timers and unfinished writes; its requests
 * are posted to a Connection, whose pump() starts whatever the connection is ready for. Results
 * travel back through emit() to the handle methods, which call the delegate. TcpSocket's members
 * have no lock, so its methods belong on the main run loop. Raising generation_ cuts a socket off
 * from events that an ended connection has already posted.
 */
#include "platform/net/TcpSocket.h"

#include "platform/WeakCall.h"

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <spdlog/spdlog.h>

#include <array>
#include <deque>
#include <thread>

namespace platform {

// Supplies the message in makeError when neither an explicit text nor an error code is available.
std::string_view toString(TcpSocketError::Code code) {
    using Code = TcpSocketError::Code;
    switch (code) {
    case Code::BadParameter:
        return "bad parameter";
    case Code::AlreadyConnected:
        return "already connected";
    case Code::HostNotFound:
        return "host not found";
    case Code::ConnectTimedOut:
        return "connect timed out";
    case Code::ConnectionFailed:
        return "connection failed";
    case Code::ConnectionClosed:
        return "connection closed by peer";
    case Code::ConnectionLost:
        return "connection lost";
    case Code::WriteTimedOut:
        return "write timed out";
    case Code::TlsFailed:
        return "TLS failed";
    case Code::CertificateUntrusted:
        return "certificate untrusted";
    case Code::InvalidData:
        return "invalid data";
    }
    // Reached only by a value outside the cases above. With no default label, a compiler can warn
    // when a new code lacks a text.
    return "unknown";
}

namespace {

using asio::ip::tcp;

// The message is picked in order: the explicit text, then the text of ec, then the fixed text of
// the code. A bare WriteTimedOut therefore reads "write timed out", while a failed certificate
// check passes OpenSSL's reason and shows that.
TcpSocketError makeError(TcpSocketError::Code code, const std::error_code& ec = {}, std::string message = {}) {
    TcpSocketError error;
    error.code = code;
    // Only operating system errors are copied as a number. A TLS library code belongs to another
    // category, and its value would be misread as a system error.
    if (ec.category() == asio::system_category())
        error.systemError = ec.value();
    error.message = message.empty() ? (ec ? ec.message() : std::string(toString(code))) : std::move(message);
    return error;
}

} // namespace

// The I/O thread and the connection it drives. Everything in Connection runs on that thread; results reach
// the socket on the main run loop, tagged with the generation they belong to.
struct TcpSocket::Io {
    // Handlers capture a shared pointer to the Connection, so it outlives the operations it has
    // started. It must be created through a shared_ptr, since start() and later steps call
    // shared_from_this().
    struct Connection : std::enable_shared_from_this<Connection> {
        Connection(asio::io_context& context, std::weak_ptr<TcpSocket> owner, uint64_t generation, std::string host,
                   uint16_t port)
            : owner(std::move(owner)), generation(generation), host(std::move(host)), port(port), resolver(context),
              socket(context) {}

        std::weak_ptr<TcpSocket> owner;
        // Fixed at construction and compared with the socket's current number when an event
        // arrives.
        const uint64_t generation;
        const std::string host;
        const uint16_t port;
        tcp::resolver resolver;
        tcp::socket socket;
        std::unique_ptr<asio::ssl::context> sslContext;
        // Refers to socket and uses sslContext, so it is declared after both and is destroyed
        // before them.
        std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
        TlsSettings tlsSettings;

        bool connected = false;
        bool closed = false;
        bool tlsRequested = false;
        bool handshaking = false;
        bool secure = false;
        bool reading = false;
        bool writing = false;
        // One tag per requested read, oldest first. The front tag belongs to the read in progress.
        std::deque<long> reads;
        // Write id and bytes, oldest first. The front entry stays here while it is being sent
        // because the operation reads directly from its string, and appending to a deque leaves
        // that string where it is.
        std::deque<std::pair<uint64_t, std::string>> writes;
        std::array<char, 16 * 1024> chunk{};

        // Hands an event to the main run loop. The owner is locked there and not on the I/O
        // thread, so this thread never holds the last reference to the socket, whose destructor
        // joins it. The locked pointer also keeps the socket alive while the event runs.
        template <class Event> void emit(Event event) {
            RunLoop::main().post([owner = owner, generation = generation, event = std::move(event)]() mutable {
                auto socket = owner.lock();
                if (socket && socket->generation_ == generation)
                    event(*socket);
            });
        }

        void start() {
            auto self = shared_from_this();
            resolver.async_resolve(host, std::to_string(port), tcp::resolver::numeric_service,
                                   [self](const std::error_code& ec, const tcp::resolver::results_type& results) {
                                       self->onResolved(ec, results);
                                   });
        }

        void onResolved(const std::error_code& ec, const tcp::resolver::results_type& results) {
            // Closing does not stop a completion that is already queued, so each completion
            // handler checks this flag first.
            if (closed)
                return;
            if (ec)
                return close(makeError(TcpSocketError::Code::HostNotFound, ec));
            auto self = shared_from_this();
            // Tries the resolved endpoints one after another; an error arrives here only when none
            // of them accepted the connection.
            asio::async_connect(socket, results,
                                [self](const std::error_code& e, const tcp::endpoint&) { self->onConnected(e); });
        }

        void onConnected(const std::error_code& ec) {
            if (closed)
                return;
            if (ec)
                return close(makeError(TcpSocketError::Code::ConnectionFailed, ec));
            connected = true;
            std::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            emit([](TcpSocket& s) { s.handleConnected(); });
            // Starts what was requested while connecting: the handshake if TLS was asked for,
            // otherwise the queued reads and writes.
            pump();
        }

        void requestTls(TlsSettings settings) {
            // The first request wins; later settings are dropped, even if the handshake has not
            // begun yet.
            if (tlsRequested)
                return;
            tlsRequested = true;
            tlsSettings = std::move(settings);
            pump();
        }

        void queueRead(long tag) {
            reads.push_back(tag);
            pump();
        }

        void queueWrite(uint64_t id, std::string data) {
            writes.emplace_back(id, std::move(data));
            pump();
        }

        // Called after each change that could let work proceed. It starts at most one read and one
        // write at a time, and the two directions do not wait for each other. Once TLS is
        // requested, requests not yet started stay queued until the handshake succeeds.
        void pump() {
            if (closed || !connected)
                return;
            if (tlsRequested && !secure) {
                if (!handshaking)
                    handshake();
                return;
            }
            if (!reading && !reads.empty())
                read();
            if (!writing && !writes.empty())
                write();
        }

        void handshake() {
            handshaking = true;
            sslContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
            SSL_CTX_set_min_proto_version(sslContext->native_handle(), TLS1_2_VERSION);
            std::error_code ec;
            // A given CA file replaces the system's certificate store; the default paths are not
            // loaded as well.
            if (tlsSettings.caFile.empty())
                sslContext->set_default_verify_paths(ec);
            else
                sslContext->load_verify_file(tlsSettings.caFile.string(), ec);
            if (ec)
                return close(makeError(TcpSocketError::Code::TlsFailed, ec, "cannot load the trusted certificates"));

            tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(socket, *sslContext);
            tls->set_verify_mode(asio::ssl::verify_peer);
            SSL* ssl = tls->native_handle();
            // The certificate is checked against peerName if set, which allows connecting to one
            // host while expecting another's certificate.
            const std::string& name = tlsSettings.peerName.empty() ? host : tlsSettings.peerName;
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
            std::error_code notAddress;
            asio::ip::make_address(name, notAddress);
            bool nameSet;
            // An address is matched against the IP entries of the certificate. It is not sent as
            // the TLS server name, which is defined for DNS names only.
            if (!notAddress) {
                nameSet = X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) == 1;
            } else {
                // A wildcard must fill a whole label: a lone star can match, but a pattern such as
                // ww* cannot.
                X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                nameSet = X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) == 1 &&
                          SSL_set_tlsext_host_name(ssl, name.c_str()) == 1;
            }
            // Without an expected name, a valid certificate for some other host would pass, so the
            // connection ends here.
            if (!nameSet)
                return close(makeError(TcpSocketError::Code::TlsFailed, {}, "bad peer name for TLS"));

            auto self = shared_from_this();
            tls->async_handshake(asio::ssl::stream_base::client,
                                 [self](const std::error_code& e) { self->onHandshake(e); });
        }

        void onHandshake(const std::error_code& ec) {
            handshaking = false;
            if (closed)
                return;
            if (ec) {
                // The handshake error alone does not tell a rejected certificate from a protocol
                // failure. The verify result does, and it also gives the reason for the message.
                long verify = SSL_get_verify_result(tls->native_handle());
                if (verify != X509_V_OK)
                    return close(makeError(TcpSocketError::Code::CertificateUntrusted, {},
                                           X509_verify_cert_error_string(verify)));
                return close(makeError(TcpSocketError::Code::TlsFailed, ec));
            }
            secure = true;
            emit([](TcpSocket& s) { s.handleSecured(); });
            pump();
        }

        // Takes whatever is available, up to the 16384 bytes of chunk. If 20000 bytes arrive and
        // tags 1 and 2 are queued, tag 1 gets at most 16384 and the rest waits for later reads.
        void read() {
            reading = true;
            auto self = shared_from_this();
            auto done = [self](const std::error_code& ec, size_t n) { self->onRead(ec, n); };
            // pump() holds reads back until the handshake is done, so an existing tls stream is
            // ready for data here.
            if (tls)
                tls->async_read_some(asio::buffer(chunk), done);
            else
                socket.async_read_some(asio::buffer(chunk), done);
        }

        void onRead(const std::error_code& ec, size_t n) {
            reading = false;
            if (closed)
                return;
            if (ec) {
                // Both codes mean the peer has ended the stream; stream_truncated is a TLS stream
                // that ended without its closing message. The delegate hears first that reading is
                // over, then that the connection is closed. If it disconnects in the first call,
                // the changed generation drops the second event.
                if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated) {
                    emit([](TcpSocket& s) { s.handleReadClosed(); });
                    return close(makeError(TcpSocketError::Code::ConnectionClosed, {}));
                }
                return close(makeError(TcpSocketError::Code::ConnectionLost, ec));
            }
            // Cannot be empty: read() starts only with a queued tag, and only this method or
            // close() removes tags.
            long tag = reads.front();
            reads.pop_front();
            // The bytes are copied because the next read may overwrite chunk before the main run
            // loop handles this event.
            emit([data = std::string(chunk.data(), n), tag](TcpSocket& s) { s.handleRead(data, tag); });
            pump();
        }

        // async_write finishes only when the whole string is sent or an error occurs, so one
        // completion stands for one writeData call.
        void write() {
            writing = true;
            auto self = shared_from_this();
            auto done = [self](const std::error_code& ec, size_t) { self->onWritten(ec); };
            auto buffer = asio::buffer(writes.front().second);
            if (tls)
                asio::async_write(*tls, buffer, done);
            else
                asio::async_write(socket, buffer, done);
        }

        void onWritten(const std::error_code& ec) {
            writing = false;
            if (closed)
                return;
            if (ec)
                return close(makeError(TcpSocketError::Code::ConnectionLost, ec));
            uint64_t id = writes.front().first;
            writes.pop_front();
            emit([id](TcpSocket& s) { s.handleWritten(id); });
            pump();
        }

        // With an error the socket hears of it; without one the socket ended the connection itself.
        void close(std::optional<TcpSocketError> error) {
            if (closed)
                return;
            // Set before anything is cancelled, so that the aborted operations' handlers return
            // early and only the first error is reported. Queued reads and writes are dropped
            // without individual notice.
            closed = true;
            resolver.cancel();
            std::error_code ignored;
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
            reads.clear();
            writes.clear();
            if (error)
                emit([error = std::move(*error)](TcpSocket& s) { s.handleClosed(error); });
        }
    };

    // The work guard keeps run() from returning while there is nothing to do, for example between
    // two reads.
    Io() : work(context.get_executor()), thread([this] { context.run(); }) {}

    ~Io() {
        work.reset();
        // Makes run() return without working through the remaining handlers. After the join no
        // handler can run, so the connection can be released from this thread.
        context.stop();
        if (thread.joinable())
            thread.join();
        // Handlers still queued hold the connection; they go with the context, after this reference.
        connection.reset();
    }

    template <class Action> void onConnection(Action action) {
        if (!connection)
            return;
        // The action holds its own reference to the connection and runs on the I/O thread, which
        // keeps Connection's fields free of locks.
        asio::post(context, [c = connection, action = std::move(action)]() mutable { action(*c); });
    }

    // Declared first so that it is destroyed last; the guard, the thread and the connection all
    // use it.
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::thread thread;
    std::shared_ptr<Connection> connection;
};

TcpSocket::TcpSocket() = default;

TcpSocket::~TcpSocket() {
    ++generation_;
    cancelTimers();
    // Blocks until the I/O thread has finished the handler it is running.
    io_.reset();
}

// The timers and handlers call weak_from_this() and shared_from_this(), which need an owning
// shared_ptr from the start. The delegate is held weakly, so it may go away before the socket.
std::shared_ptr<TcpSocket> TcpSocket::create(std::weak_ptr<TcpSocketDelegate> delegate) {
    std::shared_ptr<TcpSocket> socket(new TcpSocket());
    socket->delegate_ = std::move(delegate);
    return socket;
}

// The returned error covers only a request that cannot start. Resolving and connection failures
// come later through socketDidDisconnect.
std::optional<TcpSocketError> TcpSocket::connectToHost(const std::string& host, uint16_t port, double timeoutSeconds) {
    // No method here returns the state to Idle, so one object serves one connection. A call after
    // a disconnect also gets AlreadyConnected.
    if (state_ != State::Idle)
        return makeError(TcpSocketError::Code::AlreadyConnected);
    if (host.empty() || port == 0)
        return makeError(TcpSocketError::Code::BadParameter, {}, "connect needs a host and a port");

    state_ = State::Connecting;
    host_ = host;
    port_ = port;
    // Raised before the Connection is built, because the Connection keeps this number for its
    // whole life.
    ++generation_;
    io_ = std::make_unique<Io>();
    io_->connection = std::make_shared<Io::Connection>(io_->context, weak_from_this(), generation_, host, port);
    io_->onConnection([](Io::Connection& c) { c.start(); });

    // Zero or a negative value means no limit of our own. The timer covers resolving and
    // connecting, but not a TLS handshake, since handleConnected stops it.
    if (timeoutSeconds > 0) {
        std::weak_ptr<TcpSocket> weak = weak_from_this();
        connectTimer_ = RunLoop::main().scheduleTimer(
            timeoutSeconds, false, platform::weakCall(weak, [](TcpSocket& self, Timer&) { self.onConnectTimeout(); }),
            RunLoopMode::Common);
    }
    return std::nullopt;
}

void TcpSocket::startTLS(TlsSettings settings) {
    if (state_ != State::Connecting && state_ != State::Connected)
        return;
    io_->onConnection(
        [settings = std::move(settings)](Io::Connection& c) mutable { c.requestTls(std::move(settings)); });
}

// Allowed while still connecting; the tag then waits in the connection's queue.
void TcpSocket::readData(long tag) {
    if (state_ != State::Connecting && state_ != State::Connected)
        return;
    io_->onConnection([tag](Io::Connection& c) { c.queueRead(tag); });
}

void TcpSocket::writeData(std::string data, double timeoutSeconds, long tag) {
    if (state_ != State::Connecting && state_ != State::Connected)
        return;
    // Callers may reuse a tag, so a separate number identifies the write when its completion or
    // timeout arrives.
    uint64_t id = ++nextWriteId_;
    // The clock starts at this call, so time spent connecting, in the handshake or behind earlier
    // writes counts towards the timeout.
    PendingWrite pending{tag, RunLoop::main().now(), nullptr};
    if (timeoutSeconds > 0)
        pending.timer = scheduleWriteTimeout(id, timeoutSeconds);
    pendingWrites_.emplace(id, std::move(pending));
    io_->onConnection([id, data = std::move(data)](Io::Connection& c) mutable { c.queueWrite(id, std::move(data)); });
}

// The delegate is told in a later run loop turn, not from inside this call, and gets no error. The
// weak pointer lets the socket be destroyed before then.
void TcpSocket::disconnect() {
    if (state_ != State::Connecting && state_ != State::Connected)
        return;
    endConnection();
    std::weak_ptr<TcpSocket> weak = weak_from_this();
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto delegate = self->delegate_.lock())
            delegate->socketDidDisconnect(*self, std::nullopt);
    });
}

void TcpSocket::endConnection() {
    state_ = State::Disconnected;
    // Events the I/O thread has posted, or posts before it handles the close, now fail the check
    // in emit().
    ++generation_;
    secure_ = false;
    cancelTimers();
    // Closing without an error emits nothing; the caller of this method informs the delegate.
    if (io_)
        io_->onConnection([](Io::Connection& c) { c.close(std::nullopt); });
}

void TcpSocket::cancelTimers() {
    if (connectTimer_) {
        connectTimer_->invalidate();
        connectTimer_.reset();
    }
    for (auto& [id, pending] : pendingWrites_)
        if (pending.timer)
            pending.timer->invalidate();
    // With the entries gone, a late completion or timeout finds no id and does nothing.
    pendingWrites_.clear();
}

void TcpSocket::handleConnected() {
    if (state_ != State::Connecting)
        return;
    // The delegate may drop its reference to the socket during the callback; this one keeps the
    // object alive until the method returns.
    auto self = shared_from_this();
    if (connectTimer_) {
        connectTimer_->invalidate();
        connectTimer_.reset();
    }
    state_ = State::Connected;
    if (auto delegate = delegate_.lock())
        delegate->socketDidConnect(*this, host_, port_);
}

void TcpSocket::handleSecured() {
    auto self = shared_from_this();
    secure_ = true;
    if (auto delegate = delegate_.lock())
        delegate->socketDidSecure(*this);
}

void TcpSocket::handleRead(const std::string& data, long tag) {
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->socketDidRead(*this, data, tag);
}

void TcpSocket::handleWritten(uint64_t writeId) {
    auto it = pendingWrites_.find(writeId);
    if (it == pendingWrites_.end())
        return;
    long tag = it->second.tag;
    if (it->second.timer)
        it->second.timer->invalidate();
    // Erased before the delegate is called, since the delegate may add writes or disconnect, which
    // changes the map.
    pendingWrites_.erase(it);
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->socketDidWrite(*this, tag);
}

void TcpSocket::handleReadClosed() {
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock())
        delegate->socketDidCloseReadStream(*this);
}

void TcpSocket::handleClosed(std::optional<TcpSocketError> error) {
    // Keeps the delegate from hearing of a second end.
    if (state_ == State::Disconnected)
        return;
    auto self = shared_from_this();
    state_ = State::Disconnected;
    // The connection has already closed itself, so this does the bookkeeping of endConnection()
    // without posting another close.
    ++generation_;
    secure_ = false;
    cancelTimers();
    if (auto delegate = delegate_.lock())
        delegate->socketDidDisconnect(*this, error);
}

void TcpSocket::onConnectTimeout() {
    connectTimer_.reset();
    if (state_ != State::Connecting)
        return;
    closeWithError(makeError(TcpSocketError::Code::ConnectTimedOut));
}

// Lets the delegate extend a slow write. With a timeout of 30 and a returned extension of 10, the
// timer fires again about 10 seconds later and reports an elapsed time near 40, because startTime
// is not reset. An answer of zero or less, or a missing delegate, ends the whole connection, not
// just this write.
void TcpSocket::onWriteTimeout(uint64_t writeId) {
    auto it = pendingWrites_.find(writeId);
    if (it == pendingWrites_.end())
        return;
    auto self = shared_from_this();
    long tag = it->second.tag;
    double elapsed = RunLoop::main().now() - it->second.startTime;
    double extension = 0;
    if (auto delegate = delegate_.lock())
        extension = delegate->socketShouldTimeoutWrite(*this, tag, elapsed);

    // The delegate may have ended the connection, or the write may have finished meanwhile.
    it = pendingWrites_.find(writeId);
    if (it == pendingWrites_.end() || state_ == State::Disconnected)
        return;
    if (extension > 0) {
        it->second.timer = scheduleWriteTimeout(writeId, extension);
        return;
    }
    closeWithError(makeError(TcpSocketError::Code::WriteTimedOut));
}

TimerRef TcpSocket::scheduleWriteTimeout(uint64_t writeId, double seconds) {
    std::weak_ptr<TcpSocket> weak = weak_from_this();
    return RunLoop::main().scheduleTimer(
        seconds, false, platform::weakCall(weak, [writeId](TcpSocket& self, Timer&) { self.onWriteTimeout(writeId); }),
        RunLoopMode::Common);
}

// For ends decided on the main run loop, such as timeouts. endConnection() silences the connection
// first, so the delegate receives this error and no second report from the I/O thread.
void TcpSocket::closeWithError(TcpSocketError error) {
    if (state_ == State::Disconnected)
        return;
    auto self = shared_from_this();
    spdlog::info("socket to {}:{} ends: {}", host_, port_, error.message);
    endConnection();
    if (auto delegate = delegate_.lock())
        delegate->socketDidDisconnect(*this, error);
}

} // namespace platform
