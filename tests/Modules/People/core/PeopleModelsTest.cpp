// The person, teacher, student and tag models: their two JSON forms, the flag bytes, equality and the finders.

#include "Modules/ShellTest.h"

#include "Media/MVPhotoModel.h"
#include "People/MVRateDetailModel.h"
#include "People/MVStudentModel.h"
#include "People/MVTeacherModel.h"
#include "People/MVUserInfoManager.h"
#include "People/MVUserLabelModel.h"
#include "People/MVUserModel.h"

#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The fixture adds no members to ShellTest. Each test builds its own models, and what the tests
// share is the constant reply, key set and checks of the unnamed namespace below, so a change to
// personReply must be matched in expectPerson.
class PeopleModelsTest : public ShellTest {};

// Collects only the top-level names; nested objects such as a tag are not entered. Returning a set
// makes the comparisons independent of key order, and a mismatch shows both missing and surplus
// keys. An object without keys gives an empty set.
std::set<std::string> peopleKeysOf(const json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    return keys;
}

// Names of the person fields in the property form, which differ from the names in a service reply:
// "id" there is "mid" here, "rmk" is "alias", "cate" is "identityType" and "gov" is "specialType".
// A person field added to the property form has to be added here too.
const std::set<std::string> kPersonKeys = {
    "mid",  "name",  "alias",        "avatarThumbUrl", "avatarOriUrl",       "gender",  "birthday",
    "sign", "title", "identityType", "audioBriefUrl",  "audioBriefDuration", "country", "specialType"};

// Works on a copy, so the shared constant stays as it is for the other cases. A name already among
// the person keys is absorbed by the set without notice.
std::set<std::string> personKeysPlus(std::initializer_list<std::string> more) {
    auto keys = kPersonKeys;
    keys.insert(more);
    return keys;
}

// The fourteen person fields as the service sends them.
json personReply() {
    return {{"id", 42},          {"name", "Ann"},         {"rmk", "Teacher A"},
            {"avatar", "a.jpg"}, {"origavatar", "A.jpg"}, {"gender", 2},
            {"birthday", 86400}, {"sign", "hi"},          {"title", "Coach"},
            {"cate", 2},         {"audiobrief", "v.mp3"}, {"audiolength", 31},
            {"country", "US"},   {"gov", 65794}};
}

// Counterpart of personReply: each expected value is the one sent there. Pass false for withTitle
// when a student class has read a service reply, since those classes leave the title unset.
void expectPerson(const MVUserModel& user, bool withTitle) {
    EXPECT_EQ(user.mid, 42);
    EXPECT_EQ(user.name, "Ann");
    EXPECT_EQ(user.alias, "Teacher A");
    EXPECT_EQ(user.avatarThumbUrl, "a.jpg");
    EXPECT_EQ(user.avatarOriUrl, "A.jpg");
    EXPECT_EQ(user.gender, 2);
    EXPECT_EQ(user.birthday, 86400);
    EXPECT_EQ(user.sign, "hi");
    // The title is compared as an optional, so false demands that it is unset, and an empty text
    // would not pass. The first branch spells out the optional type because a plain literal and
    // nullopt have no common type.
    EXPECT_EQ(user.title, withTitle ? std::optional<std::string>("Coach") : std::nullopt);
    EXPECT_EQ(user.identityType, 2);
    EXPECT_EQ(user.audioBriefUrl, "v.mp3");
    EXPECT_EQ(user.audioBriefDuration, 31);
    EXPECT_EQ(user.country, "US");
    EXPECT_EQ(user.specialType, 65794);
}

} // namespace

// Classes are handed over by their descriptors, so a model is covered here only once it has a line
// of its own.
TEST_F(PeopleModelsTest, EveryFieldRoundTrips) {
    using testing_support::expectEveryFieldRoundTrips;
    expectEveryFieldRoundTrips(MVUserModel::modelClass());
    expectEveryFieldRoundTrips(MVTeacherModel::modelClass());
    expectEveryFieldRoundTrips(MVStudentPriceModel::modelClass());
    expectEveryFieldRoundTrips(MVStudentModel::modelClass());
    expectEveryFieldRoundTrips(MVClockInModel::modelClass());
    expectEveryFieldRoundTrips(MVUserBadgeModel::modelClass());
    expectEveryFieldRoundTrips(MVUserLabelModel::modelClass());
    expectEveryFieldRoundTrips(MVRateDetailModel::modelClass());
    expectEveryFieldRoundTrips(MVPhotoModel::modelClass());
    expectEveryFieldRoundTrips(MVUserInfoManager::modelClass());
}

// A plain user reads the person fields from the top level of the reply, while teacher and student
// read them from the nested "user_info" object and their own fields from the level around it.
TEST_F(PeopleModelsTest, ServerFormsReadThePersonFlatOrUnderUserInfo) {
    auto flat = MVUserModel::modelFromResponseJSONDictionary(personReply());
    ASSERT_TRUE(flat);
    expectPerson(*flat, true);

    // The lists are wrapped in json::array because braces around a single value can be taken as
    // that value itself instead of a list with one item.
    json teacherReply = {{"user_info", personReply()},
                         {"status", 1},
                         {"duration", 7200},
                         {"count", 9},
                         {"score", 9.5},
                         {"curriculumcn", 3},
                         {"livecastcn", 4},
                         {"label", {{"group", "g"}, {"label", "7"}, {"name", "Kids"}}},
                         {"ulabels", json::array({{{"group", "g"}, {"label", "8"}, {"name", "Talk"}}})},
                         {"photocn", 5},
                         {"livecn", 6},
                         {"followers", 70},
                         {"playcn", 8},
                         {"privilege2", 1},
                         {"assign_price", 1.5},
                         {"price", 0.3},
                         {"price_type", 3},
                         {"favorite", 1},
                         {"isfollowed", true},
                         {"isblack", 1},
                         {"colorbar", "Sale"},
                         {"sepscores", json::array({{{"name", "voice"}, {"score", 9}}})}};
    auto teacher = MVTeacherModel::modelFromResponseJSONDictionary(teacherReply);
    ASSERT_TRUE(teacher);
    expectPerson(*teacher, true);
    EXPECT_EQ(teacher->status, 1);
    EXPECT_EQ(teacher->duration, 7200);
    EXPECT_EQ(teacher->evaluateCount, 9);
    EXPECT_EQ(teacher->score, 9.5);
    EXPECT_EQ(teacher->courseNum, 3);
    EXPECT_EQ(teacher->liveNum, 4);
    // "label" is one tag object and "ulabels" a list of them. They fill separate fields, so the
    // two samples carry different ids and names to reveal a mix-up.
    ASSERT_TRUE(teacher->label);
    EXPECT_EQ(teacher->label->name, "Kids");
    ASSERT_EQ(teacher->labels.size(), 1u);
    EXPECT_EQ(teacher->labels[0]->labelID, "8");
    EXPECT_EQ(teacher->labels[0]->groupName, "g");
    EXPECT_EQ(teacher->photoCount, 5);
    EXPECT_EQ(teacher->podcastCount, 6);
    EXPECT_EQ(teacher->followerCount, 70);
    EXPECT_EQ(teacher->audioBriefPlayCount, 8);
    EXPECT_EQ(teacher->verifyStatus, 1);
    // The two prices come from similar keys: "assign_price" fills the nominal price and "price"
    // the deal price.
    EXPECT_EQ(teacher->nominalPrice, 1.5);
    EXPECT_EQ(teacher->dealPrice, 0.3);
    EXPECT_EQ(teacher->priceType, 3);
    // The three switches arrive in different shapes, 1 for "favorite" and "isblack" and true for
    // "isfollowed", and all end up as booleans.
    EXPECT_TRUE(teacher->isFavor);
    EXPECT_TRUE(teacher->isFollowed);
    EXPECT_TRUE(teacher->isBlock);
    EXPECT_EQ(teacher->colorBarText, "Sale");
    ASSERT_TRUE(teacher->rateDetail);
    // The rating detail keeps the received array as raw JSON, so it must equal the whole
    // "sepscores" value, item for item.
    EXPECT_EQ(teacher->rateDetail->rates, teacherReply["sepscores"]);

    // A student reply never sets a headline; a student price item reads its price but never stores it.
    auto student =
        MVStudentModel::modelFromResponseJSONDictionary({{"user_info", personReply()}, {"curriculumbuy", 2}});
    ASSERT_TRUE(student);
    expectPerson(*student, false);
    EXPECT_EQ(student->courseCount, 2);
    auto priced = MVStudentPriceModel::modelFromResponseJSONDictionary({{"user_info", personReply()}, {"price", 2.5}});
    ASSERT_TRUE(priced);
    expectPerson(*priced, false);
    EXPECT_EQ(priced->price, 2.5);
    EXPECT_FALSE(priced->propertyJSONDictionary()->contains("price"));

    // A teacher without "user_info" is nobody with the defaults, its own fields filled.
    auto bare = MVTeacherModel::modelFromResponseJSONDictionary({{"status", 3}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mid, 0);
    // Gender starts at 1, not 0 like the other numbers checked here, so a missing gender cannot be
    // told from a sent 1.
    EXPECT_EQ(bare->gender, 1);
    EXPECT_EQ(bare->identityType, 0);
    EXPECT_EQ(bare->status, 3);
}

// Key sets are compared whole, so both a dropped field and a newly written one fail. That guards
// the stored form against unnoticed changes.
TEST_F(PeopleModelsTest, PropertyFormsHoldExactlyTheirKeys) {
    struct Case {
        const QBModelClass& modelClass;
        std::set<std::string> keys;
    };
    const std::vector<Case> cases = {
        {MVUserModel::modelClass(), kPersonKeys},
        {MVStudentPriceModel::modelClass(), kPersonKeys},
        {MVTeacherModel::modelClass(),
         personKeysPlus(
             {"status",       "duration",     "evaluateCount", "score",        "courseNum",     "liveNum",
              "label",        "labels",       "photoCount",    "podcastCount", "followerCount", "audioBriefPlayCount",
              "verifyStatus", "nominalPrice", "dealPrice",     "priceType",    "isFavor",       "isFollowed",
              "isBlock",      "colorBarText", "rateDetail"})},
        {MVStudentModel::modelClass(),
         personKeysPlus({"duration", "courseCount", "publishNoteCount", "photoCount", "followingCount",
                         "audioBriefPlayCount", "clockIn", "isBlock", "badges"})},
        {MVUserLabelModel::modelClass(), {"groupName", "labelID", "name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modelClass.name());
        auto filled = c.modelClass.create();
        // Fields that are unset are left out of the property form, so an instance straight from
        // create() would show too few keys. Filling it first brings out the complete set.
        qb_detail::fillSample(*filled, 1, 0);
        EXPECT_EQ(peopleKeysOf(*filled->propertyJSONDictionary()), c.keys);
    }

    // Unset texts, the featured tag, the rating detail and the check-in record are left out; numbers, flags
    // and the lists are always written.
    auto emptyTeacher = MVTeacherModel::create()->propertyJSONDictionary();
    // A filled teacher writes 14 person keys and 21 of its own, 35 together. Here 24 remain: eight
    // person texts are missing, and so are "label", "colorBarText" and "rateDetail".
    EXPECT_EQ(peopleKeysOf(*emptyTeacher),
              (std::set<std::string>{
                  "mid",          "gender",     "birthday",      "identityType",  "audioBriefDuration",  "specialType",
                  "status",       "duration",   "evaluateCount", "score",         "courseNum",           "liveNum",
                  "labels",       "photoCount", "podcastCount",  "followerCount", "audioBriefPlayCount", "verifyStatus",
                  "nominalPrice", "dealPrice",  "priceType",     "isFavor",       "isFollowed",          "isBlock"}));
    EXPECT_EQ((*emptyTeacher)["labels"], json::array());
    EXPECT_FALSE(MVStudentModel::create()->propertyJSONDictionary()->contains("clockIn"));

    // A price written as 0.3 reads back as exactly 0.3.
    auto teacher = MVTeacherModel::create();
    teacher->dealPrice = 0.3;
    // The value travels through serialized text and the parser, not just through a JSON object in
    // memory. As 0.3 has no exact binary form, any rounding while writing would break the equality
    // check below.
    auto back = MVTeacherModel::modelFromPropertyJSONDictionary(json::parse(*teacher->propertyJSONData()));
    EXPECT_EQ(back->dealPrice, 0.3);
}

TEST_F(PeopleModelsTest, PropertyMergeKeepsMissingAndMistypedValues) {
    auto user = MVUserModel::modelFromResponseJSONDictionary(personReply());
    // None of the three values has the type of its field, so all are ignored: gender stays 2, the
    // name stays "Ann" and mid stays 42. Even the digits in "9" are not converted here, unlike the
    // text "1" that a service reply may send for "favorite".
    user->mergeValuesFromPropertyJSONDictionary({{"gender", "2x"}, {"name", 5}, {"mid", "9"}});
    expectPerson(*user, true);

    // A teacher's tags and rating detail are replaced even when missing; its promotional text and featured
    // tag are kept.
    auto teacher = MVTeacherModel::create();
    // Every field gets a value other than its default first; otherwise a kept value and a reset
    // one would look the same after the merge.
    teacher->colorBarText = "Sale";
    teacher->label = MVUserLabelModel::create();
    teacher->labels = {MVUserLabelModel::create()};
    teacher->rateDetail = MVRateDetailModel::initWithRates(json::array({1}));
    teacher->mergeValuesFromPropertyJSONDictionary({{"label", "not an object"}});
    EXPECT_EQ(teacher->colorBarText, "Sale");
    EXPECT_TRUE(teacher->label);
    EXPECT_TRUE(teacher->labels.empty());
    // The old detail holding [1] is gone, but the field is not null: a new detail with an empty
    // array takes its place.
    ASSERT_TRUE(teacher->rateDetail);
    EXPECT_EQ(teacher->rateDetail->rates, json::array());

    auto student = MVStudentModel::create();
    student->badges = {MVUserBadgeModel::create()};
    student->mergeValuesFromPropertyJSONDictionary(json::object());
    EXPECT_TRUE(student->badges.empty());
    // A newly created student writes no "clockIn", yet merging even an empty object gives it a
    // record with default values, where the reward is the text "0" and the total the number 0.
    ASSERT_TRUE(student->clockIn);
    EXPECT_EQ(student->clockIn->rewardString, "0");
    EXPECT_EQ(student->clockIn->totalCount, 0);
}

TEST_F(PeopleModelsTest, FlagBytesAndTheirTexts) {
    struct Case {
        // The number packs three one-byte flags, lowest byte first: auth, hat, signed. 65794 is
        // 0x010102, so auth is 2, hat is 1 and signed is 1. In 0x020000 only the third byte is
        // set, which gives signed type 2.
        int64_t gov;
        int auth, hat, signedType;
        // An empty text is expected for values without a wording, such as auth 3 or signed type 2,
        // as well as for 0. The numeric types still report those values unchanged.
        std::string authText, signedText;
    };
    const std::vector<Case> cases = {
        {65794, 2, 1, 1, "小团长", "禾鸥签约教师"},
        {0x7f010102, 2, 1, 1, "小团长", "禾鸥签约教师"}, // bits above 23 change nothing
        {1, 1, 0, 0, "官方客服", ""},
        {3, 3, 0, 0, "", ""},
        {0x020000, 0, 0, 2, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gov);
        auto user = MVUserModel::create();
        user->specialType = c.gov;
        EXPECT_EQ(user->authType(), c.auth);
        EXPECT_EQ(user->hatType(), c.hat);
        EXPECT_EQ(user->signedType(), c.signedType);
        EXPECT_EQ(user->authTypeText(), c.authText);
        EXPECT_EQ(user->signedTypeText(), c.signedText);
    }
}

TEST_F(PeopleModelsTest, NicknamePrefersANonEmptyRemark) {
    auto user = MVUserModel::create();
    // With neither remark nor name set, the result is an empty text, so callers need no check for
    // an unset value.
    EXPECT_EQ(user->nickname(), "");
    user->name = "Ann";
    // The remark is set but empty here, which must count the same as unset, and the name is used.
    user->alias = "";
    EXPECT_EQ(user->nickname(), "Ann");
    user->alias = "Teacher A";
    EXPECT_EQ(user->nickname(), "Teacher A");
    // The real name ignores the remark even while the nickname shows it.
    EXPECT_EQ(user->realname(), "Ann");
}

TEST_F(PeopleModelsTest, EqualityNeedsTheExactClass) {
    auto user = MVUserModel::create();
    auto teacher = MVTeacherModel::create();
    auto otherTeacher = MVTeacherModel::create();
    // All three share one id, so only the class can make the user and the teacher differ. The
    // comparison is tried in both directions below because it has to be symmetric.
    user->mid = teacher->mid = otherTeacher->mid = 5;
    otherTeacher->name = "Other";
    otherTeacher->status = 3;
    EXPECT_FALSE(user->isEqual(*teacher));
    EXPECT_FALSE(teacher->isEqual(*user));
    EXPECT_TRUE(teacher->isEqual(*otherTeacher));
    // Equal objects must have equal hashes or hashed containers would lose them. The hash
    // therefore may not depend on the name or status, which differ here.
    EXPECT_EQ(teacher->hash(), otherTeacher->hash());
    otherTeacher->mid = 6;
    EXPECT_FALSE(teacher->isEqual(*otherTeacher));

    auto tag = MVUserLabelModel::create();
    auto renamed = MVUserLabelModel::create();
    tag->labelID = renamed->labelID = "7";
    tag->name = "Kids";
    renamed->name = "Children";
    EXPECT_TRUE(tag->isEqual(*renamed));
    // Tag ids are compared as text, so "07" and "7" are different tags although they are the same
    // number. The name plays no part in it.
    renamed->labelID = "07";
    EXPECT_FALSE(tag->isEqual(*renamed));
}

TEST_F(PeopleModelsTest, FindsPersonsOfAUsersArray) {
    // The entries use service keys and include the awkward cases: a person with id 0, an item that
    // is no object, and two persons sharing id 7.
    const json users = json::array({{{"id", 0}, {"name", "nobody"}},
                                    "not a person",
                                    {{"id", 7}, {"name", "first"}},
                                    {{"id", 8}, {"name", "eight"}},
                                    {{"id", 7}, {"name", "second"}}});
    // Id 0 stands for nobody, so the lookup finds nothing even though an entry with that id
    // exists.
    EXPECT_FALSE(MVUserModel::userWithId(0, users));
    EXPECT_FALSE(MVUserModel::userWithId(9, users));
    EXPECT_FALSE(MVUserModel::userWithId(7, json::object()));
    auto found = MVUserModel::userWithId(7, users);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "first");
    // Comparing descriptor addresses checks the exact class. The lookup makes a plain user even
    // when called through MVTeacherModel, so its result must not be treated as a teacher.
    EXPECT_EQ(&found->objectClass(), &MVUserModel::modelClass());
    EXPECT_EQ(&MVTeacherModel::userWithId(8, users)->objectClass(), &MVUserModel::modelClass());

    // The result follows the order of the requested ids, not that of the array: 8 comes before 7.
    // Ids 9 and 0 are dropped without leaving a gap, so positions in the two lists need not match.
    auto listed = MVUserModel::usersWithIds({8, 9, 0, 7}, users);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->name, "eight");
    EXPECT_EQ(listed[1]->name, "first");
}

TEST_F(PeopleModelsTest, ConvertsBetweenPersonClasses) {
    auto teacher = MVTeacherModel::modelFromResponseJSONDictionary({{"user_info", personReply()}, {"status", 2}});
    // Without a template argument the target is the plain user class. Only the person fields are
    // carried over, as the key set below confirms.
    auto asUser = MVUserModel::userWithuser(teacher);
    EXPECT_EQ(&asUser->objectClass(), &MVUserModel::modelClass());
    expectPerson(*asUser, true);
    EXPECT_EQ(peopleKeysOf(*asUser->propertyJSONDictionary()), kPersonKeys);

    auto back = MVUserModel::userWithuser<MVTeacherModel>(asUser);
    expectPerson(*back, true);
    // The original teacher had status 2, but a plain user cannot hold it. Going through one and
    // back therefore resets the teacher's own fields to their defaults.
    EXPECT_EQ(back->status, 0);
    auto student = MVUserModel::userWithuser<MVStudentModel>(asUser);
    // Conversion copies the title even into a student, whereas a student read from a service reply
    // has none.
    EXPECT_EQ(student->title, "Coach");
    // A null source still gives an object, filled with defaults, so the result can be used
    // directly.
    EXPECT_EQ(MVUserModel::userWithuser<MVStudentModel>(nullptr)->gender, 1);

    // The card carries the person keys flat, none of the teacher's.
    auto card = teacher->chatContent();
    // The expected names come from the reply and not from kPersonKeys, because the card uses the
    // service names, for example "id" in place of "mid".
    EXPECT_EQ(peopleKeysOf(card), peopleKeysOf(personReply()));
    EXPECT_EQ(card["id"], 42);
}

TEST_F(PeopleModelsTest, FavorIsOnOnlyForTheIntegerOne) {
    struct Case {
        json favorite;
        bool expected;
    };
    // The value is read as an integer and compared with 1, so true and "1" switch the flag on. The
    // number 2 leaves it off, although a plain conversion to bool would turn it on.
    const std::vector<Case> cases = {{1, true},  {true, true},   {"1", true},  {2, false},
                                     {0, false}, {false, false}, {"2", false}, {"x", false}};
    for (const auto& c : cases) {
        // The dump keeps the quotes around texts, which tells the case "1" from the case 1 in a
        // failure message.
        SCOPED_TRACE(c.favorite.dump());
        auto teacher = MVTeacherModel::modelFromResponseJSONDictionary({{"favorite", c.favorite}});
        ASSERT_TRUE(teacher);
        EXPECT_EQ(teacher->isFavor, c.expected);
    }
    EXPECT_FALSE(MVTeacherModel::modelFromResponseJSONDictionary(json::object())->isFavor);
}

TEST_F(PeopleModelsTest, TagsReadEitherKeySet) {
    struct Case {
        json tag;
        // Optionals let a case demand that a field is unset. In the last case the name is the
        // number 3, which is neither turned into text nor a reason to reject the tag.
        std::optional<std::string> group, id, name;
    };
    const std::vector<Case> cases = {
        {{{"group", "g"}, {"label", "7"}, {"name", "Kids"}}, "g", "7", "Kids"},
        {{{"groupName", "g"}, {"labelID", "7"}, {"name", "Kids"}}, "g", "7", "Kids"},
        {{{"name", 3}}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag.dump());
        auto tag = MVUserLabelModel::labelWithAnyForm(c.tag);
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->groupName, c.group);
        EXPECT_EQ(tag->labelID, c.id);
        EXPECT_EQ(tag->name, c.name);
    }
    // Input that is not an object gives no tag at all, while an object with unusable fields still
    // gives one, so callers have to test the pointer.
    EXPECT_FALSE(MVUserLabelModel::labelWithAnyForm(json::array()));
    // The id is present but empty; an unset optional would not compare equal to an empty text.
    EXPECT_EQ(MVUserLabelModel::moreLabel()->labelID, "");
}

TEST_F(PeopleModelsTest, PhotoReadsPlainAddressesAndHasNoDiskForm) {
    auto photo = MVPhotoModel::modelFromResponseJSONDictionary({{"pid", 12}, {"tiny", "t.jpg"}, {"origin", "o.jpg"}});
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->photoId, 12);
    EXPECT_EQ(photo->thumbUrl, "t.jpg");
    EXPECT_EQ(photo->oriUrl, "o.jpg");
    // This model returns nothing for its property form, so code that handles models in general
    // must check the result before dereferencing it.
    EXPECT_FALSE(photo->propertyJSONDictionary());
}
