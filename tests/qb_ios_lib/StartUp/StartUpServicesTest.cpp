/*
 * Drives the start-up services through their public entry points and checks what they leave
 * behind: the crash reporter's user, the stored praise counters and opened URLs, the hot patch
 * service's state and the captured log. Activations go in through QBStartUp, and their effect is
 * read back from a recording prompt, the shared manager and the user defaults. The services are
 * shared objects, so each scenario arranges its account, prompt or key before it starts or
 * activates anything. Base set-up runs before a fixture's own, and base tear-down after it.
 */
#include "Funtion/StartUp/CrashReport.h"
#include "Funtion/StartUp/GMPraiseManager.h"
#include "Funtion/StartUp/HotfixManager.h"
#include "Funtion/StartUp/QBLog.h"
#include "Funtion/StartUp/QBStartUp.h"

#include "Base/Device/QBApplication.h"
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "platform/kits/CrashReporter.h"
#include "platform/kits/HotPatch.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/PlatformTest.h"

namespace {

using testing_support::FakeAccountService;

// The account's summary notifications, spelt out here so a wrong run of blanks in the code shows.
const std::string kSignIn = "NotificationAccount  Account  Did   SignIn";
const std::string kSignOut = "NotificationAccount  Account  Did   SignOut";

using CrashReportTest = testing_support::PlatformTest;

// The account is installed before CrashReport::start() because start copies the current user at
// once: the first name and identifier are checked before any notification has been posted.
TEST_F(CrashReportTest, TheReporterCarriesWhoeverIsSignedInAndFollowsSignInAndOut) {
    auto account = FakeAccountService::install(1001);
    account->nameValue = "Lily";
    CrashReport::start();
    auto& reporter = platform::CrashReporter::shared();
    EXPECT_TRUE(reporter.started());
    EXPECT_EQ(reporter.userName(), "Lily");
    EXPECT_EQ(reporter.userIdentifier(), "1001");

    // Signing out leaves the reporter without a name, but the identifier becomes the text "0",
    // because the id is a number that is still written out.
    account->midValue = 0;
    account->nameValue.reset();
    platform::NotificationCenter::defaultCenter().post(kSignOut);
    EXPECT_EQ(reporter.userName(), std::nullopt);
    EXPECT_EQ(reporter.userIdentifier(), "0");

    // This id is above the 32-bit range (4294967295), so narrowing it on its way to the identifier
    // text would change the digits.
    account->midValue = 7000000000123;
    account->nameValue = "王老师";
    platform::NotificationCenter::defaultCenter().post(kSignIn);
    EXPECT_EQ(reporter.userName(), "王老师");
    EXPECT_EQ(reporter.userIdentifier(), "7000000000123");

    // Start and the two posts have already updated the user, so the count is compared with a
    // baseline instead of zero. The name posted next differs from kSignIn in its second word and
    // in its blanks, so an observer has to match the full name.
    const int updates = reporter.userUpdates();
    platform::NotificationCenter::defaultCenter().post("NotificationAccount  User     Did   SignIn");
    EXPECT_EQ(reporter.userUpdates(), updates) << "only the account-wide notifications count";
}

// A prompt service that records each prompt and answers it as told.
class RecordingPrompt : public GMPraisePromptService {
public:
    bool isAppStoreReviewVersion() const override { return reviewMode; }
    void alertViewWithTitle(const std::string& title, const std::string& content, const std::string& cancelButtonTitle,
                            const std::string& okButtonTitle, std::function<void()> cancelBlock,
                            std::function<void()> okBlock) override {
        prompts.push_back({title, content, cancelButtonTitle, okButtonTitle});
        // One of the two blocks runs inside the call itself, so the manager has already dealt with
        // the answer when the activation returns. An empty block is skipped.
        auto answer = accept ? okBlock : cancelBlock;
        if (answer)
            answer();
    }
    struct Prompt {
        std::string title, content, cancel, ok;
    };
    std::vector<Prompt> prompts;
    bool reviewMode = false;
    bool accept = false;
};

class GMPraiseManagerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // A fresh recorder for each test starts with no prompts and with cancel as its answer.
        // Installing it also replaces the null service that another test leaves behind.
        prompt = std::make_shared<RecordingPrompt>();
        GMPraisePromptService::install(prompt);
    }
    // The activation counts at which a prompt was shown.
    std::vector<int64_t> activate(int times) {
        std::vector<int64_t> promptedAt;
        auto manager = GMPraiseManager::sharePraiseManager();
        for (int i = 0; i < times; ++i) {
            // The list grows within the call, so its size before and after tells whether this very
            // activation prompted. From a fresh start, the 20th pass takes it from 0 to 1 and the
            // counter then reads 20.
            const size_t before = prompt->prompts.size();
            QBStartUp::applicationDidBecomeActive();
            if (prompt->prompts.size() > before)
                promptedAt.push_back(manager->becomeActiveTimes());
        }
        return promptedAt;
    }
    std::shared_ptr<RecordingPrompt> prompt;
};

TEST_F(GMPraiseManagerTest, ACancelledPromptComesBackAtTheNextThresholdAndNeverAfter100) {
    // 101 goes one past the last threshold: cancelling at 20 leaves the prompts at 50 and 100 due,
    // and the last activation is counted without one.
    EXPECT_EQ(activate(101), (std::vector<int64_t>{20, 50, 100}));
    const auto& first = prompt->prompts.front();
    EXPECT_EQ(first.title, "觉得禾鸥不错？给个好评吧！");
    EXPECT_EQ(first.content, "");
    EXPECT_EQ(first.cancel, "我不喜欢禾鸥");
    EXPECT_EQ(first.ok, "去好评");
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());

    // Cancelling does not count as praise, so the flag is stored as false. The stored keys speak
    // of sharing, while the manager exposes the same values as activations and praise.
    auto stored = platform::UserDefaults::standard().dictionaryForKey("praiseManager");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (nlohmann::json{{"becomeActiveTimesForShare", 101}, {"hasShare", false}}));
}

TEST_F(GMPraiseManagerTest, AcceptingOpensTheReviewPageAndEndsThePrompts) {
    prompt->accept = true;
    // The run passes 50 and 100 as well, so a single entry shows that accepting at 20 silences the
    // later thresholds.
    EXPECT_EQ(activate(120), std::vector<int64_t>{20});
    auto manager = GMPraiseManager::sharePraiseManager();
    EXPECT_TRUE(manager->hasPraise());
    EXPECT_EQ(manager->becomeActiveTimes(), 120) << "counting goes on";
    const std::string storeId = platform::Settings::shared().string("app_store_id");
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              std::vector<std::string>{QBApplication::rateAppURL(storeId)});

    // A later launch reads the same state back.
    platform::UserDefaults::standard().reload();
    // Built directly instead of fetched through sharePraiseManager(), so its values have to come
    // from the stored dictionary and not from the shared object's fields.
    GMPraiseManager reopened;
    EXPECT_EQ(reopened.becomeActiveTimes(), 120);
    EXPECT_TRUE(reopened.hasPraise());
}

TEST_F(GMPraiseManagerTest, TheStoreReviewModeNeitherCountsNorPrompts) {
    // Stops one short of the first threshold. If the five activations in review mode were counted,
    // the counter would stand at 24 and the last one would make it 25 instead of prompting at 20.
    activate(19);
    prompt->reviewMode = true;
    EXPECT_TRUE(activate(5).empty());
    EXPECT_EQ(GMPraiseManager::sharePraiseManager()->becomeActiveTimes(), 19);
    prompt->reviewMode = false;
    EXPECT_EQ(activate(1), std::vector<int64_t>{20});
}

TEST_F(GMPraiseManagerTest, StoredStateOfTheWrongKindReadsAsAFreshInstall) {
    // Both values are text where a number and a boolean belong. Neither is converted, so the count
    // is 0 and not 19.
    platform::UserDefaults::standard().setObject("praiseManager",
                                                 {{"becomeActiveTimesForShare", "19"}, {"hasShare", "yes"}});
    GMPraiseManager manager;
    EXPECT_EQ(manager.becomeActiveTimes(), 0);
    EXPECT_FALSE(manager.hasPraise());
    // Here the whole entry is a string instead of a dictionary. The manager read its state when it
    // was constructed, so loadData() is called again to take in the change.
    platform::UserDefaults::standard().setString("praiseManager", "junk");
    manager.loadData();
    EXPECT_EQ(manager.becomeActiveTimes(), 0);
}

TEST_F(GMPraiseManagerTest, WithoutAPromptServiceActivationsAreOnlyCounted) {
    GMPraisePromptService::install(nullptr);
    activate(20);
    EXPECT_EQ(GMPraiseManager::sharePraiseManager()->becomeActiveTimes(), 20);
    EXPECT_TRUE(prompt->prompts.empty());
}

class HotfixManagerTest : public testing_support::PlatformTest {
protected:
    void TearDown() override {
        // A test below writes this shared setting, so it is put back to null before the base
        // tear-down to keep one test's key from reaching the next.
        platform::Settings::shared().set(HotfixManager::kAppKeySetting, nullptr);
        PlatformTest::TearDown();
    }
};

TEST_F(HotfixManagerTest, StartsWithTheApplicationKeyAndRunsNoPatch) {
    QBStartUp::applicationDidFinishLaunching();
    auto& service = platform::HotPatch::shared();
    EXPECT_TRUE(platform::CrashReporter::shared().started()) << "the crash reporter comes first";
    ASSERT_TRUE(service.started());
    EXPECT_EQ(service.appKey(), "7c116ba78ae1e9d9");
    EXPECT_EQ(service.syncCount(), 1);

    // A patch arriving as a download would: dropped, and nothing of it runs.
    testing_support::TempDir dir;
    const auto marker = dir.path() / "ran";
    // The script's only effect is a file, so its absence tells a patch that did not run from one
    // that ran and was then reported as refused.
    const std::string script = "require('fs').writeFileSync('" + marker.string() + "', 'x')";
    EXPECT_FALSE(service.applyPatch(script));
    EXPECT_EQ(service.refusedPatchCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(HotfixManagerTest, AMalformedKeyLeavesTheServiceOff) {
    // The accepted form is 16 hex digits. These are no characters, 15, 17, and 16 of which the
    // last two are not hex.
    for (const char* key : {"", "7c3e91a4b5d02f6", "7c116ba78ae1e9d9a", "7c3e91a4b5d02fzz"}) {
        SCOPED_TRACE(key);
        platform::Settings::shared().set(HotfixManager::kAppKeySetting, key);
        testing_support::LogCapture log;
        HotfixManager::sharedManager()->start();
        EXPECT_FALSE(platform::HotPatch::shared().started());
        EXPECT_TRUE(log.contains("hotfix_app_key")) << log.text();
        // An empty text would be found in whatever was logged, so the *key part takes the empty
        // entry out of this check.
        EXPECT_FALSE(log.contains(key) && *key) << "the key itself is not logged";
    }
}

TEST(QBLogTest, LogsNothingWhateverItIsGiven) {
    testing_support::LogCapture log;
    QBLog::log("call %@ state %d", "abc", 42);
    QBLog::log("");
    EXPECT_TRUE(log.lines().empty());
}

} // namespace
