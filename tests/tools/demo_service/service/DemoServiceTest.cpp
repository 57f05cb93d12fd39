/*
 * Runs the demo service inside the test process and checks its answers from three sides: through
 * the application's own request and push classes, through plain HTTPS requests to the signed and
 * control paths, and through bodies signed by hand for other devices. Who a client request comes
 * from is decided by the id and token held in the fake account service, which the sign-in helpers
 * overwrite. The state folder outlives a restart of the service, which is how tests tell what is
 * kept from what was only in memory. Settings for the service are read when it starts, so a test
 * changes them first and then restarts. Tests of the accounts and the push server alone build
 * those objects without a service.
 */
#include "DemoService.h"
#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoChat.h"
#include "DemoGroups.h"
#include "DemoPki.h"
#include "DemoProfile.h"
#include "DemoPushServer.h"
#include "DemoRequestGuard.h"
#include "DemoSignature.h"

#include "Account/MVAccountRequests.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Push/PushService/QBPushService.h"

#include "support/FakeServices.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Md5.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoApiClient.h"
#include "support/DemoClient.h"
#include <asio.hpp>
#include <asio/ssl.hpp>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <sys/stat.h>

#include <malloc.h>
#if defined(__has_include)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>

using testing_support::demoPost;
#endif
#endif

using nlohmann::json;
using testing_support::TempDir;

namespace {

// The service is started with this salt, and tests that build a request by hand sign with it. The
// client's own code has to arrive at the same signatures;
// RefusesWronglySignedRequestsWithTheEnvelopesError asserts that before it relies on it.
constexpr char kSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";

// What one signed request through the client ended in.
using Outcome = testing_support::DemoOutcome;

// demoPost sends as whoever stands in the account member, so signing in, signing up and useAccount
// all change the sender of every later request in the test. A test that switches between two
// people has to sign in again each time it changes sides.
class DemoServiceTest : public testing_support::PlatformTest {
protected:
    // The fake services are in place and the network is declared reachable before the service
    // starts and the first request is made. Without the override the client's view of the network
    // would depend on the machine that runs the tests.
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        startService();
    }

    void TearDown() override {
        service.stop();
        PlatformTest::TearDown();
    }

    // Copies the members below into the options of a new service. A change to one of them has no
    // effect on a service already running, which is why tests set it and then call restartService.
    void startService() {
        demo::DemoServiceOptions options;
        // The service reads the clock from its own threads while the test moves it, hence the
        // atomic. The function refers to this fixture, which therefore has to outlive the running
        // service; TearDown stops the service first.
        options.clock = [this] { return now.load(); };
        // The roster fixture's own tests count its teachers.
        options.demoTeacherInRoster = demoTeacherInRoster;
        options.callClockControl = callClockControl;
        options.chatMessagesPerSender = chatMessagesPerSender;
        options.chatMessagesPerConversation = chatMessagesPerConversation;
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSalt, std::move(options));
        // The push client finds the CA through this setting. The file's place is known only once
        // the service runs, so the line has to come after the start.
        platform::Settings::shared().set("push_ca_file", service->caFile().string());
    }

    // The new service opens the same state folder, but it may listen on another port. An address
    // taken from baseUrl before the restart can therefore be out of date after it, and anything
    // the service had only in memory is gone.
    void restartService() {
        service.stop();
        startService();
    }

    // The code of a refusal, 1 for success.
    static int64_t retOf(const Outcome& o) { return o.error ? o.error->errorCode : 1; }

    // A client of the control endpoints that verifies the service like any other.
    std::unique_ptr<httplib::SSLClient> control() const { return testing_support::demoConnection(*service); }

    // Each call opens a connection of its own. When the log cannot be fetched the result is a null
    // value, which is empty, so a test that asserts entries fails there.
    json log() const {
        auto reply = control()->Get("/control/log");
        return reply && reply->status == 200 ? json::parse(reply->body) : json();
    }

    // Signs up a guest and makes it the account the client requests carry.
    json signUpGuest() {
        // The reply is returned whole because tests also need its password, its token or the
        // identity of its sign-in. On failure the account in use stays as it was and the result is
        // an empty object, from which the callers read id 0.
        auto guest = demoPost("account/register_guest");
        EXPECT_TRUE(guest.data) << (guest.error ? guest.error->errMessage.value_or("") : "");
        if (!guest.data)
            return json::object();
        useAccount(*guest.data);
        return *guest.data;
    }

    void useAccount(const json& reply) {
        // Fields the reply does not have become id 0 and an empty token, which is the same as
        // being signed out.
        account->midValue = reply.value("mid", int64_t{0});
        account->tokenValue = reply.value("token", std::string());
    }

    // Signs a demo phone account in and makes it the account the client requests carry; answers its id.
    int64_t signInPhone(const char* phone, int cate) {
        // The helper fills in the account itself; this only reports the id. A failure is recorded
        // and answered with 0, and the test goes on.
        const bool signedIn = testing_support::demoSignIn(*account, phone, cate);
        EXPECT_TRUE(signedIn) << phone << " " << cate;
        return signedIn ? account->midValue : 0;
    }

    // A signed request as the client would send it from another device (its own "h_did"), with that account's
    // id and token; answers the envelope.
    json postFrom(const std::string& device, const std::string& suffix, const json& parameters, int64_t mid = 0,
                  const std::string& token = "") {
        // The client's own classes send this process's device id, so a second device has to be
        // imitated with a body made here. The device is put in before the body is signed. With the
        // default id and token the request comes from nobody, as a sign-in does.
        auto body = testing_support::demoSignedBody(parameters, {mid, token});
        body["h_did"] = device;
        return testing_support::demoPostSigned(*control(), kSalt, suffix, body);
    }

    // The service's clock (request time limits, nonces), moved by hand.
    std::atomic<double> now{1000};
    // With Lily in the roster it holds one teacher more than the 23 some tests count, so she is
    // left out unless a test asks for her.
    bool demoTeacherInRoster = false;
    // While this is false the path that moves the calls' clock answers 400.
    bool callClockControl = false;
    // The two limits are far above what the other tests send. The test of a flood lowers them to 6
    // and 4 so that a few messages are enough to reach them.
    size_t chatMessagesPerSender = 5000;
    size_t chatMessagesPerConversation = 1000;
    // Declared before the service so that it is destroyed after it: the folder is still there
    // while the service shuts down.
    TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
};

// ---- the signed API

TEST_F(DemoServiceTest, AnswersASignedRequestFromItsFixtureOverVerifiedHttps) {
    // This goes through the client's real signing and HTTPS code, with the service's certificate
    // checked against its CA. A version of 1 in the answer shows that the fixture was served for
    // the client's version 0.
    auto config = demoPost("appconfig/get", {{"version", 0}});
    ASSERT_TRUE(config.data) << config.error->errMessage.value_or("");
    EXPECT_EQ(config.data->value("version", 0), 1);
    EXPECT_EQ((*config.data)["config"].value("rtc_handup_confirm_cn", ""), "确定要挂断通话吗？");

    // The country table is downloadable from the address the configuration names, under its digest.
    const auto& country = (*config.data)["resource"]["country"];
    // rfind with position 0 can match only at the start, so this tests for a prefix. Cutting the
    // base address off leaves the path, which control can ask for on its own connection. The same
    // two steps recur wherever an address in a reply is followed.
    const std::string url = country.value("url", "");
    ASSERT_EQ(url.rfind(service->baseUrl() + "/files/", 0), 0u) << url;
    auto file = control()->Get(url.substr(service->baseUrl().size()));
    ASSERT_TRUE(file);
    // The digest is computed over the bytes that were downloaded, so a file that was changed
    // without its digest in the configuration would fail here.
    EXPECT_EQ(platform::md5Hex(file->body), country.value("md5", ""));
    EXPECT_TRUE(json::parse(file->body).is_array());
    // The path climbs out of the folder of files to the state beside it, and has to be answered as
    // not found.
    EXPECT_EQ(control()->Get("/files/../state.json")->status, 404);
    auto page = control()->Get("/vosel/web/moravin/help/about.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    auto video = control()->Get("/files/demo_pattern.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->get_header_value("Content-Type"), "video/mp4");

    // The log is in order of arrival, so its first entry is the signed request at the top of the
    // test; the downloads came after it.
    auto entries = log();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0]["path"], "/mrapi/appconfig/get");
    EXPECT_EQ(entries[0]["signature"], "valid");
    EXPECT_EQ(entries[0]["ret"], 1);
}

TEST_F(DemoServiceTest, AnswersNoUpdateAndNothingNewAndRefusesPathsItDoesNotServe) {
    // The configuration and the version check are asked before anyone signs up, so both have to
    // work without an account. The fallback of -1 tells a field that is absent from one that is 0.
    auto version = demoPost("appconfig/version_check", {{"product", "com.moravin.kids_ios"}, {"device", "ios"}});
    ASSERT_TRUE(version.data);
    EXPECT_EQ(version.data->value("update", -1), 0);

    signUpGuest();
    auto offer = demoPost("specialoffer/getnotify");
    ASSERT_TRUE(offer.data);
    EXPECT_EQ((*offer.data)["ent"].value("challnofity", -1), 0);

    auto unknown = demoPost("nothing/here");
    ASSERT_TRUE(unknown.error);
    // Type 2 is an answer that refuses, with the service's own code beside it. A connection that
    // could not be made is reported as type 1, as the test without the CA shows.
    EXPECT_EQ(unknown.error->errorType, 2);
    EXPECT_EQ(unknown.error->errorCode, demo::kRetNotServed);
}

TEST_F(DemoServiceTest, PeopleActionsNeedAnAccountAndAnotherPersonAndTheListsComeFromFixtures) {
    // No account is in use yet, so this is refused for the lack of one before the person named
    // matters.
    EXPECT_EQ(retOf(demoPost("ugc/live/follow", {{"followed", 20001}})), demo::kRetAccount) << "no account";
    const int64_t mid = signUpGuest().value("mid", int64_t{0});
    struct Case {
        const char* suffix;
        json parameters;
        int64_t ret;
    };
    // Every refused row differs from an accepted one in one respect worth keeping: a relation of 0
    // where 1 and 2 are accepted, an id sent as text, and the caller's own id in a request to
    // block someone.
    const std::vector<Case> cases = {
        {"ugc/live/follow", {{"followed", 20001}}, 1},
        {"ugc/live/unfollow", {{"followed", 20001}}, 1},
        {"favorite/favorite/v2", {{"teacher_id", 20001}, {"relation", 2}}, 1},
        {"favorite/favorite/v2", {{"teacher_id", 20001}, {"relation", 0}}, demo::kRetBadRequest},
        {"account/set/remark", {{"peer", 20001}, {"name", "Emma老师"}}, 1},
        {"account/set/remark", {{"peer", "20001"}}, demo::kRetBadRequest},
        {"account/black/add", {{"bid", mid}}, demo::kRetBadRequest},
        {"account/black/del", {{"bid", 30002}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.parameters.dump());
        EXPECT_EQ(retOf(demoPost(c.suffix, c.parameters)), c.ret);
    }
}

namespace {

// The reply has to contain "ent" and "items", since the index operator of a constant JSON value
// neither adds nor reports an absent key. The order of the list is kept, because the tests compare
// it.
std::vector<int64_t> uidsOf(const json& listReply) {
    std::vector<int64_t> ids;
    for (const auto& item : listReply["ent"]["items"])
        ids.push_back(item.value("uid", int64_t{0}));
    return ids;
}

} // namespace

// Follows, notify-me and blocks are kept (a restart too), show on the teacher's page and make the lists; the
// demo accounts start with the people the list fixtures name, an account registered here with nobody.
TEST_F(DemoServiceTest, FollowsAndTheOtherRelationsAreKeptAcrossARestartAndMakeTheLists) {
    // Lily has to be part of the service before she can be followed, and the option takes effect
    // at a start.
    demoTeacherInRoster = true;
    restartService();
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    auto following = [&](int64_t owner) { return uidsOf(*demoPost("ugc/live/follow/list", {{"owner", owner}}).data); };
    // The three people the fixture gives the demo student. Everything followed below has to be
    // added in front of them.
    EXPECT_EQ(following(student), (std::vector<int64_t>{3005, 3003, 3002}));
    auto page = demoPost("profile/teacher/other", {{"user_id", 3001}});
    ASSERT_TRUE(page.data);
    // Not followed, and a "favorite" of 2. After the requests below ask for relation 1 the same
    // field reads 1, so it shows the relation that was last set.
    EXPECT_EQ((*page.data)["isfollowed"], 0);
    EXPECT_EQ((*page.data)["favorite"], 2);

    ASSERT_EQ(retOf(demoPost("ugc/live/follow", {{"followed", 3001}})), 1);
    ASSERT_EQ(retOf(demoPost("favorite/favorite/v2", {{"teacher_id", 3001}, {"relation", 1}})), 1);
    ASSERT_EQ(retOf(demoPost("ugc/live/follow", {{"followed", demo::DemoAccounts::kDemoTeacherMid}})), 1);
    // The restart comes between the changes and the checks on purpose: whatever the lists show
    // from here on was read back from the state folder.
    restartService();
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // The latest comes first: Lily was followed after 3001, and both stand before the fixture's
    // three. The count on the student's profile below is 3 + 2 = 5.
    EXPECT_EQ(following(student), (std::vector<int64_t>{demo::DemoAccounts::kDemoTeacherMid, 3001, 3005, 3003, 3002}));
    // A page of two out of five people. The persons travel beside the items in the same order, so
    // index 1 is 3001, Emma, and "more" has to be true as three are left.
    auto list = demoPost("ugc/live/follow/list", {{"owner", student}, {"offset", 0}, {"limit", 2}});
    ASSERT_TRUE(list.data);
    EXPECT_EQ((*list.data)["ext"]["users"][1].value("name", ""), "Emma");
    EXPECT_EQ((*list.data)["ext"]["userviews"][1].value("duration", 0), 5400);
    EXPECT_TRUE((*list.data)["ent"].value("more", false));
    page = demoPost("profile/teacher/other", {{"user_id", 3001}});
    ASSERT_TRUE(page.data);
    EXPECT_EQ((*page.data)["isfollowed"], 1);
    EXPECT_EQ((*page.data)["favorite"], 1);
    EXPECT_EQ((*demoPost("profile/stu/me").data)["following"], 5);

    // Lily's followers: the fixture's students, and the demo student, the newest first.
    const int64_t lily = signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    auto followers = demoPost("ugc/live/follower/list", {{"owner", lily}});
    ASSERT_TRUE(followers.data);
    EXPECT_EQ(uidsOf(*followers.data), (std::vector<int64_t>{student, 30003, 30001}));
    EXPECT_EQ((*followers.data)["ext"]["users"][0].value("name", ""), "演示学生");
    // The fixture's two students and the demo student, who followed her above, make 3. The
    // following on one side and the follower on the other come from the same act.
    EXPECT_EQ((*demoPost("profile/teacher/me").data)["followers"], 3);

    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // The teacher's requests ended with a sign-in as the student, so this is the student's own
    // follow being undone, and only the one of 3001.
    ASSERT_EQ(retOf(demoPost("ugc/live/unfollow", {{"followed", 3001}})), 1);
    EXPECT_EQ((*demoPost("profile/teacher/other", {{"user_id", 3001}}).data)["isfollowed"], 0);

    // Someone registered here follows nobody yet.
    const int64_t guest = signUpGuest().value("mid", int64_t{0});
    // The guest is told apart from the demo account by having no list at all, not by a smaller
    // copy of the fixture's.
    EXPECT_TRUE(following(guest).empty());
    EXPECT_EQ((*demoPost("profile/stu/me").data)["following"], 0);
}

TEST_F(DemoServiceTest, TagChangesNeedAnAccountAndATagAndTheTagListsComeFromFixtures) {
    // The tag is a valid one, so the refusal is due to the lack of an account alone.
    EXPECT_EQ(retOf(demoPost("label/add", {{"label", "202"}})), demo::kRetAccount) << "no account";
    signUpGuest();
    struct Case {
        const char* suffix;
        json parameters;
        int64_t ret;
    };
    // A tag is a text even when it looks like a number: "101" is accepted and 101 is not. An empty
    // text and one of 65 characters are refused too.
    const std::vector<Case> cases = {
        {"label/add", {{"label", "202"}}, 1},
        {"label/del", {{"label", "101"}}, 1},
        {"label/firstlabels/set", {{"label", "101"}, {"op", 1}}, 1},
        {"label/add", {{"label", ""}}, demo::kRetBadRequest},
        {"label/del", {{"label", 101}}, demo::kRetBadRequest},
        {"label/add", {{"label", std::string(65, '1')}}, demo::kRetBadRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.parameters.dump());
        EXPECT_EQ(retOf(demoPost(c.suffix, c.parameters)), c.ret);
    }
    auto lists = demoPost("label/get", json::object());
    ASSERT_TRUE(lists.data);
    // The three lists serve different parts of the tag screen, and an empty one of them would pass
    // unnoticed if only the reply were checked.
    for (const char* key : {"alllabels", "ulabels", "reclabels"})
        EXPECT_FALSE((*lists.data)["ent"][key].empty()) << key;
    auto first = demoPost("label/firstlabels/get", json::object());
    ASSERT_TRUE(first.data);
    EXPECT_EQ((*first.data)["ent"]["label"]["label"], "101");
}

TEST_F(DemoServiceTest, RefusesWronglySignedRequestsWithTheEnvelopesError) {
    const std::string body = MVHttpRequest::signedBody({{"version", 0}}).dump();
    // The signature is the MD5 of a text made from the exact body and the salt. It is computed
    // here without the client so that the cases below can spoil one part at a time.
    const std::string goodSign = platform::md5Hex(demo::signatureText(body, kSalt));
    // The client's own signature and ours agree.
    ASSERT_EQ(MVHttpRequest::signBody(json::parse(body)).signature, goodSign);

    struct Case {
        const char* what;
        std::string query;
        std::string body;
        int ret;
    };
    // Each row after the first changes one thing. The body with a space added is the same JSON but
    // not the same text, so its signature no longer fits; the last row is signed properly, but
    // with a salt the service does not have.
    const Case cases[] = {
        {"right", "?sign=" + goodSign + "&v=1", body, 1},
        {"no signature", "", body, demo::kRetBadSignature},
        {"wrong signature", "?sign=" + std::string(32, '0') + "&v=1", body, demo::kRetBadSignature},
        {"wrong version", "?sign=" + goodSign + "&v=2", body, demo::kRetBadSignature},
        {"body changed after signing", "?sign=" + goodSign + "&v=1", body + " ", demo::kRetBadSignature},
        {"signed with another salt",
         "?sign=" + platform::md5Hex(demo::signatureText(body, "another-salt-0123456")) + "&v=1", body,
         demo::kRetBadSignature},
    };
    auto client = control();
    for (const auto& c : cases) {
        // Sent without the client, which could not produce the wrong forms. Even a refusal has
        // status 200: the error is in the envelope's ret, with an empty object for its data.
        auto reply = client->Post(("/mrapi/appconfig/get" + c.query).c_str(), c.body, "text/plain");
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, 200) << c.what;
        auto envelope = json::parse(reply->body);
        EXPECT_EQ(envelope.value("ret", 0), c.ret) << c.what;
        if (c.ret != 1) {
            EXPECT_EQ(envelope["data"], json::object()) << c.what;
        }
    }
    auto entries = log();
    // One entry for each request and in the same order, so the index of an entry is the index of
    // its case. The first is the valid one, which is why the loop starts at 1.
    ASSERT_EQ(entries.size(), std::size(cases));
    EXPECT_EQ(entries[0]["signature"], "valid");
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]["signature"], "invalid") << cases[i].what;
}

TEST_F(DemoServiceTest, RefusesABodyNestedTooDeepEvenWhenSigned) {
    // The brackets are balanced, 600 open and 600 close, so the body is correct JSON and only its
    // depth is out of bounds. It is signed properly as well; the expected code is therefore that
    // of a bad request and not of a bad signature.
    std::string body = "{\"h_m\":0,\"deep\":" + std::string(600, '[') + std::string(600, ']') + "}";
    auto reply = control()->Post(
        ("/mrapi/appconfig/get?sign=" + platform::md5Hex(demo::signatureText(body, kSalt)) + "&v=1").c_str(), body,
        "text/plain");
    ASSERT_TRUE(reply);
    EXPECT_EQ(json::parse(reply->body).value("ret", 0), demo::kRetBadRequest);
}

TEST_F(DemoServiceTest, TheClientRefusesTheServiceWithoutItsCa) {
    // An empty path takes the trusted CA away, so the certificate can no longer be checked. The
    // failure is of type 1, one of the connection, and not an answer from the service.
    platform::HttpClient::shared()->setCaFile({});
    auto refused = demoPost("appconfig/get");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->errorType, 1);

    // Trusted again, and by its other name too.
    platform::HttpClient::shared()->setCaFile(service->caFile());
    // The same port under another name. It works only if the server's certificate names localhost
    // besides the numeric address, because the client compares the two.
    platform::Settings::shared().set("api_host", "localhost:" + std::to_string(service->apiPort()));
    EXPECT_TRUE(demoPost("appconfig/get").data);
}

// The keys are the owner's alone from the moment they exist; the CA outlives restarts (a client told once to
// trust it keeps trusting), the server certificate does not; a host name that would smuggle a second name in is
// refused.
TEST_F(DemoServiceTest, KeysAreOwnerOnlyAndOnlyTheCaIsKeptAcrossAStart) {
    // Only the permission bits are compared; 0600 lets the owner read and write and gives others
    // nothing.
    auto mode = [&](const char* name) {
        struct stat info {};
        EXPECT_EQ(::stat((state.path() / name).c_str(), &info), 0) << name;
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode("ca.key"), 0600u);
    EXPECT_EQ(mode("server.key"), 0600u);
    const auto ca = platform::readFile(state.path() / "ca.pem");
    const auto server = platform::readFile(state.path() / "server.pem");
    ASSERT_TRUE(ca && server);

    restartService();
    // An unchanged CA file beside a changed server certificate: the new certificate is signed by
    // the CA the client already trusts, so the request below passes without setting the CA again.
    EXPECT_EQ(platform::readFile(state.path() / "ca.pem"), ca);
    EXPECT_NE(platform::readFile(state.path() / "server.pem"), server);
    EXPECT_TRUE(demoPost("appconfig/get").data);

    // In OpenSSL's text form of alternative names a comma begins another entry, so the first host
    // would be certified for two names at once. An empty name and one with a line break are
    // refused as well, each with an exception and no certificate.
    for (const char* host : {"evil.test,DNS:bank.test", "", "a\nb"}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(demo::prepareCertificates(state.path(), {host}), std::runtime_error);
    }
}

// ---- accounts

TEST_F(DemoServiceTest, GuestRegistersSignsInAndKeepsTheAccountAcrossARestart) {
    // The account goes through its whole life here: guest, registered user, renamed, restarted,
    // signed in again. Its id has to stay the same all the way, since everything else about the
    // person hangs on it.
    const auto guest = signUpGuest();
    const int64_t guestMid = guest.value("mid", int64_t{0});
    ASSERT_GT(guestMid, 0);

    const std::string phone = "13912345678";
    auto code = demoPost("account/vcode", {{"phone", phone}, {"area", "86"}, {"vtype", "register"}, {"cate", 1}});
    ASSERT_TRUE(code.data);
    // The hash is made of the code followed by the phone number, in that order.
    EXPECT_EQ(code.data->value("hash_code", ""), platform::md5Hex(std::string(demo::kDemoVerifyCode) + phone));

    const std::string pw = demo::DemoAccounts::passwordHashOf("secret42");
    // The guest's own id is sent along, which is what lets the registration turn that account into
    // the user and not create a second one.
    json registration = {{"mid", guestMid},        {"phone", phone}, {"area", "86"},   {"cate", 1}, {"code", "000000"},
                         {"birthday", 1262304000}, {"gender", 2},    {"name", "小明"}, {"pw", pw}};
    EXPECT_EQ(retOf(demoPost("account/register", registration)), demo::kRetAccount) << "wrong code";
    // The same request with the right code now passes, so the refusal before it was due to the
    // code. Sending it once more then fails because the number belongs to an account.
    registration["code"] = demo::kDemoVerifyCode;
    auto user = demoPost("account/register", registration);
    ASSERT_TRUE(user.data) << user.error->errMessage.value_or("");
    EXPECT_EQ(user.data->value("mid", int64_t{0}), guestMid) << "the guest becomes the user";
    EXPECT_EQ((*user.data)["member_info"].value("name", ""), "小明");
    EXPECT_EQ(retOf(demoPost("account/register", registration)), demo::kRetAccount) << "phone taken";
    // From here on the requests carry the token of the registered user; the guest's reply is no
    // longer used for them.
    useAccount(*user.data);

    auto renamed = demoPost("account/update_name", {{"name", "小明同学"}});
    ASSERT_TRUE(renamed.data);
    EXPECT_EQ((*renamed.data)["member_info"].value("name", ""), "小明同学");

    restartService();

    // The token given before the restart still holds, and the password still signs in.
    EXPECT_TRUE(demoPost("specialoffer/getnotify").data);
    // A wrong password first, then the right one in the same request. That both behave as before
    // the restart shows that the password's hash was kept and is compared.
    json signIn = {{"phone", phone}, {"area", "86"}, {"cate", 1}, {"pw", demo::DemoAccounts::passwordHashOf("nope42")}};
    EXPECT_EQ(retOf(demoPost("account/login", signIn)), demo::kRetAccount);
    signIn["pw"] = pw;
    auto again = demoPost("account/login", signIn);
    ASSERT_TRUE(again.data);
    EXPECT_EQ(again.data->value("mid", int64_t{0}), guestMid);
    EXPECT_EQ((*again.data)["member_info"].value("name", ""), "小明同学");

    // The new sign-in replaced the old token.
    EXPECT_EQ(retOf(demoPost("account/update_sign", {{"sign", "hello"}})), demo::kRetTokenRefused);

    // The state keeps the client's password hash but no token, and the log neither.
    auto stateText = demo::DemoStateStore::readArea(state.path(), "state").value_or(json()).dump();
    EXPECT_NE(stateText.find(pw), std::string::npos);
    EXPECT_EQ(stateText.find(again.data->value("token", "?")), std::string::npos);
    auto logText = log().dump();
    EXPECT_EQ(logText.find(again.data->value("token", "?")), std::string::npos);
    EXPECT_EQ(logText.find(pw), std::string::npos);
}

// The folder holds the CA key and the password hashes: only its owner may enter it or read them.
TEST_F(DemoServiceTest, KeepsItsStateOwnerOnly) {
    signUpGuest();
    service.stop();
    // The folder is opened to others while the service is down, so the start has to put the
    // permissions right on a folder that already exists, and not just on one it creates.
    std::filesystem::permissions(state.path(), std::filesystem::perms(0755));
    startService();
    auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        // lstat looks at the entry itself and does not follow a link. The mask takes in the
        // special bits above the nine permission bits, so a stray one would make the comparison
        // fail. A file that is not there gives -1.
        return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(modeOf(state.path()), 0700);
    for (const char* name : {"state.db", "money.db", "ca.key", "server.key"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(modeOf(state.path() / name), 0600);
    }
}

TEST_F(DemoServiceTest, TheDemoPhoneAccountSignsInInEveryEdition) {
    // One phone number has a separate account for each kind, 1 and 2, and the kind asked for in
    // the sign-in decides which of them answers.
    for (int cate : {1, 2}) {
        auto reply =
            demoPost("account/login", {{"phone", demo::DemoAccounts::kDemoPhone},
                                       {"area", demo::DemoAccounts::kDemoArea},
                                       {"cate", cate},
                                       {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
        ASSERT_TRUE(reply.data) << cate;
        EXPECT_EQ((*reply.data)["member_info"].value("cate", 0), cate);
    }
}

TEST_F(DemoServiceTest, PasswordResetNeedsTheCodeAndSignsIn) {
    // Sent twice, first with a wrong code and then with the right one. The reply to the second has
    // a token, so a reset also signs the account in.
    json reset = {{"phone", demo::DemoAccounts::kDemoPhone},
                  {"area", "86"},
                  {"cate", 1},
                  {"code", "111111"},
                  {"pw", demo::DemoAccounts::passwordHashOf("fresh99")}};
    EXPECT_EQ(retOf(demoPost("account/reset_password", reset)), demo::kRetAccount);
    reset["code"] = demo::kDemoVerifyCode;
    auto done = demoPost("account/reset_password", reset);
    ASSERT_TRUE(done.data);
    EXPECT_FALSE(done.data->value("token", "").empty());
    // A code for a reset is given only for a number that has an account, and this one was not
    // registered.
    EXPECT_EQ(retOf(demoPost("account/vcode",
                             {{"phone", "13000000009"}, {"area", "86"}, {"vtype", "reset_passwd"}, {"cate", 1}})),
              demo::kRetAccount)
        << "unknown phone";
}

TEST_F(DemoServiceTest, RenewsATokenForTheRightKeyOnlyAndOnce) {
    const auto guest = signUpGuest();
    const int64_t mid = guest.value("mid", int64_t{0});
    const std::string pw = guest.value("pw", "");
    ASSERT_FALSE(pw.empty());

    // Asks for a nonce, then proves knowledge of the secret with the MD5 of secret, nonce and id
    // joined in that order. The request is returned too, so that the very same one can be sent a
    // second time.
    auto renew = [&](const std::string& secret) {
        auto nonce = demoPost("account/nonce_uptoken", {{"mid", mid}});
        EXPECT_TRUE(nonce.data);
        const std::string n = nonce.data ? nonce.data->value("nonce", "") : "";
        json request = {{"mid", mid}, {"nonce", n}, {"key", platform::md5Hex(secret + n + std::to_string(mid))}};
        return std::pair{request, demoPost("account/uptoken", request)};
    };

    // The nonce is genuine here and the secret is not, so the refusal rests on the key alone. The
    // renewal after it takes a fresh nonce and the real password hash.
    EXPECT_EQ(retOf(renew("0123456789abcdef").second), demo::kRetTokenRefused);
    auto [request, renewed] = renew(pw);
    ASSERT_TRUE(renewed.data);
    EXPECT_EQ(renewed.data->value("mid", int64_t{0}), mid);
    EXPECT_NE(renewed.data->value("token", ""), guest.value("token", ""));
    // Everything in this request was right a moment ago. It fails now because its nonce has been
    // spent.
    EXPECT_EQ(retOf(demoPost("account/uptoken", request)), demo::kRetTokenRefused) << "a nonce serves once";

    // Requests already on their way with the old token still pass; the new one works too.
    EXPECT_TRUE(demoPost("specialoffer/getnotify").data);
    useAccount(*renewed.data);
    EXPECT_TRUE(demoPost("specialoffer/getnotify").data);
    // The check on the checks above: a token the service did not issue is refused, so the two that
    // passed were not simply let through.
    account->tokenValue = "forged";
    EXPECT_EQ(retOf(demoPost("specialoffer/getnotify")), demo::kRetTokenRefused);
}

// Anyone may ask for a renewal nonce for any account; asking must not spoil the one the account itself holds.
TEST_F(DemoServiceTest, AStrangersNonceRequestLeavesTheAccountsOwnRenewalAlone) {
    const auto guest = signUpGuest();
    const int64_t mid = guest.value("mid", int64_t{0});
    const std::string pw = guest.value("pw", "");
    auto mine = demoPost("account/nonce_uptoken", {{"mid", mid}});
    // With id 0 and no token the next request comes from a stranger who merely names the account.
    // The guest is put back before the assertion, so the renewal below is the account's own.
    account->midValue = 0;
    account->tokenValue = "";
    auto theirs = demoPost("account/nonce_uptoken", {{"mid", mid}});
    useAccount(guest);
    ASSERT_TRUE(mine.data && theirs.data);
    const std::string n = mine.data->value("nonce", "");
    // Two requests for the same account get two different nonces, and the first stays valid after
    // the second was given out.
    EXPECT_NE(n, theirs.data->value("nonce", ""));
    auto renewed = demoPost("account/uptoken",
                            {{"mid", mid}, {"nonce", n}, {"key", platform::md5Hex(pw + n + std::to_string(mid))}});
    EXPECT_TRUE(renewed.data) << "refused with " << retOf(renewed);
}

TEST(DemoAccountsTest, ARenewalNonceServesItsOwnAccountOnceAndOnlyForAShortTime) {
    // The accounts are used without a service, so the clock can be a plain variable on the same
    // thread. It is held by reference, which lets a change of now take effect at once.
    TempDir dir;
    double now = 0;
    demo::DemoAccounts accounts(dir.path() / "state.json", [&now] { return now; });
    auto guest = accounts.registerGuest(1, "device");
    ASSERT_EQ(guest.ret, 1);
    const int64_t mid = guest.data.value("mid", int64_t{0});
    const std::string pw = guest.data.value("pw", "");
    auto nonceFor = [&](int64_t forMid) { return accounts.tokenNonce(forMid).data.value("nonce", ""); };
    auto renew = [&](const std::string& nonce) {
        // The key is built in the same order as in the client's renewal: password hash, nonce, id.
        // Only the nonce varies between the calls, so each refusal below is due to the nonce.
        return accounts
            .renewToken(mid, platform::md5Hex(pw + nonce + std::to_string(mid)), nonce, std::nullopt, "device")
            .ret;
    };
    // All three are given out at time 0. The first is put aside unused to grow old, the second is
    // spent at once, and the third belongs to the next id.
    const std::string early = nonceFor(mid);
    const std::string fresh = nonceFor(mid);
    const std::string another = nonceFor(mid + 1);
    EXPECT_EQ(renew(fresh), 1);
    EXPECT_EQ(renew(fresh), demo::kRetTokenRefused) << "a nonce serves once";
    EXPECT_EQ(renew(another), demo::kRetTokenRefused) << "asked for another account";
    EXPECT_EQ(renew("not-a-nonce"), demo::kRetTokenRefused);
    // One second past the lifetime. The unused nonce from the beginning is refused now, while a
    // new one asked at the new time works, so it is the age that counts and not the earlier
    // renewal.
    now += demo::DemoAccounts::kNonceLifetime + 1;
    EXPECT_EQ(renew(early), demo::kRetTokenRefused) << "too old";
    EXPECT_EQ(renew(nonceFor(mid)), 1);
}

// ---- slow senders

namespace {

// A connection to the service that sends the first byte of a TLS handshake and nothing more.
int connectAndStall(uint16_t port) {
    // On success the caller owns the descriptor and has to close it; on failure it is closed here
    // and the result is -1.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    // A TLS record of a handshake starts with this byte. The service has to wait for the rest of
    // the record, so the connection stays occupied without a single complete request. The flag on
    // the send keeps a closed connection from raising a signal that would end the process.
    const char handshakeRecord = 0x16;
    ::send(fd, &handshakeRecord, 1, MSG_NOSIGNAL);
    return fd;
}

// Whether the service ends the connection within the (real) time given.
bool closedByTheService(int fd, int milliseconds) {
    // poll reports a close by the other side as readable, and a read then returns 0, or -1 after a
    // reset. A byte that does arrive means the connection is still in use, and so does a wait that
    // runs out.
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, milliseconds) != 1)
        return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

} // namespace

TEST_F(DemoServiceTest, SlowSendersHoldNeitherEveryWorkerNorTheirConnectionsPastTheTimeLimit) {
    auto& guard = service->requestGuard();
    constexpr size_t kSlow = 12; // more than a pool of eight could serve at once
    std::vector<int> slow;
    for (size_t i = 0; i < kSlow; ++i) {
        slow.push_back(connectAndStall(service->apiPort()));
        ASSERT_GE(slow.back(), 0);
    }
    // All twelve have to be in service at the same moment. With a pool of eight the count would
    // stop at 8 and this wait would fail.
    ASSERT_TRUE(loop().runUntil([&] { return guard.connectionsServed() >= kSlow; }, 5))
        << guard.connectionsServed() << " served at once";
    EXPECT_TRUE(demoPost("appconfig/get", {{"version", 0}}).data) << "others are served meanwhile";

    // The clock has not moved since the connections were made, so even a direct call finds none to
    // shut. The same call after the clock moves is what makes the difference.
    guard.shutLateConnections();
    EXPECT_EQ(guard.connectionsShut(), 0u) << "none is late yet";
    // One second past the limit the options have by default, which this service uses too as the
    // fixture does not change it.
    now = now + demo::DemoServiceOptions().requestTimeLimit + 1;
    guard.shutLateConnections(); // or the guard's own thread, whichever comes first
    // At least twelve and not exactly: another open connection, such as one the client kept, may
    // have gone past the limit with them.
    EXPECT_GE(guard.connectionsShut(), kSlow);
    for (int fd : slow) {
        // The wait here is in real time, since the close has to travel through the socket. The
        // descriptors are closed by the test whatever the result.
        EXPECT_TRUE(closedByTheService(fd, 5000));
        ::close(fd);
    }
}

// The limit is per request: a connection kept for several requests gets a full limit for each.
TEST_F(DemoServiceTest, AKeptConnectionHasTheTimeLimitForEachRequest) {
    auto client = control();
    client->set_keep_alive(true);
    const double limit = demo::DemoServiceOptions().requestTimeLimit;
    // Each round uses three quarters of the limit, so the connection is 0.75, 1.5, 2.25 and 3
    // limits old after the four requests. Were the time counted from the start of the connection,
    // it would be shut in the second round.
    for (int i = 0; i < 4; ++i) {
        auto reply = client->Get("/control/log");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        now = now + 0.75 * limit;
        service->requestGuard().shutLateConnections();
        EXPECT_EQ(service->requestGuard().connectionsShut(), 0u) << "after request " << i + 1;
    }
}

TEST_F(DemoServiceTest, AStateFileItCannotReadStopsItWithoutLosingTheFile) {
    // The service is stopped so that the broken file is not read or replaced by a running one. The
    // options are then filled in by hand and the service is constructed directly, so the exception
    // comes straight out of its constructor.
    service.stop();
    ASSERT_TRUE(platform::writeFileAtomically(state.path() / "state.json", "{\"accounts\": oops"));
    demo::DemoServiceOptions options;
    options.stateDir = state.path();
    options.fixturesDir = MORAVIN_DEMO_FIXTURES_DIR;
    options.salt = kSalt;
    EXPECT_THROW(demo::DemoService{options}, std::runtime_error);
    // The bytes are unchanged: a state that cannot be read is neither overwritten with an empty
    // one nor moved away, so whoever runs the service can still repair it.
    EXPECT_EQ(platform::readFile(state.path() / "state.json"), "{\"accounts\": oops");
}

// ---- the push connection

// The calls' clock moves on only when the service was started with it under control, only forward and by a sane
// amount; the moves add up.
TEST_F(DemoServiceTest, TheCallClockMovesOnlyUnderControlAndOnlyForward) {
    // Gives the status and the body together, and a status of 0 when there was no reply at all,
    // which none of the expected values equals.
    auto advance = [&](const std::string& body) {
        auto reply = control()->Post("/control/clock", body, "application/json");
        return reply ? std::make_pair(reply->status, reply->body) : std::make_pair(0, std::string());
    };
    // The body is a valid one, as the first case below shows, so this refusal comes from the
    // option being off.
    EXPECT_EQ(advance(R"({"advance": 35})").first, 400);
    callClockControl = true;
    restartService();
    const struct {
        const char* body;
        int status;
        double offset;
    } cases[] = {{R"({"advance": 35})", 200, 35},
                 {R"({"advance": -1})", 400, 0},
                 {R"({"advance": 86401})", 400, 0},
                 {R"({"advance": "35"})", 400, 0},
                 {R"({"later": 35})", 400, 0},
                 {"[35]", 400, 0},
                 {"not json", 400, 0},
                 {R"({"advance": 0.5})", 200, 35.5}};
    for (const auto& c : cases) {
        auto [status, body] = advance(c.body);
        EXPECT_EQ(status, c.status) << c.body;
        if (status == 200)
            EXPECT_EQ(json::parse(body).value("offset", -1.0), c.offset) << c.body;
    }
}

TEST_F(DemoServiceTest, TheClientsPushConnectionShakesHandsAndReceivesANoticeFromTheControlEndpoint) {
    const auto guest = signUpGuest();
    const int64_t mid = guest.value("mid", int64_t{0});
    // Created before the push service starts, since a notification posted earlier than the
    // recorder would be lost and the wait for it would not end.
    testing_support::NotificationRecorder recorder{kPushServiceRequestedClientIdNotification,
                                                   kPushServiceReceivedNoticeMessageNotification};
    auto push = QBPushService::sharedInstance();
    push->start();
    // The wait also ends when the client has given up on an attempt and planned another. The next
    // line then fails at once with the error, without waiting out the whole time.
    ASSERT_TRUE(loop().runUntil([&] { return push->isReady() || push->hasPendingStart(); }));
    ASSERT_TRUE(push->isReady()) << "lastError " << push->lastError();
    auto ids = recorder.named(kPushServiceRequestedClientIdNotification);
    ASSERT_EQ(ids.size(), 1u);
    // The service gives each push connection an id during its handshake, and the client announces
    // it in this notification. push/bind passes it back in a signed request, and that ties the
    // connection to the account.
    const std::string clientId = *platform::userInfoValue<std::string>(ids[0].userInfo, "clientId");
    ASSERT_TRUE(demoPost("push/bind", {{"clientid", clientId}, {"itoken", ""}}).data);

    auto client = control();
    // Addressed to an id with no connection: the request is accepted and reaches nobody, so the
    // number sent is 0 and the client's count of notices stays as it was.
    auto toOther =
        client->Post("/control/push", json{{"mid", mid + 1}, {"notice", {{"type", 2001}}}}.dump(), "application/json");
    ASSERT_TRUE(toOther);
    EXPECT_EQ(json::parse(toOther->body).value("sent", -1), 0);

    // The same notice plain and compressed. The client has to deliver both in the same form, so
    // the rest of the loop does not distinguish them.
    for (bool gzip : {false, true}) {
        json notice = {{"type", 2001}, {"data", {{"gzip", gzip}}}};
        auto sent = client->Post("/control/push", json{{"mid", mid}, {"notice", notice}, {"gzip", gzip}}.dump(),
                                 "application/json");
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->status, 200);
        auto answer = json::parse(sent->body);
        EXPECT_EQ(answer.value("sent", 0), 1);
        // Counted before the loop runs on, and the wait is then for one more than this. A fixed
        // number would not do, as the second round starts with the first round's notice already
        // recorded.
        const size_t before = recorder.named(kPushServiceReceivedNoticeMessageNotification).size();
        ASSERT_TRUE(loop().runUntil(
            [&] { return recorder.named(kPushServiceReceivedNoticeMessageNotification).size() > before; }));
        const auto notices = recorder.named(kPushServiceReceivedNoticeMessageNotification);
        auto* data = platform::userInfoValue<json>(notices.back().userInfo, "data");
        ASSERT_TRUE(data);
        EXPECT_EQ(data->value("type", 0), 2001);
        EXPECT_EQ(data->value("mid", int64_t{0}), mid) << "addressed to the account";
        // The fallback is the opposite of what was sent, so a notice that lost the field on the
        // way fails.
        EXPECT_EQ((*data)["data"].value("gzip", !gzip), gzip);

        // The client's acknowledgement reaches the service.
        const uint64_t msgid = answer.value("msgid", uint64_t{0});
        EXPECT_TRUE(loop().runUntil([&] {
            auto state = client->Get("/control/push");
            if (!state)
                return false;
            const auto parsed = json::parse(state->body);
            for (const auto& id : parsed["acked"])
                if (id.get<uint64_t>() == msgid)
                    return true;
            return false;
        })) << client->Get("/control/push")->body
            << " msgid " << msgid;
    }

    // One connection after all of this: neither the notices nor the binding made the client
    // connect again.
    auto state = json::parse(client->Get("/control/push")->body);
    ASSERT_EQ(state["connections"].size(), 1u);
    EXPECT_EQ(state["connections"][0].value("mid", int64_t{0}), mid);

    // A forced sign-out names the sign-in it ended, and the old token no longer passes.
    auto signOut = client->Post("/control/signout", json{{"mid", mid}}.dump(), "application/json");
    ASSERT_TRUE(signOut);
    EXPECT_EQ(json::parse(signOut->body).value("sent", 0), 1);
    ASSERT_TRUE(
        loop().runUntil([&] { return recorder.named(kPushServiceReceivedNoticeMessageNotification).size() == 3; }));
    const auto notices = recorder.named(kPushServiceReceivedNoticeMessageNotification);
    auto* forced = platform::userInfoValue<json>(notices.back().userInfo, "data");
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->value("type", 0), 3001);
    // The identity is the one the guest got when it signed up, which lets a client see whether the
    // sign-in that ended is its own. The fallbacks differ, so two absent fields do not compare as
    // equal.
    EXPECT_EQ((*forced)["data"].value("loginident", ""), guest.value("loginident", "?"));
    EXPECT_EQ(retOf(demoPost("specialoffer/getnotify")), demo::kRetTokenRefused);
    // The push service is one shared object that outlives this test, so the connection is closed
    // here before the service behind it stops.
    push->close();
}

using DemoPushServerTest = testing_support::PlatformTest;

// A failed accept (no descriptor left, say) must not end accepting: the connection that waited meanwhile is
// taken up once accepting works again.
TEST_F(DemoPushServerTest, AcceptsAgainAfterAcceptsFailed) {
    TempDir dir;
    auto certificates = demo::prepareCertificates(dir.path(), {"127.0.0.1"});
    // Port 0 lets the system choose a free one, which port() then reports. The function that
    // should find the account of a token finds none; the test ends with the handshake and needs no
    // account.
    demo::DemoPushServer server(certificates, "127.0.0.1", 0,
                                [](const std::string&) { return std::optional<int64_t>(); });
    // Set before the client connects, so the first three attempts to accept are sure to fail.
    server.failAccepts(3);
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.load_verify_file(certificates.caFile.string());
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
    stream.set_verify_mode(asio::ssl::verify_peer);
    std::error_code connected;
    // This succeeds although the server has accepted nothing: the system completes the connection
    // and keeps it waiting in the listening socket's queue. That waiting connection is the one
    // that must be picked up later.
    stream.lowest_layer().connect({asio::ip::make_address("127.0.0.1"), server.port()}, connected);
    ASSERT_FALSE(connected) << connected.message();
    ASSERT_TRUE(loop().runUntil([&] { return server.acceptErrors() >= 3; }, 5)) << server.acceptErrors();

    // Left empty until the handler runs, so an accept that never came and a handshake that failed
    // give two different messages.
    std::optional<std::error_code> handshake;
    stream.async_handshake(asio::ssl::stream_base::client, [&](const std::error_code& ec) { handshake = ec; });
    io.run_for(std::chrono::seconds(10));
    ASSERT_TRUE(handshake) << "nobody accepted the connection";
    EXPECT_FALSE(*handshake) << handshake->message();
    // Still three after the connection was taken: the errors stopped with the planned ones, and
    // the server did not keep failing in the background.
    EXPECT_EQ(server.acceptErrors(), 3u);
}

TEST_F(DemoServiceTest, TheControlEndpointRefusesANoticeThatIsNotAnObject) {
    // The body is valid JSON and has a target, so the status of 400 is due to the notice being a
    // list.
    auto reply = control()->Post("/control/push", R"({"mid": 1, "notice": [1, 2]})", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
}

} // namespace

TEST_F(DemoServiceTest, RecommendsTeachersByTagRankAndPageOverItsFixture) {
    signUpGuest();
    auto catalogue = demoPost("recommend/teacherlabels/v2");
    ASSERT_TRUE(catalogue.data);
    // The tags offered for filtering come from here, so an empty list would leave the filter below
    // with nothing to offer.
    ASSERT_TRUE((*catalogue.data)["ulabels"].is_array());
    EXPECT_FALSE((*catalogue.data)["ulabels"].empty());

    // Reads the ids with at least the keys it needs present in each item, and keeps their order,
    // because the order is what rank decides.
    auto ids = [](const json& data) {
        std::vector<int64_t> ids;
        for (const auto& item : data["ent"]["items"])
            ids.push_back(item["user_info"]["id"].get<int64_t>());
        return ids;
    };
    // Rank 1 sorts by price, and two tags have to hold together: a teacher with just one of them
    // is not in the result.
    auto filtered = demoPost("recommend/filtlabels",
                             {{"offset", 0}, {"labels", {"age_3_6", "accent_us"}}, {"rank", 1}, {"limit", 24}});
    ASSERT_TRUE(filtered.data);
    // Cheapest first among the teachers having both tags; the tags themselves are not sent.
    EXPECT_EQ(ids(*filtered.data), (std::vector<int64_t>{3003, 3016, 3001, 3006}));
    EXPECT_FALSE((*filtered.data)["ent"]["items"][0].contains("tags"));

    auto first = demoPost("recommend/filtlabels", {{"offset", 0}, {"rank", 0}, {"limit", 5}});
    ASSERT_TRUE(first.data);
    EXPECT_EQ(ids(*first.data).size(), 5u);
    EXPECT_EQ((*first.data)["ent"]["more"], true);
    // The next page is asked with the offset the previous one returned and not with one worked out
    // here. It begins with 3006, so nobody between the two pages is skipped or repeated.
    auto rest =
        demoPost("recommend/filtlabels", {{"offset", (*first.data)["ent"]["offset"]}, {"rank", 0}, {"limit", 5}});
    ASSERT_TRUE(rest.data);
    EXPECT_EQ(ids(*rest.data), (std::vector<int64_t>{3006, 3007, 3008, 3009, 3010}));
    EXPECT_EQ((*rest.data)["ent"]["more"], true);
    // The whole roster (here without the teacher account) fits one page of the default size.
    auto all = demoPost("recommend/filtlabels", {{"offset", 0}, {"rank", 0}, {"limit", 24}});
    ASSERT_TRUE(all.data);
    EXPECT_EQ(ids(*all.data).size(), 23u);
    EXPECT_EQ((*all.data)["ent"]["more"], false);
    // Offsets past either end are held to the list.
    auto past = demoPost("recommend/filtlabels", {{"offset", 1000000}, {"limit", -3}});
    ASSERT_TRUE(past.data);
    EXPECT_TRUE((*past.data)["ent"]["items"].empty());

    // Every teacher's avatar is ours, served as a picture from this service.
    for (const auto& item : (*all.data)["ent"]["items"]) {
        // Checked for every teacher and not for a sample. The address must begin with this
        // service's own, and the bytes must begin as a PNG does, so a wrong file under the right
        // name is found as well.
        const std::string avatar = item["user_info"].value("avatar", "");
        ASSERT_EQ(avatar.rfind(service->baseUrl() + "/files/", 0), 0u) << avatar;
        auto picture = control()->Get(avatar.substr(service->baseUrl().size()));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200) << avatar;
        EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(picture->body.rfind("\x89PNG", 0), 0u);
    }

    // No limit is sent here, and all 23 teachers still come back on one page.
    auto kids = demoPost("recommend/filtlabels/junior", {{"offset", 0}, {"labels", {"age_13"}}, {"rank", 0}});
    ASSERT_TRUE(kids.data);
    EXPECT_EQ(ids(*kids.data).size(), 23u);

    // Nobody has a push connection in this test, so the answer is the first teacher the tag
    // allows. The person belonging to the id comes along beside it.
    auto evaluation = demoPost("recommend/evalutea", {{"labels", {"accent_uk"}}});
    ASSERT_TRUE(evaluation.data);
    EXPECT_EQ((*evaluation.data)["ent"]["teacher"], 3002);
    EXPECT_EQ((*evaluation.data)["ext"]["users"][0]["id"], 3002);
}

// The free evaluation is offered to a student who has had no lessons here: not to a guest, not to the demo
// accounts (whose records, courses and ledger show lessons), but to an account registered here.
TEST_F(DemoServiceTest, TheFreeEvaluationIsOfferedOnlyToAnAccountWithoutLessons) {
    // Asks for an ordinary first page of teachers, as the offer travels with that reply. A page
    // that fails is recorded and counts as no offer.
    auto offered = [&] {
        auto page = demoPost("recommend/filtlabels", {{"offset", 0}, {"rank", 0}, {"limit", 5}});
        EXPECT_TRUE(page.data);
        return page.data && page.data->value("evalu", false);
    };
    const int64_t guest = signUpGuest().value("mid", int64_t{0});
    EXPECT_FALSE(offered()) << "a guest";
    const std::string phone = "13912345670";
    // The registration names the guest's id, so it is the same account before and after. What
    // changes between the two answers is therefore that it is registered, not who it is.
    json registration = {{"mid", guest},
                         {"phone", phone},
                         {"area", "86"},
                         {"cate", 1},
                         {"birthday", 1262304000},
                         {"gender", 2},
                         {"name", "小红"},
                         {"code", demo::kDemoVerifyCode},
                         {"pw", demo::DemoAccounts::passwordHashOf("secret42")}};
    auto user = demoPost("account/register", registration);
    ASSERT_TRUE(user.data) << user.error->errMessage.value_or("");
    useAccount(*user.data);
    EXPECT_TRUE(offered()) << "an account registered here";
    // The demo student is registered as well, so being registered is not enough: the lessons it
    // already has decide.
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    EXPECT_FALSE(offered()) << "the demo student";
}

TEST_F(DemoServiceTest, TheOwnProfileIsTheCallersAndKeepsThatTeachersOwnChanges) {
    // Kept for the comparison at the end, where a second account must not receive what this one
    // changed.
    const auto first = signUpGuest().value("mid", int64_t{0});
    auto student = demoPost("profile/stu/me");
    ASSERT_TRUE(student.data);
    EXPECT_EQ(student.data->value("id", int64_t{0}), first);
    EXPECT_TRUE(student.data->at("badges").is_array());

    // A price has to be a number and not negative. The text "2" is refused although it could be
    // converted.
    EXPECT_EQ(retOf(demoPost("price/updateuserprice", {{"price", -1}})), demo::kRetBadRequest);
    EXPECT_EQ(retOf(demoPost("price/updateuserprice", {{"price", "2"}})), demo::kRetBadRequest);
    EXPECT_EQ(retOf(demoPost("price/updateuserprice", {{"price", 2.5}})), 1);
    EXPECT_EQ(retOf(demoPost("appconfig/set_user_config", {{"setinfo", {{"openvideo", true}}}})), 1);
    EXPECT_EQ(retOf(demoPost("status/setuserstatus", {{"status", 1}})), 1);
    auto teacher = demoPost("profile/teacher/me");
    ASSERT_TRUE(teacher.data);
    EXPECT_EQ(teacher.data->value("id", int64_t{0}), first);
    // The new price replaces the fixture's 1.5, while the trial price beside it keeps its own
    // value of 0.5: one change does not reset or follow the other.
    EXPECT_EQ(teacher.data->value("price", 0.0), 2.5);
    EXPECT_EQ(teacher.data->value("trail_price", 0.0), 0.5);
    EXPECT_EQ(teacher.data->at("setinfo").value("openvideo", false), true);

    // Another account gets the fixture's values, not the first one's.
    const auto second = signUpGuest().value("mid", int64_t{0});
    ASSERT_NE(second, first);
    teacher = demoPost("profile/teacher/me");
    ASSERT_TRUE(teacher.data);
    EXPECT_EQ(teacher.data->value("id", int64_t{0}), second);
    EXPECT_EQ(teacher.data->value("price", 0.0), 1.5);
}

TEST_F(DemoServiceTest, TheDemoTeacherHasASignatureAndAVoiceIntroductionOnThisService) {
    // The same phone number as the demo student's, but kind 2, so this is that number's teacher
    // account and not Lily.
    auto reply =
        demoPost("account/login", {{"phone", demo::DemoAccounts::kDemoPhone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", 2},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    ASSERT_TRUE(reply.data);
    const auto info = reply.data->at("member_info");
    EXPECT_FALSE(info.value("sign", "").empty());
    // The stored address does not name a port, as that is known only once the service runs. The
    // reply has to contain the real one, or the clip could not be played.
    EXPECT_EQ(info.value("audiobrief", ""),
              "https://127.0.0.1:" + std::to_string(service->apiPort()) + "/files/demo_speech_1.m4a");
}

TEST_F(DemoServiceTest, ChatSyncsSendsDeletesAndTranslatesForTheSignedInAccount) {
    EXPECT_EQ(retOf(demoPost("im/sync_msgs", {{"max_msgid", 0}, {"bmsgid", 0}, {"beenget", 0}})), demo::kRetAccount);
    signUpGuest();

    auto first = demoPost("im/sync_msgs", {{"max_msgid", 0}, {"bmsgid", 0}, {"beenget", 0}});
    ASSERT_TRUE(first.data);
    const auto fixtureMessages = (*first.data)["ent"]["msgs"];
    ASSERT_FALSE(fixtureMessages.empty());
    EXPECT_FALSE((*first.data)["ent"]["more"].get<bool>());
    EXPECT_FALSE((*first.data)["ext"]["users"].empty());
    // A new account was handed nothing before: all of it is unread there.
    EXPECT_EQ((*first.data)["ent"]["max_record_msgid"], 0);
    // The highest message id of the first sync. It serves as the point from which the next one
    // continues, and every message sent later has to have a higher id.
    const int64_t maxRecord = (*first.data)["ent"]["bmsgid"].get<int64_t>();

    // "localid" is the sender's own number for the message. The service returns it with the
    // message, so the client can match its local copy, and uses it to recognise a message sent
    // twice.
    const json send = {{"touser", 3001}, {"localid", 1700000000123}, {"mtype", 1}, {"content", "hello"}, {"scene", 1}};
    auto sent = demoPost("im/sinchat", send);
    ASSERT_TRUE(sent.data);
    const int64_t msgid = (*sent.data)["msgid"].get<int64_t>();
    EXPECT_GT(msgid, maxRecord);
    EXPECT_GT((*sent.data)["dialogid"].get<int64_t>(), 0);

    // Only what came after the last record, with the sent message among it.
    auto next = demoPost("im/sync_msgs", {{"max_msgid", maxRecord}, {"bmsgid", 0}, {"beenget", 0}});
    ASSERT_TRUE(next.data);
    ASSERT_EQ((*next.data)["ent"]["msgs"].size(), 1u);
    EXPECT_EQ((*next.data)["ent"]["msgs"][0]["localid"], 1700000000123);
    // The record is what the sync before handed out, so the new message counts as unread; the next sync's
    // record covers it, and a sync from scratch (a new install) finds everything delivered already.
    EXPECT_EQ((*next.data)["ent"]["max_record_msgid"], maxRecord);
    auto after = demoPost("im/sync_msgs", {{"max_msgid", msgid}, {"bmsgid", 0}, {"beenget", 0}});
    ASSERT_TRUE(after.data);
    EXPECT_EQ((*after.data)["ent"]["max_record_msgid"], msgid);
    auto again = demoPost("im/sync_msgs", {{"max_msgid", 0}, {"bmsgid", 0}, {"beenget", 0}});
    ASSERT_TRUE(again.data);
    EXPECT_EQ((*again.data)["ent"]["max_record_msgid"], msgid);

    auto history = demoPost("im/history/msgs", {{"touid", 3001}, {"ctype", 1}, {"offset", 0}});
    ASSERT_TRUE(history.data);
    const auto items = (*history.data)["ent"]["items"];
    ASSERT_FALSE(items.empty());
    // The history ends with the newest message, so the one just sent is its last item although the
    // fixture's are in the same conversation.
    EXPECT_EQ(items.back()["msgid"], msgid);

    EXPECT_EQ(retOf(demoPost("im/del/msg", {{"msgid", msgid}})), 1);
    // The same sync as before the deletion, with the same starting point, so the empty list is the
    // effect of the deletion alone.
    next = demoPost("im/sync_msgs", {{"max_msgid", maxRecord}, {"bmsgid", 0}, {"beenget", 0}});
    ASSERT_TRUE(next.data);
    EXPECT_TRUE((*next.data)["ent"]["msgs"].empty());

    struct Case {
        const char* suffix;
        json parameters;
        int64_t ret;
    };
    // Takes the body by value and changes the copy, so each case starts from the valid message and
    // differs from it in the named key.
    auto with = [&](json body, const char* key, json value) {
        body[key] = std::move(value);
        return body;
    };
    // Most rows spoil one field of a valid message. Deleting a dialog that does not exist is a
    // success all the same, as the wished state is reached, whereas writing to it is refused.
    const std::vector<Case> cases = {
        {"im/sinchat", with(send, "scene", 3), demo::kRetBadRequest},
        {"im/sinchat", with(send, "content", json::array()), demo::kRetBadRequest},
        {"im/sinchat", with(send, "touser", 0), demo::kRetBadRequest},
        // A dialog id the service keeps no group of is no one's to open by writing to it.
        {"im/group/chat", with(with(send, "dialogid", 77), "at", json::array()), demo::kRetBadRequest},
        {"im/group/chat", with(send, "dialogid", 77), demo::kRetBadRequest}, // "at" is always sent
        {"im/del/dialog", {{"dialogid", 77}}, 1},
        {"im/del/sin/dialog", {{"touid", "3001"}}, demo::kRetBadRequest},
        {"trans/to", {{"q", "你好"}}, demo::kRetBadRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " " + c.parameters.dump());
        EXPECT_EQ(retOf(demoPost(c.suffix, c.parameters)), c.ret);
    }

    auto translated = demoPost("trans/to", {{"q", "你好"}, {"lan", "en"}});
    ASSERT_TRUE(translated.data);
    // The demo does not translate: it puts the language in front of the text. That is enough to
    // see that both the text and the language arrived.
    EXPECT_EQ((*translated.data)["rs"], "[en] 你好");
    auto languages = demoPost("trans/lans", {{"loc_lan", "zh"}});
    ASSERT_TRUE(languages.data);
    EXPECT_FALSE((*languages.data)["lans"].empty());
}

TEST_F(DemoServiceTest, SearchesTheDemoTeachersByNameAndIntroductionInPages) {
    signUpGuest();
    // Works on one list with its "ent" and "items". The combined search nests such a list under
    // "data" for each group, so the callers pass that part and not the whole reply.
    auto ids = [](const json& listReply) {
        std::vector<int64_t> ids;
        for (const auto& item : listReply["ent"]["items"])
            ids.push_back(item["id"].get<int64_t>());
        return ids;
    };
    // Names and introductions without regard to case; the persons travel beside the items.
    auto combined = demoPost("account/search/combine", {{"key", "EMMA"}});
    ASSERT_TRUE(combined.data);
    // The combined search answers several groups at once, by name, by introduction and by course.
    // Each is a complete list with its own persons, and a group without a hit is there with an
    // empty list.
    const json& groups = (*combined.data)["ent"];
    EXPECT_EQ(ids(groups["name"]["data"]), (std::vector<int64_t>{3001}));
    EXPECT_EQ(groups["name"]["data"]["ext"]["users"][0]["name"], "Emma");
    EXPECT_EQ(groups["name"]["data"]["ent"]["items"][0]["duration"], 5400);
    EXPECT_TRUE(groups["curriculum"]["data"]["ent"]["items"].empty());

    auto byIntroduction = demoPost("account/search/combine", {{"key", "teacher"}});
    ASSERT_TRUE(byIntroduction.data);
    // The combined search shows the first three hits of a group, and "more" says that the full
    // list has others.
    EXPECT_EQ(ids((*byIntroduction.data)["ent"]["sign"]["data"]), (std::vector<int64_t>{3001, 3004, 3008}));
    EXPECT_EQ((*byIntroduction.data)["ent"]["sign"]["data"]["ent"]["more"], true);

    // The full list in pages of five: "a" is in thirteen names.
    auto first = demoPost("account/search/teacher", {{"key", "a"}, {"offset", 0}});
    ASSERT_TRUE(first.data);
    EXPECT_EQ(ids(*first.data).size(), 5u);
    EXPECT_EQ((*first.data)["ent"]["more"], true);
    auto rest = demoPost("account/search/teacher", {{"key", "a"}, {"offset", (*first.data)["ent"]["offset"]}});
    ASSERT_TRUE(rest.data);
    EXPECT_EQ(ids(*rest.data), (std::vector<int64_t>{3007, 3008, 3009, 3010, 3011}));
    EXPECT_EQ((*rest.data)["ent"]["more"], true);
    auto last = demoPost("account/search/teacher", {{"key", "a"}, {"offset", (*rest.data)["ent"]["offset"]}});
    ASSERT_TRUE(last.data);
    EXPECT_EQ(ids(*last.data), (std::vector<int64_t>{3018, 3023, 3024}));
    EXPECT_EQ((*last.data)["ent"]["more"], false);
    auto chinese = demoPost("account/search/teacher/forsign", {{"key", "自然拼读"}, {"offset", 0}});
    ASSERT_TRUE(chinese.data);
    // The search in introductions also has to work for Chinese text, where there are neither
    // spaces nor upper and lower case to go by.
    EXPECT_EQ(ids(*chinese.data), (std::vector<int64_t>{3001, 3010}));

    // No key, or one that is not text, finds nobody.
    for (const json& body : {json::object(), json{{"key", ""}}, json{{"key", 7}}}) {
        auto none = demoPost("account/search/combine", body);
        ASSERT_TRUE(none.data);
        EXPECT_TRUE((*none.data)["ent"]["name"]["data"]["ent"]["items"].empty());
    }
}

// ---- two demo accounts chatting

namespace {

json messagesOf(const Outcome& sync) {
    // A refused sync gives an empty list, so the callers fail on a count or an absent message and
    // do not read from a reply that is not there.
    return sync.data ? (*sync.data)["ent"]["msgs"] : json::array();
}

// The messages of the sync between the two accounts (the fixture's are everyone's), as [uid, peerid, content].
std::vector<std::tuple<int64_t, int64_t, std::string>> between(const json& messages, int64_t a, int64_t b) {
    // Keeps one-to-one messages sent by either of the two and drops the rest. "peerid" depends on
    // who is asking: it names the other side as the caller sees it, which is why it is part of the
    // result.
    std::vector<std::tuple<int64_t, int64_t, std::string>> out;
    for (const auto& m : messages) {
        const int64_t uid = m.value("uid", int64_t{0});
        if (m.value("ctype", 0) == 1 && (uid == a || uid == b))
            out.emplace_back(uid, m.value("peerid", int64_t{0}), m.value("content", ""));
    }
    return out;
}

// All three positions at 0 ask for everything the account may see, as a newly installed client
// does.
const json kFromStart = {{"max_msgid", 0}, {"bmsgid", 0}, {"beenget", 0}};

} // namespace

TEST_F(DemoServiceTest, TheSecondDemoTeacherSignsInStandsInTheRosterAndGreetsTheDemoStudent) {
    demoTeacherInRoster = true;
    restartService();
    const int64_t teacher = signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // A fixed id, so other tests and the fixtures can name her before anyone has signed in.
    EXPECT_EQ(teacher, demo::DemoAccounts::kDemoTeacherMid);
    // Only a teacher account has that number.
    EXPECT_EQ(retOf(demoPost("account/login", {{"phone", demo::DemoAccounts::kDemoTeacherPhone},
                                               {"area", demo::DemoAccounts::kDemoArea},
                                               {"cate", 1},
                                               {"pw", demo::DemoAccounts::passwordHashOf("demo123")}})),
              demo::kRetAccount);
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    ASSERT_NE(student, 0);

    // The limit of 50 is larger than the roster, so one page holds everybody and her absence would
    // not be a matter of paging.
    auto roster = demoPost("recommend/filtlabels", {{"offset", 0}, {"rank", 0}, {"limit", 50}});
    ASSERT_TRUE(roster.data);
    bool listed = false;
    for (const auto& item : (*roster.data)["ent"]["items"])
        listed = listed || item["user_info"].value("id", int64_t{0}) == teacher;
    EXPECT_TRUE(listed);

    auto sync = demoPost("im/sync_msgs", kFromStart);
    // Checked from both sides. The student sees Lily as the sender and as the peer; in her own
    // view below the sender is the same, but the peer is the student.
    const auto greeting = between(messagesOf(sync), student, teacher);
    ASSERT_FALSE(greeting.empty());
    EXPECT_EQ(std::get<0>(greeting[0]), teacher);
    EXPECT_EQ(std::get<1>(greeting[0]), teacher) << "the student's peer is the teacher";
    bool named = false;
    // All three properties have to hold for one and the same entry, so a Lily with another
    // person's picture does not count.
    for (const auto& user : (*sync.data)["ext"]["users"])
        named = named || (user.value("id", int64_t{0}) == teacher && user.value("name", "") == "Lily" &&
                          user.value("avatar", "") == service->baseUrl() + "/files/teacher_3100.png");
    EXPECT_TRUE(named) << "Lily with her picture: " << (*sync.data)["ext"]["users"].dump();

    signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const auto teacherSide = between(messagesOf(demoPost("im/sync_msgs", kFromStart)), student, teacher);
    // Both sides hold the same conversation, so it has the same number of messages whichever of
    // them asks.
    ASSERT_EQ(teacherSide.size(), greeting.size());
    EXPECT_EQ(std::get<1>(teacherSide[0]), student) << "the teacher's peer is the student";
}

// Lily's price is one value: her own profile, her page and the roster show what she set, at once.
TEST_F(DemoServiceTest, LilysOwnProfileHerPageAndTheRosterShowHerOnePrice) {
    demoTeacherInRoster = true;
    restartService();
    const int64_t lily = demo::DemoAccounts::kDemoTeacherMid;
    // Collects four values: her own profile, two fields of her page and her entry in the roster.
    // Absent ones become -1 and so cannot equal a real price. Afterwards the student is the one
    // signed in, which is why the test signs her in again before it changes the price.
    auto seen = [&] {
        std::vector<double> prices;
        signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
        prices.push_back(demoPost("profile/teacher/me").data.value_or(json::object()).value("price", -1.0));
        signInPhone(demo::DemoAccounts::kDemoPhone, 1);
        auto page = demoPost("profile/teacher/other", {{"user_id", lily}}).data.value_or(json::object());
        prices.push_back(page.value("price", -1.0));
        prices.push_back(page.value("assign_price", -1.0));
        auto roster = demoPost("recommend/filtlabels", {{"offset", 0}, {"rank", 1}, {"limit", 50}});
        double listed = -1;
        if (roster.data)
            for (const auto& item : (*roster.data)["ent"]["items"])
                if (item["user_info"].value("id", int64_t{0}) == lily)
                    listed = item.value("assign_price", -1.0);
        prices.push_back(listed);
        return prices;
    };
    // Four values of 1.0 before the change. Comparing the whole list at once catches a place that
    // still shows an old copy.
    EXPECT_EQ(seen(), std::vector<double>(4, 1.0));
    signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    ASSERT_EQ(retOf(demoPost("price/updateuserprice", {{"price", 2.5}})), 1);
    EXPECT_EQ(seen(), std::vector<double>(4, 2.5));
    // Kept across a restart of the service.
    restartService();
    // The same four places after a restart, so the kept price reaches all of them and not just the
    // profile it was set on.
    EXPECT_EQ(seen(), std::vector<double>(4, 2.5));
}

// The Lily on the home grid is the teacher account: on the first page, her picture served, her teaching time her
// own home's; no two teachers of the roster share a name.
TEST_F(DemoServiceTest, TheGridsLilyIsTheTeacherAccount) {
    demoTeacherInRoster = true;
    restartService();
    const int64_t lily = demo::DemoAccounts::kDemoTeacherMid;
    signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Fetched while she is signed in and compared at the end with what the student is shown.
    const auto own = demoPost("profile/teacher/me").data.value_or(json::object());
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // The grid's first page, as the home asks for it.
    auto grid = demoPost("recommend/filtlabels", {{"offset", 0}, {"rank", 0}});
    ASSERT_TRUE(grid.data);
    std::set<std::string> names;
    std::vector<int64_t> lilies;
    json listed;
    for (const auto& item : (*grid.data)["ent"]["items"]) {
        const auto& user = item["user_info"];
        // The insertion reports false when the name is already in the set, which names the second
        // holder of it.
        EXPECT_TRUE(names.insert(user.value("name", "")).second) << "two teachers named " << user.value("name", "");
        if (user.value("name", "") == "Lily") {
            lilies.push_back(user.value("id", int64_t{0}));
            listed = item;
        }
    }
    // Exactly one Lily, with the id of the account. A second entry from the fixture under the same
    // name would make the list longer.
    ASSERT_EQ(lilies, std::vector<int64_t>{lily});
    const auto avatar = listed["user_info"].value("avatar", "");
    ASSERT_EQ(avatar.rfind(service->baseUrl() + "/files/", 0), 0u) << avatar;
    auto picture = control()->Get(avatar.substr(service->baseUrl().size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body.rfind("\x89PNG", 0), 0u);

    auto page = demoPost("profile/teacher/other", {{"user_id", lily}}).data.value_or(json::object());
    EXPECT_EQ(page["user_info"].value("avatar", ""), avatar);
    // Has to be above 0 first, because two zeros would satisfy the comparisons below without
    // showing anything. Those use -1 for an absent value and not 0.
    EXPECT_GT(own.value("duration", int64_t{0}), 0);
    EXPECT_EQ(page.value("duration", int64_t{-1}), own.value("duration", int64_t{0}));
    EXPECT_EQ(listed.value("duration", int64_t{-1}), own.value("duration", int64_t{0}));
}

// The own profiles' counts are what the lists show: Lily's lives and bookings on her home, the student's bookings
// on theirs, a booking counted on both sides at once.
TEST_F(DemoServiceTest, TheOwnProfilesCountWhatTheirListsShow) {
    demoTeacherInRoster = true;
    restartService();
    const int64_t lily = demo::DemoAccounts::kDemoTeacherMid;
    // Counts what one page holds, so the callers pass a limit large enough for the whole list
    // wherever the default page might be too short.
    auto listed = [&](const char* path, const json& body) {
        const auto reply = demoPost(path, body).data.value_or(json::object());
        return static_cast<int64_t>(reply.value("ent", json::object()).value("items", json::array()).size());
    };
    // -1 stands for an absent count. It differs from every length a list can have, so a profile
    // without the field fails the comparison.
    auto count = [&](const char* path, const char* key) {
        return demoPost(path).data.value_or(json::object()).value(key, int64_t{-1});
    };
    signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    EXPECT_EQ(count("profile/teacher/me", "livecastcn"), 2);
    EXPECT_EQ(count("profile/teacher/me", "livecastcn"), listed("ugc/livecast/get/list", {{"owner", lily}}));
    EXPECT_EQ(count("profile/teacher/me", "reservedcn"), 0);
    // Her courses and the groups she made, as her two lists hold them; a group made here counts at once.
    EXPECT_EQ(count("profile/teacher/me", "curriculumcn"),
              listed("ugc/curriculum/get", {{"owner", lily}, {"ctype", 100}, {"limit", 50}}));
    EXPECT_GT(count("profile/teacher/me", "curriculumcn"), 0);
    // Taken before a group is made, so the check after it can ask for one more than this without
    // knowing how many the demo data has.
    const int64_t groups = listed("im/group/create/ext", {{"owner", lily}, {"limit", 50}});
    EXPECT_EQ(count("profile/teacher/me", "groupcn"), groups);
    ASSERT_EQ(retOf(demoPost("im/group/create", {{"name", "Reading Circle"},
                                                 {"sign", "Stories on Sundays."},
                                                 {"avatar", ""},
                                                 {"origavatar", ""},
                                                 {"ctype", 2}})),
              1);
    // The count follows at once, with no restart and no new sign-in in between.
    EXPECT_EQ(count("profile/teacher/me", "groupcn"), groups + 1);

    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // Her page as the student sees it counts the lives it lists.
    EXPECT_EQ(
        demoPost("profile/teacher/other", {{"user_id", lily}}).data.value_or(json::object()).value("livecastcn", -1),
        listed("ugc/livecast/get/list", {{"owner", lily}}));
    EXPECT_EQ(count("profile/stu/me", "reserving"), 0);
    // Searches her week for the first hour that is open and taken by nobody. Once found, the value
    // is no longer 0 and later hours leave it alone. The hour is looked up because the week moves
    // with the calendar.
    int64_t stamp = 0;
    const json week = demoPost("reserve/pub/v2", {{"owner", lily}}).data.value_or(json::object());
    for (const auto& item : week["ent"]["items"])
        if (stamp == 0 && item.value("open", false) && item.value("occupy", int64_t{0}) == 0)
            stamp = item.value("stamp", int64_t{0});
    ASSERT_GT(stamp, 0);
    // One booking by the student, followed by four checks: the count and the list on the student's
    // side, then the same two on hers.
    ASSERT_EQ(retOf(demoPost("reserve/subscribe", {{"owner", lily}, {"stamp", stamp}})), 1);
    EXPECT_EQ(count("profile/stu/me", "reserving"), 1);
    EXPECT_EQ(listed("reserve/my", json::object()), 1);

    signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    EXPECT_EQ(count("profile/teacher/me", "reservedcn"), 1);
    EXPECT_EQ(listed("reserve/detail", {{"owner", lily}}), 1);
}

// Every demo person has a picture of the service's own: the demo phone number's student and teacher, Lily and
// each roster teacher name a file the service serves.
TEST(DemoAccountsTest, EveryDemoPersonHasAPictureOfTheService) {
    TempDir dir;
    demo::DemoAccounts accounts(dir.path() / "state.json");
    const std::filesystem::path files = std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "files";
    // The accounts and fixtures hold an address with a placeholder where the service's own goes.
    // The check replaces the service: the prefix has to be the folder of files, and the rest a
    // file that exists in it.
    auto served = [&](const std::string& avatar) {
        const std::string prefix = "{base}/files/";
        return avatar.rfind(prefix, 0) == 0 && std::filesystem::is_regular_file(files / avatar.substr(prefix.size()));
    };
    // Starts with the accounts, which are asked from DemoAccounts itself; the persons in the
    // fixtures are added below. An account that does not exist gives an empty picture and fails in
    // the comparison at the end.
    std::vector<std::string> avatars;
    for (int64_t cate : {1, 2})
        avatars.push_back(accounts.phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, cate)
                              .value_or(demo::DemoAccount{})
                              .avatar);
    avatars.push_back(accounts.account(demo::DemoAccounts::kDemoTeacherMid).value_or(demo::DemoAccount{}).avatar);
    // Every person the fixtures name, by id: a picture of their own, and no two teachers of one name.
    std::map<int64_t, std::string> pictures;
    // Lily is entered beforehand, so a fixture teacher who shares her name with another id is
    // found too.
    std::map<std::string, int64_t> teachers = {
        {demo::DemoAccounts::kDemoTeacherName, demo::DemoAccounts::kDemoTeacherMid}};
    // Walks through a whole fixture and takes every object with a whole-number id and a name for a
    // person, however deep it lies. The flag says that all persons of the fixture are teachers;
    // without it the person's own kind decides.
    std::function<void(const json&, bool)> visit = [&](const json& value, bool teacher) {
        if (value.is_object() && value.contains("id") && value.contains("name") && value["id"].is_number_integer()) {
            const int64_t id = value["id"].get<int64_t>();
            pictures[id] = value.value("avatar", "");
            if (teacher || value.value("cate", 0) == 2) {
                // emplace leaves an existing entry as it is and returns it. The same teacher may
                // thus appear in several fixtures, but a name that already belongs to another id
                // is an error.
                auto [named, fresh] = teachers.emplace(value.value("name", ""), id);
                EXPECT_TRUE(fresh || named->second == id) << "two teachers named " << named->first;
            }
        }
        if (value.is_structured())
            for (const auto& item : value)
                visit(item, teacher);
    };
    for (const auto& [fixture, teacher] :
         std::vector<std::pair<const char*, bool>>{{"recommend/demo_teachers", true},
                                                   {"profile/teachers", true},
                                                   {"im/demo_messages", false},
                                                   {"ugc/live/follower/list", false},
                                                   {"order/demo_students", false},
                                                   {"profile/stu/demo_student", false}}) {
        SCOPED_TRACE(fixture);
        // A file that cannot be read becomes an empty text, which does not parse, and the
        // assertion below then names the fixture through the trace.
        const auto content = json::parse(platform::readFile(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api" /
                                                            (std::string(fixture) + ".json"))
                                             .value_or(""),
                                         nullptr, false);
        ASSERT_TRUE(content.is_object());
        visit(content, teacher);
    }
    for (const auto& [id, avatar] : pictures) {
        EXPECT_TRUE(served(avatar)) << id << " \"" << avatar << "\"";
        avatars.push_back(avatar);
    }
    // A set drops repeated values, so it has the same size as the list only if no picture is used
    // twice. That includes the accounts added at the beginning.
    EXPECT_EQ(std::set<std::string>(avatars.begin(), avatars.end()).size(), avatars.size()) << "one picture each";
}

TEST(DemoAccountsTest, AStateMadeBeforeTheDemoPicturesGivesThemTheirs) {
    TempDir dir;
    const auto file = dir.path() / "state.json";
    // Both accounts are written without a picture, as a state from before there were any would
    // have them. The file is complete otherwise, so nothing but the pictures has to be added.
    ASSERT_TRUE(platform::writeFileAtomically(
        file, R"({"next_mid": 100002, "accounts": [{"mid": 3100, "guest": false, "cate": 2, "name": "Lily"},
            {"mid": 100001, "guest": false, "cate": 1, "area": "86", "phone": "13800000000"}]})",
        0600));
    {
        // The block ends the first object before the second opens the same file. What the second
        // one finds was therefore stored and not merely filled in for reading.
        demo::DemoAccounts accounts(file);
        ASSERT_TRUE(accounts.account(demo::DemoAccounts::kDemoTeacherMid));
        EXPECT_EQ(accounts.account(demo::DemoAccounts::kDemoTeacherMid)->avatar,
                  demo::DemoAccounts::kDemoTeacherAvatar);
    }
    demo::DemoAccounts again(file);
    EXPECT_EQ(again.account(demo::DemoAccounts::kDemoTeacherMid)->avatar, demo::DemoAccounts::kDemoTeacherAvatar)
        << "kept";
    EXPECT_EQ(again.account(100001)->avatar, demo::DemoAccounts::kDemoStudentAvatar);
}

TEST(DemoAccountsTest, AStateMadeBeforeTheSecondTeacherGetsIt) {
    TempDir dir;
    const auto file = dir.path() / "state.json";
    ASSERT_TRUE(platform::writeFileAtomically(
        file, R"({"next_mid": 100002, "accounts": [{"mid": 100001, "guest": true, "cate": 1}]})", 0600));
    {
        demo::DemoAccounts accounts(file);
        auto teacher = accounts.phoneAccount("86", demo::DemoAccounts::kDemoTeacherPhone, 2);
        ASSERT_TRUE(teacher);
        EXPECT_EQ(teacher->mid, demo::DemoAccounts::kDemoTeacherMid);
        // The guest from the file and the added teacher. Opening the file a second time must find
        // the same two, and not add her once more.
        EXPECT_EQ(accounts.accountCount(), 2u);
    }
    demo::DemoAccounts again(file);
    EXPECT_EQ(again.accountCount(), 2u) << "added once";
}

TEST_F(DemoServiceTest, AMessageReachesBothSidesOnceAcrossResendsAndRestarts) {
    const int64_t teacher = demo::DemoAccounts::kDemoTeacherMid;
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // The sender and "localid" together identify this message. It is sent three times in this test
    // with the same number, and has to remain one message each time.
    const json hello = {
        {"touser", teacher}, {"localid", 1800000000001}, {"mtype", 1}, {"content", "Hello Lily"}, {"scene", 1}};
    auto sent = demoPost("im/sinchat", hello);
    ASSERT_TRUE(sent.data);
    const int64_t msgid = (*sent.data)["msgid"].get<int64_t>();
    // A resend after a lost reply is the same message.
    auto again = demoPost("im/sinchat", hello);
    ASSERT_TRUE(again.data);
    EXPECT_EQ((*again.data)["msgid"], msgid);

    // A group message is seen by the group's members: Lily's demo group has the student.
    const json group = {{"dialogid", demo::kFirstGroupDialogId},
                        {"at", json::array()},
                        {"localid", 1800000000002},
                        {"mtype", 1},
                        {"content", "hi all"},
                        {"scene", 1}};
    ASSERT_TRUE(demoPost("im/group/chat", group).data);

    // Signs the teacher in and leaves her signed in, so the history, the group message and the
    // deletion that follow are hers.
    auto teacherView = [&] {
        signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
        return messagesOf(demoPost("im/sync_msgs", kFromStart));
    };
    // Counts and does not just search, because a message delivered twice is the error this test
    // looks for.
    auto countOf = [](const json& messages, int64_t id) {
        return std::count_if(messages.begin(), messages.end(),
                             [&](const json& m) { return m.value("msgid", int64_t{0}) == id; });
    };
    auto seen = teacherView();
    ASSERT_EQ(countOf(seen, msgid), 1);
    for (const auto& m : seen)
        if (m.value("msgid", int64_t{0}) == msgid) {
            // On the teacher's side the student is both the sender and the peer, as the peer is
            // the other person in the conversation.
            EXPECT_EQ(m.value("uid", int64_t{0}), student);
            EXPECT_EQ(m.value("peerid", int64_t{0}), student);
            EXPECT_EQ(m.value("content", ""), "Hello Lily");
        }
    auto history = demoPost("im/history/msgs", {{"touid", student}, {"ctype", 1}, {"offset", 0}});
    ASSERT_TRUE(history.data);
    EXPECT_EQ((*history.data)["ent"]["items"].back().value("msgid", int64_t{0}), msgid);

    ASSERT_TRUE(demoPost("im/group/chat", {{"dialogid", demo::kFirstGroupDialogId},
                                           {"at", json::array()},
                                           {"localid", 1800000000003},
                                           {"mtype", 1},
                                           {"content", "hello group"},
                                           {"scene", 1}})
                    .data);
    // The teacher hides the message from its own view only.
    EXPECT_EQ(retOf(demoPost("im/del/msg", {{"msgid", msgid}})), 1);
    EXPECT_EQ(countOf(messagesOf(demoPost("im/sync_msgs", kFromStart)), msgid), 0);

    // A restart keeps the messages and the deletion, and hands out no id twice.
    restartService();
    EXPECT_EQ(countOf(teacherView(), msgid), 0);
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    const auto studentSeen = messagesOf(demoPost("im/sync_msgs", kFromStart));
    EXPECT_EQ(countOf(studentSeen, msgid), 1);
    std::vector<std::string> groupTexts;
    // The group also holds an opening message of its own. The local numbers used in this test are
    // all above the bound, so the filter leaves just the two texts sent here, in the order they
    // were sent.
    for (const auto& m : studentSeen)
        if (m.value("dialogid", int64_t{0}) == demo::kFirstGroupDialogId &&
            m.value("localid", int64_t{0}) > 1800000000000)
            groupTexts.push_back(m.value("content", ""));
    EXPECT_EQ(groupTexts, (std::vector<std::string>{"hi all", "hello group"}));
    // The local number has to be remembered with the message for this to work. With a memory of
    // resends kept only while the service runs, a second copy would appear here.
    auto resent = demoPost("im/sinchat", hello);
    ASSERT_TRUE(resent.data);
    EXPECT_EQ((*resent.data)["msgid"], msgid) << "a resend after the restart is still the same message";
    auto next =
        demoPost("im/sinchat",
                 {{"touser", teacher}, {"localid", 1800000000009}, {"mtype", 1}, {"content", "after"}, {"scene", 1}});
    ASSERT_TRUE(next.data);
    // New messages go on above the ids given before the restart, so a client that continues from
    // its last id does not miss them.
    EXPECT_GT((*next.data)["msgid"].get<int64_t>(), msgid);
}

// The free evaluation's teacher is one a program is signed in as, who can answer the call; with none, the first the
// tags allow.
TEST_F(DemoServiceTest, TheEvaluationTeacherIsOneWhoseProgramIsConnected) {
    demoTeacherInRoster = true;
    restartService();
    // The list of tags is the only thing that varies. A refused request gives 0, which is nobody's
    // id.
    auto teacherFor = [&](const json& labels) {
        auto reply = demoPost("recommend/evalutea", {{"labels", labels}});
        return reply.data ? (*reply.data)["ent"].value("teacher", int64_t{0}) : 0;
    };
    // No program is connected yet, so the first teacher the empty list of tags allows is chosen,
    // and that is 3001.
    EXPECT_EQ(teacherFor(json::array()), 3001);
    signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    testing_support::NotificationRecorder recorder{kPushServiceRequestedClientIdNotification};
    auto push = QBPushService::sharedInstance();
    // From here until the binding the test does what a signed-in teacher's program does: connect,
    // learn the connection's id and tie it to the account. Being signed in is not enough to be
    // chosen.
    push->start();
    ASSERT_TRUE(loop().runUntil([&] { return push->isReady() || push->hasPendingStart(); }));
    ASSERT_TRUE(push->isReady()) << "lastError " << push->lastError();
    auto ids = recorder.named(kPushServiceRequestedClientIdNotification);
    ASSERT_EQ(ids.size(), 1u);
    const std::string clientId = *platform::userInfoValue<std::string>(ids[0].userInfo, "clientId");
    ASSERT_TRUE(demoPost("push/bind", {{"clientid", clientId}, {"itoken", ""}}).data);

    EXPECT_EQ(teacherFor(json::array()), demo::DemoAccounts::kDemoTeacherMid);
    // She has this tag, so the connection still decides. For the next one she does not have the
    // tag, and a connected teacher who does not fit is passed over in favour of 3002.
    EXPECT_EQ(teacherFor({"style_phonics"}), demo::DemoAccounts::kDemoTeacherMid);
    // Her tags do not allow her: the first that they allow.
    EXPECT_EQ(teacherFor({"accent_uk"}), 3002);
}

TEST_F(DemoServiceTest, AChatStateItCannotReadStopsItWithoutLosingTheFile) {
    service.stop();
    const auto file = state.path() / "chat.json";
    // The text breaks off in the middle, as after an interrupted write. The service has to refuse
    // to start and leave the file as it is, since starting with an empty chat would sooner or
    // later replace it.
    ASSERT_TRUE(platform::writeFileAtomically(file, "{\"messages\": 3", 0600));
    EXPECT_THROW(startService(), std::runtime_error);
    EXPECT_EQ(platform::readFile(file).value_or(""), "{\"messages\": 3");
}

TEST_F(DemoServiceTest, ANewMessageIsAnnouncedToTheRecipientsPushConnectionAsTheChatNotice) {
    // The order matters: the teacher signs in last, so the push connection made below is bound to
    // her account.
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    const int64_t teacher = signInPhone(demo::DemoAccounts::kDemoTeacherPhone, 2);
    testing_support::NotificationRecorder recorder{kPushServiceRequestedClientIdNotification,
                                                   kPushServiceReceivedNoticeMessageNotification};
    auto push = QBPushService::sharedInstance();
    push->start();
    ASSERT_TRUE(loop().runUntil([&] { return push->isReady() || push->hasPendingStart(); }));
    ASSERT_TRUE(push->isReady()) << "lastError " << push->lastError();
    auto ids = recorder.named(kPushServiceRequestedClientIdNotification);
    ASSERT_EQ(ids.size(), 1u);
    const std::string clientId = *platform::userInfoValue<std::string>(ids[0].userInfo, "clientId");
    // The binding stays with the teacher when the test later signs in as the student. One client
    // thus sends as the student and receives as the teacher.
    ASSERT_TRUE(demoPost("push/bind", {{"clientid", clientId}, {"itoken", ""}}).data);

    // The sender's own message is no news to it.
    auto own =
        demoPost("im/sinchat", {{"touser", student}, {"localid", 1}, {"mtype", 1}, {"content", "x"}, {"scene", 1}});
    ASSERT_TRUE(own.data);

    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    auto sent =
        demoPost("im/sinchat", {{"touser", teacher}, {"localid", 2}, {"mtype", 1}, {"content", "hi"}, {"scene", 1}});
    ASSERT_TRUE(sent.data);
    ASSERT_TRUE(
        loop().runUntil([&] { return !recorder.named(kPushServiceReceivedNoticeMessageNotification).empty(); }));
    const auto notices = recorder.named(kPushServiceReceivedNoticeMessageNotification);
    ASSERT_EQ(notices.size(), 1u);
    auto* notice = platform::userInfoValue<json>(notices[0].userInfo, "data");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->value("type", 0), demo::kChatNoticeType);
    EXPECT_EQ(notice->value("mid", int64_t{0}), teacher);
    // The notice carries the id of the message, the same that the sender was given in the reply.
    EXPECT_EQ((*notice)["data"].value("msgid", int64_t{0}), (*sent.data)["msgid"].get<int64_t>());
    push->close();
}

// ---- chat uploads

namespace {

// The smallest JPEG header the service reads: start of image, a frame of 20 x 10, end of image.
std::string tinyJpeg() {
    const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xC0, 0x00, 0x0B,
                                   0x08, 0x00, 0x0A, 0x00, 0x14, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    // The length is given explicitly because the bytes contain zeros, at which a string made from
    // the pointer alone would end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

} // namespace

TEST_F(DemoServiceTest, ChatPicturesAndVoiceClipsAreKeptInTheStateFolderAndServedBack) {
    // Only the path and the bytes vary. The file name and type are the same for pictures and
    // sounds, so the service has to judge an upload by its content; without bytes there is nothing
    // to judge.
    auto upload = [&](const char* suffix, std::optional<std::string> bytes) {
        return testing_support::demoUpload(suffix, bytes, "data", "chat.bin", "application/octet-stream",
                                           {{"busstype", "moravin_im"}});
    };
    EXPECT_EQ(retOf(upload("upload/oncepic", tinyJpeg())), demo::kRetAccount) << "signed in only";
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);

    auto picture = upload("upload/oncepic", tinyJpeg());
    ASSERT_TRUE(picture.data) << (picture.error ? picture.error->errMessage.value_or("") : "");
    const auto origin = (*picture.data)["origin"];
    // The size is read from the picture's own header, since the request does not mention it.
    EXPECT_EQ(origin.value("w", 0), 20);
    EXPECT_EQ(origin.value("h", 0), 10);
    const std::string url = origin.value("url", "");
    ASSERT_EQ(url.rfind(service->baseUrl() + "/uploads/", 0), 0u) << url;
    auto served = control()->Get(url.substr(service->baseUrl().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, tinyJpeg());
    EXPECT_EQ(served->get_header_value("Content-Type"), "image/jpeg");
    // The last part of the address is also the name of the file in the folder, which lets the test
    // look at the stored file directly. It holds what people sent each other, so it is the owner's
    // alone like the rest of the state.
    const auto name = url.substr(url.rfind('/') + 1);
    struct stat info {};
    ASSERT_EQ(::stat((state.path() / "uploads" / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Built from a literal with zeros in it, hence the length of 16: four letters, four bytes of
    // size and eight letters. The ending .wav expected below comes from this content, as the
    // upload was called chat.bin.
    const std::string wave = std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(32, '\1');
    auto voice = upload("upload/onceaudio", wave);
    ASSERT_TRUE(voice.data);
    const std::string voiceUrl = voice.data->value("url", "");
    ASSERT_EQ(voiceUrl.rfind(service->baseUrl() + "/uploads/", 0), 0u) << voiceUrl;
    EXPECT_EQ(voiceUrl.substr(voiceUrl.size() - 4), ".wav");
    restartService();
    // The path is the old one, while the port may have changed; control connects to the service as
    // it runs now.
    auto kept = control()->Get(voiceUrl.substr(service->baseUrl().size()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->body, wave) << "kept across a restart";

    struct Case {
        const char* suffix;
        std::optional<std::string> bytes;
    };
    // The last row is one byte more than four mebibytes. The two rows with cut data have a proper
    // beginning and then promise more than there is, so a reader that trusts the stated lengths
    // would run past the end.
    const std::vector<Case> refused = {
        {"upload/oncepic", std::nullopt},
        {"upload/oncepic", std::string()},
        {"upload/oncepic", std::string("GIF89a....")},
        {"upload/oncepic", std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00", 8)}, // a frame header cut short
        {"upload/oncepic", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6)},         // a segment without a length
        {"upload/onceaudio", std::string(4 * 1024 * 1024 + 1, 'a')},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.bytes ? c.bytes->size() : 0));
        EXPECT_EQ(retOf(upload(c.suffix, c.bytes)), demo::kRetBadRequest);
    }
    // Two kinds of names: those of the state's own files, by a climbing path or directly, and one
    // that has the form of an upload but was not given out. All are answered alike, as not found.
    for (const char* path : {"/uploads/../state.json", "/uploads/state.json", "/uploads/chat.json",
                             "/uploads/0123456789abcdef0123456789abcdef.jpg"}) {
        SCOPED_TRACE(path);
        auto reply = control()->Get(path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
    }
}

TEST_F(DemoServiceTest, TeacherProfilesComeFromTheirFixtureThenTheRosterAndUnknownIdsFail) {
    // This id has a profile of its own in the fixtures, so it is answered from there; 3001 below
    // has none and is put together from the roster.
    auto own = demoPost("profile/teacher/other", {{"user_id", 200001}});
    ASSERT_TRUE(own.data);
    EXPECT_EQ((*own.data)["user_info"]["name"], "Olivia");
    EXPECT_FALSE((*own.data)["ulabels"].empty());
    EXPECT_EQ((*own.data)["user_info"]["audiobrief"],
              "https://127.0.0.1:" + std::to_string(service->apiPort()) + "/files/demo_speech_1.m4a");

    auto roster = demoPost("profile/teacher/other", {{"user_id", 3001}});
    ASSERT_TRUE(roster.data);
    EXPECT_EQ((*roster.data)["user_info"]["id"], 3001);
    EXPECT_FALSE(roster.data->contains("tags")) << "the roster's filter tags are not a profile's";
    // The call button shows what the caller pays: without an offer that is the roster's list price.
    EXPECT_EQ((*roster.data)["assign_price"], 1.5);
    EXPECT_EQ((*roster.data)["price"], 1.5);
    // A teacher with a first-call price of its own, here 1.2. It must not be replaced by a list
    // price as it is for the teachers that come from the roster.
    auto offer = demoPost("profile/teacher/other", {{"user_id", 200002}});
    ASSERT_TRUE(offer.data);
    EXPECT_EQ((*offer.data)["price"], 1.2) << "a profile's own first-call price is kept";

    // An id nobody has, a valid id sent as text, and a negative one. The second shows that the id
    // is not converted, since 200001 as a number was found above.
    for (const json& id : {json(999999), json("200001"), json(-1)}) {
        auto missing = demoPost("profile/teacher/other", {{"user_id", id}});
        EXPECT_FALSE(missing.data) << id;
    }
    auto check = demoPost("ugc/curriculum/haveunfinish", {{"teacher", 200001}});
    ASSERT_TRUE(check.data);
    EXPECT_EQ((*check.data)["ent"]["ok"], false);
}

TEST_F(DemoServiceTest, AlbumsChangePerAccountAndTheStudentListsComeFromFixtures) {
    // The photo is complete, with both paths, so the refusal is about the missing account.
    EXPECT_EQ(retOf(demoPost("media/photo/add", {{"infos", json::array({{{"tiny", "t"}, {"origin", "o"}}})}})),
              demo::kRetAccount);
    // An account registered here has no photos; the demo accounts start with the fixture's.
    const json guest = signUpGuest();
    EXPECT_TRUE((*demoPost("media/photo/get", {{"owner", guest["mid"]}, {"offset", 0}}).data)["ent"]["items"].empty());
    const int64_t mid = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    auto first = demoPost("media/photo/get", {{"owner", mid}, {"offset", 0}, {"limit", 2}});
    ASSERT_TRUE(first.data);
    // The limit of 2 cuts the fixture's album, so "more" is true; without a limit, as below, the
    // default page applies.
    EXPECT_EQ((*first.data)["ent"]["items"].size(), 2u);
    EXPECT_TRUE((*first.data)["ent"]["more"].get<bool>());

    // An added photo leads the album; a deleted one is gone; entries without both paths are refused.
    auto added = demoPost("media/photo/add", {{"infos", json::array({{{"tiny", "t9"}, {"origin", "o9"}}})}});
    ASSERT_TRUE(added.data);
    // The id is made by the service and returned with the photo. It is the handle for finding the
    // photo at the head of the album and for deleting it later.
    const int64_t pid = (*added.data)["infos"][0].value("pid", int64_t{0});
    EXPECT_GT(pid, 0);
    EXPECT_EQ(retOf(demoPost("media/photo/add", {{"infos", json::array({{{"tiny", "t"}}})}})), demo::kRetBadRequest);
    auto all = demoPost("media/photo/get", {{"owner", mid}, {"offset", 0}});
    ASSERT_TRUE(all.data);
    EXPECT_EQ((*all.data)["ent"]["items"][0].value("pid", int64_t{0}), pid);
    // Counted with the added photo in it. After the deletion the album has one fewer, so exactly
    // that photo went and no other.
    const size_t before = (*all.data)["ent"]["items"].size();
    // Kept across a restart.
    restartService();
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    all = demoPost("media/photo/get", {{"owner", mid}, {"offset", 0}});
    ASSERT_TRUE(all.data);
    EXPECT_EQ((*all.data)["ent"]["items"][0].value("pid", int64_t{0}), pid);
    EXPECT_EQ(retOf(demoPost("media/photo/del", {{"pids", json::array({pid})}})), 1);
    all = demoPost("media/photo/get", {{"owner", mid}, {"offset", 0}});
    EXPECT_EQ((*all.data)["ent"]["items"].size(), before - 1);

    signInPhone(demo::DemoAccounts::kDemoPhone, 2);
    // Asked by the teacher account of the demo number, who has taught. The guest after it asks for
    // the same list and finds it empty.
    auto students = demoPost("order/gettslasttalk", {{"offset", 0}});
    ASSERT_TRUE(students.data);
    EXPECT_FALSE((*students.data)["ent"]["items"].empty());
    // The guest's token is from before the restart and still holds, so no new sign-in is needed.
    useAccount(guest);
    EXPECT_TRUE((*demoPost("order/gettslasttalk", {{"offset", 0}}).data)["ent"]["items"].empty()) << "taught nobody";
    auto student = demoPost("profile/stu/other", {{"user_id", 30002}});
    ASSERT_TRUE(student.data);
    EXPECT_EQ((*student.data)["user_info"].value("id", int64_t{0}), 30002);
    EXPECT_EQ(retOf(demoPost("profile/stu/other", {{"user_id", "x"}})), demo::kRetBadRequest);
}

TEST_F(DemoServiceTest, BannersCarryTheirActionsAsTextAndTheirPicturesAreServed) {
    signUpGuest();
    auto reply = demoPost("specialoffer/banneractivity");
    ASSERT_TRUE(reply.data);
    const json& list = (*reply.data)["list"];
    ASSERT_EQ(list.size(), 3u);
    std::vector<int64_t> modes;
    for (const auto& banner : list) {
        // The modes are collected and compared at the end, which also fixes the order of the
        // banners.
        modes.push_back(banner["mode"].get<int64_t>());
        const std::string img = banner["img"].get<std::string>();
        ASSERT_EQ(img.rfind(service->baseUrl() + "/files/", 0), 0u) << img;
        auto picture = control()->Get(img.substr(service->baseUrl().size()));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->status, 200) << img;
        EXPECT_EQ(picture->body.rfind("\x89PNG", 0), 0u) << img;
        if (banner.contains("action")) {
            // The action is JSON packed into a text, which the client parses on its own. Sent as
            // an object it would look right here but not be understood there, so the kind is
            // checked before the content.
            ASSERT_TRUE(banner["action"].is_string());
            EXPECT_TRUE(json::parse(banner["action"].get<std::string>()).contains("type"));
        }
    }
    EXPECT_EQ(modes, (std::vector<int64_t>{1, 2, 3}));
}

// ---- the own profile's uploads

namespace {

// AAC in ADTS frames, as the recorders write it: the sync word, then a frame's worth of anything.
std::string tinyAdts() {
    return std::string("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + std::string(24, '\x21');
}

// The upload as the client sends it; the file part's name is the request's own.
Outcome uploadFile(const std::string& suffix, std::optional<std::string> bytes, const std::string& part,
                   const json& parameters = json::object()) {
    // The part's name is a parameter because the avatar and the voice introduction each use their
    // own, and an upload under the wrong one has to be refused.
    return testing_support::demoUpload(suffix, bytes, part, "file.bin", "application/octet-stream", parameters);
}

} // namespace

TEST_F(DemoServiceTest, TheAvatarAndTheVoiceIntroductionAreKeptInTheAccountAndServedBack) {
    // Path and part name are taken from the table the application sends with. Should a name change
    // there, this test follows and shows whether the service still understands it.
    const auto& avatarRoute = accountRoute(MVAccountRequest::UploadAvatar);
    const auto& briefRoute = accountRoute(MVAccountRequest::UploadAudioBrief);
    const std::string avatarPath(avatarRoute.path), avatarPart(avatarRoute.filePart);
    const std::string briefPath(briefRoute.path), briefPart(briefRoute.filePart);
    EXPECT_EQ(retOf(uploadFile(avatarPath, tinyJpeg(), avatarPart)), demo::kRetAccount) << "signed in only";
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);

    auto avatar = uploadFile(avatarPath, tinyJpeg(), avatarPart);
    ASSERT_TRUE(avatar.data) << (avatar.error ? avatar.error->errMessage.value_or("") : "");
    // The new picture is in the reply's member data at the service's address, so the client can
    // show it without another request.
    const std::string avatarUrl = (*avatar.data)["member_info"].value("avatar", "");
    ASSERT_EQ(avatarUrl.rfind(service->baseUrl() + "/uploads/", 0), 0u) << avatarUrl;
    // One upload sets both the avatar and its original, since the service keeps a single file for
    // them.
    EXPECT_EQ((*avatar.data)["member_info"].value("origavatar", ""), avatarUrl);
    auto served = control()->Get(avatarUrl.substr(service->baseUrl().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, tinyJpeg());

    // The length in seconds is sent beside the clip, in the signed part. It is the client's
    // statement and is checked for its range below.
    auto brief = uploadFile(briefPath, tinyAdts(), briefPart, {{"audiolength", 12}});
    ASSERT_TRUE(brief.data) << (brief.error ? brief.error->errMessage.value_or("") : "");
    const std::string briefUrl = (*brief.data)["member_info"].value("audiobrief", "");
    ASSERT_EQ(briefUrl.rfind(service->baseUrl() + "/uploads/", 0), 0u) << briefUrl;
    EXPECT_EQ((*brief.data)["member_info"].value("audiolength", 0), 12);
    served = control()->Get(briefUrl.substr(service->baseUrl().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, tinyAdts());
    EXPECT_EQ(served->get_header_value("Content-Type"), "audio/aac");

    // A new sign-in after a restart (on another port) names both at the service's new address.
    restartService();
    auto again =
        demoPost("account/login", {{"phone", demo::DemoAccounts::kDemoPhone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", 1},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    ASSERT_TRUE(again.data);
    const auto info = (*again.data)["member_info"];
    // Cuts at the last slash and keeps it, so the result can be put directly behind "/uploads".
    // The name has to be the same as before, the address in front of it the new one.
    const auto name = [](const std::string& url) { return url.substr(url.rfind('/')); };
    EXPECT_EQ(info.value("avatar", ""), service->baseUrl() + "/uploads" + name(avatarUrl));
    EXPECT_EQ(info.value("audiobrief", ""), service->baseUrl() + "/uploads" + name(briefUrl));
    EXPECT_EQ(info.value("audiolength", 0), 12);
    useAccount(*again.data);

    struct Case {
        const char* what;
        std::string suffix;
        std::optional<std::string> bytes;
        std::string part;
        json parameters;
    };
    // Each row spoils one thing about an upload that would otherwise pass. The picture that is too
    // large still begins as a proper JPEG, so it is refused for its size and not its content.
    const std::vector<Case> refused = {
        {"no picture", avatarPath, std::nullopt, avatarPart, json::object()},
        {"not a JPEG", avatarPath, std::string("GIF89a...."), avatarPart, json::object()},
        {"the picture under another part", avatarPath, tinyJpeg(), "data", json::object()},
        {"a picture too large", avatarPath, tinyJpeg() + std::string(4 * 1024 * 1024, 'a'), avatarPart, json::object()},
        {"no length", briefPath, tinyAdts(), briefPart, json::object()},
        {"no seconds", briefPath, tinyAdts(), briefPart, {{"audiolength", 0}}},
        {"too long", briefPath, tinyAdts(), briefPart, {{"audiolength", demo::kMaxVoiceSeconds + 1}}},
        {"a length as text", briefPath, tinyAdts(), briefPart, {{"audiolength", "12"}}},
        {"an empty clip", briefPath, std::string(), briefPart, {{"audiolength", 12}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(retOf(uploadFile(c.suffix, c.bytes, c.part, c.parameters)), demo::kRetBadRequest);
    }
    auto unchanged =
        demoPost("account/login", {{"phone", demo::DemoAccounts::kDemoPhone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", 1},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
    ASSERT_TRUE(unchanged.data);
    // Compares the whole of the member data with what the sign-in before the refused uploads
    // returned. A partial change, such as a new length without a new clip, would show.
    EXPECT_EQ((*unchanged.data)["member_info"], info) << "a refused upload changes nothing";
}

TEST_F(DemoServiceTest, AlbumPhotosAndTheAutomaticReplyAreUploadedHereAndServedBack) {
    EXPECT_EQ(retOf(uploadFile("upload/photo", tinyJpeg(), "data")), demo::kRetAccount);
    EXPECT_EQ(retOf(uploadFile("upload/liveaudio", tinyAdts(), "data")), demo::kRetAccount);
    // Kind 2, because the automatic reply checked below is part of a teacher's profile. The album
    // works for both kinds.
    const int64_t mid = signInPhone(demo::DemoAccounts::kDemoPhone, 2);

    // The album keeps the uploaded photo's path, and lists it first at the address it is served at.
    auto photo = uploadFile("upload/photo", tinyJpeg(), "data", {{"busstype", "moravin_photo"}});
    ASSERT_TRUE(photo.data) << (photo.error ? photo.error->errMessage.value_or("") : "");
    const auto origin = (*photo.data)["origin"];
    EXPECT_EQ(origin.value("w", 0), 20);
    EXPECT_EQ(origin.value("h", 0), 10);
    const std::string photoUrl = origin.value("url", "");
    ASSERT_EQ(photoUrl.rfind(service->baseUrl() + "/uploads/", 0), 0u) << photoUrl;
    // The upload returns both a full address and a "uri". The album is given the latter and has to
    // list the photo at the former, so the service translates between them.
    ASSERT_EQ(retOf(demoPost("media/photo/add", {{"infos", json::array({{{"tiny", (*photo.data)["tiny"]["uri"]},
                                                                         {"origin", origin["uri"]}}})}})),
              1);
    auto album = demoPost("media/photo/get", {{"owner", mid}, {"offset", 0}});
    ASSERT_TRUE(album.data);
    EXPECT_EQ((*album.data)["ent"]["items"][0].value("origin", ""), photoUrl);
    auto served = control()->Get(photoUrl.substr(service->baseUrl().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, tinyJpeg());
    EXPECT_EQ(retOf(uploadFile("upload/photo", std::string("not a picture"), "data")), demo::kRetBadRequest);

    // The automatic reply: a high-quality clip, then its address with its seconds on the own profile.
    auto clip = uploadFile("upload/liveaudio", tinyAdts(), "data", {{"busstype", "moravin_im_audio"}});
    ASSERT_TRUE(clip.data) << (clip.error ? clip.error->errMessage.value_or("") : "");
    const std::string clipUrl = clip.data->value("url", "");
    ASSERT_EQ(clipUrl.rfind(service->baseUrl() + "/uploads/", 0), 0u) << clipUrl;
    EXPECT_EQ(retOf(uploadFile("upload/liveaudio", std::string(), "data")), demo::kRetBadRequest);
    // The same for the clip: stored by its "uri" and shown on the profile as an address, with the
    // seconds beside it.
    EXPECT_EQ(retOf(demoPost("im/set/autoreply", {{"uri", clip.data->value("uri", "")}, {"duration", 8}})), 1);
    auto profile = demoPost("profile/teacher/me");
    ASSERT_TRUE(profile.data);
    EXPECT_EQ((*profile.data)["autoreply"].value("url", ""), clipUrl);
    EXPECT_EQ((*profile.data)["autoreply"].value("duration", 0), 8);

    // Students hear the reply: only a clip this service keeps, for a sensible time.
    const std::string uploads = service->baseUrl() + "/uploads/";
    const std::string clipName = clipUrl.substr(uploads.size());
    // The address has to be this service's own and name a clip it holds. The rows try another
    // host, a path that climbs out, a name never given out, the placeholder form, an address with
    // a query, lengths below and above the range, and no address.
    const std::vector<json> refused = {
        {{"uri", "https://elsewhere.example/x.aac"}, {"duration", 8}},
        {{"uri", uploads + "../state.json"}, {"duration", 8}},
        {{"uri", uploads + "0123456789abcdef0123456789abcdef.aac"}, {"duration", 8}},
        {{"uri", "{base}/uploads/" + clipName}, {"duration", 8}},
        {{"uri", clipUrl + "?x"}, {"duration", 8}},
        {{"uri", clipUrl}, {"duration", 0}},
        {{"uri", clipUrl}, {"duration", demo::kMaxVoiceSeconds + 1}},
        {{"duration", 8}},
    };
    for (const auto& body : refused) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(retOf(demoPost("im/set/autoreply", body)), demo::kRetBadRequest);
    }
    // The refused attempts left the earlier clip in place, where an early write followed by the
    // check would have lost it.
    profile = demoPost("profile/teacher/me");
    ASSERT_TRUE(profile.data);
    EXPECT_EQ((*profile.data)["autoreply"].value("url", ""), clipUrl);
}

// ---- what clients send that others see

namespace {

// Tests copy it and change single fields, such as the phone number or the password. The password
// is already in its hashed form.
const json kSignInAsDemoStudent = {{"phone", demo::DemoAccounts::kDemoPhone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", 1},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}};

json textTo(int64_t peer, int64_t localId, const std::string& text) {
    // Type 1 is a plain text. The local number has to differ between the messages of one sender,
    // as a repeated one is taken for the same message sent again.
    return {{"touser", peer}, {"localid", localId}, {"mtype", 1}, {"content", text}, {"scene", 1}};
}

json groupText(int64_t dialog, int64_t localId, const std::string& text, json at = json::array()) {
    // The list of mentions is part of every group message, even an empty one, because a message
    // without it is refused.
    return {{"dialogid", dialog}, {"localid", localId}, {"mtype", 1},
            {"content", text},    {"scene", 1},         {"at", std::move(at)}};
}

std::vector<std::string> contentsOf(const json& messages) {
    // A message without a text gives an empty one, so the result has as many entries as the list
    // and in the same order.
    std::vector<std::string> texts;
    for (const auto& m : messages)
        texts.push_back(m.value("content", ""));
    return texts;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// A mention list once made a sync page larger than the client takes: mentions are a group's, few and small.
TEST_F(DemoServiceTest, MentionsAreBoundedAndAOneToOneMessageKeepsNone) {
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // Twenty thousand names of 40 characters are 800000 bytes in the names alone. The one-to-one
    // message carrying them is accepted, but the mentions are dropped from it.
    json many = json::array();
    for (int i = 0; i < 20000; ++i)
        many.push_back({{"id", 3001}, {"name", std::string(40, 'x')}});
    json oneToOne = textTo(demo::DemoAccounts::kDemoTeacherMid, 71, "with mentions");
    oneToOne["at"] = many;
    ASSERT_EQ(retOf(demoPost("im/sinchat", oneToOne)), 1);

    auto mention = [](int64_t id, const std::string& name) { return json{{"id", id}, {"name", name}}; };
    // Fifty is the most that is accepted. Each mention also has an unwanted picture address of
    // 1000 characters, to show that extra fields are not kept.
    json fifty = json::array();
    for (int i = 0; i < 50; ++i)
        fifty.push_back({{"id", 3001 + i}, {"name", "Emma"}, {"avatar", std::string(1000, 'a')}});
    json fiftyOne = fifty;
    fiftyOne.push_back(mention(3100, "Lily"));
    struct Case {
        const char* what;
        json at;
        int64_t ret;
    };
    // The rows around the limit are 50 and 51; the name of 257 characters is the one that is too
    // long. The others are wrong in kind: no id, an id as text, no list, and a list inside the
    // list.
    const std::vector<Case> cases = {
        {"fifty", fifty, 1},
        {"fifty-one", fiftyOne, demo::kRetBadRequest},
        {"twenty thousand", many, demo::kRetBadRequest},
        {"a name too long", json::array({mention(3001, std::string(257, 'n'))}), demo::kRetBadRequest},
        {"no id", json::array({{{"name", "Emma"}}}), demo::kRetBadRequest},
        {"an id as text", json::array({{{"id", "3001"}, {"name", "Emma"}}}), demo::kRetBadRequest},
        {"not a list", json{{"id", 3001}}, demo::kRetBadRequest},
        {"a nested list", json::array({json::array({mention(3001, "Emma")})}), demo::kRetBadRequest},
    };
    // Raised before each message, so every case is a new message. With a repeated number the later
    // ones could be answered as resends, whatever their mentions.
    int64_t localId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(retOf(demoPost("im/group/chat", groupText(demo::kFirstGroupDialogId, ++localId, c.what, c.at))),
                  c.ret);
    }

    auto sync = demoPost("im/sync_msgs", kFromStart);
    ASSERT_TRUE(sync.data);
    // The bound is 65536 bytes, while the mentions sent above come to more than ten times that. A
    // page below it cannot contain them.
    EXPECT_LT(sync.data->dump().size(), 64u * 1024) << "a page of short texts stays small";
    for (const auto& m : messagesOf(sync)) {
        if (m.value("content", "") == "with mentions")
            EXPECT_TRUE(m["at"].empty());
        if (m.value("content", "") == "fifty") {
            // Only the accepted message has mentions to look at. All fifty are there, each reduced
            // to id and name.
            ASSERT_EQ(m["at"].size(), 50u);
            EXPECT_EQ(m["at"][0], json({{"id", 3001}, {"name", "Emma"}})) << "a mention keeps its id and name only";
        }
    }
}

// Transfers, system texts and tips are the service's word: a client cannot send them as its own.
TEST_F(DemoServiceTest, MessageKindsTheServiceMakesItselfAreRefusedFromClients) {
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // Pairs of a message type and the expected result. The same expectation holds for one-to-one
    // and group messages, since both are sent for every row.
    const std::vector<std::pair<int64_t, int64_t>> kinds = {{1, 1},
                                                            {2, 1},
                                                            {3, 1},
                                                            {6, 1},
                                                            {23, 1},
                                                            {9, demo::kRetBadRequest},
                                                            {24, demo::kRetBadRequest},
                                                            {101, demo::kRetBadRequest},
                                                            {102, demo::kRetBadRequest},
                                                            {103, demo::kRetBadRequest},
                                                            {1002, demo::kRetBadRequest},
                                                            {10001, demo::kRetBadRequest},
                                                            {20001, demo::kRetBadRequest}};
    int64_t localId = 500;
    for (const auto& [mtype, ret] : kinds) {
        SCOPED_TRACE(mtype);
        json single = textTo(demo::DemoAccounts::kDemoTeacherMid, ++localId, "kind " + std::to_string(mtype));
        single["mtype"] = mtype;
        EXPECT_EQ(retOf(demoPost("im/sinchat", single)), ret);
        json group = groupText(demo::kFirstGroupDialogId, ++localId, "kind " + std::to_string(mtype));
        group["mtype"] = mtype;
        EXPECT_EQ(retOf(demoPost("im/group/chat", group)), ret);
    }
    // Looks at what was stored, besides the replies: no message of a refused type may be in the
    // student's sync, whatever the request answered.
    for (const auto& m : messagesOf(demoPost("im/sync_msgs", kFromStart))) {
        // The demo group's opening tip is the service's own.
        if (m.value("dialogid", int64_t{0}) == demo::kFirstGroupDialogId && m.value("uid", int64_t{0}) != student)
            continue;
        const int64_t mtype = m.value("mtype", int64_t{0});
        // The types clients may send lie between 1 and 23, with 9 taken out as the list above
        // shows.
        EXPECT_TRUE(mtype >= 1 && mtype <= 23 && mtype != 9) << m.dump();
    }
}

// One sender's flood pushes out only its own oldest messages, in a conversation and overall; nobody else's.
TEST_F(DemoServiceTest, ASendersFloodDropsOnlyItsOwnOldestMessages) {
    // At most six messages of one sender overall and four in one conversation. Both are read at
    // the start, hence the restart.
    chatMessagesPerSender = 6;
    chatMessagesPerConversation = 4;
    restartService();
    const int64_t lily = demo::DemoAccounts::kDemoTeacherMid;
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // Two messages of someone else, sent before the flood. They are the oldest and would be the
    // first to go if the limits counted everybody's messages together.
    ASSERT_EQ(retOf(demoPost("im/sinchat", textTo(lily, 1, "student to Lily"))), 1);
    ASSERT_EQ(retOf(demoPost("im/group/chat", groupText(demo::kFirstGroupDialogId, 2, "student to the group"))), 1);

    // The guest floods a group of its own.
    const int64_t guest = signUpGuest().value("mid", int64_t{0});
    auto made = demoPost("im/group/create",
                         {{"name", "Flood"}, {"sign", "s"}, {"avatar", ""}, {"origavatar", ""}, {"ctype", 2}});
    ASSERT_TRUE(made.data);
    const int64_t own = (*made.data)["info"].value("dialogid", int64_t{0});
    ASSERT_GT(own, 0) << made.data->dump();
    // Ten messages to each of two conversations and one to a third, so both limits are passed: the
    // one for a conversation twice, the one overall as well.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(retOf(demoPost("im/sinchat", textTo(lily, 10 + i, "guest to Lily " + std::to_string(i)))), 1);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(retOf(demoPost("im/group/chat", groupText(own, 30 + i, "guest to the group " + std::to_string(i)))),
                  1);
    ASSERT_EQ(retOf(demoPost("im/sinchat", textTo(student, 50, "guest to the student"))), 1);

    // The guest keeps its newest six, at most four in each conversation.
    std::vector<std::string> kept;
    for (const auto& m : messagesOf(demoPost("im/sync_msgs", kFromStart)))
        if (m.value("uid", int64_t{0}) == guest)
            kept.push_back(m.value("content", ""));
    // The group keeps its newest four, 6 to 9, and the message to the student is the newest of
    // all. That makes five of six, which leaves room for one of those to Lily, and the newest of
    // them is number 9.
    EXPECT_EQ(kept, (std::vector<std::string>{"guest to Lily 9", "guest to the group 6", "guest to the group 7",
                                              "guest to the group 8", "guest to the group 9", "guest to the student"}));

    // Everyone else's history is whole, a restart too.
    restartService();
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // Seen by the student after a restart: Lily's greeting and both of the student's own messages
    // are still there, although they are older than everything the guest sent.
    const auto seen = contentsOf(messagesOf(demoPost("im/sync_msgs", kFromStart)));
    for (const char* text :
         {"Hi! I'm Lily. Shall we chat in English?", "student to Lily", "student to the group", "guest to the student"})
        EXPECT_TRUE(holds(seen, text)) << text;
    EXPECT_FALSE(holds(seen, "guest to the group 5"));
}

// ---- sign-in

TEST_F(DemoServiceTest, AGroupMemberWithoutAPictureIsListedWithoutOne) {
    // A guest has no picture: an empty one in the list would blank the one the client holds for the id.
    const int64_t guest = signUpGuest().value("mid", int64_t{0});
    ASSERT_GT(guest, 0);
    // The guest makes the group itself and is thus its one member, so the list below has exactly
    // one entry to look at.
    auto made = demoPost("im/group/create",
                         {{"name", "Guests"}, {"sign", "s"}, {"avatar", ""}, {"origavatar", ""}, {"ctype", 2}});
    ASSERT_TRUE(made.data);
    const int64_t own = (*made.data)["info"].value("dialogid", int64_t{0});
    ASSERT_GT(own, 0) << made.data->dump();
    auto view = demoPost("im/group/member", {{"dialogid", own}});
    ASSERT_TRUE(view.data);
    const auto& members = (*view.data)["members"];
    ASSERT_EQ(members.size(), 1u) << view.data->dump();
    EXPECT_EQ(members[0].value("id", int64_t{0}), guest);
    EXPECT_TRUE(members[0].contains("name")) << members[0].dump();
    // The key must be absent and not just empty. The name is there, so the entry is otherwise
    // complete.
    EXPECT_FALSE(members[0].contains("avatar")) << members[0].dump();
}

TEST_F(DemoServiceTest, WrongPasswordsSlowFurtherSignInsOfThatNumberDown) {
    auto signIn = [&](const char* phone, const char* password) {
        // Starts from the student's sign-in and replaces the number and the password. Lily's
        // number exists only as a teacher account, so for it the kind has to change with it.
        json body = kSignInAsDemoStudent;
        body["phone"] = phone;
        body["cate"] = std::string(phone) == demo::DemoAccounts::kDemoTeacherPhone ? 2 : 1;
        body["pw"] = demo::DemoAccounts::passwordHashOf(password);
        return demoPost("account/login", body);
    };
    // A refusal for a wrong password and one for coming too early have the same code. The words of
    // the message, which ask to try again later, are what tells them apart.
    auto waitRefused = [](const Outcome& o) {
        return o.error && o.error->errMessage.value_or("").find("稍后") != std::string::npos;
    };
    const char* student = demo::DemoAccounts::kDemoPhone;
    // The allowed number of failures is answered as plain wrong passwords. The wait begins after
    // the last of them and not before.
    for (int i = 0; i < demo::DemoAccounts::kFreeSignInFailures; ++i) {
        auto wrong = signIn(student, "guess");
        EXPECT_EQ(retOf(wrong), demo::kRetAccount);
        EXPECT_FALSE(waitRefused(wrong)) << i;
    }
    // The right password must wait its turn too; another number need not.
    EXPECT_TRUE(waitRefused(signIn(student, demo::DemoAccounts::kDemoPassword)));
    // Another number signs in at once, so the wait belongs to the number and does not hold up
    // other accounts.
    EXPECT_TRUE(signIn(demo::DemoAccounts::kDemoTeacherPhone, demo::DemoAccounts::kDemoPassword).data);
    // The first wait lasts no longer than this, as the attempt after it is looked at again and
    // judged by its password.
    now = now + 1.1;
    // The next failure doubles the wait.
    EXPECT_FALSE(waitRefused(signIn(student, "guess again")));
    EXPECT_TRUE(waitRefused(signIn(student, demo::DemoAccounts::kDemoPassword)));
    now = now + 1.1;
    EXPECT_TRUE(waitRefused(signIn(student, demo::DemoAccounts::kDemoPassword)));
    // 1.1 + 1 = 2.1 seconds have now passed since the last failure. After 1.1 the right password
    // was still turned away, so the second wait is longer than the first, in line with a doubling
    // from one second to two.
    now = now + 1;
    EXPECT_TRUE(signIn(student, demo::DemoAccounts::kDemoPassword).data);
    // A sign-in that works starts the count again.
    for (int i = 0; i + 1 < demo::DemoAccounts::kFreeSignInFailures; ++i)
        signIn(student, "guess");
    // One failure fewer than the allowed number came before this. Had the earlier ones still
    // counted, the right password would have to wait here too.
    EXPECT_TRUE(signIn(student, demo::DemoAccounts::kDemoPassword).data);
}

// The student and the kids editions signed in with one account on two devices both stay signed in; a new
// sign-in on one device ends that device's earlier sign-in only.
TEST_F(DemoServiceTest, EachDeviceKeepsItsOwnSignInAndANewSignInEndsOnlyThatDevicesEarlierOne) {
    const std::string signInPath(accountRoute(MVAccountRequest::SignInWithPhone).path);
    // The two sign-ins differ in nothing but the device. They lead to the same account, each with
    // its own identity and token.
    auto a = postFrom("device-a", signInPath, kSignInAsDemoStudent);
    auto b = postFrom("device-b", signInPath, kSignInAsDemoStudent);
    ASSERT_EQ(a.value("ret", 0), 1) << a.dump();
    ASSERT_EQ(b.value("ret", 0), 1) << b.dump();
    const int64_t mid = a["data"].value("mid", int64_t{0});
    ASSERT_EQ(b["data"].value("mid", int64_t{0}), mid);
    EXPECT_NE(a["data"].value("loginident", ""), b["data"].value("loginident", ""));
    // Sends a harmless request that needs an account, with the token of the given sign-in. It
    // returns 1 while that sign-in holds and the code for a refused token once it has ended.
    auto works = [&](const std::string& device, const json& signIn) {
        return postFrom(device, "specialoffer/getnotify", json::object(), mid, signIn["data"].value("token", ""))
            .value("ret", 0);
    };
    EXPECT_EQ(works("device-a", a), 1);
    EXPECT_EQ(works("device-b", b), 1);

    auto again = postFrom("device-a", signInPath, kSignInAsDemoStudent);
    ASSERT_EQ(again.value("ret", 0), 1);
    // The first sign-in of device a ended when the same device signed in again. The one on device
    // b, made in between, goes on.
    EXPECT_EQ(works("device-a", a), demo::kRetTokenRefused);
    EXPECT_EQ(works("device-a", again), 1);
    EXPECT_EQ(works("device-b", b), 1);

    // A renewal carries its sign-in's identity: device a's ended one renews no more, device b's does.
    auto renew = [&](const std::string& device, const json& signIn) {
        // A nonce for the account and a key made of password hash, nonce and id, all of which are
        // right for both devices. What differs is the identity of the sign-in sent with them, and
        // that decides.
        const std::string noncePath(accountRoute(MVAccountRequest::TokenNonce).path);
        const std::string renewPath(accountRoute(MVAccountRequest::TokenRenewal).path);
        const std::string nonce = postFrom(device, noncePath, {{"mid", mid}})["data"].value("nonce", "");
        const std::string key =
            platform::md5Hex(kSignInAsDemoStudent["pw"].get<std::string>() + nonce + std::to_string(mid));
        return postFrom(device, renewPath,
                        {{"mid", mid}, {"key", key}, {"nonce", nonce}, {"loginident", signIn["data"]["loginident"]}})
            .value("ret", 0);
    };
    EXPECT_EQ(renew("device-a", a), demo::kRetTokenRefused);
    EXPECT_EQ(renew("device-b", b), 1);

    // The service ending the account's sign-in ends it on every device.
    auto ended = control()->Post("/control/signout", json{{"mid", mid}}.dump(), "application/json");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 200);
    EXPECT_EQ(works("device-a", again), demo::kRetTokenRefused);
    EXPECT_EQ(works("device-b", b), demo::kRetTokenRefused);
}

// ---- addresses, dates and demo data

// A picture's address names the port of the run it was sent in; the state keeps it as a path, so it shows after
// any restart, and a state written with such addresses reads them as paths too.
TEST_F(DemoServiceTest, PicturesSentInAnEarlierRunAreServedAtTheServicesAddressOfTheDay) {
    const int64_t lily = demo::DemoAccounts::kDemoTeacherMid;
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    auto picture = uploadFile("upload/oncepic", tinyJpeg(), "data");
    ASSERT_TRUE(picture.data);
    const std::string url = (*picture.data)["origin"].value("url", "");
    const std::string name = url.substr(url.rfind('/') + 1);
    const std::string oldBase = service->baseUrl();
    // The content of a picture message is JSON as text, with the addresses inside it. The service
    // has to find its own addresses within that text, and not only in fields of the message.
    json content = {{"tiny", (*picture.data)["tiny"]}, {"origin", (*picture.data)["origin"]}};
    json message = textTo(lily, 1, content.dump());
    message["mtype"] = 2;
    ASSERT_EQ(retOf(demoPost("im/sinchat", message)), 1);
    // An address of the same form and with the same file name, but at another host. It shows that
    // the service goes by the host and does not rewrite everything that looks like an upload.
    const std::string elsewhere = "see https://elsewhere.example:8443/uploads/" + name;
    ASSERT_EQ(retOf(demoPost("im/sinchat", textTo(lily, 2, elsewhere))), 1);
    ASSERT_EQ(retOf(demoPost("media/photo/add", {{"infos", json::array({{{"tiny", url}, {"origin", url}}})}})), 1);

    // Finds the first picture message in the student's sync and takes the address out of its
    // content. Without such a message the result is empty, and served answers false for it.
    auto pictureUrl = [&] {
        for (const auto& m : messagesOf(demoPost("im/sync_msgs", kFromStart)))
            if (m.value("mtype", 0) == 2)
                return json::parse(m.value("content", "{}"))["origin"].value("url", "");
        return std::string();
    };
    // True only for an address of the service as it runs now whose file comes back byte for byte,
    // so an old port or a wrong file both fail.
    auto served = [&](const std::string& address) {
        const std::string base = service->baseUrl();
        if (address.rfind(base, 0) != 0)
            return false;
        auto reply = control()->Get(address.substr(base.size()));
        return reply && reply->status == 200 && reply->body == tinyJpeg();
    };
    auto albumUrl = [&](int64_t mid) {
        return (*demoPost("media/photo/get", {{"owner", mid}, {"offset", 0}}).data)["ent"]["items"][0].value("origin",
                                                                                                             "");
    };

    // Another run on another port.
    restartService();
    // The system may give the new service the port of the old one, and the test would then show
    // nothing. It restarts until the address has changed.
    while (service->baseUrl() == oldBase)
        restartService();
    const int64_t student = signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    EXPECT_EQ(pictureUrl(), service->baseUrl() + "/uploads/" + name);
    EXPECT_TRUE(served(pictureUrl()));
    EXPECT_TRUE(served(albumUrl(student)));
    const auto texts = contentsOf(messagesOf(demoPost("im/sync_msgs", kFromStart)));
    EXPECT_TRUE(holds(texts, elsewhere)) << "another host's address is left as it is";

    // A state written with full addresses, as an older service wrote it.
    service.stop();
    // Writes a full address wherever the state has the placeholder, which is six characters long.
    // The inserted text does not contain the placeholder, so the search moves on and comes to an
    // end.
    auto withFullAddresses = [](std::string text) {
        for (size_t at = text.find("{base}"); at != std::string::npos; at = text.find("{base}", at))
            text.replace(at, 6, "https://127.0.0.1:1");
        return text;
    };
    const auto albums = demo::DemoStateStore::readArea(state.path(), "albums");
    ASSERT_TRUE(albums);
    // The test writes the state through the same storage class the service uses, while the service
    // is stopped. All changes are gathered first and stored by one write.
    demo::DemoAreaState keptAlbums(state.path() / "albums.json", {{}, {"albums"}});
    auto olderAlbums = keptAlbums.changes();
    const json olderAlbumList = json::parse(withFullAddresses((*albums)["albums"].dump()));
    for (const auto& [owner, album] : olderAlbumList.items())
        olderAlbums.put("albums", owner, album);
    ASSERT_TRUE(keptAlbums.write(olderAlbums));
    const auto chat = demo::DemoStateStore::readArea(state.path(), "chat");
    ASSERT_TRUE(chat);
    // Messages are records found by their number, where albums are found by their owner. Each one
    // put here therefore replaces the stored message of the same id and adds no copy.
    demo::DemoAreaState keptChat(state.path() / "chat.json",
                                 {{{"messages", demo::DemoAreaLayout::byNumber("msgid")}}, {}});
    auto older = keptChat.changes();
    for (const auto& message : json::parse(withFullAddresses((*chat)["messages"].dump())))
        older.put("messages", message);
    ASSERT_TRUE(keptChat.write(older));
    startService();
    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // The port in the rewritten state belongs to no run of this test. That the picture is served
    // shows that the new service replaced it with its own address.
    EXPECT_TRUE(served(pictureUrl()));
    EXPECT_TRUE(served(albumUrl(student)));
}

// The demo's conversations are dated a little before now, and each kind of account is written to by the other
// kind: students by teachers, teachers by students.
TEST_F(DemoServiceTest, TheDemoConversationsAreRecentAndFitTheKindOfAccount) {
    // The real time of day, because the conversations are dated by it and not by the clock the
    // tests move by hand.
    const int64_t wall =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct Case {
        const char* phone;
        int cate;
        std::vector<std::string> seen;
        std::vector<std::string> unseen;
    };
    // The demo number occurs twice, as student and as teacher, and each is shown what the other
    // kind would write. Lily has a greeting of her own, and does not see what other teachers wrote
    // to students.
    const std::vector<Case> cases = {
        {demo::DemoAccounts::kDemoPhone,
         1,
         {"Hi! I'm Emma. Nice to meet you!", "Hi! I'm Lily. Shall we chat in English?"},
         {"Hello teacher! Can we have a lesson tonight?"}},
        {demo::DemoAccounts::kDemoPhone,
         2,
         {"Hello teacher! Can we have a lesson tonight?", "老师好！我想练习英语口语。"},
         {"Hi! I'm Emma. Nice to meet you!", "Hi! I'm Lily. Shall we chat in English?"}},
        {demo::DemoAccounts::kDemoTeacherPhone,
         2,
         {"Hi! I'm Lily. Shall we chat in English?", "Hello teacher! Can we have a lesson tonight?"},
         {"Hi! I'm Emma. Nice to meet you!", "Hello from London! Shall we read a story together?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phone) + " as " + std::to_string(c.cate));
        signInPhone(c.phone, c.cate);
        const auto messages = messagesOf(demoPost("im/sync_msgs", kFromStart));
        for (const auto& m : messages) {
            const int64_t ct = m.value("ct", int64_t{0});
            // Dated within the last three days, 3 x 86400 = 259200 seconds. The upper bound allows
            // a minute, as the messages may be dated a little after the time was taken above.
            EXPECT_GT(ct, wall - 3 * 86400) << m.dump();
            EXPECT_LE(ct, wall + 60) << m.dump();
            // The mark in the fixture that says which kind of account a message is for serves the
            // selection and does not belong in a reply.
            EXPECT_FALSE(m.contains("for_cate"));
        }
        const auto texts = contentsOf(messages);
        for (const auto& text : c.seen)
            EXPECT_TRUE(holds(texts, text)) << text;
        for (const auto& text : c.unseen)
            EXPECT_FALSE(holds(texts, text)) << text;
    }
}

// The demo accounts' balances, notes and bookings are the fixture's; an account registered here has none, and
// what a teacher changes of its own profile outlives a restart.
TEST_F(DemoServiceTest, AnAccountRegisteredHereStartsEmptyAndOwnProfileChangesAreKept) {
    // Both own profiles are asked for the same guest. Every number has to be 0, so none of the
    // demo accounts' figures may come through from the fixture.
    signUpGuest();
    auto fresh = demoPost("profile/stu/me");
    ASSERT_TRUE(fresh.data);
    for (const char* key : {"balance", "notecn", "reserving", "order_cnt", "curriculumbuy", "photocn", "following"})
        EXPECT_EQ((*fresh.data)[key], 0) << key;
    auto freshTeacher = demoPost("profile/teacher/me");
    ASSERT_TRUE(freshTeacher.data);
    for (const char* key : {"balance", "reservedcn", "followers", "order_cnt", "count"})
        EXPECT_EQ((*freshTeacher.data)[key], 0) << key;

    signInPhone(demo::DemoAccounts::kDemoPhone, 1);
    // The same field that was 0 for the guest, now with the fixture's value: the zeros above were
    // not simply what everybody gets.
    EXPECT_EQ((*demoPost("profile/stu/me").data)["balance"], 128.5);
    const int64_t teacher = signInPhone(demo::DemoAccounts::kDemoPhone, 2);
    ASSERT_EQ(retOf(demoPost("price/updateuserprice", {{"price", 2.5}})), 1);
    ASSERT_EQ(retOf(demoPost("appconfig/set_user_config", {{"setinfo", {{"openvideo", true}}}})), 1);
    restartService();
    signInPhone(demo::DemoAccounts::kDemoPhone, 2);
    auto profile = demoPost("profile/teacher/me");
    ASSERT_TRUE(profile.data);
    // After the restart the id, the changed price and the changed setting are those of this
    // account. The balance below still comes from the fixture, so the stored changes are laid over
    // it and do not replace it.
    EXPECT_EQ(profile.data->value("id", int64_t{0}), teacher);
    EXPECT_EQ(profile.data->value("price", 0.0), 2.5);
    EXPECT_EQ(profile.data->at("setinfo").value("openvideo", false), true);
    EXPECT_EQ(profile.data->value("balance", 0.0), 356.2);
}

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of the address sanitizer through a feature test, GCC through a macro of its own, so
// both ways are asked. Defining the name twice with the same value is allowed.
#define DEMO_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DEMO_TEST_ASAN 1
#endif

// The bytes the process holds allocated now.
size_t liveHeapBytes() {
#ifdef DEMO_TEST_ASAN
    // The sanitizer brings its own allocator, and the C library's figures would say nothing about
    // the blocks it hands out.
    return __sanitizer_get_current_allocated_bytes();
#else
    // The field for the bytes in blocks now in use, leaving out what the allocator holds free.
    return mallinfo2().uordblks;
#endif
}

} // namespace

// Anyone may look at any album: looking must not leave anything behind for each id asked.
TEST_F(DemoServiceTest, LookingAtAlbumsKeepsNothingPerIdLookedAt) {
    // One connection for all requests, so that handshakes and their buffers do not drown the small
    // amounts this test is after.
    auto client = testing_support::demoConnection(*service);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    auto look = [&](int64_t owner) {
        // Signed by hand and sent directly, so the memory used by the application's request
        // classes is not part of the measurement.
        const std::string text = testing_support::demoSignedBody({{"owner", owner}, {"offset", 0}}).dump();
        auto reply =
            client->Post(testing_support::demoSignedPath("media/photo/get", text, kSalt), text, "application/json");
        return reply && reply->status == 200;
    };
    // Ids not looked at before, then the same ids again: the second round costs what every look costs (the
    // request log among it, which stays below its length here); the first, that and whatever each id keeps.
    constexpr int kLooks = 500;
    // The growth over 500 looks. SIZE_MAX reports a look that failed. If the heap became smaller
    // the result is 0, since the difference of two unsigned numbers would wrap to a huge one.
    auto round = [&] {
        const size_t before = liveHeapBytes();
        for (int i = 0; i < kLooks; ++i)
            if (!look(700000 + i))
                return SIZE_MAX;
        const size_t after = liveHeapBytes();
        return after > before ? after - before : 0;
    };
    // The service's workers (a connection serves a few requests, then the next worker takes the next one) and
    // what each keeps for its thread are made before counting.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(look(3001));
    // The warm-up asked for one id, 3001, which is not among those of the rounds. So the first
    // round meets 500 ids that are all new, and the second the same ones again.
    const size_t first = round();
    const size_t again = round();
    ASSERT_NE(first, SIZE_MAX);
    ASSERT_NE(again, SIZE_MAX);
    // The allowance of 204800 bytes over 500 ids is about 410 bytes for each. Keeping so much as a
    // small album for every id asked would go beyond it, while the ordinary variation between two
    // rounds stays below.
    EXPECT_LT(first, again + 200 * 1024) << "first round " << first << " bytes, again " << again;
}
