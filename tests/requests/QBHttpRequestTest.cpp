/*
 * Drives the static calls of QBHttpRequest against a fake service on loopback and checks the
 * callbacks, the posted notifications and what went over the wire. A typical test scripts a reply
 * for a path, sends a request whose callbacks write into an Outcome, runs the main loop until an
 * answer is there, and compares the Outcome, the shared events list and the service's request log.
 * Time-outs come from moving a manual clock, while the traffic itself is real, so a request must
 * have reached the service before the clock moves. The callbacks refer to locals of the test, so
 * an answer has to arrive while those still exist.
 */
#include "RequestFixture.h"

#include "Base/QBHttpRequest/QBHTTPRequestOperationHandle.h"
#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

using nlohmann::json;
using request_tests::Outcome;
using testing_support::FakeReply;
using testing_support::LogCapture;

namespace {

// Well-formed JSON whose one peculiarity is its depth: 3 gives [[[]]]. A parser that rejects it
// does so for the nesting and not for a syntax error.
std::string deeplyNested(size_t depth = 100000) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A one-shot HTTP server on loopback that answers the first request with raw bytes and closes: for replies
// the fake service cannot make, such as a body shorter than its Content-Length.
class RawReplyServer {
public:
    // Binds and listens before the thread starts, so a client may connect as soon as the
    // constructor returns: the connection waits in the backlog until accept takes it.
    explicit RawReplyServer(std::string reply) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        // The port stays zero from the initialisation, which lets bind pick a free one;
        // getsockname then writes the chosen port back into addr.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last because the thread reads listener_. The reply is moved into the closure, so
        // it does not depend on the constructor's argument still being there.
        thread_ = std::thread([this, reply = std::move(reply)] {
            int fd = ::accept(listener_, nullptr, nullptr);
            // This is the way out when no client came: the destructor shuts the listener down,
            // accept fails and the thread ends.
            if (fd < 0)
                return;
            std::string request;
            char buffer[4096];
            // Reads up to the blank line that closes the request head. The search covers the whole
            // text so far because the four bytes may be split over two reads. A body is not waited
            // for, which is enough for a GET.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            (void)!::write(fd, reply.data(), reply.size());
            ::close(fd);
        });
    }
    // The order matters: the shutdown wakes a thread still blocked in accept, the join waits for
    // it, and the descriptor is closed last so that its number cannot be reused while the thread
    // may still use it.
    ~RawReplyServer() {
        ::shutdown(listener_, SHUT_RDWR);
        // A std::thread destroyed while joinable would end the whole process.
        thread_.join();
        ::close(listener_);
    }
    // The path follows the port directly, so it has to begin with a slash.
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Adds nothing to RequestTest; the name of its own gives these tests a suite of their own.
class QBHttpRequestTest : public request_tests::RequestTest {};

// One scripted reply and the end it must lead to. The error fields and networkNotification are
// compared for failures alone, since the loop moves on after checking a success.
struct EnvelopeCase {
    const char* name;
    FakeReply reply;
    bool succeeds;
    json data;                      // success: the data; failure: the error's response (null: none)
    std::optional<std::string> msg; // success: msg; failure: errMessage
    int64_t errorType;
    int64_t errorCode;
    // Whether the network error notification is expected, carrying an error object.
    bool networkNotification;
};

// Walks through the ways a reply can end. A number 1 in "ret" is success, and data that is not a
// dictionary then reads as an empty one. A reply that parses but refuses gives a server error with
// "ret" as its code, or 0 when "ret" is text or absent. Failures of connection, content type,
// status or parsing give a network error and a notification.
TEST_F(QBHttpRequestTest, EnvelopeAndBadRepliesEndInExactlyOneCallback) {
    // The HTTP status outranks the envelope: status 500 with "ret" 0 ends as a network error with
    // code 500, yet the envelope's data is still handed over as the error's response.
    const std::vector<EnvelopeCase> cases = {
        {"ok", FakeReply::envelope({{"a", 1}}, 1, "fine"), true, {{"a", 1}}, "fine", 0, 0, false},
        {"bare ret", FakeReply::json({{"ret", 1}}), true, json::object(), std::nullopt, 0, 0, false},
        {"data not a dictionary", FakeReply::json({{"ret", 1}, {"data", {1, 2}}}), true, json::object(), std::nullopt,
         0, 0, false},
        {"html accepted",
         FakeReply::envelope({{"b", 2}}).withContentType("text/html"),
         true,
         {{"b", 2}},
         "",
         0,
         0,
         false},
        {"server refusal",
         FakeReply::envelope({{"left", 3}}, 5, "too low"),
         false,
         {{"left", 3}},
         "too low",
         QBErrorTypeServer,
         5,
         false},
        {"ret as text", FakeReply::json({{"ret", "1"}, {"msg", "m"}}), false, json::object(), "m", QBErrorTypeServer, 0,
         false},
        {"no ret",
         FakeReply::json({{"data", {{"x", 1}}}}),
         false,
         {{"x", 1}},
         std::nullopt,
         QBErrorTypeServer,
         0,
         false},
        {"array at the top", FakeReply::json({1, 2}), false, json::object(), std::nullopt, QBErrorTypeServer, 0, false},
        {"not json", FakeReply::text("<html>oops"), false, nullptr, "network error: NSURLErrorDomain(-1017)",
         QBErrorTypeNetwork, -1017, true},
        {"empty body", FakeReply::text(""), false, nullptr, "network error: NSURLErrorDomain(-1017)",
         QBErrorTypeNetwork, -1017, true},
        {"json content type", FakeReply::envelope().withContentType("application/json"), false, nullptr,
         "network error: NSURLErrorDomain(-1016)", QBErrorTypeNetwork, -1016, true},
        {"error status with envelope",
         FakeReply::envelope({{"why", "x"}}, 0).withStatus(500),
         false,
         {{"why", "x"}},
         "server error: 500",
         QBErrorTypeNetwork,
         500,
         true},
        {"error status without json", FakeReply::text("gone").withStatus(404), false, nullptr, "server error: 404",
         QBErrorTypeNetwork, 404, true},
        {"closed connection", FakeReply::closeConnection(), false, nullptr, "network error: NSURLErrorDomain(-1005)",
         QBErrorTypeNetwork, -1005, true},
        // Parsing this unbounded would overflow the stack.
        {"nested too deeply", FakeReply::text("{\"ret\":1,\"data\":" + deeplyNested() + "}"), false, nullptr,
         "network error: NSURLErrorDomain(-1017)", QBErrorTypeNetwork, -1017, true},
    };
    // The expected messages below are the English ones.
    config->chinese = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and outlives a round; a notification left from the
        // previous case would satisfy the search further down.
        events.clear();
        // The same path is scripted anew in each round, so the test relies on the latest reply
        // taking effect.
        service->on("/e", c.reply);
        Outcome outcome;
        QBHttpRequest::post(service->url("/e"), {{"q", 1}}, successInto(outcome), failureInto(outcome));
        waitFor(outcome);
        EXPECT_EQ(outcome.calls, 1);
        if (c.succeeds) {
            // An ASSERT because the value is dereferenced next; a failure here leaves the whole
            // test and not just this case.
            ASSERT_TRUE(outcome.data);
            EXPECT_EQ(*outcome.data, c.data);
            EXPECT_EQ(outcome.msg, c.msg);
            continue;
        }
        ASSERT_TRUE(outcome.error);
        const QBError& e = *outcome.error;
        EXPECT_EQ(e.errorType, c.errorType);
        EXPECT_EQ(e.errorCode, c.errorCode);
        EXPECT_EQ(e.errMessage, c.msg);
        EXPECT_FALSE(e.isCancel);
        // A null in the table means that the error carries no response at all. That differs from
        // an empty dictionary, which is expected for "array at the top".
        if (c.data.is_null())
            EXPECT_FALSE(e.response.has_value());
        else
            EXPECT_EQ(e.response, std::optional<json>(c.data));
        // The recorder adds " with error" when a notification carries an object, so a match proves
        // both the name and the object.
        bool notified = std::find(events.begin(), events.end(),
                                  std::string(kHttpRequestNetworkErrorNotification) + " with error") != events.end();
        EXPECT_EQ(notified, c.networkNotification);
    }
}

TEST_F(QBHttpRequestTest, SendsParametersAsCompactJsonBody) {
    service->on("/e", FakeReply::envelope());
    Outcome outcome;
    QBHttpRequest::post(service->url("/e"), {{"b", "中文"}, {"a", 1}}, successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    auto received = service->requestsTo("/e");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, R"({"a":1,"b":"中文"})");
}

// The recorder also listens for the refresh-token notification. A list holding nothing but
// "failure" therefore shows that neither notification was posted and that the callback came once.
TEST_F(QBHttpRequestTest, RefusedTokenIsNotReportedWithoutAnAccountId) {
    // The base layer's account id is 0, whatever the account says.
    account->midValue = 42;
    service->on("/e", FakeReply::envelope({}, -11, "expired"));
    Outcome outcome;
    QBHttpRequest::post(service->url("/e"), json::object(), successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    EXPECT_EQ(events, std::vector<std::string>{"failure"});
}

// Re-sends after time-outs run on the manual clock: the fake holds its replies and the test moves time.
TEST_F(QBHttpRequestTest, TimedOutPostIsResentUpToItsLimitAndReportsOnlyTheLastSend) {
    // The replies are held back, so a send can end through its time-out but not through an answer.
    service->on("/slow", FakeReply::envelope().heldUntilReleased());
    // The limit counts re-sends and not sends: 0 means one request in total, 2 means three.
    for (int64_t limit : {0, 1, 2}) {
        SCOPED_TRACE(limit);
        service->clearLog();
        events.clear();
        Outcome outcome;
        // The 30.0 is the time-out in seconds of a single send, not of the request as a whole:
        // with a limit of 2 the failure comes after 90 seconds of manual time.
        auto handle = QBHttpRequest::post(service->url("/slow"), {{"n", limit}}, 30.0, limit, successInto(outcome),
                                          failureInto(outcome));
        std::vector<std::shared_ptr<QBHttpRequestOperation>> operations;
        for (int64_t send = 0; send <= limit; ++send) {
            // A re-send needs turns of the loop to reach the service, and these take no manual
            // time. Moving the clock before it has arrived would leave unclear which send the
            // seconds count for.
            ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == static_cast<size_t>(send + 1); }));
            // Keeping the shared pointers stops an ended operation from being freed and its
            // address from being reused, which could make two different operations compare equal
            // below.
            operations.push_back(handle->operation());
            advance(29);
            // One second short of the time-out there is no answer yet. In later rounds this also
            // shows that the earlier time-outs were kept from the caller.
            EXPECT_EQ(outcome.calls, 0);
            advance(1);
        }
        // Gives an unwanted extra send or a second callback the chance to show up before the
        // counts are checked.
        runUntilIdle();
        EXPECT_EQ(service->requestCount(), static_cast<size_t>(limit + 1));
        EXPECT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->errorCode, -1001);
        EXPECT_EQ(outcome.error->errorType, QBErrorTypeNetwork);
        EXPECT_EQ(outcome.error->errMessage, "服务器响应超时，请稍后重试");
        // Each send had an operation of its own, and the handle ends on the last one.
        for (size_t i = 1; i < operations.size(); ++i)
            EXPECT_NE(operations[i], operations[i - 1]);
        EXPECT_EQ(handle->operation(), operations.back());
        // The failure callback runs before the notification is posted, and both come once however
        // many sends there were.
        EXPECT_EQ(events, (std::vector<std::string>{"failure", std::string(kHttpRequestNetworkErrorNotification) +
                                                                   " with error"}));
        // The late replies to the ended sends must find no one to answer.
        service->releaseHeld();
        runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
    }
}

// The request has 10 seconds and one re-send, so it must fail after 20. Had the re-send taken the
// 120 seconds the upload left behind, the second advance would not end it and no callback would
// have come.
TEST_F(QBHttpRequestTest, ResendKeepsItsOwnTimeoutWhenAnotherRequestChangedTheManager) {
    service->on("/slow", FakeReply::envelope().heldUntilReleased());
    Outcome outcome;
    QBHttpRequest::post(service->url("/slow"), json::object(), 10.0, 1, successInto(outcome), failureInto(outcome));
    // The first send has to be out before the upload changes the manager; otherwise the change
    // would not fall between the two sends.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    // An upload sets the shared manager to 120 s in between.
    Outcome other;
    service->on("/up", FakeReply::envelope());
    QBHttpRequest::uploadData(service->url("/up"), std::string("x"), "data", "x.bin", "application/octet-stream",
                              json::object(), successInto(other), failureInto(other));
    advance(10);
    // Counts the requests to this path alone, since the upload may be in the service's log as
    // well.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo("/slow").size() == 2; }));
    advance(10);
    runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCode, -1001);
    service->releaseHeld();
}

// The call names neither a time-out nor a limit. That advancing 30 seconds brings a second request
// shows the defaults: 30 seconds and at least one re-send.
TEST_F(QBHttpRequestTest, CancelDuringTheResendFailsOnceAsCancelledWithoutNetworkNotification) {
    service->on("/slow", FakeReply::envelope().heldUntilReleased());
    Outcome outcome;
    auto handle =
        QBHttpRequest::post(service->url("/slow"), json::object(), successInto(outcome), failureInto(outcome));
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    // Held so that the check below can prove the handle has moved on to a new operation, which is
    // the one the cancel must reach.
    auto first = handle->operation();
    advance(30);
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 2; }));
    ASSERT_NE(handle->operation(), first);
    handle->cancel();
    runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_TRUE(outcome.error);
    // A cancelled request still goes through the failure callback and has the network type;
    // isCancel tells it apart, and the events list below shows that no notification was posted.
    EXPECT_TRUE(outcome.error->isCancel);
    EXPECT_EQ(outcome.error->errorCode, -999);
    EXPECT_EQ(outcome.error->errorType, QBErrorTypeNetwork);
    EXPECT_EQ(events, std::vector<std::string>{"failure"});
    // Neither the held reply nor the old time-out brings a second answer.
    service->releaseHeld();
    // Goes past the 30 seconds the second send would have had, so a timer left running would fire
    // here.
    advance(60);
    runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    // Cancelling an ended request does nothing.
    handle->cancel();
    runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
}

// Calls the text function directly, without a request. The rows fix the order of the checks: the
// network state comes first, so Unknown with status 500 speaks of the network; then a status from
// 300 up; then the transport error's code. Status 299 falls through to the code, and so does 0.
TEST_F(QBHttpRequestTest, ErrorTextFollowsReachabilityStatusAndLanguage) {
    struct Case {
        platform::ReachabilityState state;
        bool chinese;
        long status;
        int64_t code;
        std::string text;
    };
    // A service out of reach, slow or untrusted is told as a sentence with what to do; other codes keep the code.
    const std::vector<Case> cases = {
        {platform::ReachabilityState::Unknown, false, 500, -1001, "Something wrong with your network"},
        {platform::ReachabilityState::NotReachable, true, 0, -1001, "网络不给力哦~"},
        {platform::ReachabilityState::WiFi, false, 401, -1001, "server error: 401"},
        {platform::ReachabilityState::Cellular, true, 300, -1001, "服务器处理失败: 300"},
        {platform::ReachabilityState::WiFi, false, 299, -1001,
         "The server took too long to answer. Please try again later."},
        {platform::ReachabilityState::WiFi, true, 0, -1001, "服务器响应超时，请稍后重试"},
        {platform::ReachabilityState::WiFi, true, 0, -1004, "无法连接到服务器，请检查网络后重试"},
        {platform::ReachabilityState::WiFi, false, 0, -1003,
         "Cannot reach the server. Check your network and try again."},
        {platform::ReachabilityState::WiFi, true, 0, -1202, "无法建立安全连接，请稍后重试"},
        {platform::ReachabilityState::WiFi, true, 0, -1017, "网络错误: NSURLErrorDomain(-1017)"},
        {platform::ReachabilityState::WiFi, false, 0, -1005, "network error: NSURLErrorDomain(-1005)"},
    };
    for (const auto& c : cases) {
        // The override is shared by the whole process. It need not be put back here, because the
        // fixture's SetUp pins WiFi again for its next test.
        platform::Reachability::shared().setOverride(c.state);
        config->chinese = c.chinese;
        EXPECT_EQ(QBHttpRequest::errorMessageWithStatusCode(c.status, QBTransportError::make(c.code, "failed")), c.text)
            << c.code;
    }
}

// A service that is gone reads as a sentence in either language; its code is for the log alone.
TEST_F(QBHttpRequestTest, AStoppedServiceReadsAsASentenceAndItsCodeIsLoggedOnly) {
    // The address is taken while the service still runs; after the stop nobody listens there and
    // the connection fails.
    const auto address = service->url("/gone");
    service->stop();
    // std::pair deduces const char* for the texts, so both elements have one type although the
    // literals differ in length. The comparison with a std::string below goes by content.
    for (const auto& [chinese, text] :
         {std::pair{true, "无法连接到服务器，请检查网络后重试"},
          std::pair{false, "Cannot reach the server. Check your network and try again."}}) {
        config->chinese = chinese;
        // Made anew in each round and before the request, so a line found in it was logged for
        // this request and not for the one before.
        LogCapture log;
        Outcome outcome;
        QBHttpRequest::post(address, json::object(), successInto(outcome), failureInto(outcome));
        waitFor(outcome);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->errorCode, -1004);
        EXPECT_EQ(outcome.error->errMessage.value_or(""), text);
        // The message compared above has no code in it; the log is where the code must be found.
        EXPECT_TRUE(log.contains("NSURLErrorDomain(-1004)")) << log.text();
    }
}

// Sends the same upload with and without bytes. Without them the file part is left out altogether
// rather than sent empty, and the "json" part remains.
TEST_F(QBHttpRequestTest, UploadSendsJsonPartThenFilePart) {
    service->on("/up", FakeReply::envelope({{"uri", "u1"}}));
    Outcome withBytes;
    // The length is passed because these are bytes and not text: two control bytes and four
    // letters make 6. The escape \x02 ends before the "j", which is not a hex digit.
    QBHttpRequest::uploadData(service->url("/up"), std::string("\x01\x02jpeg", 6), "data", "photo.jpg", "image/jpeg",
                              {{"busstype", "b"}}, successInto(withBytes), failureInto(withBytes));
    waitFor(withBytes);
    Outcome withoutBytes;
    QBHttpRequest::uploadData(service->url("/up"), std::nullopt, "data", "photo.jpg", "image/jpeg", {{"busstype", "b"}},
                              successInto(withoutBytes), failureInto(withoutBytes));
    waitFor(withoutBytes);

    // The second upload was started after the first had been answered, so index 0 is the one with
    // bytes.
    auto received = service->requestsTo("/up");
    ASSERT_EQ(received.size(), 2u);
    ASSERT_EQ(received[0].parts.size(), 2u);
    EXPECT_EQ(received[0].parts[0].name, "json");
    EXPECT_EQ(received[0].parts[0].content, R"({"busstype":"b"})");
    EXPECT_EQ(received[0].parts[1].name, "data");
    EXPECT_EQ(received[0].parts[1].fileName, "photo.jpg");
    EXPECT_EQ(received[0].parts[1].contentType, "image/jpeg");
    EXPECT_EQ(received[0].parts[1].content, std::string("\x01\x02jpeg", 6));
    ASSERT_EQ(received[1].parts.size(), 1u);
    EXPECT_EQ(received[1].parts[0].name, "json");
    EXPECT_EQ(withBytes.data, std::optional<json>(json{{"uri", "u1"}}));
}

TEST_F(QBHttpRequestTest, UploadOfAFileSendsItsContents) {
    service->on("/up", FakeReply::envelope());
    auto path = sandboxRoot() / "clip.mp4";
    {
        // The enclosing block closes the stream, and so writes out its buffer, before the upload
        // reads the file.
        std::ofstream out(path, std::ios::binary);
        out << "movie bytes";
    }
    Outcome outcome;
    QBHttpRequest::uploadFileUrl(service->url("/up"), path, "file", "clip.mp4", "video/mp4", json::object(),
                                 successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    EXPECT_FALSE(outcome.error);
    auto received = service->requestsTo("/up");
    ASSERT_EQ(received.size(), 1u);
    // The lookup goes by part name and gives null when there is no such part, hence the ASSERT
    // before the pointer is used.
    ASSERT_NE(received[0].part("file"), nullptr);
    EXPECT_EQ(received[0].part("file")->content, "movie bytes");
}

// The failure is delivered inside uploadFileUrl itself, before the loop has turned. A caller must
// be ready for its callback to run before it has the handle.
TEST_F(QBHttpRequestTest, UploadOfAnUnreadableFileFailsOnceAndSendsNothing) {
    service->on("/up", FakeReply::envelope());
    Outcome outcome;
    auto handle =
        QBHttpRequest::uploadFileUrl(service->url("/up"), sandboxRoot() / "missing.mp4", "file", "missing.mp4",
                                     "video/mp4", json::object(), successInto(outcome), failureInto(outcome));
    // Answered at once.
    EXPECT_EQ(outcome.calls, 1);
    // A handle comes back even though nothing was sent, but its operation is null; code that
    // reaches for the operation has to allow for that.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->operation(), nullptr);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorType, QBErrorTypeUpload);
    // The code is the errno of the failed file access, not a transport code.
    EXPECT_EQ(outcome.error->errorCode, ENOENT);
    EXPECT_TRUE(outcome.error->errMessage && outcome.error->errMessage->find("missing.mp4") != std::string::npos);
    // Cancelling a handle without an operation must neither crash nor bring a second callback.
    handle->cancel();
    // Longer than the 120 seconds of an upload, so a timer started by mistake would have fired.
    advance(200);
    runUntilIdle();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(service->requestCount(), 0u);
    EXPECT_EQ(events, std::vector<std::string>{"failure"});
}

// The reply has no "ret" and still succeeds: a GET hands over the parsed JSON as it stands. Its
// failures arrive as a QBTransportError and not as a QBError.
TEST_F(QBHttpRequestTest, GetHandsBackTheParsedReplyWithoutEnvelope) {
    service->on("/route", FakeReply::json({{"heart", 30}, {"ip", "1.2.3.4"}}));
    service->on("/bad", FakeReply::text("nope"));
    std::optional<json> got;
    std::optional<QBTransportError> failed;
    QBHttpRequest::getWithUrl(
        service->url("/route"), [&](const json& value) { got = value; },
        [&](const QBTransportError& e) { failed = e; });
    ASSERT_TRUE(loop().runUntil([&] { return got || failed; }));
    EXPECT_EQ(got, std::optional<json>(json{{"heart", 30}, {"ip", "1.2.3.4"}}));
    EXPECT_EQ(service->requestsTo("/route").at(0).method, "GET");

    // With the old value still set, the wait below would end at once without an answer to the
    // second request.
    got.reset();
    QBHttpRequest::getWithUrl(
        service->url("/bad"), [&](const json& value) { got = value; }, [&](const QBTransportError& e) { failed = e; });
    ASSERT_TRUE(loop().runUntil([&] { return got || failed; }));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, QBTransportError::kCannotParseResponse);
    // These callbacks do not write to the events list, unlike those of the fixture, so the single
    // entry is the notification for the bad reply. The good one before it posted nothing.
    EXPECT_EQ(events, std::vector<std::string>{std::string(kHttpRequestNetworkErrorNotification) + " with error"});

    // Nesting beyond the bound is a reply that is not JSON, not a crash.
    service->on("/deep", FakeReply::text(deeplyNested()));
    // Cleared for the same reason as above: the earlier error would end the wait and pass for the
    // new one.
    failed.reset();
    QBHttpRequest::getWithUrl(
        service->url("/deep"), [&](const json& value) { got = value; }, [&](const QBTransportError& e) { failed = e; });
    ASSERT_TRUE(loop().runUntil([&] { return got || failed; }));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, QBTransportError::kCannotParseResponse);
}

// The server promises 100 bytes, sends 99 and closes. The download must report this as a failed
// check in the app's own error domain, not as the lost connection that a POST reports, and must
// post nothing.
TEST_F(QBHttpRequestTest, DownloadCutShortOfItsContentLengthFailsTheLengthCheckWithoutNetworkNotification) {
    RawReplyServer server("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100\r\n"
                          "Connection: close\r\n\r\n" +
                          std::string(99, 'x'));
    std::optional<std::string> bytes;
    std::optional<QBTransportError> failed;
    // The empty braces are the progress callback: a download has to work without one.
    auto handle = QBHttpRequest::downloadFileWithURL(
        server.url("/file"), false, {},
        [&](const std::shared_ptr<QBRequestHandle>&, const std::string& b) { bytes = b; },
        [&](const std::shared_ptr<QBRequestHandle>&, const QBTransportError& e) { failed = e; });
    // The call merely prepares the download; nothing is sent until the operation is started.
    handle->operation()->start();
    ASSERT_TRUE(loop().runUntil([&] { return bytes || failed; }));
    // Leaves time for a second callback or a late notification before the checks.
    runUntilIdle();
    EXPECT_FALSE(bytes);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, -1);
    EXPECT_EQ(failed->domain, "com.moravin.app");
    EXPECT_TRUE(events.empty());
}

// Covers the checks made after a transfer that itself went well. An empty body fails even without
// verification. With it, the reply must carry the header qbserververify with the value 1; a
// missing header and a 0 both fail.
TEST_F(QBHttpRequestTest, DownloadIsPreparedAndChecksItsBytes) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool verify;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"bytes", FakeReply::bytes("0123456789"), false, true},
        {"empty", FakeReply::bytes(""), false, false},
        {"verified", FakeReply::bytes("abc").withHeader("qbserververify", "1"), true, true},
        {"verify header missing", FakeReply::bytes("abc"), true, false},
        {"verify header not 1", FakeReply::bytes("abc").withHeader("qbserververify", "0"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on("/file", c.reply);
        // Without this the request of the previous round would still be counted, and the check for
        // zero requests would fail from the second case on.
        service->clearLog();
        std::optional<std::string> bytes;
        std::optional<QBTransportError> failed;
        int64_t progressTotal = 0;
        auto handle = QBHttpRequest::downloadFileWithURL(
            service->url("/file"), c.verify,
            [&](const std::shared_ptr<QBRequestHandle>&, int64_t, int64_t total, int64_t) { progressTotal = total; },
            [&](const std::shared_ptr<QBRequestHandle>&, const std::string& b) { bytes = b; },
            [&](const std::shared_ptr<QBRequestHandle>&, const QBTransportError& e) { failed = e; });
        // Turns the loop before the start, so a download that set off by itself would be seen in
        // the request count.
        runUntilIdle();
        EXPECT_EQ(service->requestCount(), 0u); // not started
        handle->operation()->start();
        ASSERT_TRUE(loop().runUntil([&] { return bytes || failed; }));
        EXPECT_EQ(bytes.has_value(), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(*bytes, c.reply.body);
            // The total reported to the progress callback must match the body, for example 10 for
            // "0123456789".
            EXPECT_EQ(progressTotal, static_cast<int64_t>(c.reply.body.size()));
        } else {
            ASSERT_TRUE(failed);
            EXPECT_EQ(failed->code, -1);
            EXPECT_EQ(failed->domain, "com.moravin.app");
        }
    }
    // A check failure is no network failure.
    EXPECT_TRUE(events.empty());
}

} // namespace
