// Requests a hostile client could send the demo service: numbers at the ends of what JSON can carry on every path
// that reads one, and bodies the size limit must refuse before they are read.
#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoSignature.h"

#include "Account/MVAccountRequests.h"

#include "support/DemoApiClient.h"
#include "support/DemoClient.h"
#include "support/PlatformTest.h"

#include "platform/Md5.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::TempDir;

namespace {

// The service is started with this salt and post signs with it, so the two have to stay the same.
// With a different one each request would end in the signature check, and the handlers these tests
// mean to reach would not see a single value.
constexpr char kBoundsSalt[] = "bounds-salt-0123456789";

// Every number key the service reads from a request.
const char* const kNumberKeys[] = {
    "OptType",    "amount",    "audiolength", "beginst", "birthday", "bmsgid",   "brokentimes", "bussid",   "callee",
    "caller",     "calltype",  "cate",        "channel", "clid",     "ct",       "ctype",       "dialogid", "duration",
    "elapse",     "followers", "for_cate",    "gender",  "id",       "kid",      "lid",         "limit",    "localid",
    "max_msgid",  "mid",       "msgid",       "mtype",   "occupy",   "offset",   "opuid",       "order_id", "owner",
    "pay_method", "payee",     "peerid",      "pid",     "price",    "rank",     "relation",    "room_id",  "roomid",
    "scene",      "sid",       "sn",          "stamp",   "state",    "strategy", "stshow",      "stype",    "to",
    "touid",      "touser",    "tuid",        "uid",     "user_id",  "followed", "bid"};

// Every text key the service reads from a request (the account's own, which each request carries, aside).
const char* const kTextKeys[] = {"area", "audio", "avatar", "clientid", "code",   "content",    "h_lc",
                                 "key",  "lan",   "name",   "nonce",    "old_pw", "origavatar", "phone",
                                 "pw",   "q",     "reason", "sign",     "text",   "title",      "url"};

// Every signed path the service answers itself (not from a fixture).
const char* const kPaths[] = {"account/black/add",
                              "account/black/del",
                              "account/play/record",
                              "account/search/combine",
                              "account/search/teacher",
                              "account/search/teacher/forsign",
                              "account/set/remark",
                              "appconfig/set_user_config",
                              "favorite/favorite/v2",
                              "im/group/chat",
                              "im/history/msgs",
                              "im/set/autoreply",
                              "im/sinchat",
                              "im/sync_msgs",
                              "media/photo/add",
                              "media/photo/del",
                              "media/photo/get",
                              "order/audio/del",
                              "order/checkdepositorder",
                              "order/getmylist",
                              "order/getorderinfobyroomid",
                              "order/gettslasttalk",
                              "order/requiredepositorder",
                              "order/setrecordstatus",
                              "price/update/trail/price",
                              "price/updateuserprice",
                              "profile/stu/me",
                              "profile/stu/other",
                              "profile/teacher/me",
                              "profile/teacher/other",
                              "push/bind",
                              "push/unbind",
                              "recommend/evalutea",
                              "recommend/filtlabels",
                              "recommend/filtlabels/first",
                              "recommend/filtlabels/junior",
                              "reserve/detail",
                              "reserve/detail/near",
                              "reserve/my",
                              "reserve/pub/v2",
                              "reserve/subscribe",
                              "reserve/table",
                              "reserve/table/edit",
                              "reserve/tryunsubscribe",
                              "reserve/unsubscribe",
                              "rtc/answer",
                              "rtc/call",
                              "rtc/clientsupport",
                              "rtc/closevideo",
                              "rtc/openvideo",
                              "rtc/peerin",
                              "rtc/recent/callee",
                              "rtc/ringack",
                              "rtc/roomclose",
                              "rtc/roomstate",
                              "rtc/roomtick",
                              "rtc/whiteboard/set",
                              "specialoffer/banneractivity",
                              "specialoffer/couponcode",
                              "specialoffer/gethongbaoinfo",
                              "status/getuserstatus",
                              "thirdparty/tencentexpert/order/list/unfinish",
                              "thirdparty/tencentexpert/order/update",
                              "thirdparty/tencentexpert/pstn/request",
                              "trade/withdraw/account/set",
                              "trans/to",
                              "transaction/getuserbalance",
                              "transaction/getusertransactiondetail",
                              "ugc/curriculum/buy",
                              "ugc/curriculum/buy/update",
                              "ugc/curriculum/buylist",
                              "ugc/curriculum/buyone",
                              "ugc/curriculum/collect",
                              "ugc/curriculum/collectlist",
                              "ugc/curriculum/del",
                              "ugc/curriculum/detail",
                              "ugc/curriculum/get",
                              "ugc/curriculum/group/list",
                              "ugc/curriculum/haveunfinish",
                              "ugc/curriculum/official/teachers",
                              "ugc/curriculum/onlineservice/get",
                              "ugc/curriculum/setshut",
                              "ugc/curriculum/top",
                              "ugc/live/follow",
                              "ugc/live/follow/list",
                              "ugc/live/follower/list",
                              "ugc/live/unfollow",
                              "ugc/livecast/anchor/enter",
                              "ugc/livecast/cancelnotify",
                              "ugc/livecast/create",
                              "ugc/livecast/enroll",
                              "ugc/livecast/enter",
                              "ugc/livecast/exit",
                              "ugc/livecast/get/enrollers",
                              "ugc/livecast/get/enrolllist",
                              "ugc/livecast/get/hot/list",
                              "ugc/livecast/get/info",
                              "ugc/livecast/get/list",
                              "ugc/livecast/get/livers",
                              "ugc/livecast/get/near/list",
                              "ugc/livecast/get/new/list",
                              "ugc/livecast/get/recomm",
                              "ugc/livecast/heartanchor",
                              "ugc/livecast/heartuser",
                              "ugc/livecast/kick",
                              "ugc/livecast/pay/playback",
                              "ugc/livecast/playback",
                              "ugc/livecast/playback/hot/list",
                              "ugc/livecast/playback/new/list",
                              "ugc/livecast/popfee",
                              "ugc/livecast/report",
                              "ugc/livecast/setassistant",
                              "ugc/livecast/setnotify",
                              "ugc/livecast/start",
                              "ugc/livecast/stop",
                              "ugc/livecast/updatedetails",
                              "ugc/livecast/whiteboard/set"};

// The ends of what a JSON number can say, and values of other kinds where a number belongs.
std::vector<json> extremes() {
    // The integers are parsed from text so that the JSON library picks the type: the first two
    // become the largest and smallest signed 64-bit numbers, the third fits only an unsigned one
    // and is stored as such. 1e308 is still a finite double, but far outside any integer type, so
    // a plain cast of it to an integer is undefined behaviour in C++.
    return {json::parse("9223372036854775807"),
            json::parse("-9223372036854775808"),
            json::parse("18446744073709551615"),
            json::parse("1e308"),
            json::parse("-1e308"),
            json("12"),
            json(true),
            json(nullptr)};
}

// The defaults, id 0 and an empty token, stand for nobody. post uses them when no account is
// given, which is how signIn sends its request before there is an account.
struct SignedIn {
    int64_t mid = 0;
    std::string token;
};

// Each test gets a service of its own on a fresh state folder, one connection kept open for the
// whole test, and both a student and a teacher signed in. The handlers can then be reached as
// either kind of account.
class DemoRequestBoundsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        demo::DemoServiceOptions options;
        // Time stands still by this clock. A loop over all paths and values may take long in real
        // time, and no limit measured with the service's clock can run out under it.
        options.clock = [] { return 1000.0; };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kBoundsSalt, std::move(options));
        // One connection serves the whole loop of accounts, values and paths, since a TLS
        // handshake for each request would dominate the running time. Without the delay algorithm
        // of TCP a small request leaves at once and does not wait for an earlier one to be
        // acknowledged.
        client = testing_support::demoConnection(*service);
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        // The second argument is the kind of account, 1 for a student and 2 for a teacher. A
        // sign-in that fails gives id 0, which the two assertions below turn into a failure before
        // any test body runs.
        student = signIn(demo::DemoAccounts::kDemoPhone, 1);
        teacher = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
        ASSERT_GT(student.mid, 0);
        ASSERT_GT(teacher.mid, 0);
    }

    void TearDown() override {
        // The connection is closed before the service it leads to is stopped. The settings are
        // shared by the whole process, so overrides left in place would reach the next test.
        client.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // A signed request as that account; the envelope, or null when no answer came.
    json post(const std::string& path, json body, const SignedIn& who = {}) {
        // These three are written after the caller's fields and replace any of the same name, so a
        // body full of extreme values still comes from a valid sender. The signature covers the
        // dumped text, so the very string that was signed has to be the one sent; dumping again
        // after a change would need a new signature.
        body["h_m"] = who.mid;
        body["token"] = who.token;
        body["h_did"] = "bounds";
        const std::string text = body.dump();
        const std::string target = testing_support::demoSignedPath(path, text, kBoundsSalt);
        auto reply = client->Post(target, text, "application/json");
        // The service closes a kept connection after a second of quiet; one it closed just as this request went out
        // fails to write or read. A fresh connection is tried once, as the application's own client does; a service
        // that is down fails that one too.
        if (!reply && (reply.error() == httplib::Error::Write || reply.error() == httplib::Error::Read))
            reply = client->Post(target, text, "application/json");
        // Set on every call, and emptied by an answer with status 200, so the text in a failure
        // message always belongs to the latest post. Refusals by the service do not count here:
        // they arrive with status 200 and a ret in the envelope.
        lastFailure = !reply                 ? "no reply: " + httplib::to_string(reply.error())
                      : reply->status != 200 ? "status " + std::to_string(reply->status)
                                             : std::string();
        if (!lastFailure.empty())
            return nullptr;
        // Parsing without exceptions turns a body that is not JSON into a discarded value. That is
        // no object, so the callers' is_object check fails with their own message where a throw
        // would end the test without one.
        return json::parse(reply->body, nullptr, false);
    }

    SignedIn signIn(const char* phone, int cate) {
        // No account is passed, so the request goes out with id 0 and an empty token. The password
        // travels as the hash passwordHashOf makes of it, the form the login path expects.
        auto reply =
            post("account/login", {{"phone", phone},
                                   {"area", demo::DemoAccounts::kDemoArea},
                                   {"cate", cate},
                                   {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}});
        // value throws on anything but an object, hence the check before it. A refused or missing
        // reply ends as an empty object, and from that as id 0 and an empty token.
        const json data = reply.is_object() ? reply.value("data", json::object()) : json::object();
        return {data.value("mid", int64_t{0}), data.value("token", std::string())};
    }

    // The service still answers, and as itself.
    void expectAlive(const std::string& after) {
        // An ordinary request from the student, free of extreme values. A ret of 1 shows more than
        // an open port: the student's token is still accepted after whatever was sent before. A
        // failed ASSERT here leaves this helper and not the test that called it.
        auto reply = post("transaction/getuserbalance", json::object(), student);
        ASSERT_TRUE(reply.is_object()) << "no answer after " << after << ": " << lastFailure;
        EXPECT_EQ(reply.value("ret", 0), 1) << after;
    }

    TempDir state;
    testing_support::DemoServiceRun service;
    std::unique_ptr<httplib::SSLClient> client;
    SignedIn student, teacher;
    // Why the last post had no envelope (the transport's error or the status), for the failure messages.
    std::string lastFailure;
};

TEST_F(DemoRequestBoundsTest, ExtremeNumbersInEveryFieldOfEveryPathAreAnsweredAndLeaveTheServiceUp) {
    // One body carries the same value under every number key, so each path finds it under
    // whichever keys it reads. What ret comes back is left open, since many of these requests
    // deserve a refusal; required are an envelope with a ret and a service that goes on.
    for (const auto* who : {&student, &teacher})
        for (const auto& value : extremes()) {
            // The body is built once for each value and passed to post by value, so the account
            // fields post adds do not pile up here and the same body serves all paths.
            json body = json::object();
            for (const char* key : kNumberKeys)
                body[key] = value;
            // These keys hold lists, so the value goes in as the one element of an array. As a
            // bare number it would be turned away for not being a list, and the code that reads
            // the elements would go untested.
            for (const char* key : {"opened", "closed", "pids"})
                body[key] = json::array({value});
            for (const char* path : kPaths) {
                const json reply = post(path, body, *who);
                ASSERT_TRUE(reply.is_object() && reply.contains("ret"))
                    << path << " with " << value.dump() << " as " << who->mid << ": " << lastFailure;
                // A signature refusal would mean that the path's handler had not seen the body at
                // all, and the rest of the check would prove nothing about it.
                EXPECT_NE(reply.value("ret", 0), demo::kRetBadSignature) << path;
            }
            expectAlive("every path with " + value.dump());
        }
}

// Paths beyond those above that read a text: accounts, chat, groups, reviews, targets and podcasts.
const char* const kTextPaths[] = {
    "account/login",       "account/reset_password", "account/set/title",  "account/up_password",
    "account/update_name", "account/update_sign",    "account/uptoken",    "account/vcode",
    "comment/evalu",       "comment/post",           "im/group/avatar",    "im/group/chgname",
    "im/group/chgsign",    "im/group/create",        "im/group/search",    "trans/to",
    "ugc/live/add",        "ugc/live/change",        "ugc/livecast/reply", "ugc/target/add",
    "ugc/target/change"};

// Where a text belongs: values of other kinds, and a text longer than any the service keeps.
TEST_F(DemoRequestBoundsTest, OtherKindsWhereATextBelongsAreAnsweredAndLeaveTheServiceUp) {
    // Five values that are not text, among them a list and an object that contain text, and one
    // text of 5000 characters. Code that converts a field without looking at its kind would throw
    // on the first five.
    const std::vector<json> values = {json(5),
                                      json(true),
                                      json(nullptr),
                                      json::array({"x"}),
                                      json::object({{"x", "y"}}),
                                      json(std::string(5000, 'x'))};
    for (const auto* who : {&student, &teacher})
        for (const auto& value : values) {
            json body = json::object();
            for (const char* key : kTextKeys)
                body[key] = value;
            // The second list adds paths that the number test leaves out. "trans/to" stands in
            // both lists, so it is asked twice for each value, which does no harm.
            std::vector<const char*> paths(std::begin(kPaths), std::end(kPaths));
            paths.insert(paths.end(), std::begin(kTextPaths), std::end(kTextPaths));
            for (const char* path : paths) {
                const json reply = post(path, body, *who);
                // The dumped value is cut to 40 characters for the message, as one of the values
                // is 5000 characters long.
                ASSERT_TRUE(reply.is_object() && reply.contains("ret"))
                    << path << " with " << value.dump().substr(0, 40) << " as " << who->mid << ": " << lastFailure;
                EXPECT_NE(reply.value("ret", 0), demo::kRetBadSignature) << path;
            }
            expectAlive("every path with texts of " + value.dump().substr(0, 40));
        }
}

TEST_F(DemoRequestBoundsTest, ExtremeNumbersInTheSignedPartOfAnUploadAreAnsweredAndLeaveTheServiceUp) {
    // Uploads take a multipart form and not a bare JSON body, so this test cannot use post. The
    // signed text travels as the part named "json", the file as a second part.
    const char* const uploads[] = {
        "upload/file",      "upload/oncepic",     "upload/onceaudio",        "upload/photo",
        "upload/liveaudio", "account/set_avatar", "account/set_audio_brief", "upload/avatar"};
    for (const auto& value : extremes()) {
        json body = json::object();
        for (const char* key : kNumberKeys)
            body[key] = value;
        // The account's fields are added by hand here, before the text is dumped, because the
        // signature is made over that text.
        body["h_m"] = student.mid;
        body["token"] = student.token;
        body["h_did"] = "bounds";
        const std::string text = body.dump();
        for (const char* path : uploads) {
            // The signature is made from the JSON text alone; the file's bytes are not part of it.
            // Sixty-four equal bytes are neither a picture nor a sound, so a refusal is a good
            // answer, as long as it is an envelope with a ret other than the signature's.
            httplib::MultipartFormDataItems parts = {
                {"json", text, "", "application/json"},
                {"data", std::string(64, '\x01'), "data.bin", "application/octet-stream"}};
            auto reply = client->Post(testing_support::demoSignedPath(std::string(path), text, kBoundsSalt), parts);
            ASSERT_TRUE(reply && reply->status == 200) << path << " with " << value.dump();
            const json envelope = json::parse(reply->body, nullptr, false);
            ASSERT_TRUE(envelope.contains("ret")) << path;
            // Signed right: the path's own handler answered.
            EXPECT_NE(envelope.value("ret", 0), demo::kRetBadSignature) << path;
        }
    }
    expectAlive("the uploads");
}

// The paths whose other fields must be right before a number reaches arithmetic.
TEST_F(DemoRequestBoundsTest, ExtremeNumbersWhereTheyMeetArithmeticAreHeldToTheirRange) {
    // A row names a path, a body that is otherwise acceptable, the key whose value is replaced by
    // each extreme in turn, and whether the teacher or the student sends it.
    struct Case {
        const char* path;
        json body;
        const char* key;
        bool asTeacher;
    };
    // Each row varies one number and keeps its other fields plausible. In the sweep over all paths
    // every field is extreme at once, so a bad "owner", for example, could end the request before
    // "stamp" was looked at. For the same reason "offset" and "limit" of one path have rows of
    // their own.
    const std::vector<Case> cases = {
        {"reserve/subscribe", {{"owner", teacher.mid}}, "stamp", false},
        {"reserve/tryunsubscribe", {{"owner", teacher.mid}, {"occupy", student.mid}, {"reason", "r"}}, "stamp", false},
        {"reserve/unsubscribe", {{"owner", teacher.mid}, {"occupy", student.mid}, {"reason", "r"}}, "stamp", false},
        {"reserve/detail/near", {{"owner", teacher.mid}}, "limit", true},
        {"reserve/pub/v2", {{"owner", teacher.mid}}, "stamp", false},
        {"transaction/getusertransactiondetail", json::object(), "offset", false},
        {"ugc/livecast/get/recomm", json::object(), "offset", false},
        {"ugc/livecast/get/recomm", json::object(), "limit", false},
        {"ugc/livecast/get/list", {{"owner", teacher.mid}}, "offset", false},
        {"ugc/curriculum/get", {{"owner", teacher.mid}}, "offset", false},
        {"ugc/curriculum/get", {{"owner", teacher.mid}}, "limit", false},
        {"ugc/live/follow/list", json::object(), "offset", false},
        {"ugc/live/follow/list", json::object(), "limit", false},
        {"media/photo/get", json::object(), "offset", false},
        {"media/photo/get", json::object(), "limit", false},
        {"recommend/evalutea", json::object(), "offset", false},
        {"account/search/teacher", {{"name", "Lily"}}, "offset", false},
        {"im/history/msgs", {{"touid", teacher.mid}}, "offset", false},
        {"im/sync_msgs", json::object(), "max_msgid", false},
        {"order/getmylist", json::object(), "offset", false},
        {"ugc/livecast/create",
         {{"title", "t"}, {"avatar", "a"}, {"beginst", 2000000000}, {"duration", 3600}, {"price", 0}},
         "beginst",
         true},
        {"ugc/livecast/create",
         {{"title", "t"}, {"avatar", "a"}, {"beginst", 2000000000}, {"duration", 3600}, {"price", 0}},
         "duration",
         true},
        {"ugc/livecast/create",
         {{"title", "t"}, {"avatar", "a"}, {"beginst", 2000000000}, {"duration", 3600}, {"price", 0}},
         "price",
         true},
    };
    for (const auto& c : cases)
        for (const auto& value : extremes()) {
            json body = c.body;
            // Replaces the key when the row's body already has it, as with "beginst", "duration"
            // and "price" of a new livecast, and adds it otherwise.
            body[c.key] = value;
            const json reply = post(c.path, body, c.asTeacher ? teacher : student);
            ASSERT_TRUE(reply.is_object() && reply.contains("ret")) << c.path << " " << c.key << " " << value.dump();
        }
    for (const auto& value : extremes()) {
        // Here the numbers are elements of lists, so the rows above cannot express it. The closed
        // list holds the extreme beside an ordinary 1, which lets code that sorts or compares
        // elements meet both together.
        const json reply = post("reserve/table/edit",
                                {{"opened", json::array({value})}, {"closed", json::array({value, 1})}}, teacher);
        ASSERT_TRUE(reply.is_object() && reply.contains("ret")) << "table edit " << value.dump();
    }
    expectAlive("the arithmetic paths");
}

TEST_F(DemoRequestBoundsTest, AnAccountIdAtTheEndsOfItsRangeIsNoAccount) {
    // post would write the account's own id over "h_m", so the request is put together here. The
    // token is the student's real one: an id that was clipped or wrapped into another must not be
    // accepted on the strength of it.
    for (const auto& value : extremes()) {
        json body = {{"token", student.token}, {"h_did", "bounds"}};
        body["h_m"] = value;
        const std::string text = body.dump();
        auto reply = client->Post(testing_support::demoSignedPath("transaction/getuserbalance", text, kBoundsSalt),
                                  text, "application/json");
        ASSERT_TRUE(reply) << value.dump();
        // The fallback is 1, the value for success, so an envelope without a ret fails the check
        // and does not slip through as a refusal.
        EXPECT_NE(json::parse(reply->body).value("ret", 1), 1) << value.dump();
    }
    expectAlive("account ids");
}

// A request head over TLS, no body after it: what the service answers before it has read any.
std::string answerToHead(uint16_t port, const std::string& head) {
    // No CA file is loaded, and an OpenSSL client does not verify the peer unless told to, so the
    // handshake works with the demo service's own certificate. The context is released by its
    // deleter on every way out.
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A bound for a failure only: a service that waits for the body never answers.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Stays empty when the connection, the handshake or the write fails, or when the time limit
    // passes. The caller then finds no status in it and reports a failure, so no separate error
    // value is needed.
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(context.get());
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, head.data(), static_cast<int>(head.size())) > 0) {
            char buffer[4096];
            // A reply's head ends with an empty line, and reading stops once that is in. The head
            // may arrive in several pieces, so the search runs over all that was collected. A
            // result of zero or less means a closed connection, an error or the ten seconds of
            // silence.
            while (answer.find("\r\n\r\n") == std::string::npos) {
                const int got = SSL_read(ssl, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                answer.append(buffer, static_cast<size_t>(got));
            }
        }
        // Freeing the SSL object does not close a descriptor given by SSL_set_fd, so the close
        // after it is needed; it comes second because the object still refers to the descriptor.
        SSL_free(ssl);
    }
    ::close(fd);
    return answer;
}

TEST_F(DemoRequestBoundsTest, ABodyBeyondTheLimitOrOfNoStatedSizeIsRefusedBeforeItIsRead) {
    // The signature is wrong on purpose. A wrong signature is answered with status 200 and an
    // envelope, so a 411 or 413 can come only from a decision made on the head, before the body
    // and its signature matter.
    const std::string path = "POST /mrapi/appconfig/get?sign=0&v=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/json\r\n";
    struct Case {
        const char* headers;
        const char* status;
    };
    // The first length is 12 x 1024 x 1024 bytes. The second is the largest unsigned 64-bit
    // number, which would turn negative or wrap if held in a smaller type or added to. The rest
    // state no usable size: chunks have no total, a length of compressed data does not tell the
    // size once unpacked, and the last head has no length.
    const Case cases[] = {
        {"Content-Length: 12582912\r\n", " 413 "},
        {"Content-Length: 18446744073709551615\r\n", " 413 "},
        {"Transfer-Encoding: chunked\r\n", " 411 "},
        {"Content-Length: 100\r\nContent-Encoding: gzip\r\n", " 411 "},
        {"", " 411 "},
    };
    for (const auto& c : cases) {
        const std::string answer = answerToHead(service->apiPort(), path + c.headers + "\r\n");
        // The search covers the status line alone, the text up to the first line break. The spaces
        // around each code keep it from matching inside a longer number.
        EXPECT_NE(answer.substr(0, answer.find("\r\n")).find(c.status), std::string::npos)
            << c.headers << " answered " << answer.substr(0, 80);
    }
    expectAlive("the refused bodies");
}

TEST_F(DemoRequestBoundsTest, ALargeBodyInChunksIsRefusedAndABodyWithinTheLimitIsServed) {
    // Twelve megabytes of a JSON array, sent in chunks of no stated total.
    std::string chunk;
    // 1 << 19 is 524288 rounds of two bytes each, so one chunk is 1048576 bytes.
    for (int i = 0; i < (1 << 19); ++i)
        chunk += "1,";
    size_t sent = 0;
    // Given a provider and no length, httplib sends the body in chunks, which is the case wanted
    // here.
    auto reply = client->Post(
        "/mrapi/appconfig/get?sign=0&v=1",
        [&](size_t, httplib::DataSink& sink) {
            // After twelve parts the provider declares the end. The array is left without its
            // closing bracket, which does not matter, as the body should be refused before anyone
            // parses it.
            if (sent >= 12) {
                sink.done();
                return true;
            }
            // The counter is raised after the comparison, so the opening bracket goes before the
            // first part and no other.
            const std::string part = sent++ == 0 ? "[" + chunk : chunk;
            return sink.write(part.data(), part.size());
        },
        "application/json");
    // The service may answer and close while the client is still writing, and the client then sees
    // a failed write and no reply. Both outcomes are a refusal; the request after it shows that an
    // ordinary body is still served.
    EXPECT_TRUE(!reply || reply->status == 411) << (reply ? reply->status : 0);
    expectAlive("a chunked body");
}

} // namespace
