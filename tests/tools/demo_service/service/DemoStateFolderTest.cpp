// The demo service's state folder: its files must belong together (a start refuses a missing, empty, foreign or
// mismatched one, and says how to go on without losing anything), the ids money is keyed by are never handed out
// again when the per-record store falls behind the money, a social sign-in makes one account of the kind the service
// decides, and the uploads, block uploads and chat dialogs keep each account to its own.

#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoMoneyStore.h"
#include "DemoService.h"
#include "DemoSignature.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/DemoApiClient.h"
#include "support/DemoServiceState.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using nlohmann::json;

namespace state_folder_test {

namespace fs = std::filesystem;

// The service, the "sign_salt" setting and the signing helpers below get the same salt. A request
// signed with another one would carry a signature the service works out differently.
constexpr char kSalt[] = "Fq7rT2vLm4Np6Wx0Yb3d";
// Goes into the service's options and into the key that talk() sends with rtc/call, so the two
// must stay the same constant.
constexpr char kCallSalt[] = "246810";
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
constexpr char kWeChatApp[] = "wx90c1e67fd2a84c05";
constexpr char kWeChatSecret[] = "e2186c63af1bd231d0e454e3930d5df3";

using Who = testing_support::DemoAccount;

// A file's digest, to tell whether it changed.
std::string bytesOf(const fs::path& file) {
    return platform::md5HexOfFile(file).value_or("<none>");
}

// Runs one service at a time on a folder and drives it over HTTPS with signed requests. The tests
// work in rounds: start, make accounts or money through the endpoints, stop, change the files on
// disk, then start again and look at what the service made of them. The files are touched while
// the service is stopped, since a running one has its databases open.
class DemoStateFolderTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        testing_support::FakeAccountService::install();
        platform::Settings::shared().set("sign_salt", kSalt);
    }
    void TearDown() override {
        // The service goes first: its clock reads this fixture's time, and its folder and settings
        // must outlast it.
        service.reset();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The options differ between starts by the folder alone, so a different outcome comes from the
    // files. The clock captures this fixture, so a service built from these options must not
    // outlive it.
    demo::DemoServiceOptions options(const fs::path& folder) {
        demo::DemoServiceOptions o;
        o.stateDir = folder;
        o.fixturesDir = MORAVIN_DEMO_FIXTURES_DIR;
        o.salt = kSalt;
        o.callKeySalt = kCallSalt;
        o.clock = [this] { return now.load(); };
        return o;
    }

    void start(const fs::path& folder) {
        // make_unique builds the new service before the assignment lets go of the old one. Without
        // this reset, a restart on the same folder would have two services on the same databases
        // for a moment.
        service.reset();
        service = std::make_unique<demo::DemoService>(options(folder));
    }
    void stop() { service.reset(); }

    // Why the service refused to start on the folder; empty when it started.
    std::string refusalOf(const fs::path& folder) {
        service.reset();
        try {
            // When the start succeeds, the service stays running, and several tests go on to sign
            // in on it. After a refusal the pointer is empty, so no request may follow until
            // another start.
            service = std::make_unique<demo::DemoService>(options(folder));
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return {};
    }

    // Each call opens a fresh connection, so nothing is left over from an earlier service after a
    // restart. It dereferences the service, which must be running.
    std::unique_ptr<httplib::SSLClient> client() const { return testing_support::demoConnection(*service); }

    std::pair<int, std::string> get(const std::string& path) const {
        auto reply = client()->Get(path);
        // No reply at all reads as status 0. That fails a check for 200 and also one for 400 or
        // above, so a dead connection can't pass for a refusal.
        return reply ? std::pair{reply->status, reply->body} : std::pair{0, std::string()};
    }

    // A signed request as that account; the envelope.
    json ask(const std::string& suffix, const json& parameters, const Who& who = {}) const {
        return testing_support::demoPostSigned(*client(), kSalt, suffix,
                                               testing_support::demoSignedBody(parameters, who));
    }

    // A signed upload with its file parts; the envelope.
    json upload(const std::string& suffix, const json& parameters, const Who& who,
                const std::vector<std::pair<std::string, std::string>>& files) const {
        // The text is dumped once and used both as the "json" part and as the input to the signed
        // path, so what is signed is byte for byte what is sent.
        const std::string text = testing_support::demoSignedBody(parameters, who).dump();
        httplib::MultipartFormDataItems items = {{"json", text, "", "application/json"}};
        for (const auto& [name, bytes] : files)
            items.push_back({name, bytes, name + ".bin", "application/octet-stream"});
        return testing_support::demoEnvelope(
            client()->Post(testing_support::demoSignedPath(suffix, text, kSalt), items));
    }

    Who signIn(const char* phone, int cate) const {
        return testing_support::demoSignInSigned(*client(), kSalt, phone, cate);
    }

    // The student calls Lily, talks for a while and hangs up; the room's id.
    int64_t talk(const Who& student, const Who& lily) {
        const std::string key = testing_support::demoCallKey(kCallSalt, student.mid);
        // The call follows the order of a real one: the student calls, Lily's side acknowledges
        // the ring and answers, both report that they are in the room, and both close it.
        auto called = ask(
            "rtc/call",
            {{"endpoint",
              {{"ver", "3.2.0"}, {"sdks", json::array({json{{"stype", "agora"}, {"ver", "4.0"}, {"video", true}}})}}},
             {"callee", kLily},
             {"calltype", 1},
             {"key", key},
             {"openvideo", false},
             {"wifi", true}},
            student);
        const int64_t room = called.value("/data/room/id"_json_pointer, int64_t{0});
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the room. After a failed call the later steps run with room 0 and fail as well.
        EXPECT_GT(room, 0) << called.dump();
        const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", kLily}};
        EXPECT_EQ(ask("rtc/ringack", inRoom, lily).value("ret", 0), 1);
        json answer = inRoom;
        answer["openvideo"] = false;
        EXPECT_EQ(ask("rtc/answer", answer, lily).value("ret", 0), 1);
        EXPECT_EQ(ask("rtc/peerin", {{"roomid", room}}, student).value("ret", 0), 1);
        EXPECT_EQ(ask("rtc/peerin", {{"roomid", room}}, lily).value("ret", 0), 1);
        // The service's clock moves by the same 90 seconds that the close reports as "elapse", so
        // the reported length and the service's own time agree.
        now = now + 90;
        json close = inRoom;
        close.update({{"elapse", 90}, {"brokentimes", 0}, {"closeinfo", {{"code", 104}, {"cate", 1}}}});
        EXPECT_EQ(ask("rtc/roomclose", close, student).value("ret", 0), 1);
        // Both sides report the end of the same call. The tests still expect a single "call" line
        // for the student per talk, so the second close must not charge again.
        EXPECT_EQ(ask("rtc/roomclose", close, lily).value("ret", 0), 1);
        return room;
    }

    // The account's ledger lines of one kind, as the wallet's control endpoint lists them.
    std::vector<json> linesOf(int64_t mid, const std::string& kind) const {
        auto [status, body] = get("/control/wallet");
        std::vector<json> found;
        // A failed request or an unreadable body gives an empty list, the same as an account with
        // no lines of that kind.
        const json state = platform::parseJson(body);
        if (status != 200 || !state.is_object())
            return found;
        // The pointer is built from the id, for example /accounts/100005/ledger. An account the
        // wallet doesn't list falls back to an empty array.
        for (const auto& line : state.value("/accounts"_json_pointer / std::to_string(mid) / "ledger", json::array()))
            if (line.value("kind", "") == kind)
                found.push_back(line);
        return found;
    }

    // The accounts as the service keeps them.
    static json accountsIn(const fs::path& folder) {
        return testing_support::demoServiceState(folder, "state.json").value("accounts", json::array());
    }

    // A copy of a database with its log, as a person would put one back.
    static void copyDatabase(const fs::path& from, const fs::path& to) {
        // With write-ahead logging, SQLite may hold committed changes in "-wal" that are not yet
        // in the main file, so the two travel together. The target's old log is removed even when
        // the source has none, or it would lie beside a database it doesn't belong to.
        for (const char* suffix : {"", "-wal"}) {
            fs::remove(to.string() + suffix);
            if (fs::exists(from.string() + suffix))
                fs::copy_file(from.string() + suffix, to.string() + suffix);
        }
        // The "-shm" file is an index of the log that SQLite rebuilds when it is absent. The old
        // one would describe the log that was just replaced.
        fs::remove(to.string() + "-shm");
    }

    static void removeDatabase(const fs::path& file) {
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(file.string() + suffix);
    }

    // A folder of a run that kept some money and a note.
    void makeFolder(const fs::path& folder) {
        // A failed ASSERT in here leaves this helper, not the test that called it. The coupon
        // gives the money store a ledger line tied to an account, so both databases have something
        // to lose.
        start(folder);
        const Who student = signIn(demo::DemoAccounts::kDemoPhone, 1);
        ASSERT_GT(student.mid, 0);
        ASSERT_EQ(ask("specialoffer/couponcode", {{"coupon_code", "MORAVIN10"}}, student).value("ret", 0), 1);
        stop();
    }

    // Atomic because the service may read the clock from its own threads while a test moves it
    // forward.
    std::atomic<double> now{1000};
    testing_support::TempDir folder;
    // Declared last and so destroyed first, before the folder it works in and the clock it reads.
    std::unique_ptr<demo::DemoService> service;
};

} // namespace state_folder_test

using state_folder_test::bytesOf;
using state_folder_test::DemoStateFolderTest;
using state_folder_test::kLily;
using state_folder_test::kWeChatApp;
using state_folder_test::kWeChatSecret;
using state_folder_test::Who;
namespace fs = std::filesystem;

// ---- the ids the money is keyed by

TEST_F(DemoStateFolderTest, ACallAfterTheStateDatabaseFellBehindTheMoneyGetsARoomOfItsOwnAndIsCharged) {
    start(folder.path());
    Who student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    Who lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    ASSERT_GT(student.mid, 0);
    ASSERT_EQ(lily.mid, kLily);
    stop();
    // The per-record store as it was before the call: put back from a copy.
    testing_support::TempDir aside;
    // Taken after both sign-ins and before any call: the copy knows the two accounts but no room.
    copyDatabase(folder.path() / "state.db", aside.path() / "state.db");

    start(folder.path());
    const int64_t first = talk(student, lily);
    ASSERT_EQ(linesOf(student.mid, "call").size(), 1u);
    stop();
    // From here state.db has forgotten the first call, while money.db still holds its charge under
    // that room's id. A room counter taken from state.db alone would give out the same id again.
    copyDatabase(aside.path() / "state.db", folder.path() / "state.db");

    start(folder.path());
    student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const int64_t second = talk(student, lily);
    EXPECT_NE(second, first) << "a room id the money has settled was handed out again";
    // One line from each talk. If the second call had the first one's room id, the money store
    // would take it as settled already and the count would stay at 1.
    EXPECT_EQ(linesOf(student.mid, "call").size(), 2u) << "the second call went unpaid";
    EXPECT_EQ(linesOf(kLily, "call_income").size(), 2u);
}

TEST_F(DemoStateFolderTest, AnAccountRegisteredAfterTheStateDatabaseFellBehindGetsAnIdOfItsOwn) {
    start(folder.path());
    // A start and a stop are enough to create the folder's files, so the copy below holds the
    // state before the guest and the registration.
    stop();
    // The accounts as they were, wherever they are kept.
    testing_support::TempDir aside;
    copyDatabase(folder.path() / "state.db", aside.path() / "state.db");
    // The accounts may or may not be in state.json, so it is copied and put back when it exists;
    // the test holds for either layout.
    if (fs::exists(folder.path() / "state.json"))
        fs::copy_file(folder.path() / "state.json", aside.path() / "state.json");
    start(folder.path());
    const Who guest = testing_support::demoAccountInEnvelope(ask("account/register_guest", {{"cate", 1}}));
    const Who first = testing_support::demoAccountInEnvelope(ask("account/register",
                                                                 {{"mid", guest.mid},
                                                                  {"phone", "13911112222"},
                                                                  {"area", "86"},
                                                                  {"cate", 1},
                                                                  {"code", demo::kDemoVerifyCode},
                                                                  {"name", "First"},
                                                                  {"pw", demo::DemoAccounts::passwordHashOf("first1")}},
                                                                 guest));
    ASSERT_GT(first.mid, 0);
    // Puts a line into money.db under the new id. After the rollback, this is the one trace that
    // the id has been given out.
    ASSERT_EQ(ask("specialoffer/couponcode", {{"coupon_code", "MORAVIN10"}}, first).value("ret", 0), 1);
    stop();
    copyDatabase(aside.path() / "state.db", folder.path() / "state.db");
    // Overwriting must be asked for: copy_file reports an error when the target exists, and the
    // second run may have left its own state.json.
    if (fs::exists(aside.path() / "state.json"))
        fs::copy_file(aside.path() / "state.json", folder.path() / "state.json", fs::copy_options::overwrite_existing);
    start(folder.path());
    const Who second = testing_support::demoAccountInEnvelope(ask("account/register_guest", {{"cate", 1}}));
    ASSERT_GT(second.mid, 0);
    EXPECT_NE(second.mid, first.mid) << "the new account would have the old one's money";
    EXPECT_TRUE(linesOf(second.mid, "coupon").empty());
}

// ---- files that belong together

TEST_F(DemoStateFolderTest, AStartRefusesFilesThatDoNotBelongTogetherAndLeavesThemAsTheyWere) {
    makeFolder(folder.path());
    testing_support::TempDir other;
    // Made by the same steps as the first folder, so its databases are sound and of the right
    // kind. What sets them apart is the folder they belong to.
    makeFolder(other.path());
    testing_support::TempDir pristine;
    // Copied aside first because the case folders are created inside folder.path(). Copying from
    // there for each case would take the earlier cases along.
    fs::copy(folder.path(), pristine.path() / "f", fs::copy_options::recursive);

    struct Case {
        const char* name;
        const char* file; // the file the refusal must name
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"an empty file in place of money.db", "money.db",
         [](const fs::path& f) {
             removeDatabase(f / "money.db");
             // The temporary stream creates a file of zero bytes and closes it at once.
             std::ofstream(f / "money.db");
         }},
        {"an empty SQLite database in place of money.db", "money.db",
         [](const fs::path& f) {
             removeDatabase(f / "money.db");
             sqlite3* db = nullptr;
             sqlite3_open((f / "money.db").c_str(), &db);
             // Opening alone writes nothing to disk. Setting user_version makes SQLite write its
             // header, so the file is a valid database that has no tables, unlike the zero-byte
             // one above.
             sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        {"money.db gone", "money.db", [](const fs::path& f) { removeDatabase(f / "money.db"); }},
        {"state.db gone", "state.db", [](const fs::path& f) { removeDatabase(f / "state.db"); }},
        {"a copy of money.db in place of state.db", "state.db",
         [](const fs::path& f) { copyDatabase(f / "money.db", f / "state.db"); }},
        {"a copy of state.db in place of money.db", "money.db",
         [](const fs::path& f) { copyDatabase(f / "state.db", f / "money.db"); }},
        {"another folder's state.db", "state.db",
         [&other](const fs::path& f) { copyDatabase(other.path() / "state.db", f / "state.db"); }},
        {"another folder's money.db", "money.db",
         [&other](const fs::path& f) { copyDatabase(other.path() / "money.db", f / "money.db"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path f = folder.path() / c.name;
        fs::copy(pristine.path() / "f", f, fs::copy_options::recursive);
        c.spoil(f);
        // Digests are taken after the spoiling and before the start, so they show what the refused
        // start did and not what the case did.
        const std::string money = bytesOf(f / "money.db");
        const std::string stateDb = bytesOf(f / "state.db");
        const std::string why = refusalOf(f);
        EXPECT_NE(why, "") << "it started";
        EXPECT_NE(why.find(c.file), std::string::npos) << why;
        EXPECT_NE(why.find("put back"), std::string::npos) << why;
        // Moving a file away would lose it, or start a state that hands its ids to others.
        EXPECT_EQ(why.find("move"), std::string::npos) << why;
        EXPECT_EQ(bytesOf(f / "money.db"), money);
        EXPECT_EQ(bytesOf(f / "state.db"), stateDb);
    }
    // The folder itself still starts, with its money.
    EXPECT_EQ(refusalOf(pristine.path() / "f"), "");
    const Who student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    EXPECT_EQ(linesOf(student.mid, "coupon").size(), 1u);
}

namespace state_folder_test {

// A folder of the layout before the folders had identities: the accounts in state.json, the money in money.db and
// the other areas in state.db.
void writeEarlierLayout(const fs::path& folder, bool withAccounts) {
    constexpr int64_t kRegistered = 100005;
    {
        // The inner scopes close each store before the next step, so nothing holds the databases
        // when a service starts on the folder.
        demo::DemoMoneyStore money(folder / demo::DemoMoneyStore::kFileName);
        money.run([](demo::DemoMoneyStore::Transaction& t) -> std::optional<json> {
            t.move(kRegistered, {"coupon", 5500, 1700000000, 0, 0});
            return json::object();
        });
    }
    {
        demo::DemoAreaState notes(folder / "notes.json", {{{"notes", demo::DemoAreaLayout::byNumber("lid")}}, {}});
        notes.load();
        ASSERT_TRUE(notes.write(notes.changes().put("notes", json{{"lid", 1}, {"owner", kRegistered}})));
    }
    // Without the accounts, the money and the note still point to id 100005, but nothing in the
    // folder says who that is.
    if (withAccounts) {
        // next_mid is one above the registered id, 100006, so a guest made after the takeover must
        // get an id greater than 100005.
        const json accounts = {{"next_mid", kRegistered + 1},
                               {"accounts",
                                {{{"mid", kRegistered},
                                  {"guest", false},
                                  {"cate", 1},
                                  {"area", "86"},
                                  {"phone", "13955555555"},
                                  {"pw_hash", demo::DemoAccounts::passwordHashOf("earlier1")},
                                  {"name", "Earlier"}}}},
                               {"push_clients", json::object()}};
        ASSERT_TRUE(platform::writeFileAtomically(folder / "state.json", accounts.dump(), 0600));
    }
}

} // namespace state_folder_test

using state_folder_test::writeEarlierLayout;

TEST_F(DemoStateFolderTest, AnEarlierLayoutWithoutItsAccountsIsRefusedAndWithThemTakenOverOnce) {
    const fs::path lost = folder.path() / "lost";
    fs::create_directories(lost);
    writeEarlierLayout(lost, false);
    const std::string why = refusalOf(lost);
    EXPECT_NE(why.find("state.json"), std::string::npos) << why;
    EXPECT_NE(why.find("put back"), std::string::npos) << why;
    // The refusal must not leave a fresh state.json behind, or the next start could take the
    // folder for one that has its accounts.
    EXPECT_FALSE(fs::exists(lost / "state.json"));

    const fs::path earlier = folder.path() / "earlier";
    fs::create_directories(earlier);
    writeEarlierLayout(earlier, true);
    // Run 0 takes the old files over and run 1 starts on the result. The login must give the same
    // id both times, and the coupon must still be one line, so the takeover is not repeated.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(refusalOf(earlier), "");
        const Who who = testing_support::demoAccountInEnvelope(
            ask("account/login", {{"phone", "13955555555"},
                                  {"area", "86"},
                                  {"cate", 1},
                                  {"pw", demo::DemoAccounts::passwordHashOf("earlier1")}}));
        EXPECT_EQ(who.mid, 100005);
        EXPECT_EQ(linesOf(100005, "coupon").size(), 1u);
        const Who guest = testing_support::demoAccountInEnvelope(ask("account/register_guest", {{"cate", 1}}));
        EXPECT_GT(guest.mid, 100005);
        stop();
    }
    EXPECT_FALSE(fs::exists(earlier / "state.json"));
    EXPECT_TRUE(fs::exists(earlier / "state.json.imported"));
}

TEST_F(DemoStateFolderTest, ANewFolderStartsWithTheDemoAccountsOnly) {
    // The folder doesn't exist yet, so this start has to create it. The second start below checks
    // that the service accepts the files it wrote itself.
    ASSERT_EQ(refusalOf(folder.path() / "new"), "");
    EXPECT_GT(signIn(demo::DemoAccounts::kDemoPhone, 1).mid, 0);
    stop();
    ASSERT_EQ(refusalOf(folder.path() / "new"), "");
}

// ---- social sign-in

class DemoSocialSignInTest : public DemoStateFolderTest {
protected:
    void SetUp() override {
        DemoStateFolderTest::SetUp();
        start(folder.path());
    }

    // WeChat's authorisation page opened, "同意" tapped and the code exchanged: the open id and access token.
    json weChatGrant(const std::string& user, const std::string& request = "0123456789abcdef") {
        // Opening the page and allowing it share one query, so the request, app, state and user
        // are the same in both steps.
        const std::string query = "request=" + request + "&appid=" + kWeChatApp + "&state=7&user=" + user;
        EXPECT_EQ(get("/social/wechat/auth?" + query + "&scope=snsapi_userinfo").first, 200);
        auto [status, page] = get("/social/wechat/auth/allow?" + query);
        std::smatch code;
        // No code on the page gives a null json. Callers must check for it or let the test fail,
        // since reading a field of null with value() throws.
        if (status != 200 || !std::regex_search(page, code, std::regex("code=([0-9a-f]{32})")))
            return json();
        auto [tokenStatus, body] =
            get(std::string("/sns/oauth2/access_token?appid=") + kWeChatApp + "&secret=" + kWeChatSecret +
                "&code=" + code[1].str() + "&grant_type=authorization_code");
        return platform::parseJson(body);
    }

    // The account goes in twice, as "mid" in the parameters and as the signer of the request, so a
    // case can name an id without holding its token.
    json signInWith(const json& grant, const Who& as = {}) {
        return ask("account/thirdparty",
                   {{"mid", as.mid},
                    {"opentype", 2},
                    {"openid", grant.value("openid", "")},
                    {"openkey", ""},
                    {"access_token", grant.value("access_token", "")}},
                   as);
    }
};

TEST_F(DemoSocialSignInTest, ANewAccountsKindIsTheSignedInGuestsNeverOneNamedWithoutItsToken) {
    struct Case {
        const char* name;
        std::function<Who()> as;
        int64_t cate;
    };
    // The account is a function so that each guest is registered in its own round, right before
    // its sign-in. The first two cases expect kind 1: an id without its valid token must lend
    // nothing to the new account.
    const std::vector<Case> cases = {
        {"Lily's id without her token",
         [] {
             return Who{kLily, ""};
         },
         1},
        {"Lily's id with a wrong token",
         [] {
             return Who{kLily, std::string(32, 'a')};
         },
         1},
        {"a teacher guest",
         [this] {
             return testing_support::demoAccountInEnvelope(ask("account/register_guest", {{"cate", 2}}));
         },
         2},
        {"a student guest",
         [this] {
             return testing_support::demoAccountInEnvelope(ask("account/register_guest", {{"cate", 1}}));
         },
         1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Who as = c.as();
        // A new user name per case, user0 to user3, so each sign-in makes an account and doesn't
        // find the one from the case before.
        const json signedIn = signInWith(weChatGrant("user" + std::to_string(n++)), as);
        ASSERT_EQ(signedIn.value("ret", 0), 1) << signedIn.dump();
        EXPECT_EQ(signedIn.value("/data/member_info/cate"_json_pointer, int64_t{0}), c.cate);
        EXPECT_NE(signedIn.value("/data/mid"_json_pointer, int64_t{0}), kLily);
    }
}

TEST_F(DemoSocialSignInTest, AnAuthorisationIsGrantedOnlyForARequestItsPageOpenedAndOnlyOnce) {
    const std::string allow =
        std::string("/social/wechat/auth/allow?request=fedcba9876543210&appid=") + kWeChatApp + "&state=7&user=Eve";
    EXPECT_GE(get(allow).first, 400) << "no page asked for this authorisation";
    // The helper opens the page for this request and allows it, which uses the grant up. The same
    // allow link worked once and must now fail.
    ASSERT_FALSE(weChatGrant("Eve", "fedcba9876543210").is_null());
    EXPECT_GE(get(allow).first, 400) << "a request is granted once";
    const std::string qq = "/social/qq/auth/allow?request=0123456789abcdef&appid=1107732615&user=Eve";
    // The same order for QQ: refused before its page is opened, granted once after it, refused
    // again. The WeChat page opened above is for another request and must not count here.
    EXPECT_GE(get(qq).first, 400);
    EXPECT_EQ(get("/social/qq/auth?request=0123456789abcdef&appid=1107732615").first, 200);
    EXPECT_EQ(get(qq).first, 200);
    EXPECT_GE(get(qq).first, 400);
    // Counted after the grants above, which were not turned into sign-ins, so the five attempts
    // below are the one thing that could change it.
    const size_t before = accountsIn(folder.path()).size();
    // Without a granted authorisation no sign-in makes an account, whatever the name.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(ask("account/thirdparty", {{"mid", 0},
                                             {"opentype", 1},
                                             {"openid", std::string(32, char('0' + i))},
                                             {"openkey", "1107732615"},
                                             {"access_token", std::string(32, 'a')}})
                      .value("ret", 1),
                  1);
    EXPECT_EQ(accountsIn(folder.path()).size(), before);
}

// ---- uploads, block uploads and dialogs

TEST_F(DemoStateFolderTest, AnUploadsTemporaryFileLeftByAKillIsRemovedAtStartAndCountsForNothing) {
    start(folder.path());
    const Who student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    stop();
    // A whole store's worth, left half-written; sparse, so it takes no room on the disk.
    const fs::path left = folder.path() / "uploads" / (std::string(32, 'a') + ".jpg.tmp");
    { std::ofstream(left).put('x'); }
    // 256 * 1024 * 1024 is 268435456 bytes. If the leftover counted toward the store, the small
    // audio upload below would be turned away.
    fs::resize_file(left, 256 * 1024 * 1024);
    start(folder.path());
    EXPECT_FALSE(fs::exists(left));
    // The length of 16 is given because the text has zero bytes in it; without it the string would
    // end after "RIFF". The student's sign-in dates from before the restart and has to hold after
    // it.
    const json kept = upload("upload/onceaudio", {}, student, {{"data", std::string("RIFF\0\0\0\0WAVEfmt ", 16)}});
    EXPECT_EQ(kept.value("ret", 0), 1) << kept.dump();
}

TEST_F(DemoStateFolderTest, OneAccountsBlockUploadsNeverDropAnothersOpenOne) {
    start(folder.path());
    const Who lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const Who student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const json begun = ask("upload/blockinit", {{"size", 1000}}, lily);
    const int64_t id = begun.value("/data/uploadid"_json_pointer, int64_t{0});
    ASSERT_GT(id, 0) << begun.dump();
    // The replies are not looked at, since the service may refuse some of these. What matters is
    // that Lily's upload outlives them, whichever way the service limits the student's.
    for (int i = 0; i < 40; ++i)
        ask("upload/blockinit", {{"size", 1000}}, student);
    // Block 0 carries 1000 bytes, the whole size announced in blockinit, so the upload can be
    // completed right after it.
    EXPECT_EQ(upload("upload/blockdata", {{"uploadid", id}, {"block", 0}}, lily, {{"data", std::string(1000, 'v')}})
                  .value("ret", 0),
              1);
    EXPECT_EQ(ask("upload/blockcomplete", {{"uploadid", id}}, lily).value("ret", 0), 1);
}

TEST_F(DemoStateFolderTest, NoOneWritesToADialogTheServiceDoesNotKeep) {
    start(folder.path());
    const Who student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const Who lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const json line = {{"dialogid", 123456789}, {"mtype", 1}, {"content", "hello"},
                       {"localid", 1},          {"scene", 2}, {"at", json::array()}};
    // The default of 1 makes a reply without "ret" fail the check, so the refusal has to be an
    // explicit one.
    EXPECT_NE(ask("im/group/chat", line, student).value("ret", 1), 1);
    json again = line;
    // A different local id, so the second message isn't a repeat of the first and has to be
    // refused on its own account.
    again["localid"] = 2;
    EXPECT_NE(ask("im/group/chat", again, lily).value("ret", 1), 1);
    // Syncing from id 0 asks for Lily's messages from the start, so one that was stored despite
    // the refusal would turn up here.
    const json synced = ask("im/sync_msgs", {{"max_msgid", 0}}, lily);
    for (const auto& m : synced.value("/data/ent/msgs"_json_pointer, json::array()))
        EXPECT_NE(m.value("dialogid", int64_t{0}), 123456789) << m.dump();
}
