/*
 * Runs an HTTP or HTTPS server inside the test process and answers GET and POST requests from
 * scripts the test sets per path. A library worker calls handle(), which records the request, lets
 * choose() pick a reply, logs the entry, waits if the reply is held or delayed, then answers or
 * cuts the connection. Scripts, log and stop flag are shared by workers and test under one mutex.
 * The constructor returns once the server listens; stop() wakes waiting workers before it joins.
 * The throwaway certificates for the TLS variants are made here too.
 */
#include "support/FakeService.h"

#include "platform/RunLoop.h"
#include "support/PlatformTest.h"

#include "LocalCertificates.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace testing_support {

namespace {

// A worker per connection, made only when every worker is busy: most tests open one or two connections, and a
// pool of 48 threads made up front for each fake service was most of the suites' system time under the
// sanitizers.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(size_t limit) : limit_(limit) {}
    ~GrowingPool() override = default;

    // With one idle worker, a first job compares 1 > 1 and just wakes it; a second job queued
    // before that worker has taken the first compares 2 > 1 and starts a thread. At the limit,
    // jobs wait until a worker is free.
    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(fn));
        // Idle workers already woken still count as idle until they take a job: compare with the queue.
        if (jobs_.size() > idle_ && threads_.size() < limit_ && !stopping_)
            threads_.emplace_back([this] { work(); });
        else
            wake_.notify_one();
    }

    // Workers empty the queue before they leave, so jobs already queued still run. The joins
    // happen without the lock, which the workers need to finish.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // No worker is added once stopping: the list is stable.
        for (auto& t : threads_)
            t.join();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            --idle_;
            if (jobs_.empty())
                return;
            auto fn = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocked so that other workers and enqueue() can go on while the job runs, which may
            // be as long as a connection stays open.
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    const size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

} // namespace

// ---- certificates

const TestPki::KeyPair& TestPki::serverPair(TestTransport transport) const {
    // Whatever is neither Tls nor TlsWrongHost gets the unknownCa pair, Plain included, so callers
    // deal with Plain first.
    return transport == TestTransport::Tls ? server : transport == TestTransport::TlsWrongHost ? wrongHost : unknownCa;
}

const TestPki& TestPki::instance() {
    namespace certs = local_certificates;
    // Declared before pki so that it is destroyed after it. Both are made once, on first use, and
    // shared by the whole process.
    static TempDir folder;
    static const TestPki pki = [] {
        TestPki p;
        const auto& dir = folder.path();
        const std::string localNames = certs::altNamesFor({"127.0.0.1", "localhost"});
        constexpr long kValidDays = 7;
        constexpr const char* kOrganization = "Moravin Tests";

        // EC keys: fast to make, so every test run gets fresh ones.
        auto caKey = certs::makeKey();
        auto ca = certs::makeAuthority({kOrganization, "Moravin Test CA"}, caKey.get(), kValidDays);
        // This authority's certificate is not in caFile, so a client that relies on caFile rejects
        // what it signs.
        auto otherCaKey = certs::makeKey();
        auto otherCa = certs::makeAuthority({kOrganization, "Untrusted Test CA"}, otherCaKey.get(), kValidDays);

        // Makes a fresh key, has the issuer sign a certificate for it and writes both to files.
        // Only the paths are kept, since the servers load the pair from disk.
        auto leaf = [&](const char* stem, const char* cn, const std::string& names, X509* issuer, EVP_PKEY* issuerKey) {
            auto key = certs::makeKey();
            auto cert =
                certs::makeServerCertificate({kOrganization, cn}, key.get(), issuer, issuerKey, names, kValidDays);
            KeyPair pair{dir / (std::string(stem) + ".pem"), dir / (std::string(stem) + ".key")};
            certs::writeCertificate(pair.certificate, cert.get());
            certs::writeKey(pair.key, key.get());
            return pair;
        };

        p.caFile = dir / "ca.pem";
        certs::writeCertificate(p.caFile, ca.get());
        p.otherCaFile = dir / "other-ca.pem";
        certs::writeCertificate(p.otherCaFile, otherCa.get());
        p.server = leaf("server", "127.0.0.1", localNames, ca.get(), caKey.get());
        // Signed by the same authority as server, so what fails is the host name check alone.
        p.wrongHost =
            leaf("wrong-host", "wrong-host.invalid", certs::altNamesFor({"wrong-host.invalid"}), ca.get(), caKey.get());
        // The names are right and the issuer is the other authority, so what fails is the chain
        // check alone.
        p.unknownCa = leaf("unknown-ca", "127.0.0.1", localNames, otherCa.get(), otherCaKey.get());
        return p;
    }();
    return pki;
}

// ---- replies and requests

FakeReply FakeReply::envelope(const nlohmann::json& data, int ret, const std::string& msg) {
    // `{}` converts to null; callers writing it mean "no data".
    return json(nlohmann::json{{"ret", ret}, {"msg", msg}, {"data", data.is_null() ? nlohmann::json::object() : data}});
}

// dump() throws on strings that are not valid UTF-8; bytes() takes such content as it is.
FakeReply FakeReply::json(const nlohmann::json& value, std::string contentType) {
    return text(value.dump(), std::move(contentType));
}

FakeReply FakeReply::text(std::string body, std::string contentType) {
    FakeReply r;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeReply FakeReply::bytes(std::string body, std::string contentType) {
    return text(std::move(body), std::move(contentType));
}

// handle() sees the flag and shuts the socket down instead of sending a response.
FakeReply FakeReply::closeConnection() {
    FakeReply r;
    r.disconnect = true;
    return r;
}

namespace {
// The sizes are compared first because std::equal() reads as many characters of b as a has. The
// casts are needed because std::tolower() is undefined for negative values other than EOF.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Text that is empty or not JSON gives nullopt and no exception. The text null gives a value
// holding JSON null, which is not the same as nullopt.
std::optional<nlohmann::json> parseJson(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// Gives the port in host byte order, or -1 for a descriptor that is no socket, has no peer when
// asked for one, or is neither IPv4 nor IPv6.
int socketPort(int fd, bool peer) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0)
        return -1;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return -1;
}

// Every socket of this process bound locally to the port: the listening one and the accepted connections.
template <class F> void forEachSocketOnPort(int port, F&& visit) {
    // With ec, a folder that cannot be opened gives an empty walk instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = std::atoi(entry.path().filename().c_str());
        if (socketPort(fd, false) != port)
            continue;
        int listening = 0;
        socklen_t len = sizeof(listening);
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0)
            continue;
        visit(fd, listening != 0);
    }
}

// The server's socket of a request: the TLS session knows it; for plain HTTP, find the connected socket
// whose ends match the request's addresses.
int connectionSocket(const httplib::Request& req, int serverPort) {
    if (req.ssl)
        return SSL_get_fd(req.ssl);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = std::atoi(entry.path().filename().c_str());
        // Both ends must match because the client's socket may be in this same process: for server
        // port 40000 and client port 50000, the server's socket is local 40000 with peer 50000,
        // the client's the reverse.
        if (socketPort(fd, false) == serverPort && socketPort(fd, true) == req.remote_port)
            return fd;
    }
    return -1;
}
} // namespace

std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (equalsIgnoringCase(k, name))
            return v;
    return std::nullopt;
}

std::optional<std::string> ReceivedRequest::queryValue(const std::string& name) const {
    auto it = query.find(name);
    if (it == query.end())
        return std::nullopt;
    return it->second;
}

// The pointer leads into parts, so it is valid only while this request exists and its parts are
// unchanged.
const ReceivedPart* ReceivedRequest::part(std::string_view name) const {
    for (const auto& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

// ---- the service

std::optional<SlowReplies> SlowReplies::fromText(std::string_view text) {
    // The whole part must be a number from 0 to 10000: from_chars() stops at the first character
    // that does not fit, and the end check then fails. An empty part fails too.
    auto number = [](std::string_view part) -> std::optional<int> {
        int value = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || value < 0 || value > 10000)
            return std::nullopt;
        return value;
    };
    const auto dash = text.find('-');
    auto low = number(text.substr(0, dash));
    // Without a dash both ends are the same: "50" gives 50 to 50 and "20-80" gives 20 to 80, while
    // "80-20", "5-" and "-5" give nullopt.
    auto high = dash == std::string_view::npos ? low : number(text.substr(dash + 1));
    if (!low || !high || *low > *high)
        return std::nullopt;
    return SlowReplies{*low, *high};
}

// An unset or empty variable means no added delay. A malformed one throws, and through Impl's
// initializer the FakeService constructor does too, so a mistyped range is noticed.
std::optional<SlowReplies> SlowReplies::fromEnvironment() {
    const char* text = std::getenv(kVariable);
    if (!text || !*text)
        return std::nullopt;
    auto slow = fromText(text);
    if (!slow)
        throw std::runtime_error(std::string(kVariable) + " is MIN-MAX milliseconds (0 to 10000), not \"" + text +
                                 "\"");
    return slow;
}

// Each thread has its own generator, so threads share no random state. Both ends are included: 20
// to 80 gives 0.020 to 0.080 seconds.
double SlowReplies::nextSeconds() const {
    thread_local std::mt19937 random{std::random_device{}()};
    return std::uniform_int_distribution<int>(minMilliseconds, maxMilliseconds)(random) / 1000.0;
}

struct FakeService::Impl {
    // choose() tries queued first, one reply per request, then standing, then handler. The two
    // on() overloads each clear what the other sets.
    struct Script {
        std::deque<FakeReply> queued;
        std::optional<FakeReply> standing;
        Handler handler;
    };

    Transport transport;
    std::optional<SlowReplies> slow = SlowReplies::fromEnvironment();
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    // Set when the listening call returns, so the constructor's wait also ends if listening
    // failed.
    std::atomic<bool> listenEnded{false};

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // Counts the calls of releaseHeld(). Held replies wait for the number to change, so there is
    // no flag to reset between releases.
    uint64_t releaseGeneration = 0;
    std::map<std::string, Script> scripts;
    SignatureCheck signatureCheck;
    FakeReply rejection;
    std::vector<ReceivedRequest> log;

    // reader is null for GET. For POST the body has to be pulled through it here, and may come in
    // several chunks.
    ReceivedRequest record(const httplib::Request& req, const httplib::ContentReader* reader) {
        ReceivedRequest r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [k, v] : req.params)
            r.query.emplace(k, v);
        for (const auto& [k, v] : req.headers)
            r.headers.emplace_back(k, v);
        if (reader && req.is_multipart_form_data()) {
            (*reader)(
                [&](const httplib::MultipartFormData& f) {
                    r.parts.push_back({f.name, f.filename, f.content_type, {}, std::nullopt});
                    return true;
                },
                [&](const char* data, size_t n) {
                    // Content follows the header of its part, so it belongs to the last part
                    // added.
                    r.parts.back().content.append(data, n);
                    return true;
                });
            for (auto& p : r.parts)
                if (p.fileName.empty())
                    p.json = parseJson(p.content);
        } else if (reader) {
            (*reader)([&](const char* data, size_t n) {
                r.body.append(data, n);
                return true;
            });
        } else {
            r.body = req.body;
        }
        r.json = parseJson(r.body);
        return r;
    }

    // The signature check and the handler are test code: they are copied under the lock and called
    // outside it, so they can use this service's own methods without a deadlock.
    FakeReply choose(ReceivedRequest& r) {
        SignatureCheck checkSignature;
        {
            std::lock_guard lock(mutex);
            checkSignature = signatureCheck;
        }
        // A rejected request does not reach the scripts, so it uses up no queued reply. The flag
        // set on r goes into the log with it.
        if (checkSignature && !checkSignature(r)) {
            r.signatureAccepted = false;
            std::lock_guard lock(mutex);
            return rejection;
        }
        Handler handler;
        {
            std::lock_guard lock(mutex);
            auto it = scripts.find(r.path);
            if (it == scripts.end())
                return FakeReply::text("not found").withStatus(404);
            auto& s = it->second;
            if (!s.queued.empty()) {
                FakeReply reply = std::move(s.queued.front());
                s.queued.pop_front();
                return reply;
            }
            if (s.standing)
                return *s.standing;
            handler = s.handler;
        }
        // A path known only through enqueue() has no handler, so once its queue is empty it gives
        // 404 like an unknown one.
        return handler ? handler(r) : FakeReply::text("not found").withStatus(404);
    }

    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
        ReceivedRequest r = record(req, reader);
        FakeReply reply = choose(r);
        // The release count is read with the log entry: a test that saw the request and released it is
        // never missed.
        uint64_t generation = 0;
        {
            std::lock_guard lock(mutex);
            generation = releaseGeneration;
            log.push_back(std::move(r));
        }
        // Wakes a test waiting in runUntil() on the log.
        platform::RunLoop::main().post([] {});

        {
            std::unique_lock lock(mutex);
            if (reply.held) {
                // If 3 was noted above, the next releaseHeld() makes it 4 and ends the wait.
                // stop() must end it too, or its join would wait for this worker forever.
                wake.wait(lock, [&] { return stopping || releaseGeneration != generation; });
            }
            double delay = reply.delaySeconds;
            if (slow)
                delay += slow->nextSeconds();
            // The mutex is free during the wait. Only stopping cuts the delay short; after a
            // wake-up by releaseHeld() the wait goes on.
            if (delay > 0)
                wake.wait_for(lock, std::chrono::duration<double>(delay), [&] { return stopping; });
        }
        if (reply.disconnect) {
            int fd = connectionSocket(req, port);
            // shutdown() rather than close(), because the library still owns the descriptor and
            // closes it itself.
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
            return;
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers)
            res.set_header(k, v);
        res.set_content(reply.body, reply.contentType);
    }
};

FakeService::FakeService(Transport transport) : impl_(std::make_unique<Impl>()) {
    // Writing to a connection the client already dropped must fail, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // The fields are set without the lock, as no other thread uses impl_ until the one below is
    // started.
    impl_->transport = transport;
    impl_->rejection = FakeReply::text("bad signature").withStatus(403);
    if (transport == Transport::Plain) {
        impl_->server = std::make_unique<httplib::Server>();
    } else {
        const auto& pair = TestPki::instance().serverPair(transport);
        impl_->server = std::make_unique<httplib::SSLServer>(pair.certificate.c_str(), pair.key.c_str());
    }
    auto& server = *impl_->server;
    if (!server.is_valid())
        throw std::runtime_error("fake service: server set-up failed");
    // Connections stay open for further requests, as the real service's do, so tests and benchmarks measure
    // the client rather than connection set-up; stop() ends idle ones. Each open connection holds a worker
    // while it waits, hence the pool is larger than the connections a client opens at once.
    server.set_keep_alive_max_count(100000);
    // A reply's header and body go out as separate writes: without this the body waits for the client's
    // delayed acknowledgement of the header, 40 ms a request.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(2);
    server.new_task_queue = [] { return new GrowingPool(48); };
    Impl* impl = impl_.get();
    // The pattern matches every path, so requests to unknown paths are logged as well and get
    // their 404 from choose().
    server.Get(".*", [impl](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res, nullptr); });
    server.Post(".*", [impl](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) { impl->handle(req, res, &reader); });
    // Bound before the thread starts, so the port is fixed when the constructor returns and port()
    // needs no lock.
    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0)
        throw std::runtime_error("fake service: cannot bind to 127.0.0.1");
    // The library listens with a backlog of 5, so a burst of connections would be dropped by the kernel and
    // retried a second later; listening again on Linux only raises the backlog.
    forEachSocketOnPort(impl_->port, [](int fd, bool listening) {
        if (listening)
            ::listen(fd, SOMAXCONN);
    });
    impl_->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listenEnded = true;
    });
    // stop() only reaches a server that is already listening.
    while (!server.is_running() && !impl_->listenEnded)
        std::this_thread::yield();
    if (!server.is_running()) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread would end the program.
        impl_->thread.join();
        throw std::runtime_error("fake service: cannot listen");
    }
}

FakeService::~FakeService() {
    stop();
}

// Can be called again, as the destructor does: the thread is then no longer joinable. The flag is
// set under the lock so that a worker about to wait cannot miss the wake-up.
void FakeService::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable()) {
        impl_->server->stop();
        // Workers wait on idle keep-alive connections until their time-out: end those connections now.
        forEachSocketOnPort(impl_->port, [](int fd, bool listening) {
            if (!listening)
                ::shutdown(fd, SHUT_RDWR);
        });
        // Comes last because the listening thread itself waits for the pool's workers, which the
        // steps above have set free.
        impl_->thread.join();
    }
}

int FakeService::port() const {
    return impl_->port;
}

std::string FakeService::baseUrl() const {
    return std::string(impl_->transport == Transport::Plain ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(impl_->port);
}

std::string FakeService::url(std::string_view path) const {
    // The path is appended as it stands, so it has to begin with a slash.
    return baseUrl() + std::string(path);
}

// Replaces the path's handler or earlier standing reply. Replies already queued stay and are used
// first.
void FakeService::on(const std::string& path, FakeReply reply) {
    std::lock_guard lock(impl_->mutex);
    auto& s = impl_->scripts[path];
    s.standing = std::move(reply);
    s.handler = nullptr;
}

// The handler runs on a worker thread, and for several requests at once if they overlap, so what
// it shares needs its own protection.
void FakeService::on(const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    auto& s = impl_->scripts[path];
    s.standing.reset();
    s.handler = std::move(handler);
}

void FakeService::enqueue(const std::string& path, FakeReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[path].queued.push_back(std::move(reply));
}

// An empty check accepts every request.
void FakeService::setSignatureCheck(SignatureCheck check, FakeReply rejection) {
    std::lock_guard lock(impl_->mutex);
    impl_->signatureCheck = std::move(check);
    impl_->rejection = std::move(rejection);
}

// Frees the held replies whose requests are logged by now; one logged later waits for the next
// call.
void FakeService::releaseHeld() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releaseGeneration;
    }
    impl_->wake.notify_all();
}

// Includes requests whose replies are still held or delayed, since handle() logs before it waits.
std::vector<ReceivedRequest> FakeService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<ReceivedRequest> FakeService::requestsTo(std::string_view path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ReceivedRequest> out;
    for (const auto& r : impl_->log)
        if (r.path == path)
            out.push_back(r);
    return out;
}

size_t FakeService::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log.size();
}

// Scripts, queued replies and the signature check stay as they are.
void FakeService::clearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

} // namespace testing_support
