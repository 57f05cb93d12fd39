/*
 * Runs M80HttpManager against real servers on the loopback address and checks what reaches the
 * callbacks: status, data, error and thread. Most tests go through run(), which sends one request
 * and turns the main loop until a callback has filled an Outcome. The ones about cancelling use
 * send() directly, because they have to act between sending and the callback. LoopbackHttpServer
 * serves where raw replies matter, FakeService where TLS or the shared transfer rules do. Manager,
 * queue and transfer thread are shared objects, so a test sets the CA file or the settings it
 * depends on before it sends.
 */
#include "Funtion/Http/M80HttpManager.h"
#include "Funtion/Http/M80HttpThread.h"

#include "qb_ios_lib/Http/LoopbackHttpServer.h"
#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include "platform/Settings.h"

#include <curl/curl.h>

#include <thread>

using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::LoopbackHttpServer;
using testing_support::TestPki;

namespace {

// What a request's callbacks reported; done stays false as long as neither has run. send() fills
// it by position, so the order of the fields matters.
struct Outcome {
    bool done = false;
    bool succeeded = false;
    std::optional<std::string> data;
    std::optional<M80HttpError> error;
    std::shared_ptr<M80HttpOperation> operation;
    bool onMainThread = false;
};

class M80HttpManagerTest : public testing_support::PlatformTest {
protected:
    // Returns at once with the operation. The callbacks write through a reference, so the outcome
    // must stay alive until one has run or the request is known to be cancelled. The calling
    // thread is taken as the main thread, and each callback compares its own thread with it.
    std::shared_ptr<M80HttpOperation> send(std::optional<M80URLRequest> request, Outcome& outcome) {
        auto mainThread = std::this_thread::get_id();
        return M80HttpManager::sharedManager()->request(
            std::move(request),
            [&outcome, mainThread](const std::shared_ptr<M80HttpOperation>& operation,
                                   const std::optional<std::string>& data) {
                outcome = {true, true, data, std::nullopt, operation, std::this_thread::get_id() == mainThread};
            },
            [&outcome, mainThread](const std::shared_ptr<M80HttpOperation>& operation, const M80HttpError& error) {
                outcome = {true, false, std::nullopt, error, operation, std::this_thread::get_id() == mainThread};
            });
    }

    Outcome run(std::optional<M80URLRequest> request) {
        Outcome outcome;
        send(std::move(request), outcome);
        // The callbacks arrive through the main loop, so blocking here instead of turning it would
        // wait for something that cannot happen.
        EXPECT_TRUE(loop().runUntil([&] { return outcome.done; }));
        return outcome;
    }

    // Leaves the method at its default; tests that need POST, headers or a body set them on the
    // result.
    static M80URLRequest get(const std::string& url) {
        M80URLRequest request;
        request.url = url;
        request.timeoutInterval = 10;
        return request;
    }
};

} // namespace

TEST_F(M80HttpManagerTest, EveryStatusIsASuccess) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        // The path carries the status to answer with: /404 without its slash is read as 404.
        int status = std::stoi(request.target.substr(1));
        return LoopbackHttpServer::response(status, status == 204 ? "" : "body " + std::to_string(status));
    });
    struct Case {
        int status;
        std::optional<std::string> data;
    };
    // An HTTP error status still goes to the success callback, and it is up to the caller to look
    // at the code. A reply without a body gives no data at all, not an empty string.
    const std::vector<Case> cases = {{200, "body 200"}, {404, "body 404"}, {500, "body 500"}, {204, std::nullopt}};
    for (const auto& c : cases) {
        auto outcome = run(get(server.url("/" + std::to_string(c.status))));
        EXPECT_TRUE(outcome.succeeded) << c.status;
        EXPECT_TRUE(outcome.onMainThread);
        EXPECT_EQ(outcome.data, c.data) << c.status;
        ASSERT_TRUE(outcome.operation);
        EXPECT_EQ(outcome.operation->statusCode(), c.status);
        ASSERT_TRUE(outcome.operation->response().has_value());
        EXPECT_EQ(outcome.operation->response()->statusCode, c.status);
        EXPECT_FALSE(outcome.operation->error().has_value());
        EXPECT_TRUE(outcome.operation->isFinished());
    }
    EXPECT_EQ(server.requests().size(), cases.size());
}

TEST_F(M80HttpManagerTest, SendsMethodHeadersAndBody) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        return LoopbackHttpServer::response(201, "ok", "X-Reply: yes\r\n") + (request.body.empty() ? "" : "");
    });
    M80URLRequest request = get(server.url("/submit?x=1"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"X-Trace", "abc"}};
    request.body = R"({"k":1})";
    auto outcome = run(request);
    ASSERT_TRUE(outcome.succeeded);
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/submit?x=1");
    EXPECT_EQ(received[0].body, R"({"k":1})");
    EXPECT_NE(received[0].head.find("X-Trace: abc"), std::string::npos);

    auto response = outcome.operation->response();
    ASSERT_TRUE(response.has_value());
    // Compares name and value as a pair, so the value must come without the space after the colon
    // and without the line end.
    EXPECT_NE(std::find(response->headers.begin(), response->headers.end(),
                        std::pair<std::string, std::string>("X-Reply", "yes")),
              response->headers.end());
    // The length is that of the reply, ok, and not of the JSON that was sent.
    EXPECT_EQ(outcome.operation->debugDescription(),
              "url " + server.url("/submit?x=1") + " method POST code 201 data length 2 error (null)");
}

TEST_F(M80HttpManagerTest, RequestsTheClientCannotSendFailWithCodeOne) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::response(200, ""); });
    const std::string port = std::to_string(server.port());
    // In order: no request at all, two schemes other than http and https, text that is no address,
    // a scheme without a host, and an empty address.
    const std::vector<std::optional<M80URLRequest>> requests = {
        std::nullopt,
        get("ftp://127.0.0.1:" + port + "/file"),
        get("file:///etc/passwd"),
        get("not a url"),
        get("http://"),
        get(""),
    };
    for (const auto& request : requests) {
        auto outcome = run(request);
        EXPECT_FALSE(outcome.succeeded) << (request ? request->url : "none");
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->domain, M80HttpDomain);
        EXPECT_EQ(outcome.error->code, M80HttpErrorCodeInvalidRequest);
        // Even a request turned down before any transfer reports back on the main thread, like the
        // others.
        EXPECT_TRUE(outcome.onMainThread);
    }
    EXPECT_TRUE(server.requests().empty());
    // None of the refused requests may leave a transfer behind on the thread.
    EXPECT_EQ(M80HttpThread::thread()->activeTransferCount(), 0u);
}

TEST_F(M80HttpManagerTest, ReplyThatIsNotHttpFailsWithCodeTwo) {
    // The server sends these bytes as they are, without a status line, so the connection works but
    // there is no HTTP reply to read.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return std::string("hello, not http\n"); });
    auto outcome = run(get(server.url("/x")));
    EXPECT_FALSE(outcome.succeeded);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->domain, M80HttpDomain);
    EXPECT_EQ(outcome.error->code, M80HttpErrorCodeNotHttpResponse);
    // The text that did arrive must not be handed on as data.
    EXPECT_FALSE(outcome.operation->data().has_value());
}

TEST_F(M80HttpManagerTest, TransportFailuresPassTheTransferError) {
    auto outcome = run(get("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"));
    EXPECT_FALSE(outcome.succeeded);
    ASSERT_TRUE(outcome.error.has_value());
    // Errors of the transfer keep a domain of their own, so code 7 here cannot be mistaken for one
    // of the manager's codes.
    EXPECT_EQ(outcome.error->domain, M80HttpTransportDomain);
    EXPECT_EQ(outcome.error->code, 7); // could not connect
    ASSERT_TRUE(outcome.operation->error().has_value());
    // The operation keeps the same error the callback was given, and its description prints it.
    EXPECT_EQ(outcome.operation->error()->code, 7);
    EXPECT_NE(outcome.operation->debugDescription().find("error Error Domain=CURLErrorDomain Code=7"),
              std::string::npos);
}

TEST_F(M80HttpManagerTest, RedirectsNeverLeaveTheWebSchemes) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        // The first address is a valid web address, so this refusal has to happen while the
        // redirect is followed and not in the check of the request.
        if (request.target == "/to-file")
            return LoopbackHttpServer::response(302, "", "Location: file:///etc/passwd\r\n");
        if (request.target == "/to-final")
            return LoopbackHttpServer::response(302, "", "Location: /final\r\n");
        return LoopbackHttpServer::response(200, "final");
    });
    auto refused = run(get(server.url("/to-file")));
    EXPECT_FALSE(refused.succeeded);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->domain, M80HttpTransportDomain);

    auto followed = run(get(server.url("/to-final")));
    EXPECT_TRUE(followed.succeeded);
    EXPECT_EQ(followed.data, "final");
    // Status and address are those of the last reply, not of the 302. The relative /final has been
    // resolved against the server.
    EXPECT_EQ(followed.operation->statusCode(), 200);
    EXPECT_EQ(followed.operation->response()->url, server.url("/final"));
}

TEST_F(M80HttpManagerTest, CancelWhileQueuedSendsNothing) {
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::response(200, "x"); });
    auto queue = M80HttpManager::sharedManager()->queue();
    // With the queue held, both requests are surely still waiting when the first is cancelled.
    queue->setSuspended(true);
    Outcome cancelledOutcome;
    auto cancelled = send(get(server.url("/cancelled")), cancelledOutcome);
    Outcome keptOutcome;
    auto kept = send(get(server.url("/kept")), keptOutcome);
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    queue->setSuspended(false);

    ASSERT_TRUE(loop().runUntil([&] { return keptOutcome.done; }));
    // The kept request is done, but a callback for the cancelled one could still be under way.
    // Emptying the queue and then the main loop gives it every chance to show before the check
    // that it did not.
    queue->waitUntilAllOperationsAreFinished();
    runUntilIdle();
    EXPECT_FALSE(cancelledOutcome.done);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/kept");
}

TEST_F(M80HttpManagerTest, CancelAfterHandOverDoesNothing) {
    LoopbackHttpServer server(
        [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::response(200, "x"); });
    Outcome outcome;
    auto operation = send(get(server.url("/")), outcome);
    // This waits for the queue and not for the callback; the operation counts as finished once its
    // result is handed over.
    M80HttpManager::sharedManager()->queue()->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(operation->isFinished());
    operation->cancel();
    // A late cancel changes neither the flag nor the result: the success callback still arrives
    // below.
    EXPECT_FALSE(operation->isCancelled());
    ASSERT_TRUE(loop().runUntil([&] { return outcome.done; }));
    EXPECT_TRUE(outcome.succeeded);
}

TEST_F(M80HttpManagerTest, SharedObjectsAndThreadName) {
    EXPECT_EQ(M80HttpManager::sharedManager(), M80HttpManager::sharedManager());
    // One operation at a time, so requests leave in the order they were queued.
    EXPECT_EQ(M80HttpManager::sharedManager()->queue()->maxConcurrentOperationCount(), 1);
    EXPECT_EQ(M80HttpThread::thread(), M80HttpThread::thread());
    EXPECT_EQ(M80HttpThread::thread()->name(), "com.m80.http.thread");
}

// The transfer rules are HttpClient's: checked against the same fake service.
TEST_F(M80HttpManagerTest, RedirectsNeverLeaveHttpsUnlessPlainHttpIsAllowed) {
    FakeService secure(FakeService::Transport::Tls);
    FakeService plain;
    plain.on("/landing", FakeReply::text("in clear"));
    // The login page is served over TLS but sends the client on to the plain server, which would
    // take the request out of encryption.
    secure.on("/login", FakeReply::text("").withStatus(302).withHeader("Location", plain.url("/landing")));
    // Without this CA the first connection would already fail, and the redirect would never be
    // reached.
    M80HttpManager::sharedManager()->setCaFile(TestPki::instance().caFile);
    for (bool allowPlain : {false, true}) {
        SCOPED_TRACE(allowPlain ? "allowed" : "refused");
        platform::Settings::shared().set("allow_plain_http", allowPlain);
        // Both passes use the same plain server, so its log is cleared to count only the requests
        // of this pass.
        plain.clearLog();
        auto request = get(secure.url("/login"));
        request.method = "POST";
        // A body worth protecting: in the refused pass not even a request without it may reach the
        // plain server.
        request.body = R"({"password":"secret"})";
        auto outcome = run(request);
        if (allowPlain) {
            EXPECT_TRUE(outcome.succeeded);
            EXPECT_EQ(outcome.data, "in clear");
            EXPECT_EQ(plain.requestsTo("/landing").size(), 1u);
        } else {
            EXPECT_FALSE(outcome.succeeded);
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->domain, M80HttpTransportDomain);
            // The code libcurl gives when a redirect leads to a protocol that is not allowed.
            EXPECT_EQ(outcome.error->code, CURLE_UNSUPPORTED_PROTOCOL) << outcome.error->message;
            EXPECT_EQ(plain.requestCount(), 0u);
        }
    }
}

TEST_F(M80HttpManagerTest, HttpsTrustsOnlyItsCaFileAndTheRightHost) {
    // Only the first row has both the right CA and the right host name. Each of the others breaks
    // one condition, so a check that was left out would turn its row into a success.
    struct Case {
        const char* name;
        FakeService::Transport transport;
        bool trustTestCa;
        bool succeeds;
    } cases[] = {
        {"test CA trusted", FakeService::Transport::Tls, true, true},
        {"test CA not trusted", FakeService::Transport::Tls, false, false},
        {"wrong host name", FakeService::Transport::TlsWrongHost, true, false},
        {"unknown CA", FakeService::Transport::TlsUnknownCa, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service(c.transport);
        service.on("/x", FakeReply::text("secret reply"));
        // The manager is shared between the rows, so each one sets its file anew, with another CA
        // for the row that must not trust the service.
        M80HttpManager::sharedManager()->setCaFile(c.trustTestCa ? TestPki::instance().caFile
                                                                 : TestPki::instance().otherCaFile);
        auto outcome = run(get(service.url("/x")));
        EXPECT_EQ(outcome.succeeded, c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(outcome.data, "secret reply");
        } else {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->code, CURLE_PEER_FAILED_VERIFICATION) << outcome.error->message;
            // The connection has to fail before the request is sent, so the service sees nothing
            // of it.
            EXPECT_EQ(service.requestCount(), 0u);
        }
    }
}

TEST_F(M80HttpManagerTest, RepliesOverTheCapFailAndEndedTransfersLetGoOfEachOther) {
    FakeService service;
    service.on("/big", FakeReply::text(std::string(4096, 'x')));
    service.on("/small", FakeReply::text("ok"));
    // 4096 bytes are over this limit and must fail the transfer instead of being cut to 1024; the
    // two bytes of the small reply pass.
    platform::Settings::shared().set("http_max_reply_bytes", 1024);

    auto big = run(get(service.url("/big")));
    EXPECT_FALSE(big.succeeded);
    ASSERT_TRUE(big.error.has_value());
    EXPECT_EQ(big.error->code, CURLE_FILESIZE_EXCEEDED) << big.error->message;

    auto small = run(get(service.url("/small")));
    ASSERT_TRUE(small.succeeded);
    // The connection watched its operation only while the transfer ran: nothing is left holding either.
    EXPECT_EQ(small.operation->connection(), nullptr);
    // The weak pointer watches without holding. Once the outcome gives up its reference, the
    // operation can only stay alive if the manager, its queue or the transfer thread still keeps
    // one.
    std::weak_ptr<M80HttpOperation> operation = small.operation;
    small.operation.reset();
    big.operation.reset();
    // The transfer thread lets go of its last reference just after the reply is handed over.
    EXPECT_TRUE(loop().runUntil([&] { return operation.expired(); }, 5));
}
