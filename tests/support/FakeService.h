#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// How a fake server talks to its clients; shared by the HTTP and the push fakes.
enum class TestTransport {
    Plain,
    Tls,          // certificate for 127.0.0.1 / localhost from the test CA
    TlsWrongHost, // certificate of the test CA for another host name
    TlsUnknownCa, // certificate for 127.0.0.1 from a CA the client does not trust
};

// Certificates made with OpenSSL when first asked for, in a temporary folder that lives as long as the
// process: a test CA, a server certificate it signs for 127.0.0.1 and localhost, one it signs for another
// host name, and one for 127.0.0.1 signed by a second CA that clients do not trust.
class TestPki {
public:
    struct KeyPair {
        std::filesystem::path certificate; // PEM
        std::filesystem::path key;         // PEM
    };

    static const TestPki& instance();
    // The certificate and key a fake server presents for transport (not Plain).
    const KeyPair& serverPair(TestTransport transport) const;

    std::filesystem::path caFile; // the CA clients are told to trust
    KeyPair server;               // 127.0.0.1 / localhost, signed by the test CA
    KeyPair wrongHost;            // signed by the test CA for "wrong-host.invalid" only
    KeyPair unknownCa;            // 127.0.0.1 / localhost, signed by a CA nobody trusts
    std::filesystem::path otherCaFile;

private:
    TestPki() = default;
};

// One reply of the fake service. Build with the helpers, adjust with the with... setters.
struct FakeReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A real wait on the server before answering; only for provoking client time-outs, keep it short.
    double delaySeconds = 0;
    // Close the connection without answering.
    bool disconnect = false;
    // Wait for FakeService::releaseHeld() (or the service's stop) before answering.
    bool held = false;

    // The service's envelope {"ret":ret,"msg":msg,"data":data}, as text/plain like the real service. A null
    // data (what `{}` converts to) is sent as {}; other shapes go through json().
    static FakeReply envelope(const nlohmann::json& data = nlohmann::json::object(), int ret = 1,
                              const std::string& msg = "");
    // Any JSON value as the whole body.
    static FakeReply json(const nlohmann::json& value, std::string contentType = "text/plain; charset=utf-8");
    static FakeReply text(std::string body, std::string contentType = "text/plain; charset=utf-8");
    static FakeReply bytes(std::string body, std::string contentType = "application/octet-stream");
    static FakeReply closeConnection();

    FakeReply& withStatus(int s) { return status = s, *this; }
    FakeReply& withContentType(std::string t) { return contentType = std::move(t), *this; }
    FakeReply& withHeader(std::string name, std::string value) {
        return headers.emplace_back(std::move(name), std::move(value)), *this;
    }
    FakeReply& withDelay(double seconds) { return delaySeconds = seconds, *this; }
    FakeReply& heldUntilReleased() { return held = true, *this; }
};

// A part of a multipart/form-data request, in the order sent.
struct ReceivedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
    // The content parsed, for a field (no file name) whose content is JSON.
    std::optional<nlohmann::json> json;
};

struct ReceivedRequest {
    std::string method;
    std::string path; // without the query
    std::multimap<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // empty for multipart requests: see parts
    std::optional<nlohmann::json> json;
    std::vector<ReceivedPart> parts;
    // What the signature check said; true when no check is set.
    bool signatureAccepted = true;

    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::string> queryValue(const std::string& name) const;
    const ReceivedPart* part(std::string_view name) const;
};

// A slow network: each reply waits a random time between the two bounds before it goes out. Off unless the
// variable MORAVIN_REPLY_DELAY_MS holds "MIN-MAX" (or one number), in milliseconds; the demo service reads the
// same variable, so a whole suite can be run as a user far away meets the service.
struct SlowReplies {
    static constexpr const char* kVariable = "MORAVIN_REPLY_DELAY_MS";
    int minMilliseconds = 0;
    int maxMilliseconds = 0;

    // Nothing when the text is not MIN-MAX (or one number) within 0 to 10000.
    static std::optional<SlowReplies> fromText(std::string_view text);
    // Nothing when the variable is unset or empty; a text it cannot read is an error, not a fast run.
    static std::optional<SlowReplies> fromEnvironment();
    double nextSeconds() const;
};

// A scripted fake of the service on 127.0.0.1 and a free port, plain HTTP or HTTPS, answering each path
// with what the test set, logging every request it receives. Paths match exactly (no query); a path
// with nothing scripted answers 404. Every request received also posts an empty item to the main run loop,
// so a test waiting in loop().runUntil() on the log wakes up.
class FakeService {
public:
    using Transport = TestTransport;
    using Handler = std::function<FakeReply(const ReceivedRequest&)>;
    using SignatureCheck = std::function<bool(const ReceivedRequest&)>;

    explicit FakeService(Transport transport = Transport::Plain);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const;
    // "http://127.0.0.1:port" or "https://127.0.0.1:port".
    std::string baseUrl() const;
    // baseUrl() + path; the path starts with "/".
    std::string url(std::string_view path) const;

    // The reply of every request to the path from now on.
    void on(const std::string& path, FakeReply reply);
    // A reply computed per request (runs on a server thread).
    void on(const std::string& path, Handler handler);
    // Replies used once each, in order, before the path's standing reply.
    void enqueue(const std::string& path, FakeReply reply);

    // Requests failing the check are logged with signatureAccepted false and answered with the
    // rejection reply instead of the script.
    void setSignatureCheck(SignatureCheck check,
                           FakeReply rejection = FakeReply::text("bad signature").withStatus(403));

    // Lets every held reply go.
    void releaseHeld();

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedRequest> requestsTo(std::string_view path) const;
    size_t requestCount() const;
    void clearLog();

    // Stops answering; held and delayed replies end at once. Called by the destructor.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing_support
