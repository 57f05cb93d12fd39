// The course models, requests and lists against the demo service's catalogue, and what the demo service keeps.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Course/MVCourseDealInfoListModel.h"
#include "Course/MVCourseFavoritesListModel.h"
#include "Course/MVCourseRequest.h"
#include "Course/MVCourseStudentListModel.h"
#include "Course/MVCourseTeacherCourseListModel.h"
#include "Course/MVCourseTeacherListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::demoPost;

using nlohmann::json;

namespace {

// Runs the course models and requests against a real demo service started from the fixtures, so
// that both sides of each exchange are tested together. The fixture starts the service on a
// temporary state directory, and signing in puts an account's id and token into the fake account
// service for later requests. The helpers turn asynchronous calls into plain ones by running the
// loop until a block has answered. Tests then follow the effects through the service itself: the
// balance, the lists and the return codes. Raw posts are used where the models would not send such
// a body or where the code itself matters.
constexpr char kCourseDemoSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";
constexpr int64_t kLilyMid = demo::DemoAccounts::kDemoTeacherMid;

// The test framework builds a new fixture for each test, and with it a new state directory. That
// is why several tests can start from the same balance of 128.5 although others spend from it.
class CourseDemoServiceTest : public testing_support::PlatformTest {
protected:
    // The platform base comes first and the service last, after the account, network state and
    // language are in place. TearDown goes the other way and stops the service before the base is
    // taken down.
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        startService();
    }

    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Also called in the middle of a test to restart. It passes the same state path, fixtures and
    // salt each time, so what the service has kept is found again.
    void startService() {
        demo::DemoServiceOptions options;
        // The lambda reads now at each call and holds a pointer to the fixture, so the service
        // must be stopped before the fixture goes away.
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCourseDemoSalt, std::move(options));
    }

    // Signs a demo phone account in for the requests that follow; answers its id.
    int64_t signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(who.mid, 0);
        // Without a valid id the account is left as it was, so later requests would still go out
        // as whoever was signed in before.
        if (who.mid <= 0)
            return 0;
        account->midValue = who.mid;
        account->tokenValue = who.token;
        return who.mid;
    }
    int64_t signInStudent() { return signIn(demo::DemoAccounts::kDemoPhone, 1); }

    // Asks the service each time and keeps no copy. A missing profile or field gives -1, which
    // cannot be mistaken for an expected balance.
    double balance() {
        auto profile = demoPost("profile/stu/me");
        EXPECT_TRUE(profile.data);
        return profile.data ? profile.data->value("balance", -1.0) : -1.0;
    }

    // Starts from a course that has just its id, so the other fields a test reads come from the
    // reply. On failure the test is marked failed, the bare course is returned and the purchase
    // argument is not written.
    std::shared_ptr<MVCourseInfoModel> loadCourse(int64_t id,
                                                  std::shared_ptr<MVCourseDealInfoModel>* purchase = nullptr) {
        auto course = MVCourseInfoModel::create();
        course->courseId = id;
        bool done = false;
        course->getCourseDetailWithChannel(
            MVCourseEntryChannelDefault,
            [&](const auto& deal) {
                // Written even when there is no purchase, so a null replaces whatever the caller's
                // variable held from an earlier load.
                if (purchase)
                    *purchase = deal;
                done = true;
            },
            [&](const QBError& error) {
                ADD_FAILURE() << "course " << id << ": " << error.errMessage.value_or("");
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return course;
    }

    // One of the two is filled by an answer. In failure the flag says whether the balance was too
    // low, and the text is the service's message.
    struct Bought {
        std::shared_ptr<MVCourseDealInfoModel> deal;
        std::optional<std::pair<bool, std::string>> failure;
    };
    // The caller's function receives the two blocks and passes them to whichever buy request it
    // wants. The blocks write to locals of this call, so it has to wait here before it returns.
    Bought buy(const std::function<void(MVCourseRequest::BuySuccess, MVCourseRequest::BuyFailure)>& start) {
        Bought bought;
        bool done = false;
        start(
            [&](const auto& deal) {
                bought.deal = deal;
                done = true;
            },
            [&](const QBError& error) {
                bought.failure = std::pair{MVCourseRequest::isBalanceTooLow(error), error.errMessage.value_or("")};
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return bought;
    }

    bool loadAll(const std::shared_ptr<QBListModel>& list) {
        // The first round always runs and asks for the first page; later rounds ask for the next
        // one while the list reports more. Calling this again on a loaded list therefore starts
        // over from the first page.
        for (bool first = true; first || list->hasMore(); first = false) {
            bool done = false;
            bool ok = false;
            list->getListAtFirst(
                first,
                [&] {
                    ok = true;
                    done = true;
                },
                [&](const QBError&) { done = true; });
            // Both blocks set done, so a refusal ends the wait at once, and ok tells the two
            // apart.
            EXPECT_TRUE(loop().runUntil([&] { return done; }));
            if (!ok)
                return false;
        }
        return true;
    }

    // Atomic, so that the service's clock may be read from another thread. Members are destroyed
    // in reverse order, so the service goes before the directory and the clock it uses.
    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
};

// An item of another type becomes a null entry and is not skipped, so sizes and positions still
// match the list.
template <class Item> std::vector<std::shared_ptr<Item>> itemsOf(const std::shared_ptr<QBListModel>& list) {
    std::vector<std::shared_ptr<Item>> items;
    for (const auto& item : list->list())
        items.push_back(std::dynamic_pointer_cast<Item>(item));
    return items;
}

} // namespace

TEST_F(CourseDemoServiceTest, CoursePagesLoadTheCatalogueWithTheStudentsPurchase) {
    const int64_t student = signInStudent();
    std::shared_ptr<MVCourseDealInfoModel> purchase;
    auto lilys = loadCourse(5001, &purchase);
    EXPECT_EQ(lilys->title, "Everyday English with Lily");
    ASSERT_TRUE(lilys->teacher);
    EXPECT_EQ(lilys->teacher->mid, kLilyMid);
    EXPECT_EQ(lilys->teacher->name, "Lily");
    // Lily's 1 yuan a minute, in cents: 30 minutes of her time cost more than the course.
    EXPECT_EQ(lilys->teacher->nominalPrice, 100);
    // 100 cents × 30 minutes is 3000 cents, shown as 30 yuan.
    EXPECT_EQ(lilys->originalPriceString(), "30");
    EXPECT_TRUE(lilys->hasDiscount());
    EXPECT_EQ(lilys->subject->title, "日常口语");
    EXPECT_EQ(lilys->subSubject->title, "生活会话");
    EXPECT_FALSE(lilys->recommendedCourses.empty());
    ASSERT_TRUE(purchase);
    EXPECT_EQ(purchase->buyerId, student);
    EXPECT_TRUE(purchase->hasValidBuyInfo());
    EXPECT_EQ(purchase->leftByMinuteString(), "20");

    auto official = loadCourse(6001, &purchase);
    EXPECT_EQ(official->type, MVCourseTypeOfficial);
    EXPECT_FALSE(official->teacher);
    EXPECT_EQ(official->levels.size(), 3u);
    EXPECT_EQ(official->periodString(), "永久有效");
    EXPECT_EQ(official->introImageUrls.size(), 2u);
    EXPECT_TRUE(official->isFavorite);
    // The variable still held the purchase of course 5001, so this also shows that a load without
    // a purchase clears it.
    EXPECT_FALSE(purchase);
    EXPECT_EQ(official->chatMessageType(), 23);

    // Called directly, since loadCourse would report the expected refusal as a test failure.
    auto gone = MVCourseInfoModel::create();
    gone->courseId = 4242;
    std::optional<bool> wasGone;
    gone->getCourseDetailWithChannel(10, nullptr,
                                     [&](const QBError& error) { wasGone = MVCourseInfoModel::isCourseGone(error); });
    ASSERT_TRUE(loop().runUntil([&] { return wasGone.has_value(); }));
    EXPECT_TRUE(*wasGone);
}

TEST_F(CourseDemoServiceTest, BuyingMovesTheBalanceOncePerRequest) {
    signInStudent();
    EXPECT_DOUBLE_EQ(balance(), 128.5);
    auto bought = buy([](auto ok, auto fail) { MVCourseRequest::buyCourseWithCourseId(5002, 0, 10, ok, fail); });
    ASSERT_TRUE(bought.deal);
    EXPECT_EQ(bought.deal->courseId, 5002);
    EXPECT_EQ(bought.deal->ownerId, kLilyMid);
    EXPECT_TRUE(bought.deal->hasValidBuyInfo());
    // Course 5002 costs 9 yuan: 128.5 - 9 = 119.5.
    EXPECT_DOUBLE_EQ(balance(), 119.5);

    // 299 is more than is left: refused for the balance, nothing charged.
    auto refused = buy([](auto ok, auto fail) {
        MVCourseRequest::buyOfficialCourseWithCourseId(6002, 0, 10, 11, 3002, MVCourseDealTypeBought, ok, fail);
    });
    ASSERT_TRUE(refused.failure);
    EXPECT_TRUE(refused.failure->first);
    EXPECT_DOUBLE_EQ(balance(), 119.5);

    // The trial costs nothing and is handed back when asked again.
    auto trial = buy([](auto ok, auto fail) {
        MVCourseRequest::buyOfficialCourseWithCourseId(6002, 0, 10, 0, 0, MVCourseDealTypeFreeTrial, ok, fail);
    });
    ASSERT_TRUE(trial.deal);
    EXPECT_EQ(trial.deal->dealType, MVCourseDealTypeFreeTrial);
    // A trial is not a bought purchase, whatever time it has left.
    EXPECT_FALSE(trial.deal->hasValidBuyInfo());
    auto again = buy([](auto ok, auto fail) {
        MVCourseRequest::buyOfficialCourseWithCourseId(6002, 0, 10, 0, 0, MVCourseDealTypeFreeTrial, ok, fail);
    });
    ASSERT_TRUE(again.deal);
    // The same id means that the second request created no new purchase.
    EXPECT_EQ(again.deal->dealId, trial.deal->dealId);
    EXPECT_DOUBLE_EQ(balance(), 119.5);

    // The choice of teacher and level is kept.
    bool updated = false;
    trial.deal->updateCourseDealInfoWithLevel(
        12, kLilyMid, [&] { updated = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return updated; }));
    EXPECT_EQ(trial.deal->levelId, 12);
    EXPECT_EQ(trial.deal->ownerId, kLilyMid);

    // Several buys at once: each is charged once.
    int answered = 0;
    for (int i = 0; i < 5; ++i)
        MVCourseRequest::buyCourseWithCourseId(
            5002, 0, 10, [&](const auto&) { ++answered; }, [&](const QBError&) { ++answered; });
    ASSERT_TRUE(loop().runUntil([&] { return answered == 5; }));
    EXPECT_DOUBLE_EQ(balance(), 74.5);

    // The purchases and the balance outlive a restart.
    service.stop();
    // The account fake is not touched, so the token from before the restart must still be
    // accepted.
    startService();
    EXPECT_DOUBLE_EQ(balance(), 74.5);
    auto purchases = MVCourseDealInfoListModel::initWithUserId(account->midValue, MVCourseDealListStrategyDefault);
    ASSERT_TRUE(loadAll(purchases));
    auto deals = itemsOf<MVCourseDealInfoModel>(purchases);
    // One purchase of 5002, the trial, five more of 5002 and the one the student had at the start,
    // for course 5001, which comes last.
    ASSERT_EQ(deals.size(), 8u);
    // Newest first, each with its course and teacher joined.
    EXPECT_EQ(deals[0]->courseId, 5002);
    ASSERT_TRUE(deals[0]->courseInfo);
    EXPECT_EQ(deals[0]->courseInfo->title, "Phonics Songs");
    EXPECT_EQ(deals[0]->courseInfo->teacher->name, "Lily");
    EXPECT_EQ(deals[0]->ownerStatus, 1);
    EXPECT_EQ(deals.back()->courseId, 5001);
}

TEST_F(CourseDemoServiceTest, ListsFavouritesTeachersAndBuyers) {
    const int64_t student = signInStudent();
    auto favourites = MVCourseFavoritesListModel::initWithUserId(student);
    ASSERT_TRUE(loadAll(favourites));
    ASSERT_EQ(favourites->list().size(), 1u);

    bool marked = false;
    MVCourseRequest::favoriteCourseWithCourseId(
        5003, true, 0, MVCourseEntryChannelSearch, [&](const json&) { marked = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return marked; }));
    ASSERT_TRUE(loadAll(favourites));
    auto courses = itemsOf<MVCourseInfoModel>(favourites);
    // The reload starts from the first page and replaces the old item: 1 + 1 gives 2, where
    // appending would give 3. The newly marked course comes first.
    ASSERT_EQ(courses.size(), 2u);
    EXPECT_EQ(courses[0]->courseId, 5003);
    EXPECT_EQ(courses[0]->teacher->name, "Emma");
    // Emma's 1.5 yuan a minute, in cents.
    EXPECT_EQ(courses[0]->teacher->nominalPrice, 150);

    auto teachers = MVCourseTeacherListModel::initWithCourseId(6001);
    ASSERT_TRUE(loadAll(teachers));
    std::vector<int64_t> ids;
    for (const auto& teacher : itemsOf<MVTeacherModel>(teachers))
        ids.push_back(teacher->mid);
    EXPECT_EQ(ids, (std::vector<int64_t>{kLilyMid, 3001, 3002}));

    auto lilys = MVCourseTeacherCourseListModel::initWithTeacherId(kLilyMid);
    ASSERT_TRUE(loadAll(lilys));
    ids.clear();
    for (const auto& course : itemsOf<MVCourseInfoModel>(lilys))
        ids.push_back(course->courseId);
    // Covers Lily's own courses, 5001 and 5002, as well as the official ones she teaches, 6001 and
    // 6002.
    EXPECT_EQ(ids, (std::vector<int64_t>{5001, 5002, 6001, 6002}));

    auto buyers = MVCourseStudentListModel::initWithCourseId(5001);
    ASSERT_TRUE(loadAll(buyers));
    ASSERT_EQ(buyers->students().size(), 1u);
    EXPECT_EQ(buyers->students()[0]->mid, student);

    std::vector<std::shared_ptr<MVCourseGroupModel>> groups;
    std::shared_ptr<MVUserModel> servicer;
    int answered = 0;
    MVCourseRequest::getAllGroupsWithSuccessBlock(
        [&](const auto& all) {
            groups = all;
            ++answered;
        },
        nullptr);
    MVCourseRequest::getServicerSuccessBlock(
        [&](const auto& user) {
            servicer = user;
            ++answered;
        },
        nullptr);
    // Both requests are under way together and may answer in either order. Neither has a failure
    // block, so a refusal would keep the count below 2 and fail the wait.
    ASSERT_TRUE(loop().runUntil([&] { return answered == 2; }));
    EXPECT_EQ(groups.size(), 2u);
    ASSERT_TRUE(servicer);
    EXPECT_EQ(servicer->authType(), 1);
}

TEST_F(CourseDemoServiceTest, OwnersManageOnlyTheirOwnCourses) {
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    EXPECT_EQ(demoPost("ugc/curriculum/top", {{"kid", 5002}}).ret(), 1);
    EXPECT_EQ(demoPost("ugc/curriculum/setshut", {{"kid", 5002}, {"shut", true}}).ret(), 1);
    // The flag must be a JSON boolean. The refused text leaves the course shut, as the list below
    // shows.
    EXPECT_EQ(demoPost("ugc/curriculum/setshut", {{"kid", 5002}, {"shut", "yes"}}).ret(), demo::kRetBadRequest);
    EXPECT_EQ(demoPost("ugc/curriculum/setshut", {{"kid", 5003}, {"shut", true}}).ret(), 3);
    // Lily teaches 6001 but does not own it, so she may not delete it.
    EXPECT_EQ(demoPost("ugc/curriculum/del", {{"kid", 6001}}).ret(), 3);
    auto own = demoPost("ugc/curriculum/get", {{"owner", kLilyMid}, {"ctype", 0}, {"offset", 0}});
    ASSERT_TRUE(own.data);
    const auto& items = (*own.data)["ent"]["items"];
    // Just her two own courses, since ctype 0 leaves out the official ones. 5002 leads because it
    // was put on top, and it is still listed to its owner while shut.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["kid"], 5002);
    EXPECT_EQ(items[0]["shut"], true);
    // A teacher does not buy its own course.
    EXPECT_EQ(demoPost("ugc/curriculum/buy", {{"kid", 5001}, {"ctype", 0}}).ret(), 3);

    signInStudent();
    // A shut course cannot be bought, and the balance shows that the refusal cost nothing.
    EXPECT_EQ(demoPost("ugc/curriculum/buy", {{"kid", 5002}, {"ctype", 0}}).ret(), 3);
    EXPECT_DOUBLE_EQ(balance(), 128.5);

    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    EXPECT_EQ(demoPost("ugc/curriculum/del", {{"kid", 5002}}).ret(), 1);
    // Code 2 is the one MVCourseInfoModel::isCourseGone recognises, so a page opened on a deleted
    // course can tell that it is gone.
    EXPECT_EQ(demoPost("ugc/curriculum/detail", {{"kid", 5002}}).ret(), 2);
}

TEST_F(CourseDemoServiceTest, RefusesWhatNoPageSends) {
    // Signed out: no buying, favourites or choices.
    for (const char* path : {"ugc/curriculum/buy", "ugc/curriculum/collect", "ugc/curriculum/buy/update"})
        EXPECT_EQ(demoPost(path, {{"kid", 5001}, {"ctype", 0}, {"action", true}}).ret(), demo::kRetAccount) << path;
    signInStudent();
    // Each body has one thing wrong with it. The checks ask only for a code other than 1, and the
    // balance after the loop shows that none of them was charged.
    const json refused[] = {
        {{"kid", "5001"}, {"ctype", 0}},                             // an id as text
        {{"kid", 5001}, {"ctype", 1}},                               // the wrong kind of course
        {{"kid", 6001}, {"ctype", 1}, {"clid", 9}, {"stype", 0}},    // a level it does not have
        {{"kid", 6001}, {"ctype", 1}, {"tuid", 3005}, {"stype", 0}}, // a teacher it does not have
        {{"kid", 6001}, {"ctype", 1}, {"stype", 2}},                 // no such kind of purchase
        {{"kid", 9223372036854775807LL}, {"ctype", 0}},              // no such course
    };
    for (const auto& body : refused) {
        SCOPED_TRACE(body.dump());
        EXPECT_NE(demoPost("ugc/curriculum/buy", body).ret(), 1);
    }
    EXPECT_DOUBLE_EQ(balance(), 128.5);
    // The number 1 is not taken for true.
    EXPECT_EQ(demoPost("ugc/curriculum/collect", {{"kid", 5001}, {"action", 1}}).ret(), demo::kRetBadRequest);
    // Another account's purchase is not the student's to change.
    EXPECT_EQ(demoPost("ugc/curriculum/buy/update", {{"sid", 1}, {"clid", 1}, {"tuid", kLilyMid}}).ret(), 3);
    // A page beyond the end is empty, not an error.
    auto far = demoPost("ugc/curriculum/buylist", {{"owner", account->midValue}, {"offset", 1000000}, {"limit", -5}});
    // The negative limit is accepted too. With more false, a loader such as loadAll stops here.
    ASSERT_TRUE(far.data);
    EXPECT_TRUE((*far.data)["ent"]["items"].empty());
    EXPECT_FALSE((*far.data)["ent"]["more"].get<bool>());
}
