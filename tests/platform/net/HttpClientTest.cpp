/*
 * Runs HttpClient against the scripted service and checks what callers rely on: requests arrive as
 * built, and replies, progress and errors come back on the main loop. Most tests script a path,
 * send through sendAndWait, which runs the loop until the completion arrives, and then look at
 * both the response and the service's log. The others keep the task themselves to cancel it, or to
 * drop the client or the loop under it. Transport errors and HTTP error statuses are kept apart
 * throughout: a 404 or 500 still counts as a response that succeeded.
 */
#include "platform/net/HttpClient.h"
#include "platform/HttpActivity.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

using platform::HttpClient;
using platform::HttpErrorCode;
using platform::HttpProgress;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MultipartPart;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::PlatformTest;
using testing_support::TempDir;
using testing_support::TestPki;
using json = nlohmann::json;

namespace {

// The second term shifts the sequence every 251 bytes, so a lost or repeated block changes the
// content. Bytes 0, 1 and 2 are 0, 239 and 222: the first is a nul, which would cut the body short
// wherever it was handled as a C string.
std::string patternBody(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
    return s;
}

// A file that cannot be opened reads as an empty string, so a missing download shows up as a
// failed comparison with the expected content.
std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HttpClientTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        client_ = std::make_unique<HttpClient>();
    }
    void TearDown() override {
        client_.reset();
        PlatformTest::TearDown();
    }

    HttpClient& client() { return *client_; }

    // Sends and runs the main loop until the completion arrives; progress reports are collected on the way.
    HttpResponse sendAndWait(HttpRequest request, std::vector<HttpProgress>* progress = nullptr) {
        std::optional<HttpResponse> got;
        platform::HttpTask::ProgressHandler onProgress;
        // Without a vector the handler stays empty, and the request is sent with no progress
        // reporting.
        if (progress)
            onProgress = [&, progress](const HttpProgress& p) {
                // The response is stored only by the completion, so a value here means that a
                // report came too late.
                EXPECT_FALSE(got.has_value()) << "progress after the completion";
                // Both callbacks must run on the main loop; that is also why the locals they write
                // to need no lock.
                EXPECT_TRUE(loop().isCurrent());
                progress->push_back(p);
            };
        auto task = client().send(
            std::move(request),
            [&](const HttpResponse& r) {
                EXPECT_TRUE(loop().isCurrent());
                got = r;
            },
            onProgress);
        EXPECT_TRUE(loop().runUntil([&] { return got.has_value(); }));
        EXPECT_TRUE(task->isFinished());
        return got.value_or(HttpResponse{});
    }

    // Held by pointer so that a test can destroy the client and make another one; client() must
    // not be used in between.
    std::unique_ptr<HttpClient> client_;
};

TEST_F(HttpClientTest, JsonPostReachesTheServiceAndItsReplyComesBack) {
    FakeService service;
    service.on("/mrapi/echo", FakeReply::envelope({{"answer", 42}}));
    json body = {{"h_m", 7}, {"text", "中文 text"}};

    auto request = HttpRequest::post(service.url("/mrapi/echo?sign=abc&v=1"), body.dump(), "application/json");
    request.headers.add("X-Trace", "t-1");
    HttpResponse r = sendAndWait(std::move(request));

    ASSERT_TRUE(r.succeeded()) << r.error->message;
    EXPECT_EQ(r.status, 200);
    // The envelope is JSON but is served as text/plain, so a caller cannot tell from the type
    // whether the body can be parsed.
    EXPECT_EQ(r.mimeType(), "text/plain");
    auto reply = json::parse(r.body);
    EXPECT_EQ(reply["ret"], 1);
    EXPECT_EQ(reply["data"]["answer"], 42);
    EXPECT_EQ(r.bodyLength, static_cast<int64_t>(r.body.size()));

    auto received = service.requestsTo("/mrapi/echo");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].queryValue("sign"), "abc");
    EXPECT_EQ(received[0].queryValue("v"), "1");
    EXPECT_EQ(received[0].query.size(), 2u);
    EXPECT_EQ(received[0].header("content-type"), "application/json");
    EXPECT_EQ(received[0].header("X-Trace"), "t-1");
    // An Expect header would have the client hold the body back until the server sends an interim
    // reply.
    EXPECT_FALSE(received[0].header("Expect").has_value());
    // The raw bytes are compared first, so the Chinese text must arrive unchanged and not merely
    // parse to an equal value.
    EXPECT_EQ(received[0].body, body.dump());
    EXPECT_EQ(received[0].json, body);
}

TEST_F(HttpClientTest, MultipartSendsTheJsonFieldThenTheFilePart) {
    // The length is given because the literal contains a nul: without it the string would end
    // after 9 of the 18 bytes.
    const std::string payload = std::string("\xff\xd8 binary\0with nul", 18) + patternBody(5000);
    auto file = platform::Sandbox::tmp() / "photo.jpg";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << payload;

    struct Case {
        const char* name;
        MultipartPart filePart;
    } cases[] = {
        {"bytes", MultipartPart::bytes("file", "a.jpg", "image/jpeg", payload)},
        {"file", MultipartPart::file("file", "a.jpg", "image/jpeg", file)},
    };
    // The same payload goes out once from memory and once from disk, and the service must not be
    // able to tell the two apart. Each case has its own service, so its log starts empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.on("/upload", FakeReply::envelope());
        HttpResponse r = sendAndWait(
            HttpRequest::upload(service.url("/upload"), {MultipartPart::field("json", R"({"k":1})"), c.filePart}));
        ASSERT_TRUE(r.succeeded()) << r.error->message;
        EXPECT_EQ(r.status, 200);

        auto received = service.requestsTo("/upload");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].method, "POST");
        EXPECT_TRUE(received[0].header("Content-Type")->starts_with("multipart/form-data; boundary="));
        ASSERT_EQ(received[0].parts.size(), 2u);
        const auto& field = received[0].parts[0];
        EXPECT_EQ(field.name, "json");
        // An empty file name is what sets a plain form field apart from a file part.
        EXPECT_EQ(field.fileName, "");
        EXPECT_EQ(field.json, json({{"k", 1}}));
        const auto& part = received[0].parts[1];
        EXPECT_EQ(part.name, "file");
        EXPECT_EQ(part.fileName, "a.jpg");
        EXPECT_EQ(part.contentType, "image/jpeg");
        EXPECT_EQ(part.content, payload);
    }
}

TEST_F(HttpClientTest, MultipartWithAnUnreadableFileFailsWithoutSending) {
    FakeService service;
    service.on("/upload", FakeReply::envelope());
    HttpResponse r = sendAndWait(HttpRequest::upload(
        service.url("/upload"), {MultipartPart::field("json", "{}"),
                                 MultipartPart::file("file", "a.mp4", "video/mp4", sandboxRoot() / "missing.mp4")}));
    // The failure comes through the normal completion, with the system's own error number kept
    // beside the client's code. Status 0 and the empty log show that nothing was sent, not even
    // the field that could be read.
    ASSERT_FALSE(r.succeeded());
    EXPECT_EQ(r.error->code, HttpErrorCode::FileDoesNotExist);
    EXPECT_EQ(r.error->systemError, ENOENT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(HttpClientTest, DownloadWritesTheBodyToTheFileAndLeavesNoTemporary) {
    FakeService service;
    const std::string content = patternBody(300 * 1024);
    service.on("/files/a.bin", FakeReply::bytes(content));
    // Nothing in this test creates the downloads folder before the client writes into it.
    auto target = platform::Sandbox::caches() / "downloads" / "a.bin";

    HttpResponse r = sendAndWait(HttpRequest::download(service.url("/files/a.bin"), target));

    ASSERT_TRUE(r.succeeded()) << r.error->message;
    EXPECT_EQ(r.status, 200);
    // The bytes went to the file and not into the response, yet bodyLength still counts them.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.bodyLength, static_cast<int64_t>(content.size()));
    EXPECT_EQ(r.contentLength(), static_cast<int64_t>(content.size()));
    EXPECT_EQ(readAll(target), content);
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
}

TEST_F(HttpClientTest, FailedDownloadLeavesNoFile) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool transportError;
    } cases[] = {
        {"error status keeps its body in memory", FakeReply::text("gone").withStatus(404), false},
        {"connection closed", FakeReply::closeConnection(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        service.on("/files/a.bin", c.reply);
        auto target = sandboxRoot() / "a.bin";
        HttpResponse r = sendAndWait(HttpRequest::download(service.url("/files/a.bin"), target));
        // Succeeded means that a reply was received, whatever its status. The 404 therefore
        // passes, with its text in the body and not in the target file; only the closed connection
        // is an error.
        EXPECT_EQ(r.succeeded(), !c.transportError);
        if (!c.transportError) {
            EXPECT_EQ(r.status, 404);
            EXPECT_EQ(r.body, "gone");
        }
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
    }
}

TEST_F(HttpClientTest, ProgressOfSendingAndReceivingArrivesBeforeTheCompletion) {
    FakeService service;
    const std::string download = patternBody(512 * 1024);
    service.on("/big", FakeReply::bytes(download));
    // The upload is half the size of the download, so a mix-up of the sent and received counts
    // would show.
    const std::string upload = patternBody(256 * 1024);

    std::vector<HttpProgress> progress;
    HttpResponse r =
        sendAndWait(HttpRequest::upload(service.url("/big"),
                                        {MultipartPart::bytes("file", "f.bin", "application/octet-stream", upload)}),
                    &progress);

    ASSERT_TRUE(r.succeeded()) << r.error->message;
    ASSERT_FALSE(progress.empty());
    // Each report is compared with the one before it: the counts may stand still, but they must
    // not go back.
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GE(progress[i].bytesSent, progress[i - 1].bytesSent);
        EXPECT_GE(progress[i].bytesReceived, progress[i - 1].bytesReceived);
    }
    const auto& last = progress.back();
    EXPECT_GT(last.bytesSent, static_cast<int64_t>(upload.size())); // the part headers and boundaries too
    EXPECT_EQ(last.bytesSent, last.totalBytesToSend);
    // The last report has to carry the final counts, so a progress display reaches its end before
    // the completion runs.
    EXPECT_EQ(last.bytesReceived, static_cast<int64_t>(download.size()));
    EXPECT_EQ(last.totalBytesToReceive, static_cast<int64_t>(download.size()));
    EXPECT_EQ(r.body, download);
}

TEST_F(HttpClientTest, StatusContentTypeAndHeadersPassThrough) {
    struct Case {
        int status;
        const char* contentType;
        const char* body;
        const char* mime;
    } cases[] = {
        {200, "text/html; charset=UTF-8", R"({"ret":1})", "text/html"},
        {401, "application/json", "{}", "application/json"},
        {500, "text/plain", "oops", "text/plain"},
        {204, "text/plain", "", "text/plain"},
    };
    // One service serves all cases; setting the path again replaces its standing reply.
    FakeService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service.on("/status",
                   FakeReply::text(c.body, c.contentType).withStatus(c.status).withHeader("qbserververify", "1"));
        HttpResponse r = sendAndWait(HttpRequest::get(service.url("/status")));
        ASSERT_TRUE(r.succeeded()) << r.error->message;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.mimeType(), c.mime);
        EXPECT_EQ(r.headers.get("Content-Type"), c.contentType);
        EXPECT_EQ(r.body, c.body);
        // The header was added in lower case and is looked up in mixed case, as HTTP header names
        // do not depend on case.
        EXPECT_EQ(r.headers.get("QBServerVerify"), "1");
    }
}

TEST_F(HttpClientTest, CancelledRequestNeverCompletesAndDropsItsCallbacks) {
    FakeService service;
    service.on("/slow", FakeReply::envelope().heldUntilReleased());
    service.on("/fast", FakeReply::envelope());

    // Both callbacks hold a copy of this pointer, so its use count tells whether the client still
    // keeps either of them.
    auto witness = std::make_shared<int>(0);
    bool cancelledCompleted = false;
    auto task = client().send(
        HttpRequest::post(service.url("/slow"), "{}", "application/json"),
        [&, witness](const HttpResponse&) { cancelledCompleted = true; }, [witness](const HttpProgress&) {});
    // Waits until the service has the request, so that the cancel hits one that is really under
    // way.
    ASSERT_TRUE(loop().runUntil([&] { return service.requestsTo("/slow").size() == 1; }));

    task->cancel();
    EXPECT_TRUE(task->isCancelled());
    EXPECT_EQ(witness.use_count(), 1) << "callbacks are released on cancel";

    // Cancelled before it starts: never sent.
    bool preparedCompleted = false;
    auto prepared = client().prepare(HttpRequest::get(service.url("/never")),
                                     [&](const HttpResponse&) { preparedCompleted = true; });
    prepared->cancel();
    // Starting a task that was cancelled earlier must do nothing; the empty log for its path at
    // the end confirms it.
    prepared->start();

    // Releasing the held reply, completing another request and draining the loop give a late
    // completion its chance to run. Without these steps the flags below would be false merely
    // because nothing had happened yet.
    service.releaseHeld();
    HttpResponse later = sendAndWait(HttpRequest::get(service.url("/fast")));
    EXPECT_TRUE(later.succeeded());
    loop().runUntilIdle();

    EXPECT_FALSE(cancelledCompleted);
    EXPECT_FALSE(preparedCompleted);
    // A cancelled task does not count as finished, even when its reply was released later.
    EXPECT_FALSE(task->isFinished());
    EXPECT_TRUE(service.requestsTo("/never").empty());
}

TEST_F(HttpClientTest, CancelAfterTheCompletionChangesNothing) {
    FakeService service;
    service.on("/fast", FakeReply::envelope());
    std::optional<HttpResponse> got;
    auto task = client().send(HttpRequest::get(service.url("/fast")), [&](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(loop().runUntil([&] { return got.has_value(); }));
    // Whichever comes first decides: once the completion has run, the task stays finished and a
    // cancel leaves no mark on it.
    task->cancel();
    EXPECT_TRUE(task->isFinished());
    EXPECT_FALSE(task->isCancelled());
}

// What a walk waits on for the service's answer: each request counts as sent when it starts and as ended once
// answered, failed or cancelled; one cancelled before it starts was never sent.
TEST_F(HttpClientTest, RequestsCountAsSentUntilAnsweredOrCancelled) {
    using platform::HttpActivity;
    FakeService service;
    // The counts are asked for by path alone and not through a client, so these paths are used by
    // no other test in this file.
    service.on("/activity/held", FakeReply::envelope().heldUntilReleased());
    service.on("/activity/dropped", FakeReply::envelope().heldUntilReleased());
    auto counts = [](std::string_view path) {
        const auto c = HttpActivity::countsFor(path);
        return std::pair(c.sent, c.ended);
    };
    using Pair = std::pair<size_t, size_t>;

    bool answered = false;
    auto held = client().send(HttpRequest::post(service.url("/activity/held?x=1"), "{}", "application/json"),
                              [&](const HttpResponse&) { answered = true; });
    auto dropped = client().send(HttpRequest::get(service.url("/activity/dropped")), [](const HttpResponse&) {});
    auto never = client().prepare(HttpRequest::get(service.url("/activity/never")), [](const HttpResponse&) {});
    never->cancel();
    never->start();
    // The request counts as sent as soon as send returns, before the loop has run once.
    EXPECT_EQ(counts("/activity/held"), Pair(1, 0));
    // Both must have reached the service: a reply is held only by the release after it arrived.
    ASSERT_TRUE(loop().runUntil([&] {
        return service.requestsTo("/activity/dropped").size() == 1 && service.requestsTo("/activity/held").size() == 1;
    }));
    dropped->cancel();
    // Cancelling ends the request on the spot, without waiting for the service or the loop.
    EXPECT_EQ(counts("/activity/dropped"), Pair(1, 1));
    EXPECT_EQ(counts("/activity/never"), Pair(0, 0));

    service.releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return answered; }));
    EXPECT_EQ(counts("/activity/held"), Pair(1, 1));
    // A path also matches by its end, with or without the leading slash, and the query of the
    // request is left out. All three spellings find the one request to /activity/held?x=1.
    EXPECT_EQ(counts("activity/held"), Pair(1, 1));
    EXPECT_EQ(counts("/held"), Pair(1, 1));

    // A failure ends it too.
    std::optional<HttpResponse> failed;
    // The returned task is dropped at once and the completion still has to arrive, so a caller
    // need not hold on to the task. The request is meant to fail because nothing is expected to
    // listen on port 1.
    client().send(HttpRequest::get("http://127.0.0.1:1/activity/nobody"), [&](const HttpResponse& r) { failed = r; });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    EXPECT_FALSE(failed->succeeded());
    EXPECT_EQ(counts("/activity/nobody"), Pair(1, 1));
}

// A request that never completes ends all the same: one the client drops as it goes, and one whose completion went
// with the run loop's queue. Nothing waiting for every answer waits for these for ever.
TEST_F(HttpClientTest, ARequestDroppedWithItsClientOrItsLoopCountsAsEnded) {
    using platform::HttpActivity;
    FakeService service;
    service.on("/activity/gone", FakeReply::envelope().heldUntilReleased());
    service.on("/activity/queued", FakeReply::envelope());
    {
        auto task = client().send(HttpRequest::get(service.url("/activity/gone")), [](const HttpResponse&) {});
        ASSERT_TRUE(loop().runUntil([&] { return service.requestsTo("/activity/gone").size() == 1; }));
        // Destroying the client cancels what is under way. The task outlives it and can still be
        // asked for its state.
        client_.reset();
        EXPECT_TRUE(task->isCancelled());
        EXPECT_EQ(HttpActivity::countsFor("/activity/gone").ended, 1u);
    }
    client_ = std::make_unique<HttpClient>();
    client().send(HttpRequest::get(service.url("/activity/queued")), [](const HttpResponse&) {});
    // The answer is posted to a main loop that is thrown away before it runs (or the client drops it first).
    ASSERT_TRUE(loop().runUntil([&] { return service.requestsTo("/activity/queued").size() == 1; }));
    // The answer may already wait in the old loop, or may reach the new one before the client is
    // gone. The loop is therefore replaced once more after the client's end, and whichever way it
    // went, the request must count as ended exactly once.
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
    client_.reset();
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
    const auto queued = HttpActivity::countsFor("/activity/queued");
    EXPECT_EQ(queued.sent, 1u);
    EXPECT_EQ(queued.ended, 1u);
    // Gives the fixture a client again, as SetUp left it.
    client_ = std::make_unique<HttpClient>();
}

TEST_F(HttpClientTest, SlowReplyTimesOut) {
    FakeService service;
    service.on("/slow", FakeReply::envelope().withDelay(0.6));
    auto request = HttpRequest::post(service.url("/slow"), "{}", "application/json");
    // The reply takes four times as long as the limit allows, so the timeout comes first even on a
    // slow machine.
    request.timeoutSeconds = 0.15;

    HttpResponse r = sendAndWait(std::move(request));

    ASSERT_FALSE(r.succeeded());
    EXPECT_EQ(r.error->code, HttpErrorCode::TimedOut);
    EXPECT_EQ(r.error->numericCode(), -1001);
    EXPECT_EQ(r.status, 0);
}

TEST_F(HttpClientTest, ConnectionClosedWithoutReplyIsAnError) {
    for (auto transport : {FakeService::Transport::Plain, FakeService::Transport::Tls}) {
        SCOPED_TRACE(static_cast<int>(transport));
        FakeService service(transport);
        client().setCaFile(TestPki::instance().caFile);
        service.on("/drop", FakeReply::closeConnection());
        HttpResponse r = sendAndWait(HttpRequest::post(service.url("/drop"), "{}", "application/json"));
        ASSERT_FALSE(r.succeeded());
        EXPECT_EQ(r.error->code, HttpErrorCode::NetworkConnectionLost) << r.error->message;
        EXPECT_EQ(r.status, 0);
        // One arrival only: the connection was new when it was dropped, so the request is not sent
        // again.
        EXPECT_EQ(service.requestsTo("/drop").size(), 1u);
    }
}

TEST_F(HttpClientTest, NothingListeningIsAnError) {
    // A service is started only to learn a port number. Once it is destroyed at the end of the
    // block nothing listens there, and the connection is refused.
    int port = 0;
    {
        FakeService closed;
        port = closed.port();
    }
    HttpResponse r = sendAndWait(HttpRequest::get("http://127.0.0.1:" + std::to_string(port) + "/x"));
    ASSERT_FALSE(r.succeeded());
    EXPECT_EQ(r.error->code, HttpErrorCode::CannotConnectToHost);
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched) {
    FakeService service;
    service.on("/redirect", FakeReply::text("").withStatus(302).withHeader("Location", "file:///etc/hostname"));
    // The file address is tried directly and as the target of a redirect, so the scheme has to be
    // checked on each hop and not just on the URL passed in.
    for (const std::string& url : {std::string("file:///etc/hostname"), service.url("/redirect")}) {
        SCOPED_TRACE(url);
        HttpResponse r = sendAndWait(HttpRequest::get(url));
        ASSERT_FALSE(r.succeeded());
        EXPECT_EQ(r.error->code, HttpErrorCode::UnsupportedUrl) << r.error->message;
        EXPECT_TRUE(r.body.empty());
    }
}

TEST_F(HttpClientTest, HttpsWithTheTestCaIsAccepted) {
    FakeService service(FakeService::Transport::Tls);
    service.on("/mrapi/rtc/call", FakeReply::envelope({{"room", 1}}));
    client().setCaFile(TestPki::instance().caFile);

    HttpResponse r = sendAndWait(HttpRequest::post(service.url("/mrapi/rtc/call"), R"({"a":1})", "application/json"));

    ASSERT_TRUE(r.succeeded()) << r.error->message;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(json::parse(r.body)["data"]["room"], 1);
    ASSERT_EQ(service.requestsTo("/mrapi/rtc/call").size(), 1u);
    EXPECT_EQ(service.requestsTo("/mrapi/rtc/call")[0].json, json({{"a", 1}}));
}

TEST_F(HttpClientTest, UntrustedCertificatesAreRefused) {
    struct Case {
        const char* name;
        FakeService::Transport transport;
        bool trustTestCa;
    } cases[] = {
        {"wrong host name", FakeService::Transport::TlsWrongHost, true},
        {"unknown CA", FakeService::Transport::TlsUnknownCa, true},
        {"test CA not trusted", FakeService::Transport::Tls, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service(c.transport);
        service.on("/x", FakeReply::envelope());
        // The last case trusts the other CA file in place of the test CA. The client thus has a
        // valid CA to check against, just not the one that signed the service's certificate.
        client().setCaFile(c.trustTestCa ? TestPki::instance().caFile : TestPki::instance().otherCaFile);
        HttpResponse r = sendAndWait(HttpRequest::post(service.url("/x"), "{}", "application/json"));
        ASSERT_FALSE(r.succeeded());
        EXPECT_EQ(r.error->code, HttpErrorCode::ServerCertificateUntrusted) << r.error->message;
        // The handshake fails before any HTTP is spoken, so the request body does not leave the
        // client.
        EXPECT_EQ(service.requestCount(), 0u);
    }
}

TEST_F(HttpClientTest, RedirectsNeverLeaveHttpsUnlessPlainHttpIsAllowed) {
    FakeService secure(FakeService::Transport::Tls);
    FakeService plain;
    plain.on("/landing", FakeReply::envelope({{"clear", true}}));
    client().setCaFile(TestPki::instance().caFile);
    // Clients commonly turn a POST into a GET on 302, while 307 and 308 require the method and
    // body to be repeated. With those two, following the redirect would send the password over
    // plain HTTP.
    for (int status : {302, 307, 308}) {
        for (bool allowPlain : {false, true}) {
            SCOPED_TRACE(std::to_string(status) + (allowPlain ? " allowed" : " refused"));
            // Set before each send while the client stays the same, so the change has to take
            // effect without a new client.
            platform::Settings::shared().set("allow_plain_http", allowPlain);
            // The plain service is shared by all six passes; clearing its log makes the counts
            // below those of this pass alone.
            plain.clearLog();
            secure.on("/login", FakeReply::text("").withStatus(status).withHeader("Location", plain.url("/landing")));
            HttpResponse r =
                sendAndWait(HttpRequest::post(secure.url("/login"), R"({"password":"secret"})", "application/json"));
            if (allowPlain) {
                EXPECT_TRUE(r.succeeded()) << r.error->message;
                EXPECT_EQ(plain.requestCount(), 1u);
                continue;
            }
            ASSERT_FALSE(r.succeeded());
            EXPECT_EQ(r.error->code, HttpErrorCode::UnsupportedUrl) << r.error->message;
            EXPECT_EQ(plain.requestCount(), 0u);
            EXPECT_TRUE(r.body.empty());
        }
    }
    // Replaces the value true left by the last pass.
    platform::Settings::shared().set("allow_plain_http", nullptr);
}

TEST_F(HttpClientTest, RepliesStopAtTheirCap) {
    FakeService service;
    const std::string big = patternBody(5000);
    service.on("/big", FakeReply::bytes(big));
    // Exactly as long as the cap on buffered replies, which shows that a body of 1000 bytes still
    // fits and only more is refused.
    service.on("/small", FakeReply::bytes(big.substr(0, 1000)));
    auto& settings = platform::Settings::shared();
    settings.set("http_max_reply_bytes", 1000);
    settings.set("http_max_download_bytes", 3000);
    TempDir folder;

    struct Case {
        const char* name;
        HttpRequest request;
        bool succeeds;
    };
    const std::vector<Case> cases = {
        {"buffered at the cap", HttpRequest::get(service.url("/small")), true},
        {"buffered over the cap", HttpRequest::get(service.url("/big")), false},
        // Downloads to a file have their own cap, checked as the bytes stream in.
        {"download over its cap", HttpRequest::download(service.url("/big"), folder.path() / "a"), false},
        {"download of the small one", HttpRequest::download(service.url("/small"), folder.path() / "b"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse r = sendAndWait(c.request);
        // The error is absent when the request succeeded, so the message is read only when there
        // is one.
        EXPECT_EQ(r.succeeded(), c.succeeds) << (r.error ? r.error->message : "");
        if (!c.succeeds) {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, HttpErrorCode::DataLengthExceedsMaximum);
            // A refused reply may leave part of its body behind, but not more than the cap.
            EXPECT_LE(r.body.size(), 1000u);
            // Only the download cases have a target path. For them neither the file nor the
            // temporary beside it may remain, although bytes had begun to arrive.
            if (!c.request.downloadPath.empty()) {
                EXPECT_FALSE(std::filesystem::exists(c.request.downloadPath));
                EXPECT_FALSE(std::filesystem::exists(c.request.downloadPath.string() + ".tmp"));
            }
        }
    }
    // The same 5000 bytes now pass with the download cap at 10000, while the buffered cap still
    // stands at 1000. This shows that a new value is picked up by the existing client and that the
    // buffered cap does not apply to downloads.
    settings.set("http_max_download_bytes", 10000);
    HttpResponse r = sendAndWait(HttpRequest::download(service.url("/big"), folder.path() / "c"));
    EXPECT_TRUE(r.succeeded()) << r.error->message;
    EXPECT_EQ(readAll(folder.path() / "c"), big);
}

TEST_F(HttpClientTest, CertificateFailuresCarryTheirReason) {
    struct Case {
        FakeService::Transport transport;
        const char* reason;
    } cases[] = {
        {FakeService::Transport::TlsWrongHost, "host name"},
        {FakeService::Transport::TlsUnknownCa, "unable to get local issuer certificate"},
    };
    // The reason is searched for a fragment and not compared whole. The second fragment is
    // OpenSSL's own wording for a chain whose issuer is not among the trusted certificates.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        FakeService service(c.transport);
        client().setCaFile(TestPki::instance().caFile);
        HttpResponse r = sendAndWait(HttpRequest::get(service.url("/x")));
        ASSERT_FALSE(r.succeeded());
        EXPECT_NE(r.error->reason.find(c.reason), std::string::npos) << r.error->reason;
    }
}

TEST(HttpResponseTest, ReadsContentTypeAndLength) {
    struct Case {
        std::optional<std::string> contentType;
        std::string mime;
        std::optional<std::string> contentLength;
        std::optional<int64_t> length;
    } cases[] = {
        {"Text/HTML ; charset=utf-8", "text/html", "12", 12},
        {std::nullopt, "", std::nullopt, std::nullopt},
        {"text/plain", "text/plain", "12a", std::nullopt},
        {"application/json", "application/json", " 0 ", 0},
        {"", "", "", std::nullopt},
    };
    // The type is cut at the semicolon, trimmed and lower-cased, and a missing header gives the
    // same empty string as an empty one. The length must be a whole number once the spaces around
    // it are gone: " 0 " gives 0, while "12a" and an empty value give none.
    for (const auto& c : cases) {
        HttpResponse r;
        // Left out altogether when the case has no value, which is not the same as adding an empty
        // header. The odd spelling of both names makes the lookups ignore case.
        if (c.contentType)
            r.headers.add("content-type", *c.contentType);
        if (c.contentLength)
            r.headers.add("CONTENT-LENGTH", *c.contentLength);
        EXPECT_EQ(r.mimeType(), c.mime);
        EXPECT_EQ(r.contentLength(), c.length);
    }
}

} // namespace
