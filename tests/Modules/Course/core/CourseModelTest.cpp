// The course model: its texts, cover, server and stored forms, equality, chat card and share content.

#include "Modules/ShellTest.h"

#include "Course/MVCourseGroupModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseLevelModel.h"

#include "Chat/MVChatShareContent.h"
#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace {

using CourseModelTest = ShellTest;

// The lowest int64 has no positive counterpart, so formatting that negates the value first would
// overflow. The text tests use it to pin that edge.
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// Builds a course with just the fields the price texts depend on. Leaving out the last argument
// means no teacher at all, while 0 means a teacher without a price; the discount cases need both.
std::shared_ptr<MVCourseInfoModel> courseWith(int64_t price, int64_t duration, int64_t normalPrice = 0,
                                              std::optional<double> teacherCentsPerMinute = std::nullopt) {
    auto course = MVCourseInfoModel::create();
    course->price = price;
    course->duration = duration;
    course->normalPrice = normalPrice;
    if (teacherCentsPerMinute) {
        course->teacher = MVTeacherModel::create();
        course->teacher->nominalPrice = *teacherCentsPerMinute;
    }
    return course;
}

} // namespace

// Minutes divide seconds by 60 and yuan divide cents by 100, dropping the remainder. Truncation is
// toward zero, so -61 seconds give -1 and not -2, and -59 gives a plain "0" without a sign.
TEST_F(CourseModelTest, MinutesAndPricesTruncateTowardZero) {
    // One number serves as both duration and price: 1799 is 29 minutes as seconds and 17 yuan as
    // cents.
    struct Case {
        int64_t value;
        const char* minutes; // of a duration in seconds
        const char* yuan;    // of a price in cents
    };
    const Case cases[] = {
        {0, "0", "0"},
        {59, "0", "0"},
        {60, "1", "0"},
        {99, "1", "0"},
        {100, "1", "1"},
        {1799, "29", "17"},
        {1999, "33", "19"},
        {-59, "0", "0"},
        {-61, "-1", "0"},
        {-1999, "-33", "-19"},
        {kInt64Min, "-153722867280912930", "-92233720368547758"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto course = courseWith(c.value, c.value);
        EXPECT_EQ(course->durationByMinuteString(), c.minutes);
        EXPECT_EQ(course->priceString(), c.yuan);
    }
}

// The amount to be charged may lose nothing, so cents appear as two digits, 2005 as 20.05, and are
// left out only when they are zero, 2000 as 20.
TEST_F(CourseModelTest, ChargeConfirmationShowsTheExactAmount) {
    // For -50 the whole yuan are 0 and carry no sign, so the minus has to be added apart from them
    // to give -0.50.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {1, "0.01"},
        {99, "0.99"},
        {100, "1"},
        {1999, "19.99"},
        {2000, "20"},
        {2005, "20.05"},
        {-50, "-0.50"},
        {-150, "-1.50"},
        {-200, "-2"},
        {kInt64Min, "-92233720368547758.08"},
    };
    for (const auto& [cents, text] : cases) {
        SCOPED_TRACE(cents);
        auto course = courseWith(cents, 0);
        EXPECT_EQ(course->chargePriceString(), text);
    }
    // Rows keep whole yuan.
    EXPECT_EQ(courseWith(1999, 0)->priceString(), "19");
}

// The regular price shown and the discount test round differently. The text uses whole minutes and
// rounds to whole yuan, while the discount compares the price with the teacher's time to the
// second. A course can therefore show "0" as its regular price and still count as discounted.
TEST_F(CourseModelTest, RegularPriceAndDiscountAroundTheirBoundaries) {
    struct Case {
        const char* name;
        int64_t price, duration, normalPrice;
        std::optional<double> perMinute; // the teacher's list price, cents per minute
        const char* original;
        bool discount;
    };
    // A given regular price above zero takes the place of the teacher's: 1 cent wins over 500
    // cents a minute and shows as "0". A given price is truncated, 5099 to 50, whereas one worked
    // out from the teacher is rounded. With -5 the teacher counts again, and 200 cents for one
    // minute show as 2.
    const Case cases[] = {
        // 133 c/min × 1830 s: 4056.5 cents of teacher time, 30 whole minutes for the regular price.
        {"below the teacher's time", 4056, 1830, 0, 133, "40", true},
        {"above the teacher's time", 4057, 1830, 0, 133, "40", false},
        {"given regular price above", 4999, 600, 5000, 133, "50", true},
        {"given regular price equal", 5000, 600, 5000, 133, "50", false},
        {"given regular price truncates", 100, 600, 5099, std::nullopt, "50", true},
        {"regular price of 1 cent counts", 0, 600, 1, 500, "0", true},
        {"no teacher", 1, 1800, 0, std::nullopt, "0", false},
        {"teacher without a price", 0, 1800, 0, 0, "0", false},
        // 29 c/min × 50 min is exactly 14.5 yuan: a half, away from zero.
        {"half rounds up", 0, 3000, 0, 29, "15", true},
        {"below a half rounds down", 0, 60, 0, 49, "0", true},
        {"class time under a minute", 0, 59, 0, 6000, "0", true},
        {"negative regular price is none", 0, 60, -5, 200, "2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto course = courseWith(c.price, c.duration, c.normalPrice, c.perMinute);
        // For 59 seconds at 6000 cents a minute there are 0 whole minutes, so the text is "0".
        EXPECT_EQ(course->originalPriceString(), c.original);
        // The same 59 seconds are worth 5900 cents here, more than the price of 0, so there is a
        // discount. The comparison is strict: 5000 against 5000 is none.
        EXPECT_EQ(course->hasDiscount(), c.discount);
    }
}

// A new course has period 0, so it reads as unlimited before anything is set.
TEST_F(CourseModelTest, ValidityReadsUnlimitedForPeriodZero) {
    auto course = MVCourseInfoModel::create();
    EXPECT_EQ(course->periodString(), "永久有效");
    course->period = 30;
    EXPECT_EQ(course->periodString(), "30天");
    // The language is looked up at each call and not kept in the course, so the same object
    // changes its text after the switch.
    setChinese(false);
    EXPECT_EQ(course->periodString(), "30 days");
    course->period = 0;
    EXPECT_EQ(course->periodString(), "No expiry");
}

// Follows one course from the service's keys into the model, back out again and in once more, with
// a malformed entry in both the pictures and the levels.
TEST_F(CourseModelTest, ServerFormReadsPicturesLevelsAndFlags) {
    // Many of these keys differ from the field they fill: ct is the creation time, scorecn the
    // number of scores, score their total, and avatars fill introPics. The flag shut comes as a
    // number and full as a boolean, and both must read as true.
    const json server = {
        {"kid", 7},
        {"uid", 3100},
        {"category2", 6},
        {"subCategory2", 61},
        {"ct", 1500000000},
        {"duration", 1800},
        {"price", 1999},
        {"normalPrice", 2999},
        {"period", 90},
        {"scorecn", 4},
        {"score", 38},
        {"sell", 12},
        {"disp", 2},
        {"shut", 1},
        {"full", true},
        {"banner", 1},
        {"bannerurl", "https://b/banner.jpg"},
        {"title", "Phonics"},
        {"text", "Letters and sounds"},
        {"pictures", json::array({{{"tiny", "https://p/1s.jpg"}, {"origin", "https://p/1.jpg"}},
                                  {{"tiny", 5}, {"origin", "https://p/2.jpg"}},
                                  "not a picture"})},
        {"avatars", json::array({{{"tiny", "https://a/1s.jpg"}, {"origin", "https://a/1.jpg"}}})},
        {"uids", json::array({3100, 3101})},
        {"ctype", 1},
        {"levels", json::array({{{"clid", 3}, {"name", "Starter"}, {"desc", "First steps"}}, 9})},
    };
    auto course = MVCourseInfoModel::modelFromResponseJSONDictionary(server);
    ASSERT_TRUE(course);
    EXPECT_EQ(course->courseId, 7);
    EXPECT_EQ(course->userId, 3100);
    EXPECT_EQ(course->subjectId, 6);
    EXPECT_EQ(course->subSubjectId, 61);
    EXPECT_EQ(course->createdTime, 1500000000);
    EXPECT_EQ(course->normalPrice, 2999);
    EXPECT_EQ(course->period, 90);
    EXPECT_EQ(course->scoreNum, 4);
    EXPECT_EQ(course->scoreTotal, 38);
    EXPECT_EQ(course->sellNum, 12);
    EXPECT_EQ(course->status, MVCourseReviewStatusApproved);
    EXPECT_TRUE(course->isShut);
    EXPECT_TRUE(course->isFull);
    EXPECT_EQ(course->banner, 1);
    EXPECT_EQ(course->text, "Letters and sounds");
    // Three entries give two pictures. The plain string is dropped, while the entry whose tiny is
    // a number stays and only loses its thumbnail.
    ASSERT_EQ(course->mvImages.size(), 2u);
    EXPECT_EQ(course->mvImages[0]->thumbUrl, "https://p/1s.jpg");
    EXPECT_EQ(course->mvImages[0]->oriUrl, "https://p/1.jpg");
    EXPECT_EQ(course->mvImages[1]->thumbUrl, std::nullopt);
    // Compares pointers, so firstImage must hand out the picture held in the list and not a copy
    // of it.
    EXPECT_EQ(course->firstImage(), course->mvImages[0]);
    ASSERT_EQ(course->introPics.size(), 1u);
    EXPECT_EQ(course->introPics[0]->oriUrl, "https://a/1.jpg");
    EXPECT_EQ(course->userIds, (std::vector<int64_t>{3100, 3101}));
    // The 9 among the levels is not an object and is skipped; the level beside it survives.
    ASSERT_EQ(course->levels.size(), 1u);
    EXPECT_EQ(course->levels[0]->levelId, 3);
    EXPECT_EQ(course->levels[0]->title, "Starter");
    EXPECT_EQ(course->levels[0]->brief, "First steps");
    // Joined values are never read from the service's course.
    EXPECT_FALSE(course->teacher);
    EXPECT_FALSE(course->isFavorite);

    // Written back in the service's shape, so a course handed on in its server form keeps its pictures and levels.
    auto written = course->responseJSONDictionary();
    ASSERT_TRUE(written);
    // The second picture has no thumbnail, so its tiny key is left out and not written as null or
    // as the 5 it came with.
    EXPECT_EQ((*written)["pictures"], json::array({{{"tiny", "https://p/1s.jpg"}, {"origin", "https://p/1.jpg"}},
                                                   {{"origin", "https://p/2.jpg"}}}));
    EXPECT_EQ((*written)["avatars"], json::array({{{"tiny", "https://a/1s.jpg"}, {"origin", "https://a/1.jpg"}}}));
    EXPECT_EQ((*written)["levels"], json::array({{{"clid", 3}, {"name", "Starter"}, {"desc", "First steps"}}}));
    EXPECT_EQ((*written)["kid"], 7);
    // Reading the written form again shows that both directions agree on the key names. A key
    // renamed on one side only would lose its value here.
    auto again = MVCourseInfoModel::modelFromResponseJSONDictionary(*written);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->mvImages.size(), 2u);
    EXPECT_EQ(again->mvImages[0]->thumbUrl, "https://p/1s.jpg");
    EXPECT_EQ(again->mvImages[1]->thumbUrl, std::nullopt);
    EXPECT_EQ(again->mvImages[1]->oriUrl, "https://p/2.jpg");
    ASSERT_EQ(again->introPics.size(), 1u);
    EXPECT_EQ(again->introPics[0]->oriUrl, "https://a/1.jpg");
    ASSERT_EQ(again->levels.size(), 1u);
    EXPECT_EQ(again->levels[0]->title, "Starter");
    EXPECT_EQ(again->levels[0]->brief, "First steps");

    // Pictures that are not a list read as none rather than failing the course.
    auto odd = MVCourseInfoModel::modelFromResponseJSONDictionary({{"kid", 8}, {"pictures", "x"}, {"levels", 5}});
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->mvImages.empty());
    EXPECT_TRUE(odd->levels.empty());
}

// An official course takes the first of banner, intro picture and photo that is there. The
// pictures are added from the weakest to the strongest, so each step shows the new one winning
// over those before it.
TEST_F(CourseModelTest, CoverPictureByCourseType) {
    // Only oriUrl is set, so the cover has to come from the full picture; a thumbnail would be
    // missing.
    auto image = [](const char* origin) {
        auto picture = MVImageModel::create();
        picture->oriUrl = origin;
        return picture;
    };
    auto official = MVCourseInfoModel::create();
    official->type = MVCourseTypeOfficial;
    EXPECT_EQ(official->largeCoverImageUrl(), std::nullopt);
    official->mvImages = {image("photo")};
    EXPECT_EQ(official->largeCoverImageUrl(), "photo");
    official->introPics = {image("intro")};
    EXPECT_EQ(official->largeCoverImageUrl(), "intro");
    // An empty banner address counts as no banner, otherwise the cover would turn into an empty
    // string.
    official->bannerImageUrl = "";
    EXPECT_EQ(official->largeCoverImageUrl(), "intro");
    official->bannerImageUrl = "banner";
    EXPECT_EQ(official->largeCoverImageUrl(), "banner");

    // A new course is teacher-made by default. Its cover comes from the subject alone: the banner
    // and photo set here are ignored, and without a subject there is none.
    auto teacherMade = MVCourseInfoModel::create();
    teacherMade->bannerImageUrl = "banner";
    teacherMade->mvImages = {image("photo")};
    EXPECT_EQ(teacherMade->largeCoverImageUrl(), std::nullopt);
    teacherMade->subject = MVCourseSubjectModel::create();
    teacherMade->subject->coverImageUrl = "subject cover";
    EXPECT_EQ(teacherMade->largeCoverImageUrl(), "subject cover");
}

// A key missing from the stored form does not mean the same for each field. Some keep their value
// and others are reset, so merging a partial form is not a harmless update: it clears the nested
// models and lists.
TEST_F(CourseModelTest, StoredFormMergesByTheKindOfEachKey) {
    auto course = MVCourseInfoModel::create();
    course->courseId = 7;
    course->price = 1999;
    course->title = "Phonics";
    course->isShut = true;
    course->teacher = MVTeacherModel::create();
    course->teacher->mid = 3100;
    course->subject = MVCourseSubjectModel::create();
    course->subject->subjectId = 6;
    course->subSubject = MVCourseSubSubjectModel::create();
    course->subSubject->subsubjectId = 61;
    // One rate is put in so that the empty list checked after the merge proves a rebuild and not
    // just an initial state.
    course->rateDetail = MVRateDetailModel::initWithRates(json::array({{{"key", "k"}}}));
    course->mvImages = {MVImageModel::create()};
    course->introPics = {MVImageModel::create()};
    course->levels = {MVCourseLevelModel::create()};
    course->recommendedCourses = {MVCourseInfoModel::create()};
    course->userIds = {3100};
    course->introImageUrls = {"intro"};

    // The price has the wrong type and is treated like a missing key, so 1999 stays, while the
    // title is text and is replaced.
    course->mergeValuesFromPropertyJSONDictionary({{"price", "not a number"}, {"title", "Phonics 2"}});
    // Plain values and the id lists keep what the form lacks; the teacher stays.
    EXPECT_EQ(course->courseId, 7);
    EXPECT_EQ(course->price, 1999);
    EXPECT_EQ(course->title, "Phonics 2");
    EXPECT_TRUE(course->isShut);
    ASSERT_TRUE(course->teacher);
    EXPECT_EQ(course->teacher->mid, 3100);
    EXPECT_EQ(course->userIds, (std::vector<int64_t>{3100}));
    EXPECT_EQ(course->introImageUrls, (std::vector<std::string>{"intro"}));
    // The nested models are rebuilt bare, the lists emptied.
    ASSERT_TRUE(course->subject);
    // Id 0 in place of 6 tells a newly made subject from the old one; a check for presence alone
    // would pass for both.
    EXPECT_EQ(course->subject->subjectId, 0);
    ASSERT_TRUE(course->subSubject);
    EXPECT_EQ(course->subSubject->subsubjectId, 0);
    ASSERT_TRUE(course->rateDetail);
    EXPECT_TRUE(course->rateDetail->rates.empty());
    EXPECT_TRUE(course->mvImages.empty());
    EXPECT_TRUE(course->introPics.empty());
    EXPECT_TRUE(course->levels.empty());
    EXPECT_TRUE(course->recommendedCourses.empty());

    // A form with a teacher and the id lists replaces them.
    auto other = MVTeacherModel::create();
    other->mid = 3101;
    other->nominalPrice = 133;
    // The stored form of the teacher carries its price as held in the model, so 133 comes back
    // unchanged. The lists are replaced as a whole and not appended to: 3100 is gone afterwards.
    course->mergeValuesFromPropertyJSONDictionary({{"teacher", *other->propertyJSONDictionary()},
                                                   {"userIds", json::array({1, 2})},
                                                   {"introImageUrls", json::array({"a"})}});
    ASSERT_TRUE(course->teacher);
    EXPECT_EQ(course->teacher->mid, 3101);
    EXPECT_EQ(course->teacher->nominalPrice, 133);
    EXPECT_EQ(course->userIds, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(course->introImageUrls, (std::vector<std::string>{"a"}));
}

// Saves nested models of several kinds, among them a course inside a course, and reads them from
// the file into a new object.
TEST_F(CourseModelTest, StoredFormRoundTripsThroughAFile) {
    auto course = MVCourseInfoModel::create();
    course->courseId = 7;
    course->type = MVCourseTypeOfficial;
    // The byte ff can't occur in UTF-8, and JSON text has to be valid Unicode, so the title needs
    // repair before it can be written.
    course->title = "Phonics \xff";
    course->teacher = MVTeacherModel::create();
    course->teacher->mid = 3100;
    course->subject = MVCourseSubjectModel::create();
    course->subject->subSubjects = {MVCourseSubSubjectModel::create()};
    course->levels = {MVCourseLevelModel::create()};
    course->levels[0]->levelId = 3;
    course->recommendedCourses = {MVCourseInfoModel::create()};
    course->recommendedCourses[0]->courseId = 8;
    const auto path = platform::Sandbox::documents() / "course";
    // The immediate save matters because the next line reads the file at once.
    course->saveToDiskImmediatelyWithPath(path);
    auto back = MVCourseInfoModel::modelFromDiskWithPath(path);
    EXPECT_EQ(back->courseId, 7);
    EXPECT_EQ(back->type, MVCourseTypeOfficial);
    // Text that is not UTF-8 is mended on the way to the file, not lost with it.
    EXPECT_EQ(back->title, "Phonics \xef\xbf\xbd");
    ASSERT_TRUE(back->teacher);
    EXPECT_EQ(back->teacher->mid, 3100);
    ASSERT_EQ(back->subject->subSubjects.size(), 1u);
    ASSERT_EQ(back->levels.size(), 1u);
    EXPECT_EQ(back->levels[0]->levelId, 3);
    ASSERT_EQ(back->recommendedCourses.size(), 1u);
    EXPECT_EQ(back->recommendedCourses[0]->courseId, 8);

    // Without a teacher the key is left out.
    course->teacher = nullptr;
    // Leaving the key out ties in with the merge above, where a form without a teacher keeps the
    // one the course already has.
    EXPECT_FALSE(course->propertyJSONDictionary()->contains("teacher"));
}

// Two courses are the same when their ids are, whatever else differs. Equal courses must also hash
// alike, or hashed collections would miss them.
TEST_F(CourseModelTest, EqualityAndLookUpGoByCourseId) {
    auto a = MVCourseInfoModel::create();
    a->courseId = 7;
    a->title = "A";
    auto b = MVCourseInfoModel::create();
    b->courseId = 7;
    b->title = "B";
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    b->courseId = 8;
    EXPECT_FALSE(a->isEqual(*b));
    auto copy = std::static_pointer_cast<MVCourseInfoModel>(a->copy());
    EXPECT_TRUE(copy->isEqual(*a));
    // isEqual looks at the id alone, so the title is checked separately to show that copying
    // carries the other fields too.
    EXPECT_EQ(copy->title, "A");

    const json courses = json::array({"junk",
                                      {{"kid", 0}, {"title", "none"}},
                                      {{"kid", "7"}, {"title", "first"}},
                                      {{"kid", 7}, {"title", "second"}}});
    // The junk entry is passed over, the id given as the text "7" matches the number, and the
    // first match wins over the second.
    auto found = MVCourseInfoModel::courseInfoWithId(7, courses);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "first");
    // Id 0 stands for no course, so it finds nothing even though an entry with kid 0 is in the
    // list.
    EXPECT_FALSE(MVCourseInfoModel::courseInfoWithId(0, courses));
    EXPECT_FALSE(MVCourseInfoModel::courseInfoWithId(9, courses));
    // An object in place of the array yields no course instead of an error.
    EXPECT_FALSE(MVCourseInfoModel::courseInfoWithId(7, json::object()));
}

// Compares the course's own card with one made by the chat builder from the same parts, so the two
// can't drift apart unnoticed.
TEST_F(CourseModelTest, ChatCardMatchesTheChatCoresCardOfACourseAction) {
    // The signed-in account's id goes into the card's action as refer, so it has to be set before
    // any content is built.
    account->midValue = 100001;
    auto teacher = MVTeacherModel::create();
    teacher->mid = 3100;
    teacher->name = "Lily";
    teacher->avatarThumbUrl = "https://a/lily.jpg";

    auto teacherMade = MVCourseInfoModel::create();
    teacherMade->courseId = 7;
    teacherMade->title = "Phonics";
    teacherMade->teacher = teacher;
    // The course type decides the card: a teacher-made course gives message type 13 with the
    // teacher's picture, an official one gives 23 with a large picture.
    EXPECT_EQ(teacherMade->chatMessageType(), 13);
    auto action = MVActionModel::initCourseDetailPageActionWithCourseId(7, 100001, 0);
    EXPECT_EQ(teacherMade->chatContent(),
              MVChatShareContentBuilder::cardChatContentWithTitle("Lily的课程", "Lily's Lesson", "Phonics", "Phonics",
                                                                  "https://a/lily.jpg", action));
    // The chat core sends it as any card.
    MVChatShareContentOf<MVCourseInfoModel> card(*teacherMade);
    EXPECT_EQ(card.chatMessageType(), 13);
    EXPECT_EQ(card.chatContent()["action"]["data"], json({{"course_id", 7}, {"refer", 100001}, {"course_type", 0}}));

    auto official = MVCourseInfoModel::create();
    official->courseId = 9;
    official->type = MVCourseTypeOfficial;
    official->title = "Starter English";
    // Two intro images are given so that the expected card shows it is the first one that is used.
    official->introImageUrls = {"https://a/intro1.jpg", "https://a/intro2.jpg"};
    EXPECT_EQ(official->chatMessageType(), 23);
    EXPECT_EQ(official->chatContent(),
              MVChatShareContentBuilder::largeCardMessageContentWithTitle(
                  "官方课程: Starter English", "Official Course: Starter English", "https://a/intro1.jpg",
                  MVActionModel::initCourseDetailPageActionWithCourseId(9, 100001, 1)));
    // The action read back by the chat core opens this course.
    auto back = MVActionModel::initWithJSONDictionary(official->chatContent()["action"]);
    EXPECT_EQ(back->type(), MVActionTypeCourse);
    EXPECT_EQ(back->dataDic()["course_id"], 9);

    // Nothing to show is left out rather than sent empty.
    auto bare = MVCourseInfoModel::create();
    // Without a teacher the name in both titles is empty, but the titles themselves stay. Only the
    // texts and the picture are passed as absent.
    EXPECT_EQ(bare->chatContent(), MVChatShareContentBuilder::cardChatContentWithTitle(
                                       "的课程", "'s Lesson", std::nullopt, std::nullopt, std::nullopt,
                                       MVActionModel::initCourseDetailPageActionWithCourseId(0, 100001, 0)));
}

// The same course is switched from teacher-made to official halfway, so the changed title and
// thumbnail come from its type and not from other data.
TEST_F(CourseModelTest, ShareContentNamesTheTeacherOrTheService) {
    auto course = MVCourseInfoModel::create();
    course->courseId = 7;
    course->title = "Phonics";
    course->teacher = MVTeacherModel::create();
    course->teacher->name = "Lily";
    course->teacher->avatarThumbUrl = "https://a/lily.jpg";
    course->introImageUrls = {"https://a/intro.jpg"};
    // The base address is given without a trailing slash; the path supplies its own, followed by
    // the course id as a query.
    EXPECT_EQ(course->shareUrlWithBaseUrl("https://s.example"),
              "https://s.example/vosel/web/share/course_new/course.html?id=7");
    EXPECT_EQ(course->shareTitle(), "Lily的禾鸥课程");
    EXPECT_EQ(course->shareDescription(), "Phonics");
    EXPECT_EQ(course->shareThumbnailUrl(), "https://a/lily.jpg");

    course->type = MVCourseTypeOfficial;
    EXPECT_EQ(course->shareTitle(), "禾鸥官方课程");
    EXPECT_EQ(course->shareThumbnailUrl(), "https://a/intro.jpg");
    course->introImageUrls.clear();
    // The teacher with an avatar is still set here. An official course without intro images has no
    // thumbnail and does not fall back on the avatar.
    EXPECT_EQ(course->shareThumbnailUrl(), std::nullopt);
}

// The shared helper covers storing and reading each model's fields. The rest checks what it can't
// show: the service's key names, equality, look-up and merging.
TEST_F(CourseModelTest, LevelsAndCatalogueModelsKeepEveryField) {
    testing_support::expectEveryFieldRoundTrips(MVCourseLevelModel::modelClass());
    testing_support::expectEveryFieldRoundTrips(MVCourseSubSubjectModel::modelClass());
    testing_support::expectEveryFieldRoundTrips(MVCourseSubjectModel::modelClass());
    testing_support::expectEveryFieldRoundTrips(MVCourseGroupModel::modelClass());

    auto level = MVCourseLevelModel::modelFromResponseJSONDictionary({{"clid", 3}, {"name", "L1"}, {"desc", "d"}});
    ASSERT_TRUE(level);
    // The service says clid, name and desc, while the stored form uses the model's own names.
    // Mixing up the two forms would lose the values.
    EXPECT_EQ(*level->propertyJSONDictionary(), json({{"levelId", 3}, {"title", "L1"}, {"brief", "d"}}));
    auto same = MVCourseLevelModel::create();
    same->levelId = 3;
    // The other level has no title or text, so this equality can rest only on the id.
    EXPECT_TRUE(level->isEqual(*same));
    same->levelId = 4;
    EXPECT_FALSE(level->isEqual(*same));

    auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(
        {{"ccid", 6}, {"bkgimg", "cover"}, {"subCategorys", json::array({{{"csid", 61}, {"title", "Kids"}}})}});
    ASSERT_TRUE(subject);
    EXPECT_EQ(subject->coverImageUrl, "cover");
    // The nested entry is read from subCategorys with its own id key, csid, and can then be found
    // by that id; an unknown id gives null.
    ASSERT_TRUE(subject->subSubjectWithId(61));
    EXPECT_EQ(subject->subSubjectWithId(61)->title, "Kids");
    EXPECT_FALSE(subject->subSubjectWithId(62));
    subject->mergeValuesFromPropertyJSONDictionary({{"title", "Kids English"}});
    // As with a course's lists, a form without the sub-subjects empties them, while the plain id 6
    // is kept.
    EXPECT_TRUE(subject->subSubjects.empty());
    EXPECT_EQ(subject->subjectId, 6);
}
