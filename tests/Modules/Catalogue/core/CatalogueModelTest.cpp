// Subjects, sub-subjects and groups: their two forms, equality, share texts and chat cards.

#include "Modules/ShellTest.h"

#include "Catalogue/MVCourseGroupSharing.h"
#include "Catalogue/MVCourseSubjectAndGroupModel.h"
#include "Catalogue/MVCourseSubjectSharing.h"

#include "Routing/MVActionModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks how subjects and groups move between the server's JSON, the typed model and the stored
// JSON, and how the sharing objects turn a model into link texts and chat cards. The two fixtures
// are in the server form and are compared whole with what the models write back, so a key added
// here must be one that the model both reads and writes. The last two tests leave sharing aside:
// one searches a raw server array, the other loads the head rows through the fake service, whose
// reply is awaited by running the loop.
const json kSubjectServer = {
    {"ccid", 6},
    {"title", "自然拼读"},
    {"brief", "Letters and sounds."},
    {"avatar", "https://img.example/s.png"},
    {"bkgimg", "https://img.example/cover.png"},
    {"cn", 12},
    {"subCategorys", json::array({{{"csid", 61}, {"title", "字母"}, {"duration", 1200}},
                                  {{"csid", 62}, {"title", "拼读规则"}, {"duration", 1800}}})}};
// A group is identified by the text in gtype, where a subject has the number in ccid. The equality
// and link tests below depend on that difference.
const json kGroupServer = {{"gtype", "starter"},
                           {"title", "零基础入门"},
                           {"brief", "From scratch."},
                           {"avatar", "https://img.example/g.png"},
                           {"bkgimg", "https://img.example/gc.png"},
                           {"cn", 3}};

using CatalogueModelTest = ShellTest;

} // namespace

TEST_F(CatalogueModelTest, SubjectsKeepBothFormsThroughARoundTrip) {
    auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(kSubjectServer);
    ASSERT_TRUE(subject);
    ASSERT_EQ(subject->subSubjects.size(), 2u);
    EXPECT_EQ(subject->subSubjects[1]->subsubjectId, 62);
    EXPECT_EQ(subject->subSubjects[1]->duration, 1800);

    // A missing result becomes JSON null, on which contains is false, so the key checks fail by
    // name instead of reading an empty optional.
    const json stored = subject->propertyJSONDictionary().value_or(json());
    // The stored form has key names of its own: what the server calls ccid, bkgimg and cn is kept
    // as subjectId, coverImageUrl and courseNum.
    for (const char* key :
         {"subjectId", "title", "brief", "thumbImageUrl", "coverImageUrl", "courseNum", "subSubjects"})
        EXPECT_TRUE(stored.contains(key)) << key;
    // The whole object is compared, so an extra stored key fails as well. The server's csid 61
    // turns into subsubjectId 61, while title and duration keep their names.
    EXPECT_EQ(stored["subSubjects"][0], (json{{"subsubjectId", 61}, {"title", "字母"}, {"duration", 1200}}));
    auto restored = MVCourseSubjectModel::modelFromPropertyJSONDictionary(stored);
    EXPECT_EQ(restored->propertyJSONDictionary(), stored);
    EXPECT_EQ(restored->responseJSONDictionary(), subject->responseJSONDictionary());
    // Going back to the server form must give exactly the fixture, with no key lost and none
    // added.
    EXPECT_EQ(*subject->responseJSONDictionary(), kSubjectServer);

    // No sub-subjects is an empty list, from either form.
    json bare = kSubjectServer;
    bare["subCategorys"] = json::array();
    EXPECT_TRUE(MVCourseSubjectModel::modelFromResponseJSONDictionary(bare)->subSubjects.empty());
    json storedBare = stored;
    storedBare.erase("subSubjects");
    // The model still holds two sub-subjects when the merge runs, which shows that an absent key
    // clears the list rather than leaving the old entries in place.
    restored->mergeValuesFromPropertyJSONDictionary(storedBare);
    EXPECT_TRUE(restored->subSubjects.empty());
    EXPECT_EQ(restored->title, "自然拼读");
}

// A new title leaves two subjects equal, and a new courseNum two groups, so isEqual cannot tell a
// caller that the content of either was edited. Sub-subjects are the exception, as a changed
// duration makes them differ.
TEST_F(CatalogueModelTest, EqualityFollowsTheIdOfEachKind) {
    auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(kSubjectServer);
    auto renamed = MVCourseSubjectModel::modelFromResponseJSONDictionary(kSubjectServer);
    renamed->title = "Phonics";
    EXPECT_TRUE(subject->isEqual(*renamed));
    renamed->subjectId = 7;
    EXPECT_FALSE(subject->isEqual(*renamed));

    auto group = MVCourseGroupModel::modelFromResponseJSONDictionary(kGroupServer);
    auto other = MVCourseGroupModel::modelFromResponseJSONDictionary(kGroupServer);
    other->courseNum = 99;
    EXPECT_TRUE(group->isEqual(*other));
    // Group ids are case-sensitive: "starter" and "Starter" are two different groups.
    other->groupType = "Starter";
    EXPECT_FALSE(group->isEqual(*other));
    // The group takes the same double conversion as the subject above, server to stored and back,
    // and must end as the fixture it began with.
    EXPECT_EQ(
        MVCourseGroupModel::modelFromPropertyJSONDictionary(*group->propertyJSONDictionary())->responseJSONDictionary(),
        kGroupServer);

    // Sub-subjects compare every field.
    auto a = subject->subSubjects[0];
    // Passing through the stored form yields a separate object, so setting its duration to 1
    // leaves the 1200 in the original alone.
    auto b = MVCourseSubSubjectModel::modelFromPropertyJSONDictionary(*a->propertyJSONDictionary());
    EXPECT_TRUE(a->isEqual(*b));
    b->duration = 1;
    EXPECT_FALSE(a->isEqual(*b));
}

// A share keeps hold of the model instead of copying its texts, so a title or group id changed
// after the share was made appears in the next call. Storing the texts at construction would break
// the checks that follow each change.
TEST_F(CatalogueModelTest, SharesAreLinksWithTheTextsOfTheModelAtThatMoment) {
    auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(kSubjectServer);
    MVCourseSubjectSharing subjectShare(subject);
    auto fields = subjectShare.shareFieldsWithBaseUrl("https://share.example");
    EXPECT_EQ(fields.title, "禾鸥《自然拼读》课程推荐");
    EXPECT_EQ(fields.description, "Letters and sounds.");
    EXPECT_EQ(fields.url, "https://share.example/vosel/web/share/coursetype.html?id=6");
    // A subject is pictured by its bkgimg, while the group further down is pictured by its avatar.
    EXPECT_EQ(fields.thumbnailUrl, "https://img.example/cover.png");
    subject->title = "口语";
    EXPECT_EQ(subjectShare.shareTitle(), "禾鸥《口语》课程推荐");

    auto group = MVCourseGroupModel::modelFromResponseJSONDictionary(kGroupServer);
    MVCourseGroupSharing groupShare(group);
    EXPECT_EQ(groupShare.shareTitle(), "禾鸥专题课程《零基础入门》");
    EXPECT_EQ(groupShare.shareDescription(), "From scratch.");
    EXPECT_EQ(groupShare.shareThumbnailUrl(), "https://img.example/g.png");
    EXPECT_EQ(groupShare.shareUrlWithBaseUrl("https://share.example"),
              "https://share.example/vosel/web/share/courselist.html?type=starter");
    // A group id that is no plain word stays one query value.
    group->groupType = "a&b=c#d 课";
    // Here & becomes %26, = becomes %3D, # becomes %23, the space %20, and 课 its three UTF-8 bytes
    // E8 AF BE. Left raw, the & would begin a second parameter and the # would move the rest into
    // the fragment.
    EXPECT_EQ(groupShare.shareUrlWithBaseUrl("https://s"),
              "https://s/vosel/web/share/courselist.html?type=a%26b%3Dc%23d%20%E8%AF%BE");

    // Nothing to share still answers texts.
    EXPECT_EQ(MVCourseSubjectSharing(nullptr).shareTitle(), "禾鸥《》课程推荐");
    // The type key stays in the link with an empty value, and the base URL is put in front just as
    // given.
    EXPECT_EQ(MVCourseGroupSharing(nullptr).shareUrlWithBaseUrl("b"), "b/vosel/web/share/courselist.html?type=");
}

// Each card's action is read back through MVActionModel, so the nested payload is checked along
// with the texts. The subject travels under "category" and the group under "spec", both in the
// server form, and a reader has to use the matching key.
TEST_F(CatalogueModelTest, ChatCardsOpenTheSubjectOrGroupTheyCarry) {
    auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(kSubjectServer);
    MVCourseSubjectSharing subjectShare(subject);
    EXPECT_EQ(subjectShare.chatMessageType(), 20);
    json card = subjectShare.chatContent();
    EXPECT_EQ(card["title"], "禾鸥《自然拼读》课程推荐");
    // The fields ending in _en repeat the same text; they hold no translation.
    EXPECT_EQ(card["title_en"], card["title"]);
    EXPECT_EQ(card["description"], "Letters and sounds.");
    EXPECT_EQ(card["description_en"], "Letters and sounds.");
    EXPECT_EQ(card["avatar"], "https://img.example/cover.png");
    auto action = MVActionModel::initWithJSONDictionary(card["action"]);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->type(), MVActionTypeCourseSubject);
    auto carried = MVCourseSubjectModel::modelFromResponseJSONDictionary(action->dataDic().at("category"));
    EXPECT_EQ(carried->subjectId, 6);
    ASSERT_EQ(carried->subSubjects.size(), 2u);
    EXPECT_EQ(carried->subSubjects[0]->title, "字母");

    auto group = MVCourseGroupModel::modelFromResponseJSONDictionary(kGroupServer);
    MVCourseGroupSharing groupShare(group);
    EXPECT_EQ(groupShare.chatMessageType(), 19);
    card = groupShare.chatContent();
    EXPECT_EQ(card["title"], "禾鸥专题课程《零基础入门》");
    EXPECT_EQ(card["title_en"], card["title"]);
    EXPECT_EQ(card["avatar"], "https://img.example/g.png");
    action = MVActionModel::initWithJSONDictionary(card["action"]);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->type(), MVActionTypeCourseGroup);
    EXPECT_EQ(action->dataDic().at("spec"), kGroupServer);

    // A subject without a brief leaves the card's description out rather than writing null.
    subject->brief.reset();
    // The card is built again on this call, so it sees the brief that was just removed from the
    // shared model.
    EXPECT_FALSE(subjectShare.chatContent().contains("description"));
}

TEST_F(CatalogueModelTest, SubjectLookUpInAServerArray) {
    const json subjects = json::array({{{"ccid", 1}, {"title", "口语"}},
                                       "not a subject",
                                       {{"ccid", 3}, {"title", "阅读"}},
                                       {{"ccid", 3}, {"title", "again"}}});
    // The string element is skipped without ending the search, and of the two entries with id 3
    // the first one wins.
    EXPECT_EQ(courseSubjectWithId(3, subjects)->title, "阅读");
    // An entry without a ccid must not answer to id 0, as it would if the missing number were
    // simply read as zero.
    EXPECT_FALSE(courseSubjectWithId(0, json::array({{{"title", "no id"}}})));
    EXPECT_FALSE(courseSubjectWithId(4, subjects));
    EXPECT_FALSE(courseSubjectWithId(1, json::object()));
}

TEST_F(CatalogueModelTest, HeadDataReplacesAllThreeRowsOrKeepsThem) {
    auto head = MVCourseSubjectAndGroupModel::create();
    // The same group is sent twice in spec1 and both copies are kept, so this row does not drop
    // repeats. The wrong kind of value in spec2 gives an empty row and leaves the other two
    // usable.
    service->enqueue(apiPath("ugc/curriculum/group/spec"),
                     FakeReply::envelope({{"ent",
                                           {{"cate", json::array({kSubjectServer})},
                                            {"spec1", json::array({kGroupServer, kGroupServer})},
                                            {"spec2", "not an array"}}}}));
    // Both callbacks set the flag, so a failed load shows up in the row checks instead of as a
    // timeout.
    bool done = false;
    head->getCourseSubjectAndGroupWithSuccess([&] { done = true; }, [&](const QBError&) { done = true; });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    ASSERT_EQ(head->subjects.size(), 1u);
    EXPECT_EQ(head->group1.size(), 2u);
    EXPECT_TRUE(head->group2.empty());
    auto sent = service->requestsTo(apiPath("ugc/curriculum/group/spec"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->value("version", 0), 1);

    service->enqueue(apiPath("ugc/curriculum/group/spec"), FakeReply::envelope(nullptr, 5, "暂时不可用"));
    std::string message;
    // Without this reset the next wait would end at once on the flag left from the first load.
    done = false;
    head->getCourseSubjectAndGroupWithSuccess([&] { done = true; },
                                              [&](const QBError& error) {
                                                  message = error.errMessage.value_or("");
                                                  done = true;
                                              });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(message, "暂时不可用");
    // The rows were filled by the first load, so unchanged sizes show that an error reply does not
    // clear them.
    EXPECT_EQ(head->subjects.size(), 1u);
    EXPECT_EQ(head->group1.size(), 2u);
}
