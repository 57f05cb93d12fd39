/*
 * Drives MVAccountManager through its public calls against a fake service and checks three sides:
 * the request that went out, the fields the account holds afterwards and what the callbacks
 * received. A test typically writes the stored account and scripts the replies first, then obtains
 * the manager with account(), starts a call and runs the loop until a callback has set a local
 * variable. That order matters, because the manager takes its starting state from the file and the
 * replies arrive asynchronously. Tests that loop over rows call restart() for each row, so no row
 * inherits the account of the one before.
 */
#include "AccountTest.h"

#include "Base/Services/QBAppConfigService.h"

#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "platform/Calendar.h"
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <set>
#include <sstream>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using Done = std::function<void()>;

constexpr int64_t kCate = 7;                  // an identity type no edition has, so the caller's value is seen
const std::string kHash = "e5ed0d1d9841b934"; // of "secret1"

// The table holds a request's parameter names as one blank-separated string; stream extraction
// splits it and skips runs of blanks. The set drops repeats and keeps the names sorted, which
// std::includes in RequestTable depends on.
std::set<std::string> listedKeys(MVAccountRequest request) {
    std::set<std::string> keys;
    std::istringstream words{std::string(accountRoute(request).parameters)};
    for (std::string key; words >> key;)
        keys.insert(key);
    return keys;
}

std::set<std::string> keysOf(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items())
        keys.insert(item.key());
    return keys;
}

// Every account request: its path, the parameters it sends besides the common fields (values included), and
// for uploads the file part, each written out as the service knows it rather than read from the code's own
// table, so a slip there shows. "mid" goes only where the table lists it.
TEST_F(AccountTest, RequestTable) {
    struct FilePart {
        std::string name, fileName, mimeType, content;
    };
    struct Case {
        MVAccountRequest request;
        std::string path;
        std::function<void(MVAccountManager&, Done)> act;
        json parameters;
        std::optional<FilePart> file = std::nullopt;
    };
    const auto fail = [](const QBError&) {};
    const auto code = [](Done done) { return [done](const std::optional<std::string>&) { done(); }; };
    // Twenty rows for nineteen requests: the phone change stands twice, with and without a
    // password. The lambdas capture `fail` and `code` by reference, which holds because they are
    // called within this function.
    const std::vector<Case> cases = {
        {MVAccountRequest::GuestSignUp, "account/register_guest",
         [&](MVAccountManager& a, Done d) { a.guestSignUpWithSuccess(d, fail); }, json::object()},
        {MVAccountRequest::TokenNonce,
         "account/nonce_uptoken",
         [&](MVAccountManager& a, Done d) { a.updateTokenWithSuccess(d, fail); },
         {{"mid", 200}}},
        {MVAccountRequest::TokenRenewal,
         "account/uptoken",
         [&](MVAccountManager& a, Done d) { a.updateTokenWithSuccess(d, fail); },
         {{"mid", 200}, {"key", "13ca9a1a1c6fcd88bd973a8298c60367"}, {"nonce", "n"}, {"loginident", "L1"}}},
        {MVAccountRequest::SignInWithPhone,
         "account/login",
         [&](MVAccountManager& a, Done d) { a.userSignInWithPhone("13800000000", "1", kCate, "secret1", d, fail); },
         {{"phone", "13800000000"}, {"area", "1"}, {"cate", kCate}, {"pw", kHash}}},
        {MVAccountRequest::SignUpWithPhone,
         "account/register",
         [&](MVAccountManager& a, Done d) {
             // 1000.9 must go out as 1000: the fraction is cut off, not rounded to 1001. The
             // expected body has no key for "my line", so sending it would fail the comparison.
             a.userSignUpWithPhone("13800000000", "1", kCate, "secret1", "1234", "Amy", "my line", 1000.9, 2, d, fail);
         },
         {{"mid", 200},
          {"phone", "13800000000"},
          {"area", "1"},
          {"cate", kCate},
          {"code", "1234"},
          {"birthday", 1000},
          {"gender", 2},
          {"name", "Amy"},
          {"pw", kHash}}},
        {MVAccountRequest::ResetPassword,
         "account/reset_password",
         [&](MVAccountManager& a, Done d) {
             a.userResetPasswordWithPhone("13800000000", "1", kCate, "secret1", "1234", d, fail);
         },
         {{"phone", "13800000000"}, {"area", "1"}, {"cate", kCate}, {"code", "1234"}, {"pw", kHash}}},
        {MVAccountRequest::SignInWithPlatform,
         "account/thirdparty",
         [&](MVAccountManager& a, Done d) { a.userSignInWithPlatform(1, "oid", "okey", "atok", d, fail); },
         {{"mid", 200}, {"opentype", 1}, {"openid", "oid"}, {"openkey", "okey"}, {"access_token", "atok"}}},
        {MVAccountRequest::SignUpVerifyCode,
         "account/vcode",
         [&](MVAccountManager& a, Done d) { a.signUpVerifyCodeWithPhone("13800000000", "1", kCate, code(d), fail); },
         {{"phone", "13800000000"}, {"area", "1"}, {"vtype", "register"}, {"cate", kCate}}},
        {MVAccountRequest::ResetPasswordVerifyCode,
         "account/vcode",
         [&](MVAccountManager& a, Done d) {
             a.resetPasswordVerifyCodeWithPhone("13800000000", "1", kCate, code(d), fail);
         },
         {{"phone", "13800000000"}, {"area", "1"}, {"vtype", "reset_passwd"}, {"cate", kCate}}},
        {MVAccountRequest::UpdatePhoneVerifyCode,
         "account/vcode",
         [&](MVAccountManager& a, Done d) {
             a.updatePhoneVerifyCodeWithPhone("13800000000", "1", kCate, code(d), fail);
         },
         {{"phone", "13800000000"}, {"area", "1"}, {"vtype", "upphone"}, {"cate", kCate}}},
        {MVAccountRequest::UpdateName,
         "account/update_name",
         [&](MVAccountManager& a, Done d) { a.updateNameWithName("Bob", d, fail); },
         {{"name", "Bob"}}},
        {MVAccountRequest::UpdateGender,
         "account/update_gender",
         [&](MVAccountManager& a, Done d) { a.updateGenderWithGender(2, d, fail); },
         {{"gender", 2}}},
        {MVAccountRequest::UpdateBirthday,
         "account/update_birthday",
         [&](MVAccountManager& a, Done d) { a.updateBirthdayWithBirthday(1000.5, d, fail); },
         {{"birthday", 1000}}},
        {MVAccountRequest::UpdatePhone,
         "account/update_phone",
         [&](MVAccountManager& a, Done d) {
             // The password argument is optional; given, it travels as its hash under "pw". The
             // next row calls the overload without it and expects the key to be absent, not null
             // or empty.
             a.updatePhoneWithPhone("13900000000", "1", kCate, "1234", std::string("secret1"), d, fail);
         },
         {{"phone", "13900000000"}, {"area", "1"}, {"code", "1234"}, {"cate", kCate}, {"pw", kHash}}},
        {MVAccountRequest::UpdatePhone,
         "account/update_phone",
         [&](MVAccountManager& a, Done d) { a.updatePhoneWithPhone("13900000000", "1", kCate, "1234", d, fail); },
         {{"phone", "13900000000"}, {"area", "1"}, {"code", "1234"}, {"cate", kCate}}},
        {MVAccountRequest::UpdatePassword,
         "account/up_password",
         [&](MVAccountManager& a, Done d) { a.updatePasswordWithPassword("secret1", d, fail); },
         {{"pw", kHash}, {"old_pw", "0123456789abcdef"}}},
        {MVAccountRequest::UpdateSign,
         "account/update_sign",
         [&](MVAccountManager& a, Done d) { a.updateSignWithSign("hi", d, fail); },
         {{"sign", "hi"}}},
        {MVAccountRequest::UpdateTitle,
         "account/set/title",
         [&](MVAccountManager& a, Done d) {
             a.updateTitleWithTitle(
                 "Dr", [d](const json&) { d(); }, fail);
         },
         {{"title", "Dr"}}},
        {MVAccountRequest::UploadAvatar, "account/set_avatar",
         [&](MVAccountManager& a, Done d) { a.uploadAvatar("JPEG", d, fail); }, json::object(),
         FilePart{"image", "avatar.jpg", "image/jpeg", "JPEG"}},
        {MVAccountRequest::UploadAudioBrief,
         "account/set_audio_brief",
         [&](MVAccountManager& a, Done d) { a.uploadAudio("AAC", 12, d, fail); },
         {{"audiolength", 12}},
         FilePart{"audio", "audio.aac", "application/octet-stream", "AAC"}},
    };

    std::set<MVAccountRequest> covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        covered.insert(c.request);
        restart();
        writeStoredAccount(storedUser());
        // Rows share paths (three use account/vcode), so requests of earlier rows would break the
        // count of one below.
        service->clearLog();
        // Both token rows run the same call, which asks for a nonce and then renews, so each needs
        // usable replies to both steps before its success callback runs.
        on(MVAccountRequest::TokenNonce, FakeReply::envelope({{"nonce", "n"}}));
        // For the nonce row this is the path scripted just above, so the reply must hold a nonce
        // again; the general reply has none and the renewal would fail. In the general reply,
        // "hash_code" serves the verification-code rows and "mid" 200 is the stored user's.
        service->on(apiPath(c.path), c.request == MVAccountRequest::TokenNonce
                                         ? FakeReply::envelope({{"nonce", "n"}})
                                         : FakeReply::envelope({{"mid", 200}, {"hash_code", "h"}}));
        on(MVAccountRequest::TokenRenewal, FakeReply::envelope({{"mid", 200}}));
        bool done = false;
        c.act(*account(), [&] { done = true; });
        waitFor([&] { return done; });

        auto requests = service->requestsTo(apiPath(c.path));
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.queryValue("sign"));
        json body;
        // Uploads are multipart: the parameters sit in a part named "json" and the file bytes in a
        // second part. Other requests carry the parameters as the body itself. Both ways end in
        // `body`, so the comparison below is shared.
        if (c.file) {
            const auto* jsonPart = request.part("json");
            ASSERT_TRUE(jsonPart && jsonPart->json);
            body = *jsonPart->json;
            const auto* file = request.part(c.file->name);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->fileName, c.file->fileName);
            EXPECT_EQ(file->contentType, c.file->mimeType);
            EXPECT_EQ(file->content, c.file->content);
        } else {
            ASSERT_TRUE(request.json);
            body = *request.json;
        }
        // Fields taken out before the comparison. "mid" is not among them, so a request that sends
        // it without listing it fails.
        static const std::set<std::string> common = {"h_av", "h_bu",  "h_dt", "h_did", "h_nt",  "h_ch", "h_p",
                                                     "h_m",  "token", "h_lc", "cate",  "h_src", "h_ts", "zone"};
        // Starts as an empty object, because a default json is null and would not equal the
        // json::object() of rows without parameters.
        json sent = json::object();
        for (const auto& [key, value] : body.items())
            if (!common.contains(key))
                sent[key] = value;
        // "cate" is both a common field and a parameter. Rows that name it get it copied back and
        // must show the caller's 7; in the others it must be the app's own identity type.
        if (c.parameters.contains("cate"))
            sent["cate"] = body.value("cate", json());
        else
            EXPECT_EQ(body.value("cate", json()), json(QBAppConfigService::shared()->currectIdentityType()));
        EXPECT_EQ(sent, c.parameters);
        // The table names every key sent; only the phone change leaves one out (no password given).
        const auto listed = listedKeys(c.request);
        const auto keys = keysOf(c.parameters);
        // std::includes needs both ranges sorted, which the sets give. For the phone change
        // without a password it checks that area, cate, code and phone are within the list, and
        // the branch below lets a shorter set pass for that request alone.
        EXPECT_TRUE(std::includes(listed.begin(), listed.end(), keys.begin(), keys.end()));
        if (keys != listed) {
            EXPECT_EQ(c.request, MVAccountRequest::UpdatePhone);
        }
    }
    // A request added to kMVAccountRequests without a row here makes this count fail.
    EXPECT_EQ(covered.size(), kMVAccountRequests.size());
}

// Without plain HTTP allowed, the account speaks HTTPS to a verified service.
TEST_F(AccountTest, RequestsGoOverHttpsByDefault) {
    // Replaces the fixture's service with one that speaks TLS on a port of its own, so the host
    // setting has to be written again. The other two settings are set to null rather than to
    // another value, so the defaults decide the scheme.
    service = std::make_unique<testing_support::FakeService>(testing_support::FakeService::Transport::Tls);
    auto& settings = platform::Settings::shared();
    settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
    settings.set("api_scheme", nullptr);
    settings.set("allow_plain_http", nullptr);
    // The fake service's certificate comes from the test PKI; without its CA file the client could
    // not verify it and the sign-up would fail.
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}));
    bool done = false;
    account()->guestSignUpWithSuccess([&] { done = true; }, {});
    waitFor([&] { return done; });
    EXPECT_EQ(requestsTo(MVAccountRequest::GuestSignUp), 1u);
}

TEST_F(AccountTest, MemberInfoMergeAndSignedOutDefaults) {
    writeStoredAccount(storedGuest());
    const json memberInfo = {{"cate", 2},         {"birthday", 86400},     {"gender", 2},
                             {"name", "Amy"},     {"sign", "hello"},       {"title", "Dr"},
                             {"avatar", "a.jpg"}, {"origavatar", "A.jpg"}, {"audiobrief", "b.aac"},
                             {"audiolength", 15}, {"gov", 0x7F0203}};
    on(MVAccountRequest::SignInWithPhone, FakeReply::envelope({{"mid", 500}, {"member_info", memberInfo}}));
    // Of these four only the name is usable: "2x" is text where a number belongs, 5 is a number
    // where text belongs, and "gov" is null. One bad value must not stop the rest from being
    // merged.
    on(MVAccountRequest::UpdateName,
       FakeReply::envelope({{"member_info", {{"name", "Bea"}, {"gender", "2x"}, {"sign", 5}, {"gov", nullptr}}}}));
    on(MVAccountRequest::UpdateSign, FakeReply::envelope({{"name", "outside"}}));
    auto manager = account();
    bool done = false;
    manager->userSignInWithPhone("1", "86", 1, "secret1", [&] { done = true; }, {});
    waitFor([&] { return done; });

    EXPECT_EQ(manager->identityType(), MVIdentityTypeTeacher);
    EXPECT_EQ(manager->birthday(), 86400);
    EXPECT_EQ(manager->gender(), 2);
    EXPECT_EQ(manager->name(), std::optional<std::string>("Amy"));
    EXPECT_EQ(manager->sign(), std::optional<std::string>("hello"));
    EXPECT_EQ(manager->title(), std::optional<std::string>("Dr"));
    EXPECT_EQ(manager->avatarThumbUrl(), std::optional<std::string>("a.jpg"));
    EXPECT_EQ(manager->avatarOriUrl(), std::optional<std::string>("A.jpg"));
    EXPECT_EQ(manager->audioBriefUrl(), std::optional<std::string>("b.aac"));
    EXPECT_EQ(manager->audioBriefDuration(), 15);
    // Higher bytes of the packed flags change neither type.
    EXPECT_EQ(manager->authType(), 3);
    // 0x7F0203 has the low byte 0x03, read as authType 3, and the next byte 0x02, read as hatType
    // 2; the 0x7F above them stays in specialType, as checked further down.
    EXPECT_EQ(manager->hatType(), 2);
    EXPECT_EQ(QBAccountService::shared()->name(), std::optional<std::string>("Amy"));

    // Values of the wrong kind keep the field; a reply without "member_info" changes no profile field.
    done = false;
    manager->updateNameWithName("Bea", [&] { done = true; }, {});
    waitFor([&] { return done; });
    done = false;
    manager->updateSignWithSign("x", [&] { done = true; }, {});
    waitFor([&] { return done; });
    EXPECT_EQ(manager->name(), std::optional<std::string>("Bea"));
    EXPECT_EQ(manager->gender(), 2);
    EXPECT_EQ(manager->sign(), std::optional<std::string>("hello"));
    EXPECT_EQ(manager->specialType(), 0x7F0203);
    EXPECT_EQ(storedAccount()->value("name", json()), json("Bea"));

    // Sign-out puts back defaults, and not all are zero: gender returns to 1 and the identity type
    // to student.
    manager->userSignOut();
    EXPECT_EQ(manager->identityType(), MVIdentityTypeStudent);
    EXPECT_EQ(manager->gender(), 1);
    EXPECT_EQ(manager->specialType(), 0);
    EXPECT_EQ(manager->birthday(), 0);
    EXPECT_EQ(manager->audioBriefDuration(), 0);
    EXPECT_FALSE(manager->name());
    EXPECT_FALSE(manager->sign());
    EXPECT_FALSE(manager->avatarThumbUrl());
    EXPECT_FALSE(manager->token());
    EXPECT_FALSE(manager->passwordHash());
    EXPECT_EQ(storedAccount()->value("gender", json()), json(1));
}

TEST_F(AccountTest, FailedProfileChangeKeepsTheAccount) {
    writeStoredAccount(storedUser());
    on(MVAccountRequest::UpdateName, FakeReply::envelope({}, 9, "名字不合法"));
    auto manager = account();
    // The outer optional says whether the callback ran, the inner one is the error's message,
    // which may be absent. One optional could not tell "not called yet" from "failed without a
    // message".
    std::optional<std::optional<std::string>> failure;
    manager->updateNameWithName("Bob", {}, [&](const QBError& error) { failure = error.errMessage; });
    waitFor([&] { return failure.has_value(); });
    EXPECT_EQ(*failure, std::optional<std::string>("名字不合法"));
    EXPECT_EQ(manager->name(), std::optional<std::string>("Amy"));
}

TEST_F(AccountTest, PasswordChangeKeepsTheHashUnlessTheReplySendsOne) {
    const json replies[] = {{{"mid", 200}}, {{"mid", 200}, {"pw", "newhash"}}};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        restart();
        writeStoredAccount(storedUser());
        on(MVAccountRequest::UpdatePassword, FakeReply::envelope(reply));
        auto manager = account();
        bool done = false;
        manager->updatePasswordWithPassword("secret1", [&] { done = true; }, {});
        waitFor([&] { return done; });
        // The fallback is the stored user's hash, so the row without "pw" expects the old hash and
        // the other expects "newhash". The hash of the typed password is not put in place from the
        // request, unlike at sign-in, where it fills in for a missing "pw".
        EXPECT_EQ(manager->passwordHash(), std::optional<std::string>(reply.value("pw", "0123456789abcdef")));
    }
}

TEST_F(AccountTest, TitleUpdateAnswersTheTitleUnderReview) {
    writeStoredAccount(storedUser());
    // Two titles come back: "Prof" with its state under ent.info, which goes to the caller, and
    // one in "member_info", which this request must not merge.
    on(MVAccountRequest::UpdateTitle, FakeReply::envelope({{"ent", {{"info", {{"title", "Prof"}, {"verify", 1}}}}},
                                                           {"member_info", {{"title", "merged?"}}}}));
    auto manager = account();
    manager->setTitle("Dr");
    int refreshes = 0;
    manager->setTeacherProfileRefresher([&] { ++refreshes; });
    std::optional<json> answer;
    manager->updateTitleWithTitle("Prof", [&](const json& info) { answer = info; }, {});
    waitFor([&] { return answer.has_value(); });
    EXPECT_EQ(*answer, (json{{"title", "Prof"}, {"titleVerifyStatus", 1}}));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(manager->title(), std::optional<std::string>("Dr"));
}

TEST_F(AccountTest, VerificationCodes) {
    // md5("1234" + "13800000000")
    const std::string hash = "19c2d776998060e47bede07108f2458c";
    // The code comes before the phone number in the hashed text. The third call below differs in
    // letter case alone and must fail, so the comparison is exact.
    EXPECT_TRUE(MVAccountManager::isVerifyCodeCorrectWithPhone("13800000000", "1234", hash));
    EXPECT_FALSE(MVAccountManager::isVerifyCodeCorrectWithPhone("13800000000", "1235", hash));
    EXPECT_FALSE(
        MVAccountManager::isVerifyCodeCorrectWithPhone("13800000000", "1234", "19C2D776998060E47BEDE07108F2458C"));
    EXPECT_EQ(MVAccountManager::passwordHashWithPassword("secret1"), kHash);

    on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({{"hash_code", hash}}));
    std::optional<std::optional<std::string>> received;
    // The callback gets the reply's hash rather than the code itself, so the caller can check what
    // the person typed with isVerifyCodeCorrectWithPhone.
    account()->signUpVerifyCodeWithPhone("13800000000", "86", 1, [&](const auto& code) { received = code; }, {});
    waitFor([&] { return received.has_value(); });
    EXPECT_EQ(*received, std::optional<std::string>(hash));
}

TEST_F(AccountTest, BirthdayString) {
    auto manager = account();
    // Noon leaves hours on both sides of the date, so a small shift in the conversion would not
    // move it to another day. Month and day are expected without leading zeros.
    manager->setBirthday(static_cast<int64_t>(platform::Calendar::dateFromComponents(2009, 3, 7, 12)));
    EXPECT_EQ(manager->birthdayString(), "2009-3-7");
}

// Notice 3001 signs the user out only when it names this sign-in.
TEST_F(AccountTest, ForcedSignOut) {
    // The later rows each differ from the first in what decides: the identity, its absence, the
    // type. The stored user's identity is "L1", and a missing one must not count as a match.
    struct Case {
        const char* name;
        int64_t type;
        json data;
        bool signsOut;
    } cases[] = {
        {"this sign-in", MVPushMessageTypeForceSignOut, {{"loginident", "L1"}, {"msg", "已在别处登录"}}, true},
        {"another sign-in", MVPushMessageTypeForceSignOut, {{"loginident", "L2"}, {"msg", "x"}}, false},
        {"no identity", MVPushMessageTypeForceSignOut, {{"msg", "x"}}, false},
        {"another notice", 3002, {{"loginident", "L1"}, {"msg", "x"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeStoredAccount(storedUser());
        service->clearLog();
        on(MVAccountRequest::GuestSignUp, FakeReply::envelope({{"mid", 300}, {"token", "g"}}));
        auto manager = account();
        toasts.clear();
        seen.clear();
        auto message = MVPushMessage::create();
        message->type = c.type;
        // The mid is the stored user's in each row, so a match on mid alone would sign out in rows
        // where it must not.
        message->mid = 200;
        message->data = c.data;
        platform::NotificationCenter::defaultCenter().post(kMVXpnsManagerDidReceivePushMessageForAccountNotification,
                                                           message);
        if (c.signsOut) {
            // A forced sign-out goes on to a guest sign-up, so the end state is the new guest 300,
            // not an empty account.
            waitFor([&] { return manager->mid() == 300; });
            EXPECT_EQ(toasts, std::vector<std::string>{"已在别处登录"});
            EXPECT_EQ(names(),
                      (std::vector<std::string>{"User Will SignOut", "Account Will SignOut", "User Did SignOut",
                                                "Account Did SignOut", "Account Did Changed", "Guest Will SignUp",
                                                "Account Will SignIn", "Guest Did SignUp", "Account Did SignIn",
                                                "Account Did Changed", "Can UpdateData"}));
        } else {
            // Nothing is expected, so there is no condition to wait for; the loop is drained
            // first, or a late sign-out would be missed.
            runUntilIdle();
            EXPECT_TRUE(manager->isUserSignIn());
            EXPECT_TRUE(toasts.empty());
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(service->requestCount(), 0u);
        }
    }
}

} // namespace
