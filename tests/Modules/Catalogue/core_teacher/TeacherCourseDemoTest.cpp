// The teacher's course writes against the demo service: Lily makes a course with six photos and students find it;
// only she changes it, and values out of their ranges (or pictures not the service's own) are refused.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Catalogue/MVCourseSubjectCourseListModel.h"
#include "Catalogue/MVSearchCourseNameListModel.h"
#include "Catalogue/MVTeacherCourseManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Funtion/Photos/QBLAsset.h"

#include "support/FakeServices.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using testing_support::demoRefusal;

using nlohmann::json;

namespace {

// Plays a teacher and a student in turn against a running demo service, through the course
// managers and lists as well as through raw requests. The fixture starts the service on a
// temporary state folder, installs fake account and configuration services and fills a photo
// library. signIn decides in whose name later requests go out, so its place within a test matters.
// The first test follows one course from local photos to a student's search and then tries to
// change it under other identities; the second alters one field at a time in a body the service
// accepts.
constexpr char kAuthoringDemoSalt[] = "Hx8pQ2mVt5Lr9Wc3Zb1n";

class TeacherCourseDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install()->setTeacherEdition();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kAuthoringDemoSalt);
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        // Six widths give six distinct files, 40 to 90 wide and 30 high, which supply the six
        // photos of the new course.
        for (int width : {40, 50, 60, 70, 80, 90})
            testing_support::writeFile(folder / (std::to_string(width) + ".jpg"),
                                       testing_support::jpegWithExif(testing_support::quarteredImage(width, 30), {}));
    }

    void TearDown() override {
        // The service stops first and the base fixture is torn down last, the reverse of the order
        // in SetUp.
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The tests pass 2 for the teacher and 1 for the student. The fake account is overwritten in
    // place, so every later request uses the new identity until the next call.
    void signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        account->midValue = who.mid;
        account->tokenValue = who.token;
        // This check leaves only the helper, and the account has been changed by then, so a test
        // goes on even after it fails.
        ASSERT_NE(who.mid, 0);
    }

    // The conversion takes a list of assets but is called with one at a time, and front() relies
    // on it returning at least one model. The result has one model per asset, in the library's
    // order.
    MVImageModel::Models localImages() const {
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            models.push_back(MVImageModel::imageModelsWithLocalAssets(
                                 std::vector<std::shared_ptr<QBLAsset>>{QBLAsset::initWithAsset(asset)})
                                 ->front());
        return models;
    }

    bool loadPage(const std::shared_ptr<QBListModel>& list) {
        // An optional keeps "not answered yet" apart from "failed". A timeout is reported as a
        // test failure and also returns false.
        std::optional<bool> ok;
        list->getListAtFirst(
            true, [&] { ok = true; }, [&](const QBError&) { ok = false; });
        EXPECT_TRUE(loop().runUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }

    // Looks only at the items loaded so far, and the unchecked cast means it may be given lists of
    // courses only.
    static bool lists(const std::shared_ptr<QBListModel>& list, int64_t courseId) {
        for (const auto& item : list->list())
            if (std::static_pointer_cast<MVCourseInfoModel>(item)->courseId == courseId)
                return true;
        return false;
    }

    std::shared_ptr<testing_support::FakeAccountService> account;
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<platform::PhotoLibrary> library;
};

TEST_F(TeacherCourseDemoTest, LilysNewCourseWithSixPhotosReachesTheStudentsCatalogue) {
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    auto store = MVTeacherCourseManager::sharedManager();
    std::shared_ptr<MVCourseInfoModel> created;
    std::optional<std::string> failed;
    std::vector<uint64_t> progress;
    // The four numbers are class time, price, subject and sub-subject, in that order. They are all
    // plain integers, so a swapped pair would still compile.
    store->createCourseWithTitle(
        "Storytime with Lily", "Picture books read aloud, one story a class.", 3600, 4900, 1, 12, localImages(),
        [&](uint64_t handled) { progress.push_back(handled); }, [&](const auto& course) { created = course; },
        [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return created || failed; }));
    ASSERT_TRUE(created) << failed.value_or("");
    // Six photos give six reports, from 0 to 5 and none of 6, so the end is known from the success
    // callback and not from a final count.
    EXPECT_EQ(progress, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(created->userId, demo::DemoAccounts::kDemoTeacherMid);
    EXPECT_EQ(created->price, 4900);
    ASSERT_EQ(created->mvImages.size(), 6u);
    ASSERT_TRUE(created->teacher);
    // This compares pointers: the store puts the very object it hands to the callback at the front
    // of its list.
    EXPECT_EQ(store->courses().front(), created);

    // The photos are served where the course says.
    std::optional<long> status;
    platform::HttpClient::shared()->send(platform::HttpRequest::get(created->mvImages[0]->oriUrl.value_or("")),
                                         [&](const platform::HttpResponse& response) { status = response.status; });
    ASSERT_TRUE(loop().runUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 200);

    // Her own list holds it first, from the service too.
    ASSERT_TRUE(loadPage(store));
    ASSERT_FALSE(store->courses().empty());
    // After a reload the course is compared by id, since the list has been filled from the service
    // again and need not hold the same object.
    EXPECT_EQ(store->courses().front()->courseId, created->courseId);

    // A student finds it by its subject and by a search.
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    auto subject = MVCourseSubjectCourseListModel::initWithSubjectId(1, 12);
    ASSERT_TRUE(loadPage(subject));
    EXPECT_TRUE(lists(subject, created->courseId));
    auto search = MVSearchCourseNameListModel::create();
    // The lower-case word must find the title "Storytime with Lily", so the search has to ignore
    // case and match part of a title.
    search->setKeyword("storytime");
    ASSERT_TRUE(loadPage(search));
    EXPECT_TRUE(lists(search, created->courseId));

    // Nobody but Lily changes it.
    json pictures = json::array();
    for (const auto& image : created->mvImages)
        pictures.push_back({{"tiny", image->thumbUrl.value_or("")}, {"origin", image->oriUrl.value_or("")}});
    // The body reuses the course's own pictures and valid values, so a refusal must come from who
    // is asking. The last check of this test proves it by sending the same body as Lily.
    const json change = {{"kid", created->courseId}, {"title", "Mine now"}, {"text", "x"},
                         {"duration", 3600},         {"price", 100},        {"category2", 1},
                         {"subcategory2", 12},       {"pictures", pictures}};
    EXPECT_TRUE(demoRefusal("ugc/curriculum/change", change).has_value());
    // The student's phone is now used with the teacher's category, so being signed in as a teacher
    // is not enough to change someone else's course.
    signIn(demo::DemoAccounts::kDemoPhone, 2);
    EXPECT_TRUE(demoRefusal("ugc/curriculum/change", change).has_value());
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    EXPECT_EQ(demoRefusal("ugc/curriculum/change", change), std::nullopt);
}

TEST_F(TeacherCourseDemoTest, ValuesOutsideTheirRangesAreRefused) {
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // The picture lies on the service itself, as the baseline must pass the rule that refuses
    // pictures of other hosts.
    const std::string own = service->baseUrl() + "/files/cover_hello.png";
    json six = json::array();
    for (int i = 0; i < 6; ++i)
        six.push_back({{"tiny", own}, {"origin", own}});
    json five = six;
    five.erase(five.size() - 1);
    json elsewhere = six;
    // Only the third of six pictures is foreign, so checking just the first one, or just the
    // count, would miss it.
    elsewhere[2] = {{"tiny", "https://a/t"}, {"origin", "https://a/o"}};
    const json good = {{"title", "T"},   {"text", "B"},        {"duration", 1800}, {"price", 100},
                       {"category2", 1}, {"subcategory2", 11}, {"pictures", six}};
    // This baseline has to be accepted first; otherwise the refusals below could have a cause
    // other than the changed field.
    EXPECT_EQ(demoRefusal("ugc/curriculum/add", good), std::nullopt);
    struct Case {
        const char* name;
        const char* key;
        json value;
    };
    // Several values sit just beside an accepted one: 1801 next to 1800, or five pictures next to
    // six. A price of 150 is one and a half yuan, as 100 makes a yuan, and sub-subject 31 is sent
    // with subject 1. UINT64_MAX does not fit a signed 64-bit number and would turn negative if
    // simply cast.
    for (const Case& c :
         {Case{"blank title", "title", "   "}, Case{"no brief", "text", nullptr},
          Case{"class time not offered", "duration", 1801}, Case{"zero price", "price", 0},
          Case{"price near 2^63", "price", INT64_MAX}, Case{"unsigned price past 2^63", "price", UINT64_MAX},
          Case{"fractional price", "price", 1.5}, Case{"unknown subject", "category2", 99},
          Case{"sub-subject of another subject", "subcategory2", 31}, Case{"no pictures", "pictures", json::array()},
          Case{"five pictures", "pictures", five}, Case{"a picture of another host", "pictures", elsewhere},
          Case{"part of a yuan", "price", 150},
          Case{"picture not on the web", "pictures", {{{"tiny", "file:///etc/passwd"}, {"origin", "x"}}}},
          Case{"picture not an object", "pictures", {"https://a/o"}}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so changes do not pile up. A null value means the
        // key is left out altogether rather than sent as null.
        json body = good;
        if (c.value.is_null())
            body.erase(c.key);
        else
            body[c.key] = c.value;
        EXPECT_TRUE(demoRefusal("ugc/curriculum/add", body).has_value());
    }
    // A student makes no course.
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    // The teacher's accepted body is sent unchanged, so the account is the only thing left to
    // refuse.
    EXPECT_TRUE(demoRefusal("ugc/curriculum/add", good).has_value());
}

} // namespace
