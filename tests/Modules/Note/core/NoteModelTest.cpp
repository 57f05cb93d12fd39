// The note model: its server and stored forms, the older drafts' photo keys, equality, the note card and the share
// page, and how the detail request tells a deleted note.

#include "Modules/ShellTest.h"

#include "Note/MVNoteModel.h"

#include "Funtion/Photos/QBAssetsHelper.h"
#include "Funtion/Photos/QBLAsset.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Checks how a note is read from JSON and written back, when two notes count as the same, and what
// a note gives to chat and to the share page. Most cases build their notes from literals and look
// at the result at once. The photo case and the detail case are asynchronous: they first set up a
// photo folder or a service reply, then start the call and run the loop until a callback has
// filled a local variable. That variable starts out empty or null, so the wait cannot end before
// the callback has run.
class NoteModelTest : public ShellTest {};

// The id 77 is what a note's "uid" is matched against, and a uid of 5 finds nobody here. The name
// and the alias differ on purpose: a text built from the alias would read "My Amy" and fail the
// card and share checks, which expect "Amy".
json authorList() {
    return json::array({{{"id", 77}, {"name", "Amy"}, {"alias", "My Amy"}, {"avatar", "http://img/amy.jpg"}}});
}

} // namespace

TEST_F(NoteModelTest, ServerFormReadsPicturesAndTheAuthorAndStoredFormKeepsTheLocalFields) {
    // The three picture entries are one good, one with a number for an address and one that is no
    // object at all. Only the last is dropped, so three entries give two pictures.
    const json info = {
        {"lid", 17},
        {"uid", 77},
        {"title", "Animals"},
        {"text", "cat\ndog"},
        {"pictures",
         json::array({{{"tiny", "http://img/t1"}, {"origin", "http://img/o1"}}, {{"tiny", 5}}, "not a picture"})},
        {"ut", 1700000000},
        {"play", 3},
        {"replycn", 2}};
    auto note = MVNoteModel::noteFromServer(info, authorList());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->noteId, 17);
    EXPECT_FALSE(note->isDraft());
    ASSERT_EQ(note->mvImages.size(), 2u);
    EXPECT_EQ(note->mvImages[0]->thumbUrl, "http://img/t1");
    EXPECT_EQ(note->mvImages[0]->oriUrl, "http://img/o1");
    // A picture entry whose addresses are no texts gives a picture without them.
    EXPECT_FALSE(note->mvImages[1]->thumbUrl);
    EXPECT_FALSE(note->mvImages[1]->oriUrl);
    ASSERT_TRUE(note->user);
    EXPECT_EQ(note->user->mid, 77);
    EXPECT_EQ(note->watchCount, 3);
    EXPECT_EQ(note->reviewCount, 2);

    // An author the reply does not list: no user.
    EXPECT_FALSE(MVNoteModel::noteFromServer({{"lid", 1}, {"uid", 5}}, authorList())->user);
    // A reply with no "pictures" key at all gives an empty list, not a failed note.
    EXPECT_TRUE(MVNoteModel::noteFromServer({{"lid", 1}}, json::array())->mvImages.empty());

    // Zero is a value to be stored like any other: "draftId" is among the keys looked for below.
    // The two chat fields are not in the server form, so they are set here by hand.
    note->draftId = 0;
    note->chatId = 9;
    note->chatType = 2;
    // If no stored form came back, this is a null JSON value, which contains no key, so the loop
    // names each missing key instead of ending at the first.
    const auto stored = note->propertyJSONDictionary().value_or(json());
    for (const char* key : {"noteId", "userId", "title", "content", "mvImages", "updateTime", "watchCount",
                            "reviewCount", "draftId", "chatId", "chatType"})
        EXPECT_TRUE(stored.contains(key)) << key;
    // The stored form keeps "userId" but not the author object, which is why the note read back
    // further down has no user.
    EXPECT_FALSE(stored.contains("user"));
    auto back = MVNoteModel::modelFromPropertyJSONDictionary(stored);
    EXPECT_EQ(back->content, "cat\ndog");
    EXPECT_EQ(back->chatId, 9);
    EXPECT_EQ(back->mvImages.size(), 2u);
    EXPECT_FALSE(back->user);
}

TEST_F(NoteModelTest, OlderDraftsPhotoKeysBecomeLocalPicturesOnlyWithoutPictures) {
    // The drafts name photos by library address, so real files have to lie in the folder before
    // the library can give out addresses for them.
    const auto folder = sandboxRoot() / "PhotoLibrary";
    auto library = testing_support::installPhotoLibrary(folder);
    testing_support::writeFile(folder / "a.jpg",
                               testing_support::jpegWithExif(testing_support::quarteredImage(8, 8), {}),
                               testing_support::fileTimeAt(1600000000));
    testing_support::writeFile(folder / "b.jpg",
                               testing_support::jpegWithExif(testing_support::quarteredImage(8, 8), {}),
                               testing_support::fileTimeAt(1500000000));
    // Empty until the callback runs, which tells "no answer yet" from an answer with an empty
    // list.
    std::optional<std::vector<std::shared_ptr<QBLAsset>>> assets;
    QBAssetsHelper::sharedInstance()->getSavedPhotoList([&](const auto& list) { assets = list; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return assets.has_value(); }));
    ASSERT_EQ(assets->size(), 2u);
    // The names a and b follow the place in the returned list. The draft below lists b before a,
    // so its pictures can only come out right if they follow the draft's keys and not the
    // library's order.
    const auto a = *(*assets)[0]->localUrl();
    const auto b = *(*assets)[1]->localUrl();

    // Three keys, one of which names no photo any more: two pictures, in the listed order.
    auto draft = MVNoteModel::modelFromPropertyJSONDictionary(
        {{"draftId", 3}, {"mvImages", json::array()}, {"draftImages", {b, "gone/L0/001", a}}});
    ASSERT_EQ(draft->mvImages.size(), 2u);
    EXPECT_EQ(draft->mvImages[0]->oriUrl, b);
    EXPECT_EQ(draft->mvImages[1]->oriUrl, a);
    EXPECT_TRUE(draft->mvImages[0]->isLocal());
    // Pictures of the newer form win; the keys are never written back.
    auto newer = MVNoteModel::modelFromPropertyJSONDictionary(
        {{"mvImages", {{{"oriUrl", "http://img/x"}, {"thumbUrl", "http://img/y"}}}}, {"draftImages", {a}}});
    // One picture, not two: the old key is ignored as soon as "mvImages" has an entry. In the
    // draft above "mvImages" was there but empty, and the old keys were used.
    ASSERT_EQ(newer->mvImages.size(), 1u);
    EXPECT_EQ(newer->mvImages[0]->oriUrl, "http://img/x");
    EXPECT_FALSE(newer->propertyJSONDictionary()->contains("draftImages"));
}

TEST_F(NoteModelTest, EqualityIsTheExactClassWithTheSameNoteAndDraftIds) {
    // Title and view count are parameters so that pairs can differ in them alone. Neither may
    // change the outcome: 0/3 "one" equals 0/3 "two", and 5/0 with 1 view equals 5/0 with 9.
    auto make = [](int64_t noteId, int64_t draftId, const std::string& title, int64_t views) {
        auto note = MVNoteModel::create();
        note->noteId = noteId;
        note->draftId = draftId;
        note->title = title;
        note->watchCount = views;
        return note;
    };
    struct Case {
        std::shared_ptr<MVNoteModel> a, b;
        bool equal;
    } cases[] = {
        {make(0, 3, "one", 0), make(0, 3, "two", 0), true},
        {make(5, 0, "x", 1), make(5, 0, "x", 9), true},
        {make(0, 3, "x", 0), make(17, 0, "x", 0), false},
        {make(0, 3, "x", 0), make(0, 4, "x", 0), false},
    };
    for (const auto& c : cases) {
        // Asked in both directions, because equality has to be symmetric.
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.a->noteId << "/" << c.a->draftId;
        EXPECT_EQ(c.b->isEqual(*c.a), c.equal);
        // Hashes are compared for equal pairs only; two different notes are allowed to share a
        // hash.
        if (c.equal)
            EXPECT_EQ(c.a->hash(), c.b->hash());
    }
}

TEST_F(NoteModelTest, TheCardAndTheSharePageUseTheAuthorsOwnName) {
    auto note = MVNoteModel::noteFromServer({{"lid", 42}, {"uid", 77}, {"title", "Colours"}}, authorList());
    ASSERT_TRUE(note && note->user);
    EXPECT_EQ(note->chatMessageType(), 14);
    const json card = note->chatContent();
    // With "" as the default, a missing key fails the comparison instead of throwing.
    EXPECT_EQ(card.value("title", ""), "Amy的笔记");
    EXPECT_EQ(card.value("title_en", ""), "Amy's notes");
    EXPECT_EQ(card.value("description", ""), "Colours");
    EXPECT_EQ(card.value("description_en", ""), "Colours");
    EXPECT_EQ(card.value("avatar", ""), "http://img/amy.jpg");
    // The action is compared as a whole, so an extra key in it would fail as well as a wrong id.
    EXPECT_EQ(card["action"], json({{"type", 7}, {"data", {{"note_id", 42}}}}));

    // The base comes without a closing slash; the note adds the path and puts its noteId, 42, in
    // the query.
    EXPECT_EQ(note->shareUrlWithBaseUrl("https://share.example"),
              "https://share.example/vosel/web/share/note/note.html?id=42");
    EXPECT_EQ(note->shareTitle(), "Amy在禾鸥的学习笔记");
    EXPECT_EQ(note->shareDescription(), "Colours");
    EXPECT_EQ(note->shareThumbnailUrl(), "http://img/amy.jpg");

    // Without an author the name is left blank and nothing breaks.
    note->user = nullptr;
    EXPECT_EQ(note->shareTitle(), "在禾鸥的学习笔记");
    EXPECT_FALSE(note->chatContent().contains("avatar"));
}

TEST_F(NoteModelTest, OnlyTheServicesCodeTwoSaysTheNoteIsDeleted) {
    service->on(apiPath("ugc/note/detail"),
                testing_support::FakeReply::envelope({{"ent", {{"info", {{"lid", 8}, {"uid", 77}, {"title", "t"}}}}},
                                                      {"ext", {{"users", authorList()}}}}));
    std::shared_ptr<MVNoteModel> loaded;
    MVNoteModel::getNoteWithNoteId(
        8, [&](const auto& note) { loaded = note; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return loaded != nullptr; }));
    EXPECT_EQ(loaded->user->realname(), "Amy");
    EXPECT_EQ(service->requestsTo(apiPath("ugc/note/detail")).front().json.value_or(json::object()).value("lid", 0), 8);

    struct Case {
        testing_support::FakeReply reply;
        bool deleted;
        std::string message;
    };
    // Both replies are refusals with an empty body and a message. Only the code differs, so it
    // alone must decide between deleted and not.
    const Case cases[] = {
        {testing_support::FakeReply::envelope(json::object(), 2, "gone"), true, "gone"},
        {testing_support::FakeReply::envelope(json::object(), 3, "busy"), false, "busy"},
    };
    for (const auto& c : cases) {
        // Setting a reply for the same path again replaces the one before, so each row gets its
        // own answer.
        service->on(apiPath("ugc/note/detail"), c.reply);
        std::optional<QBError> failed;
        MVNoteModel::getNoteWithNoteId(8, nullptr, [&](const QBError& error) { failed = error; });
        ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
        EXPECT_EQ(MVNoteModel::isNoteDeleted(*failed), c.deleted) << c.message;
        EXPECT_EQ(failed->errMessage.value_or(""), c.message);
    }

    // A transport failure whose code happens to be 2 says nothing of the note.
    QBError transport;
    transport.errorType = QBErrorTypeNetwork;
    // The code is the one that means "deleted" when it comes from the service. Only errorType
    // tells the two apart, so isNoteDeleted has to look at both fields.
    transport.errorCode = MVNoteModel::kDeletedNoteCode;
    EXPECT_FALSE(MVNoteModel::isNoteDeleted(transport));
}
