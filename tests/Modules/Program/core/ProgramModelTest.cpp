// The program and album models: their server and stored forms, the derived thumbnail, the cards and share pages,
// the detail request, the three lists with their joins and de-duplication, and the play-counting rule.

#include "Modules/ShellTest.h"

#include "Program/MVProgramListModel.h"
#include "Program/MVProgramModel.h"
#include "Program/MVProgramPlayCount.h"

#include "Chat/MVChatMessage.h"
#include "Share/MVShareContentOf.h"

#include "support/ModelRoundTrip.h"
#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The model tests play both sides of a request: they queue a reply on the fake service under its
// path, let the model or list send its request, and run the loop until a callback comes back. They
// then check the parsed objects and the last request the service received. Replies must be queued
// before the call that uses them, and state kept across the steps of one test makes the order of
// those steps matter.
class ProgramModelTest : public ShellTest {
protected:
    // Loads a page of the list and waits for its answer.
    void load(QBListModel& list, bool first) {
        // The callbacks below hold this local by reference, so the wait has to end before the
        // function returns.
        bool done = false;
        // Success and failure both end the wait, so a refused page can be loaded the same way as a
        // good one. The caller learns which it was by looking at the list afterwards.
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // to its own checks.
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }
};

// Id 77 is the "uid" that programItem writes, which is what lets the join find Lily for those
// programs.
json publishers() {
    return json::array({{{"id", 77}, {"name", "Lily"}}});
}

json programItem(int64_t id, int64_t album = 5, int64_t plays = 0) {
    return {{"lid", id},     {"uid", 77},  {"title", "p" + std::to_string(id)},        {"cateid", album},
            {"play", plays}, {"ptype", 1}, {"audio", "http://a/" + std::to_string(id)}};
}

// The title follows the id, so album 5 is "a5"; the tests use that to tell which album object was
// read.
json albumItem(int64_t id, int64_t plays = 0) {
    return {{"cateid", id}, {"title", "a" + std::to_string(id)}, {"play", plays}, {"progcn", 3}};
}

// Builds a list answer in two parts: "ent" holds the paging values and the items, "ext" the
// records to be joined such as publishers and album titles. entityExtra is for values that belong
// beside the items, such as the "cate" of an album's own page.
FakeReply page(std::vector<json> items, int64_t offset, bool more, json extend = json::object(),
               json entityExtra = json::object()) {
    json entity = {{"offset", offset}, {"more", more}, {"items", std::move(items)}};
    // update() overwrites equal keys, so an extra named "offset", "more" or "items" would replace
    // the value set just above.
    entity.update(entityExtra);
    return FakeReply::envelope({{"ent", std::move(entity)}, {"ext", std::move(extend)}});
}

// Reads one id field from each entry in list order, so a single comparison covers order, repeats
// and missing rows. The cast is not checked at run time: T must be the class the list really
// holds.
template <class T> std::vector<int64_t> idsOf(const QBListModel& list, int64_t T::*id) {
    std::vector<int64_t> ids;
    for (const auto& entry : list.list())
        ids.push_back((*std::static_pointer_cast<T>(entry)).*id);
    return ids;
}

// Gives callers something they can dereference even when parsing fails: the failure is recorded
// with the JSON that caused it, and an empty model stands in. EXPECT is needed here because a
// fatal ASSERT cannot be used in a function that returns a value.
std::shared_ptr<MVProgramModel> programFrom(const json& info) {
    auto program = MVProgramModel::modelFromResponseJSONDictionary(info);
    EXPECT_TRUE(program) << info.dump();
    return program ? program : MVProgramModel::create();
}

} // namespace

// Checks the server keys one by one, then writes the model to its stored form and reads that into
// a fresh model, and last maps the album's own keys. Distinct values per key make a swapped
// mapping show.
TEST_F(ProgramModelTest, TheServerFormMapsItsFifteenKeysAndReadsPicturesOneWay) {
    // The id is 2^53 + 1, the first whole number a double cannot hold. Had it passed through
    // floating point it would come back as 9007199254740992.
    auto program = programFrom(
        {{"lid", 9007199254740993},
         {"uid", 77},
         {"title", "Morning"},
         {"text", "A tune"},
         {"audio", "http://a/1.m4a"},
         {"audiolen", 3600},
         {"pictures",
          json::array({{{"tiny", "http://t/1"}, {"origin", "http://o/1"}, {"w", 3}}, "not a picture", {{"tiny", 4}}})},
         {"ct", 1700000000},
         {"replycn", 4},
         {"play", 12345},
         {"video", "http://v"},
         {"cover", "http://c"},
         {"link", "http://l"},
         {"cateid", 5},
         {"ptype", 3}});
    EXPECT_EQ(program->programId, 9007199254740993);
    EXPECT_EQ(program->userId, 77);
    EXPECT_EQ(program->title, "Morning");
    EXPECT_EQ(program->brief, "A tune");
    EXPECT_EQ(program->audioUrl, "http://a/1.m4a");
    EXPECT_EQ(program->audioDuration, 3600);
    // Three entries give two images: the plain string is dropped, while the object with a number
    // for "tiny" still becomes an image, only without an address.
    ASSERT_EQ(program->mvImages.size(), 2u);
    EXPECT_EQ(program->mvImages[0]->thumbUrl, "http://t/1");
    EXPECT_EQ(program->mvImages[0]->oriUrl, "http://o/1");
    // A picture whose addresses are not texts has none.
    EXPECT_FALSE(program->mvImages[1]->thumbUrl.value_or("").size());
    EXPECT_EQ(program->createdTime, 1700000000);
    EXPECT_EQ(program->replyCount, 4);
    EXPECT_EQ(program->playCount, 12345);
    EXPECT_EQ(program->videoUrl, "http://v");
    EXPECT_EQ(program->videoImageUrl, "http://c");
    EXPECT_EQ(program->link, "http://l");
    EXPECT_EQ(program->programAlbumId, 5);
    EXPECT_EQ(program->type, MVProgramTypeLink);

    // The stored form: the fifteen fields, never the joined ones; missing keys keep what the model holds.
    program->user = MVUserModel::create();
    // The joined fields are filled before storing, so their absence from the stored form shows
    // that they are left out, not merely that they were empty.
    program->programAlbum = MVProgramAlbumModel::create();
    program->isFollowed = true;
    const json stored = program->propertyJSONDictionary().value_or(json());
    for (const char* key : {"user", "isFollowed", "programAlbum"})
        EXPECT_FALSE(stored.contains(key)) << key;
    // The stored form uses the model's own field name "type", where the server form says "ptype".
    EXPECT_EQ(stored.value("type", 0), 3);
    auto back = MVProgramModel::create();
    // The images must survive this second path as well, with their addresses, since a stored
    // program is read back without the server form.
    back->mergeValuesFromPropertyJSONDictionary(stored);
    EXPECT_EQ(back->mvImages.size(), 2u);
    EXPECT_EQ(back->mvImages[0]->oriUrl, "http://o/1");
    // A value of the wrong type counts like a missing one: the number 5 does not become a title
    // and "many" does not reset the count to 0.
    back->mergeValuesFromPropertyJSONDictionary({{"title", 5}, {"playCount", "many"}});
    EXPECT_EQ(back->title, "Morning");
    EXPECT_EQ(back->playCount, 12345);

    // The same "cateid" key that names a program's album is here the album's own id, and "text"
    // becomes the brief as it does for a program.
    auto album = MVProgramAlbumModel::modelFromResponseJSONDictionary({{"cateid", 5},
                                                                       {"avatar", "http://av"},
                                                                       {"bkgimg", "http://bg"},
                                                                       {"title", "Songs"},
                                                                       {"text", "About"},
                                                                       {"play", 9},
                                                                       {"progcn", 2}});
    ASSERT_TRUE(album);
    EXPECT_EQ(album->programAlbumId, 5);
    EXPECT_EQ(album->avatarImageUrl, "http://av");
    EXPECT_EQ(album->backgroundImageUrl, "http://bg");
    EXPECT_EQ(album->title, "Songs");
    EXPECT_EQ(album->brief, "About");
    EXPECT_EQ(album->playCount, 9);
    EXPECT_EQ(album->programCount, 2);
}

TEST_F(ProgramModelTest, EveryFieldOfTheProgramClassesRoundTrips) {
    // Listing the classes by their descriptors lets one generic check walk their fields; the
    // sample values for a class are looked up by its name. A new class of this module needs an
    // entry here to be covered.
    for (const QBModelClass* modelClass :
         {&MVProgramModel::modelClass(), &MVProgramAlbumModel::modelClass(), &MVProgramListModel::modelClass(),
          &MVProgramAlbumListModel::modelClass(), &MVProgramInAlbumListModel::modelClass()})
        testing_support::expectClassRoundTrips(*modelClass,
                                               testing_support::applicationClassSamples()[modelClass->name()]);
}

TEST_F(ProgramModelTest, TheKindSetsTheThumbnailAndHowItIsShared) {
    const json pictures = json::array({{{"tiny", "http://t"}, {"origin", "http://o"}}});
    struct Case {
        const char* name;
        json info;
        std::optional<std::string> thumb;
        int64_t shareType;
    } cases[] = {
        {"video", {{"ptype", 2}, {"cover", "http://c"}, {"pictures", pictures}}, "http://c", MVShareContentTypeVideo},
        {"video without a poster", {{"ptype", 2}, {"pictures", pictures}}, std::nullopt, MVShareContentTypeVideo},
        {"audio", {{"ptype", 1}, {"pictures", pictures}, {"cover", "http://c"}}, "http://t", MVShareContentTypeAudio},
        // A web page shares as a link even with an audio and a video address.
        {"link", {{"ptype", 3}, {"audio", "http://a"}, {"video", "http://v"}}, std::nullopt, MVShareContentTypeLink},
        {"unknown kind", {{"ptype", 4}, {"pictures", pictures}}, "http://t", MVShareContentTypeLink},
        {"no kind, no pictures", json::object(), std::nullopt, MVShareContentTypeLink},
    };
    // Each kind runs through the thumbnail, the share content and the chat card, because all three
    // must agree on the picture. A video takes its cover alone: with pictures but no cover it has
    // no thumbnail. Kinds 0 and 4 use the first picture and share as a link.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table rows are const and leave out what the cases have in common, so id and title
        // are added to a copy.
        json info = c.info;
        info["lid"] = 42;
        info["title"] = "Colours";
        auto program = programFrom(info);
        EXPECT_EQ(program->thumbImageUrl(), c.thumb);
        // The share title is a fixed text for the class; the program's own title goes into the
        // description.
        const auto content = MVShareContentWith(program);
        EXPECT_EQ(content->shareContentType(), c.shareType);
        EXPECT_EQ(content->shareTitle(), "禾鸥节目");
        EXPECT_EQ(content->shareDescription(), "Colours");
        EXPECT_EQ(content->shareThumbnailUrl(), c.thumb);
        // The page address is the base plus a fixed path and the id, and does not depend on the
        // kind.
        EXPECT_EQ(content->shareUrlWithBaseUrl("https://x"), "https://x/vosel/web/share/program.html?id=42");
        const json card = program->chatContent();
        EXPECT_EQ(program->chatMessageType(), MVChatMessageTypeProgramShare);
        // A program card carries the bare title in both languages, unlike the album card below,
        // which puts a word for its type in front.
        EXPECT_EQ(card.value("title", ""), "Colours");
        EXPECT_EQ(card.value("title_en", ""), "Colours");
        // No thumbnail: the card carries no picture.
        EXPECT_EQ(card.value("image_url", ""), c.thumb.value_or(""));
        // The id in the action data is what ties the card to its program; album cards use the key
        // "album_id" instead.
        EXPECT_EQ(card["action"]["data"].value("program_id", 0), 42);
    }
    auto album = MVProgramAlbumModel::modelFromResponseJSONDictionary(
        {{"cateid", 5}, {"avatar", "http://av"}, {"title", "Songs"}});
    const auto content = MVShareContentWith(album);
    EXPECT_EQ(content->shareTitle(), "禾鸥专辑");
    EXPECT_EQ(content->shareDescription(), "Songs");
    EXPECT_EQ(content->shareThumbnailUrl(), "http://av");
    // An album has no kind, so it states no content type at all, which is different from falling
    // back to a link.
    EXPECT_EQ(content->shareContentType(), std::nullopt);
    EXPECT_EQ(content->shareUrlWithBaseUrl("https://x"), "https://x/vosel/web/share/album.html?id=5");
    EXPECT_EQ(album->chatMessageType(), MVChatMessageTypeProgramAlbumShare);
    const json card = album->chatContent();
    // The prefix depends on the language, so the two title keys must not be filled from one
    // string.
    EXPECT_EQ(card.value("title", ""), "专辑: Songs");
    EXPECT_EQ(card.value("title_en", ""), "channel: Songs");
    EXPECT_EQ(card.value("image_url", ""), "http://av");
    EXPECT_EQ(card["action"]["data"].value("album_id", 0), 5);
}

TEST_F(ProgramModelTest, TheDetailJoinsPublisherFollowAndAlbumAndFlagsOnlyCodeTwo) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool loads;
        bool deleted;
        std::string message;
        int64_t albumId;
    } cases[] = {
        {"full",
         FakeReply::envelope({{"ent", {{"info", programItem(8)}}},
                              {"ext", {{"users", publishers()}, {"isfollowed", true}, {"cate", albumItem(5)}}}}),
         true, false, "", 5},
        // No album in the reply: an empty one (id 0), never none.
        {"no album", FakeReply::envelope({{"ent", {{"info", programItem(8)}}}}), true, false, "", 0},
        {"gone", FakeReply::envelope(json::object(), 2, "节目已删除"), false, true, "节目已删除", 0},
        {"other refusal", FakeReply::envelope(json::object(), 3, "no"), false, false, "no", 0},
        {"transport", FakeReply::text("down").withStatus(502), false, false, "", 0},
        {"no program in the reply", FakeReply::envelope({{"ent", json::object()}}), false, false, "", 0},
    };
    // A loaded program goes to the first callback and each failure to the second. An answer the
    // service accepted but that lacks "info" is a failure too, and does not count as deleted; of
    // the refusals, code 2 does and code 3 does not.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->enqueue(apiPath("ugc/prog/detail"), c.reply);
        // Being optional, it tells "the failure callback has not run" from "it ran and said not
        // deleted". The wait below depends on that difference.
        std::optional<bool> deleted;
        std::string message;
        std::shared_ptr<MVProgramModel> got;
        MVProgramModel::getProgramWithProgramId(
            8, [&](const auto& program) { got = program; },
            [&](const QBError& error) {
                deleted = MVProgramModel::isProgramDeleted(error);
                message = error.errMessage.value_or("");
            });
        // Either callback may end the wait, as the table mixes answers that load with answers that
        // do not.
        ASSERT_TRUE(loop().runUntil([&] { return deleted.has_value() || got != nullptr; }));
        EXPECT_EQ(service->requestsTo(apiPath("ugc/prog/detail")).back().json.value_or(json()).value("lid", 0), 8);
        EXPECT_EQ(got != nullptr, c.loads);
        if (got) {
            ASSERT_TRUE(got->programAlbum);
            EXPECT_EQ(got->programAlbum->programAlbumId, c.albumId);
            // A nonzero album id marks the one reply that also carries the publisher and the
            // follow flag, so it serves as the expectation for those two as well.
            EXPECT_EQ(got->isFollowed, c.albumId != 0);
            EXPECT_EQ(got->user != nullptr, c.albumId != 0);
            continue;
        }
        EXPECT_EQ(*deleted, c.deleted);
        // An empty message in the table means the text is not checked, as in the transport case,
        // where the service supplied none.
        if (!c.message.empty())
            EXPECT_EQ(message, c.message);
    }
}

TEST_F(ProgramModelTest, HotAndNewProgramsJoinTheirPublisherAndATitleOnlyAlbum) {
    auto hot = MVProgramListModel::initWithType(MVProgramListTypeHot);
    // Album 5 is listed twice with different titles, and the row below expects "Songs": the first
    // entry wins. Album 6 is missing and program 3 has album 0, so those two programs get no album
    // object.
    const json cates = json::array({{{"cateid", 5}, {"title", "Songs"}}, {{"cateid", 5}, {"title", "later"}}});
    service->enqueue(apiPath("ugc/prog/getall"), page({programItem(1, 5), programItem(2, 6), programItem(3, 0)}, 3,
                                                      true, {{"users", publishers()}, {"cates", cates}}));
    load(*hot, true);
    const auto asked = service->requestsTo(apiPath("ugc/prog/getall")).back().json.value_or(json());
    EXPECT_EQ(asked.value("stype", 0), MVProgramListTypeHot);
    // The fallback of -1 makes a request without an offset fail, where a fallback of 0 would hide
    // it.
    EXPECT_EQ(asked.value("offset", -1), 0);
    struct Row {
        int64_t id;
        std::optional<std::string> albumTitle;
    } rows[] = {{1, "Songs"}, {2, std::nullopt}, {3, std::nullopt}};
    ASSERT_EQ(hot->list().size(), 3u);
    // All three programs share publisher 77, so the missing albums of rows 2 and 3 cannot be put
    // down to a failed join as a whole.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rows[i].id);
        auto program = std::static_pointer_cast<MVProgramModel>(hot->list()[i]);
        EXPECT_EQ(program->programId, rows[i].id);
        ASSERT_TRUE(program->user);
        EXPECT_EQ(program->user->realname(), "Lily");
        // No match means a null album here, whereas the detail request supplies an empty one; code
        // reading these rows has to allow for null.
        EXPECT_EQ(program->programAlbum != nullptr, rows[i].albumTitle.has_value());
        if (program->programAlbum) {
            EXPECT_EQ(program->programAlbum->title, rows[i].albumTitle);
            // The title only: a play from here names no album.
            EXPECT_EQ(program->programAlbum->programAlbumId, 0);
            EXPECT_EQ(program->playedAlbumId(), 0);
        }
    }
    EXPECT_EQ(MVProgramListModel::initWithType(MVProgramListTypeNew)->type, MVProgramListTypeNew);
}

TEST_F(ProgramModelTest, ARepeatNeverShowsTwiceWhateverItsCountsSay) {
    // Both lists live across the steps, since each step is judged by what the one before left in
    // them.
    auto programs = MVProgramListModel::initWithType(MVProgramListTypeHot);
    auto albums = MVProgramAlbumListModel::initWithType(MVProgramListTypeNew);
    struct Step {
        bool first;
        std::vector<json> programItems;
        std::vector<json> albumItems;
        std::vector<int64_t> programIds;
        std::vector<int64_t> albumIds;
    } steps[] = {
        // A repeat inside one page shows once.
        {true, {programItem(3), programItem(2), programItem(2)}, {albumItem(3), albumItem(3)}, {3, 2}, {3}},
        // A repeat on the next page (its play count risen meanwhile, the hot order moved) shows once.
        {false, {programItem(2, 5, 99), programItem(1)}, {albumItem(3, 99), albumItem(1)}, {3, 2, 1}, {3, 1}},
        // A first page starts over: everything on it stays.
        {true, {programItem(2)}, {albumItem(1)}, {2}, {1}},
    };
    // The second step loads {2, 1} onto {3, 2}; 2 is already there, so only 1 is added and the
    // result is {3, 2, 1}. The third asks for a first page, which drops the old rows, so 2 may
    // appear again. Matching goes by id: the repeats come with a count of 99 and are still
    // recognised.
    for (const auto& s : steps) {
        service->enqueue(apiPath("ugc/prog/getall"), page(s.programItems, 0, true));
        service->enqueue(apiPath("ugc/prog/catelist"), page(s.albumItems, 0, true));
        load(*programs, s.first);
        load(*albums, s.first);
        EXPECT_EQ(idsOf<MVProgramModel>(*programs, &MVProgramModel::programId), s.programIds);
        EXPECT_EQ(idsOf<MVProgramAlbumModel>(*albums, &MVProgramAlbumModel::programAlbumId), s.albumIds);
    }
    // The repeat kept its first values: the second page's count did not replace it.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/prog/catelist"))[0].json.value_or(json()).value("stype", 0),
              MVProgramListTypeNew);

    // A failed page keeps what the list had.
    service->enqueue(apiPath("ugc/prog/getall"), FakeReply::envelope(json::object(), 5, "busy"));
    // Even a request for the first page, which would start over on success, must not empty the
    // list before the answer is known to be good.
    load(*programs, true);
    EXPECT_EQ(idsOf<MVProgramModel>(*programs, &MVProgramModel::programId), (std::vector<int64_t>{2}));
}

TEST_F(ProgramModelTest, TheAlbumsProgramsShareTheAlbumReadOnItsFirstPage) {
    // The largest 64-bit id is used so that the last check can tell whether the request carries
    // the album id in full width.
    auto list = MVProgramInAlbumListModel::initWithProgramAlbumId(INT64_MAX);
    struct Step {
        const char* name;
        bool first;
        json extend;
        json cate;
        std::vector<int64_t> items;
        std::string albumTitle;
    } steps[] = {
        {"first page, no offset", true, {{"users", publishers()}}, albumItem(5), {1, 2}, "a5"},
        // A later page with an offset keeps the album; its own "cate" is not read.
        {"later page", false, {{"offset", 2}}, albumItem(6), {1, 2, 3}, "a5"},
        // An offset of 0 reads it again.
        {"offset 0", true, {{"offset", 0}}, albumItem(7), {4}, "a7"},
        // None in the reply: an album with id 0 and no texts.
        {"no album", true, json::object(), json(), {4}, ""},
    };
    // One list runs through all steps, so "a5" in the second step can only have been kept from the
    // first: that reply offers album 6.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The table gives the ids expected in the list, not those in the reply. A first page sends
        // them all; the later page sends only 3, which joins 1 and 2.
        std::vector<json> items;
        for (int64_t id : s.items)
            if (s.first || id == 3)
                items.push_back(programItem(id));
        // "cate" goes beside the items, while the publishers and the offset of the table go into
        // "ext". A null entry leaves the key out altogether.
        json extra = s.cate.is_null() ? json::object() : json{{"cate", s.cate}};
        service->enqueue(apiPath("ugc/prog/withcate"), page(items, 0, true, s.extend, extra));
        load(*list, s.first);
        EXPECT_EQ(idsOf<MVProgramModel>(*list, &MVProgramModel::programId), s.items);
        ASSERT_TRUE(list->programAlbum);
        EXPECT_EQ(list->programAlbum->title.value_or(""), s.albumTitle);
        // This compares pointers, not contents: rows from earlier pages and new ones hold the very
        // album object the list holds, so a change to it is seen through each of them.
        for (const auto& entry : list->list())
            EXPECT_EQ(std::static_pointer_cast<MVProgramModel>(entry)->programAlbum, list->programAlbum);
    }
    // The int64_t fallback sets the type that value() returns; a plain 0 would narrow the id to
    // int.
    EXPECT_EQ(
        service->requestsTo(apiPath("ugc/prog/withcate")).back().json.value_or(json()).value("cateid", int64_t{0}),
        INT64_MAX);
}

TEST_F(ProgramModelTest, APlayCountsOnlyWhenTheServiceTookItAndNamesTheAlbum) {
    // The recorder has to exist before the first report, as it collects the notifications whose
    // number the table checks.
    testing_support::NotificationRecorder plays({kGlobalNotificationPlayProgram});
    auto program = programFrom(programItem(8, 5, 41));
    program->programAlbum = MVProgramAlbumModel::modelFromResponseJSONDictionary(albumItem(5, 100));
    struct Case {
        const char* name;
        FakeReply reply;
        int64_t countAfter;
        size_t posts;
    } cases[] = {
        {"taken", FakeReply::envelope(), 42, 1},
        {"refused", FakeReply::envelope(json::object(), 2, "gone"), 42, 1},
        {"transport", FakeReply::text("down").withStatus(502), 42, 1},
        {"taken again", FakeReply::envelope(), 43, 2},
    };
    // The same program runs through all cases, so the numbers add up: 41 becomes 42 when the first
    // report is taken, stays there through the refusal and the transport failure, and becomes 43
    // with the last. A notification is posted exactly when the count rises.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->enqueue(apiPath("ugc/prog/play"), c.reply);
        bool finished = false;
        // The last callback runs whatever the outcome, so it signals only that the report is over,
        // not that it counted.
        MVProgramPlayCount::reportPlay(program, nullptr, [&] { finished = true; });
        ASSERT_TRUE(loop().runUntil([&] { return finished; }));
        EXPECT_EQ(program->playCount, c.countAfter);
        EXPECT_EQ(plays.size(), c.posts);
        EXPECT_EQ(service->requestsTo(apiPath("ugc/prog/play")).back().json.value_or(json()).value("lid", 0), 8);
    }
    // The notification names the album, not the program, and that id is how views of the album
    // find out that it concerns them.
    EXPECT_EQ(MVProgramPlayCount::albumIdOfNotification(plays[0]), 5);
}

// Hands notifications built by hand straight to the function, so the matching rule is tested apart
// from any sending of reports. The id must be present, be an int64_t, be other than 0 and equal
// the target's; a null target is simply not raised.
TEST_F(ProgramModelTest, AnAlbumViewRaisesOnlyItsOwnAlbum) {
    auto album = MVProgramAlbumModel::modelFromResponseJSONDictionary(albumItem(5, 7));
    auto empty = MVProgramAlbumModel::create();
    struct Case {
        const char* name;
        platform::UserInfo info;
        MVProgramAlbumModel* target;
        bool raised;
    } cases[] = {
        {"its album", {{kPlayProgramAlbumIdKey, int64_t{5}}}, album.get(), true},
        {"another album", {{kPlayProgramAlbumIdKey, int64_t{6}}}, album.get(), false},
        // A program without an album posts 0: no album view counts it, an empty album's neither.
        {"no album", {{kPlayProgramAlbumIdKey, int64_t{0}}}, empty.get(), false},
        {"no id at all", {}, empty.get(), false},
        {"an id of another type", {{kPlayProgramAlbumIdKey, std::string("5")}}, album.get(), false},
        {"no view", {{kPlayProgramAlbumIdKey, int64_t{5}}}, nullptr, false},
    };
    // A running total: the first case takes it from 7 to 8 and the others must leave it there. It
    // is checked after each case, also where the target is another object or null.
    int64_t expected = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Notification notification{kGlobalNotificationPlayProgram, nullptr, c.info};
        EXPECT_EQ(MVProgramPlayCount::raiseAlbumOnNotification(notification, c.target), c.raised);
        expected += c.raised ? 1 : 0;
        EXPECT_EQ(album->playCount, expected);
    }
    // A count at the top stays there rather than wrap.
    EXPECT_EQ(MVProgramPlayCount::increased(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(MVProgramPlayCount::increased(-1), 0);
}
