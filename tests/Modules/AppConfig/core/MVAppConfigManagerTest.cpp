/*
 * Follows the app configuration through its whole life: loaded from a file at creation, fetched
 * from the service, written back, announced by a notification and read through accessors. The
 * version decides what a fetch changes, so the fixture offers access to the stored file, a count
 * of the notifications and a fetch that waits for its end. Tests of plain accessors skip the
 * network and merge a reply directly into a fresh manager. Others cover the small states that are
 * remembered on disk, the device report and the customer-service user, which comes from a separate
 * look-up service.
 */
#include "Modules/ShellTest.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Base/Services/QBAccountNotifications.h"

#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

const std::string kConfigPath = "/mrapi/appconfig/get";
const std::string kDeviceReportPath = "/mrapi/stat/report_device_info";

class MVAppConfigManagerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The token keeps the observer registered, which is why it is stored in the fixture; the
        // callback counts into posts.
        updated = platform::NotificationCenter::defaultCenter().addObserver(
            kMVAppConfigManagerUpdatedNotification, nullptr, [this](const platform::Notification&) { ++posts; });
    }

    void TearDown() override {
        // Replacing the token ends the observation before the rest is torn down, as the callback
        // holds a pointer to this fixture.
        updated = platform::NotificationToken();
        ShellTest::TearDown();
    }

    std::filesystem::path configFile() const { return platform::Sandbox::documents() / "MVAppConfigManager"; }

    // Has to run before the manager is created, because the file is read at that moment. The
    // folder is created first, since it may not exist yet.
    void writeStoredConfig(const json& stored) {
        std::filesystem::create_directories(configFile().parent_path());
        ASSERT_TRUE(platform::writeFileAtomically(configFile(), stored.dump()));
    }

    // No value means that there is no file. Text that is not valid JSON throws and so fails the
    // test.
    std::optional<json> readStoredConfig() const {
        auto text = platform::readFile(configFile());
        if (!text)
            return std::nullopt;
        return json::parse(*text);
    }

    // Fetches once and runs the loop until the request has ended and its answer has been handled.
    void fetch(const std::shared_ptr<MVAppConfigManager>& manager) {
        auto handle = manager->updateConfig();
        ASSERT_TRUE(handle);
        // The handle may not have an operation yet, so its presence is checked before its state.
        // The loop runs on afterwards because a finished operation does not mean that its answer
        // has been handled.
        ASSERT_TRUE(loop().runUntil([&] {
            auto operation = handle->operation();
            return operation && operation->isFinished();
        }));
        runUntilIdle();
    }

    int posts = 0;
    platform::NotificationToken updated;
};

// A successful reply with another version replaces the stored one, a reply with the same version
// changes nothing, and a failed one does not even notify. A reply without config still moves the
// version but keeps the stored configuration: a lone version 4 gives version 4 beside the old
// reply, and an empty reply gives version 0.
TEST_F(MVAppConfigManagerTest, VersionLogic) {
    const json storedReply = {{"version", 3}, {"config", {{"hangup", "stored"}}}};
    // All three editions have the same splash address here, so one expected value serves whichever
    // edition is running.
    const json newConfig = {{"hangup", "new"},
                            {"splash_action_teacher", {{"image_url", "splash.png"}}},
                            {"splash_action_student", {{"image_url", "splash.png"}}},
                            {"splash_action_student_junior", {{"image_url", "splash.png"}}}};
    // The version and responseDic are expected separately because they can differ: after the
    // version-only reply the manager is at 4 while the kept reply still says 3 inside.
    struct Case {
        const char* name;
        bool storedBefore;
        FakeReply reply;
        int64_t version;
        json responseDic;
        bool written;
        bool notified;
    } cases[] = {
        {"first fetch",
         false,
         FakeReply::envelope({{"version", 3}, {"config", newConfig}}),
         3,
         {{"version", 3}, {"config", newConfig}},
         true,
         true},
        {"same version", true, FakeReply::envelope({{"version", 3}, {"config", newConfig}}), 3, storedReply, false,
         true},
        {"new version",
         true,
         FakeReply::envelope({{"version", 4}, {"config", newConfig}}),
         4,
         {{"version", 4}, {"config", newConfig}},
         true,
         true},
        {"version-only reply", true, FakeReply::envelope({{"version", 4}}), 4, storedReply, true, true},
        {"empty reply", true, FakeReply::envelope(json::object()), 0, storedReply, true, true},
        {"refusal", true, FakeReply::envelope({{"version", 4}, {"config", newConfig}}, -1, "no"), 3, storedReply, false,
         false},
        {"transport failure", true, FakeReply::text("down").withStatus(500), 3, storedReply, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old shared manager is dropped and the file replaced before sharedManager is called,
        // because the new manager takes its starting state from the file.
        platform::Shared<MVAppConfigManager>::reset();
        std::filesystem::remove(configFile());
        if (c.storedBefore)
            writeStoredConfig({{"version", 3}, {"responseDic", storedReply}});
        service->clearLog();
        service->on(kConfigPath, c.reply);
        posts = 0;

        auto manager = MVAppConfigManager::sharedManager();
        std::vector<std::string> prefetched;
        manager->setImagePrefetcher([&](const std::string& url) { prefetched.push_back(url); });
        // Read after the manager has been created, so that the comparison at the end shows only
        // what the fetch did to the file.
        auto fileBefore = readStoredConfig();
        fetch(manager);

        auto requests = service->requestsTo(kConfigPath);
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_TRUE(requests[0].json);
        // The request carries the version already held, or 0 when nothing is stored, which lets
        // the service compare it with its own.
        EXPECT_EQ(requests[0].json->value("version", json()), json(c.storedBefore ? 3 : 0));

        EXPECT_EQ(manager->version(), c.version);
        EXPECT_EQ(manager->responseDic(), c.responseDic);
        EXPECT_EQ(posts, c.notified ? 1 : 0);
        // The splash image is cached after every successful fetch, changed or not.
        const bool splashConfigured = c.responseDic.contains("config") && c.responseDic["config"] == newConfig;
        // The same-version case notifies but prefetches nothing, because the kept reply has no
        // splash object; the address in the ignored new one must not be used.
        EXPECT_EQ(prefetched,
                  c.notified && splashConfigured ? std::vector<std::string>{"splash.png"} : std::vector<std::string>{});

        auto fileAfter = readStoredConfig();
        if (c.written) {
            ASSERT_TRUE(fileAfter);
            EXPECT_EQ(fileAfter->value("version", json()), json(c.version));
            EXPECT_EQ(fileAfter->value("responseDic", json()), c.responseDic);
        } else {
            // Neither an unchanged version nor a failure may touch the file, so it has to be equal
            // to the earlier reading.
            EXPECT_EQ(fileAfter, fileBefore);
        }
    }
}

TEST_F(MVAppConfigManagerTest, StoredReplySurvivesARestart) {
    service->on(kConfigPath, FakeReply::envelope({{"version", 9}, {"config", {{"reg_hongbao_title", "邀请"}}}}));
    fetch(MVAppConfigManager::sharedManager());

    // Dropping the shared instance stands for the restart; the next one has nothing but the file
    // to start from.
    platform::Shared<MVAppConfigManager>::reset();
    auto reloaded = MVAppConfigManager::sharedManager();
    EXPECT_EQ(reloaded->version(), 9);
    EXPECT_EQ(reloaded->hongBaoTitle(), "邀请");
}

TEST_F(MVAppConfigManagerTest, TextsByLanguage) {
    using Accessor = std::function<std::string(const MVAppConfigManager&)>;
    // Pairs each key, without its language ending, with the accessor that reads it. The loops
    // below add _cn or _en.
    const std::pair<const char*, Accessor> accessors[] = {
        {"reserve_exec_confirm", &MVAppConfigManager::subscribeReserveConfirmContent},
        {"price_change_tip", &MVAppConfigManager::standardPriceChangeTip},
        {"rtc_avg_price", &MVAppConfigManager::standardPriceChangeAveragePrice},
        {"chg_price_confirm", &MVAppConfigManager::standardPriceChangeAlertTip},
        {"price_trail_tip", &MVAppConfigManager::firstPriceChangeTip},
        {"rtc_handup_confirm", &MVAppConfigManager::hangUpTip},
        {"evalu_text_1", &MVAppConfigManager::evaluationChanceFirstTitle},
        {"evalu_text_2", &MVAppConfigManager::evaluationChanceSecondTitle},
        {"evalu_text_3", &MVAppConfigManager::evaluationChanceContent},
        {"evalu_text_4", &MVAppConfigManager::evaluationChanceButtonTitle},
        {"evalu_text_5", &MVAppConfigManager::evaluationChanceTipText},
        {"salary_notify", &MVAppConfigManager::salaryTipImageUrl},
    };
    json both = json::object();
    json chineseOnly = json::object();
    for (const auto& [key, accessor] : accessors) {
        both[std::string(key) + "_cn"] = std::string(key) + " 中文";
        both[std::string(key) + "_en"] = std::string(key) + " english";
        chineseOnly[std::string(key) + "_cn"] = std::string(key) + " 中文";
    }
    // One manager serves both languages, so the accessors have to check the language at each call.
    auto manager = MVAppConfigManager::create();
    for (bool chinese : {true, false}) {
        setChinese(chinese);
        for (const auto& [key, accessor] : accessors) {
            SCOPED_TRACE(std::string(key) + (chinese ? " zh" : " en"));
            manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", {{"config", both}}}});
            EXPECT_EQ(accessor(*manager), std::string(key) + (chinese ? " 中文" : " english"));
            // The merge replaces the whole reply: the English texts from the step before are gone,
            // otherwise the next line would still find one.
            manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", {{"config", chineseOnly}}}});
            // A missing English text gives an empty one and does not fall back to the Chinese.
            EXPECT_EQ(accessor(*manager), chinese ? std::string(key) + " 中文" : "");
            manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", json::object()}});
            EXPECT_EQ(accessor(*manager), "");
        }
    }
}

TEST_F(MVAppConfigManagerTest, PlainAccessorsAndTheirFallbacks) {
    // Both parts are needed: the flag must be true and the title must not be empty. Either one
    // alone gives false.
    struct HongBao {
        json config;
        bool show;
    } hongBao[] = {
        {{{"reg_hongbao", true}, {"reg_hongbao_title", "邀请好友"}}, true},
        {{{"reg_hongbao", true}, {"reg_hongbao_title", ""}}, false},
        {{{"reg_hongbao", true}}, false},
        {{{"reg_hongbao", false}, {"reg_hongbao_title", "邀请好友"}}, false},
        {{{"reg_hongbao_title", "邀请好友"}}, false},
    };
    auto manager = MVAppConfigManager::create();
    for (const auto& c : hongBao) {
        SCOPED_TRACE(c.config.dump());
        manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", {{"config", c.config}}}});
        EXPECT_EQ(manager->showHongBao(), c.show);
    }

    // An absent or non-text value gives no address, whereas an empty text is passed on as it is,
    // so callers have to tell the two apart.
    struct Share {
        json value;
        std::optional<std::string> url;
    } shares[] = {{json(), std::nullopt},
                  {json(42), std::nullopt},
                  {json("https://s.example"), "https://s.example"},
                  {json(""), ""}};
    for (const auto& c : shares) {
        SCOPED_TRACE(c.value.dump());
        json config = json::object();
        if (!c.value.is_null())
            config["share_domain"] = c.value;
        manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", {{"config", config}}}});
        EXPECT_EQ(manager->shareBaseUrl(), c.url);
    }

    manager->mergeValuesFromPropertyJSONDictionary({{"responseDic",
                                                     {{"config",
                                                       {{"gov_logo_url_0_3", "auth3.png"},
                                                        {"gov_logo_url_1_12", "hat12.png"},
                                                        {"sepscores", json::array({{{"id", 1}}})},
                                                        {"evalu_scores", "not an array"},
                                                        {"live_reward", json::array({1, 2})}}},
                                                      {"resource", {{"country", {{"url", "c"}, {"md5", "m"}}}}}}}});
    EXPECT_EQ(manager->userAuthTypeImageUrlWithType(3), "auth3.png");
    // The two kinds of picture have separate keys, gov_logo_url_0_ and gov_logo_url_1_ followed by
    // the type. Type 12 exists only under the second, so the first accessor finds nothing.
    EXPECT_EQ(manager->userAuthTypeImageUrlWithType(12), "");
    EXPECT_EQ(manager->userHatTypeImageUrlWithType(12), "hat12.png");
    EXPECT_EQ(manager->rateDetail(), json::array({{{"id", 1}}}));
    // A value that is not an array is treated as an empty list.
    EXPECT_EQ(manager->evaluateDetail(), json::array());
    EXPECT_EQ(manager->liveRewards(), json::array({1, 2}));
    // The resource object lies beside config in the reply, not inside it.
    EXPECT_EQ(manager->resourceDic(), json({{"country", {{"url", "c"}, {"md5", "m"}}}}));

    // A stored reply of the wrong shape never fails an accessor.
    manager->mergeValuesFromPropertyJSONDictionary({{"responseDic", {{"config", "broken"}}}});
    EXPECT_EQ(manager->hangUpTip(), "");
    EXPECT_FALSE(manager->shareBaseUrl());
    EXPECT_EQ(manager->resourceDic(), json::object());
}

TEST_F(MVAppConfigManagerTest, RememberedStatesAreSavedAtOnceAndReload) {
    auto manager = MVAppConfigManager::create();
    manager->setShowTeacherStatusExplainViewCount(2);
    manager->setHasFilterTeacher(true);
    manager->setHasShowAppendNoteTip(true);
    manager->setHasShowEvaluationChanceView(true);
    manager->setTranslateLanguageKey("ja");
    // The index comes first and the deal id second. This id is 2^53 + 1, which a double cannot
    // hold: passed through one it would end in 992 and the entry would be filed under another
    // deal.
    manager->setCoursePhotoIndex(5, 9007199254740993);
    // No debounce: the file already holds every change.
    auto stored = readStoredConfig();
    ASSERT_TRUE(stored);
    // The deal id becomes a text key, since JSON objects have no other kind, and keeps all of its
    // digits.
    EXPECT_EQ(stored->value("coursePhotoIndexDic", json()), json({{"9007199254740993", 5}}));
    // A value that was never set is left out of the file, not written as null.
    EXPECT_FALSE(stored->contains("translateLanguageName"));

    // Builds a separate manager from the file, so the values below cannot come from the memory of
    // the first one.
    auto reloaded = MVAppConfigManager::modelFromDisk();
    EXPECT_EQ(reloaded->showTeacherStatusExplainViewCount(), 2);
    EXPECT_TRUE(reloaded->hasFilterTeacher());
    EXPECT_TRUE(reloaded->hasShowAppendNoteTip());
    EXPECT_TRUE(reloaded->hasShowEvaluationChanceView());
    EXPECT_EQ(reloaded->translateLanguageKey(), "ja");
    EXPECT_FALSE(reloaded->translateLanguageName());
    EXPECT_EQ(reloaded->coursePhotoIndexForDealId(9007199254740993), 5u);
    // A deal without a remembered photo gives index 0, the same answer as a remembered 0.
    EXPECT_EQ(reloaded->coursePhotoIndexForDealId(1), 0u);
}

TEST_F(MVAppConfigManagerTest, IllTypedFileKeepsTheDefaults) {
    // Every field but one entry has the wrong type, and each is judged by itself. The text "7" is
    // not converted to a number, and an unusable servicer leaves the default user with mid 1.
    writeStoredConfig({{"version", "7"},
                       {"responseDic", json::array()},
                       {"servicer", "x"},
                       {"hasFilterTeacher", "yes"},
                       {"translateLanguageKey", 3},
                       {"coursePhotoIndexDic", {{"1", "2"}, {"3", -1}, {"4", 6}}}});
    auto manager = MVAppConfigManager::modelFromDisk();
    EXPECT_EQ(manager->version(), 0);
    EXPECT_EQ(manager->responseDic(), json::object());
    EXPECT_EQ(manager->servicer(), json({{"mid", 1}}));
    EXPECT_FALSE(manager->hasFilterTeacher());
    EXPECT_FALSE(manager->translateLanguageKey());
    // The photo entries are sorted out one by one: the text "2" and the negative -1 are dropped
    // and read as 0, while the entry for deal 4 survives beside them.
    EXPECT_EQ(manager->coursePhotoIndexForDealId(1), 0u);
    EXPECT_EQ(manager->coursePhotoIndexForDealId(3), 0u);
    EXPECT_EQ(manager->coursePhotoIndexForDealId(4), 6u);
}

TEST_F(MVAppConfigManagerTest, TestTeachersComeFromTheSetting) {
    for (auto [id, expected] :
         {std::pair<int64_t, bool>{100018, true}, {100039, true}, {100208, true}, {100019, false}, {0, false}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(MVAppConfigManager::isTeatTeacherWithId(id), expected);
    }
    // An environment override arrives as text.
    platform::Settings::shared().set("test_teacher_ids", "5, 6");
    // The setting replaces the list and does not add to it: 6 is found despite the space after the
    // comma, and 100018 no longer counts.
    EXPECT_TRUE(MVAppConfigManager::isTeatTeacherWithId(6));
    EXPECT_FALSE(MVAppConfigManager::isTeatTeacherWithId(100018));
}

TEST_F(MVAppConfigManagerTest, DeviceIsReportedAtCreationAndOnEveryUserSignIn) {
    MVAppConfigManager::sharedManager();
    // The first report is awaited before any notification is posted, so that it can be put down to
    // the creation alone.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kDeviceReportPath).size() == 1; }));
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountUserDidSignIn);
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountGuestDidSignUp);
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountUserDidSignIn);
    // One report from the creation and one for each of the two user sign-ins make 3; the guest
    // sign-up between them has no share in that number.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kDeviceReportPath).size() == 3; }));
}

// Answers inside the call itself, so the tests need not run the loop. With no answer set it
// reports a failure, provided that a failure callback was given.
class RecordingUserLookup : public MVUserLookupService {
public:
    void getUserWithUserId(int64_t userId, Success success, MVErrorFailure failure) override {
        asked.push_back(userId);
        if (answer)
            success(*answer);
        else if (failure)
            failure(QBError{});
    }
    std::vector<int64_t> asked;
    std::optional<json> answer;
};

TEST_F(MVAppConfigManagerTest, ServicerIsFetchedOnceItHasAName) {
    auto lookup = std::make_shared<RecordingUserLookup>();
    MVUserLookupService::install(lookup);

    // A failed look-up leaves the default user.
    auto manager = MVAppConfigManager::sharedManager();
    // Creating the manager is enough to ask for user 1, since the default servicer has an id but
    // no name.
    EXPECT_EQ(lookup->asked, std::vector<int64_t>{1});
    EXPECT_EQ(manager->servicer(), json({{"mid", 1}}));

    lookup->answer = json{{"mid", 1}, {"name", "客服"}};
    manager->updateServicer();
    EXPECT_EQ(manager->servicer().value("name", ""), "客服");
    // The file is read without letting any time pass, so the fetched user must already have been
    // saved.
    EXPECT_EQ(readStoredConfig()->value("servicer", json()).value("name", ""), "客服");

    // A named servicer on disk is not asked for again.
    platform::Shared<MVAppConfigManager>::reset();
    MVUserLookupService::install(lookup);
    // Forgets the earlier questions, so that the list shows only what the newly created manager
    // asks.
    lookup->asked.clear();
    MVAppConfigManager::sharedManager();
    EXPECT_TRUE(lookup->asked.empty());
}

TEST_F(MVAppConfigManagerTest, LastServicerMessageWins) {
    auto manager = MVAppConfigManager::create();
    // Only entries with the servicer's own id 1 count, and the later one wins over the earlier.
    // The entry with id 2 is passed over, and so is the bare text, which is not an object.
    manager->updateServicerInfoIfNeededWithMessages(
        {{{"mid", 1}, {"name", "first"}}, {{"mid", 2}, {"name", "other"}}, {{"mid", 1}, {"name", "last"}}, "x"});
    EXPECT_EQ(manager->servicer().value("name", ""), "last");
    // Saved through the debounced save.
    EXPECT_FALSE(readStoredConfig());
    // There is no file before this second passes, unlike with the remembered states above, which
    // are on disk straight after the setter.
    advance(1.0);
    ASSERT_TRUE(readStoredConfig());
    EXPECT_EQ(readStoredConfig()->value("servicer", json()).value("name", ""), "last");
}

} // namespace
