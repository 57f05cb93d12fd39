// The podcast model: its server and stored forms, the kind it derives, equality, the card and the share page, the
// detail request's deleted flag, and the two plain lists with the page handling every podcast list shares.

#include "Modules/ShellTest.h"

#include "Podcast/MVPodcastHasNewManager.h"
#include "Podcast/MVPodcastListModel.h"
#include "Podcast/MVPodcastModel.h"
#include "Podcast/MVTeacherPodcastManager.h"

#include "Share/MVShareContentOf.h"

#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class PodcastModelTest : public ShellTest {};

json modelAuthors() {
    return json::array({{{"id", 77}, {"name", "Lily"}, {"alias", "Miss Lily"}, {"avatar", "http://img/lily.jpg"}}});
}

std::shared_ptr<MVPodcastModel> podcastFrom(const json& info) {
    auto podcast = MVPodcastModel::modelFromResponseJSONDictionary(info);
    EXPECT_TRUE(podcast) << info.dump();
    return podcast ? podcast : MVPodcastModel::create();
}

json modelItem(int64_t id, int64_t uid = 77) {
    return {
        {"lid", id}, {"uid", uid}, {"title", "p" + std::to_string(id)}, {"audio", "http://a/" + std::to_string(id)}};
}

FakeReply modelPage(std::vector<json> items, int64_t offset, bool more, json users = modelAuthors()) {
    return FakeReply::envelope(
        {{"ent", {{"offset", offset}, {"more", more}, {"items", std::move(items)}}}, {"ext", {{"users", users}}}});
}

std::vector<int64_t> modelIds(const QBListModel& list) {
    std::vector<int64_t> ids;
    for (const auto& entry : list.list())
        ids.push_back(std::static_pointer_cast<MVPodcastModel>(entry)->podcastId);
    return ids;
}

} // namespace

TEST_F(PodcastModelTest, TheKindFollowsTheAddressesAndSetsHowItIsShared) {
    struct Case {
        const char* name;
        json info;
        MVPodcastType type;
        int64_t shareType;
    } cases[] = {
        {"both", {{"audio", "http://a"}, {"video", "http://v"}}, MVPodcastTypeVideo, MVShareContentTypeVideo},
        {"video", {{"video", "http://v"}, {"cover", "http://c"}}, MVPodcastTypeVideo, MVShareContentTypeVideo},
        {"audio", {{"audio", "http://a"}}, MVPodcastTypeAudio, MVShareContentTypeAudio},
        {"empty video", {{"audio", "http://a"}, {"video", ""}}, MVPodcastTypeAudio, MVShareContentTypeAudio},
        {"neither", json::object(), MVPodcastTypeNone, MVShareContentTypeLink},
        {"both empty", {{"audio", ""}, {"video", ""}}, MVPodcastTypeNone, MVShareContentTypeLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto podcast = podcastFrom(c.info);
        EXPECT_EQ(podcast->type(), c.type);
        // As the share flow reads it.
        const auto content = MVShareContentWith(podcast);
        EXPECT_EQ(content->shareContentType(), c.shareType);
        EXPECT_EQ(content->shareAudioUrl(), podcast->audioUrl);
        EXPECT_EQ(content->shareVideoUrl(), podcast->videoUrl);
        EXPECT_EQ(content->shareImage(), nullptr);
    }
}

TEST_F(PodcastModelTest, TheServerFormReadsTheTwelveKeysAndOnlyTheTwoPictureAddresses) {
    const json info = {{"lid", 9007199254740993LL},
                       {"uid", 77},
                       {"title", "Animals"},
                       {"text", "cat\ndog"},
                       {"audio", "http://a/1.m4a"},
                       {"audiolen", 42},
                       {"pictures", json::array({{{"tiny", "http://t/1"}, {"origin", "http://o/1"}, {"w", 30}},
                                                 {{"origin", "http://o/2"}},
                                                 {{"tiny", 5}, {"origin", json::object()}},
                                                 "not a picture",
                                                 7})},
                       {"ct", 1700000000},
                       {"replycn", 3},
                       {"play", INT64_MAX},
                       {"video", "http://v/1.mp4"},
                       {"cover", "http://c/1.jpg"}};
    auto podcast = podcastFrom(info);
    EXPECT_EQ(podcast->podcastId, 9007199254740993LL);
    EXPECT_EQ(podcast->userId, 77);
    EXPECT_EQ(podcast->title, "Animals");
    EXPECT_EQ(podcast->content, "cat\ndog");
    EXPECT_EQ(podcast->audioUrl, "http://a/1.m4a");
    EXPECT_EQ(podcast->audioDuration, 42);
    EXPECT_EQ(podcast->createdTime, 1700000000);
    EXPECT_EQ(podcast->replayCount, 3);
    EXPECT_EQ(podcast->playCount, INT64_MAX);
    EXPECT_EQ(podcast->videoUrl, "http://v/1.mp4");
    EXPECT_EQ(podcast->videoImageUrl, "http://c/1.jpg");
    EXPECT_FALSE(podcast->user);
    EXPECT_FALSE(podcast->isFollow);
    // Objects only; every other field of a picture stays empty.
    ASSERT_EQ(podcast->mvImages.size(), 3u);
    EXPECT_EQ(podcast->mvImages[0]->thumbUrl, "http://t/1");
    EXPECT_EQ(podcast->mvImages[0]->oriUrl, "http://o/1");
    EXPECT_EQ(podcast->mvImages[0]->thumbWidth, 0);
    EXPECT_FALSE(podcast->mvImages[1]->thumbUrl);
    EXPECT_EQ(podcast->mvImages[1]->oriUrl, "http://o/2");
    EXPECT_FALSE(podcast->mvImages[2]->thumbUrl);
    EXPECT_FALSE(podcast->mvImages[2]->oriUrl);

    // A picture list that is no array gives no pictures, and the podcast is still read.
    EXPECT_TRUE(podcastFrom({{"lid", 1}, {"pictures", "x"}})->mvImages.empty());
}

TEST_F(PodcastModelTest, TheStoredFormKeepsTwelveFieldsAndAMissingPictureListIsEmpty) {
    testing_support::FieldSamples samples;
    // The server form carries two addresses per picture, so only those come back through it.
    samples["mvImages"] = [](QBModel& model) {
        auto image = MVImageModel::create();
        image->thumbUrl = "http://t/1";
        image->oriUrl = "http://o/1";
        static_cast<MVPodcastModel&>(model).mvImages = {image};
    };
    testing_support::expectEveryFieldRoundTrips(MVPodcastModel::modelClass(), samples);

    auto podcast = podcastFrom(modelItem(5));
    podcast->content = "words";
    podcast->videoUrl = "http://v/5";
    podcast->videoImageUrl = "http://c/5";
    podcast->mvImages = {MVImageModel::initWithLocalUrl(std::string("http://o/9"))};
    podcast->user = MVUserModel::create();
    podcast->isFollow = true;
    const json stored = podcast->propertyJSONDictionary().value_or(json());
    EXPECT_EQ(stored.size(), 12u) << stored.dump();
    EXPECT_FALSE(stored.contains("user"));
    EXPECT_FALSE(stored.contains("isFollow"));

    // Read back over a podcast: a missing key or one of the wrong kind keeps the field, but a missing or
    // malformed picture list empties the pictures.
    struct Case {
        const char* name;
        json form;
        std::optional<std::string> title;
        int64_t playCount;
        size_t images;
    } cases[] = {
        {"no title", {{"playCount", 8}, {"mvImages", stored["mvImages"]}}, "p5", 8, 1},
        {"title of another kind", {{"title", 3}, {"mvImages", stored["mvImages"]}}, "p5", 4, 1},
        {"no pictures", {{"title", "t"}}, "t", 4, 0},
        {"pictures no array", {{"mvImages", {{"tiny", "x"}}}}, "p5", 4, 0},
        {"play count of another kind", {{"playCount", "12"}, {"mvImages", json::array()}}, "p5", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = podcastFrom(modelItem(5));
        target->playCount = 4;
        target->mvImages = {MVImageModel::create()};
        target->mergeValuesFromPropertyJSONDictionary(c.form);
        EXPECT_EQ(target->title, c.title);
        EXPECT_EQ(target->playCount, c.playCount);
        EXPECT_EQ(target->mvImages.size(), c.images);
    }
}

TEST_F(PodcastModelTest, PodcastsAreEqualByIdAndClassAlone) {
    auto a = podcastFrom(modelItem(5));
    auto b = podcastFrom({{"lid", 5}, {"title", "other"}});
    auto c = podcastFrom(modelItem(6));
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*c));
    auto person = MVUserModel::create();
    person->mid = 5;
    EXPECT_FALSE(a->isEqual(*person));
    EXPECT_FALSE(person->isEqual(*a));
}

TEST_F(PodcastModelTest, TheCardAndTheSharePageNameTheAuthor) {
    auto podcast = podcastFrom({{"lid", 42}, {"uid", 77}, {"title", "Colours"}, {"audio", "http://a/42"}});
    podcast->user = MVUserModel::userWithId(77, modelAuthors());
    ASSERT_TRUE(podcast->user);
    EXPECT_EQ(podcast->chatMessageType(), 10);
    const json card = podcast->chatContent();
    // The author's own name, never the viewer's remark.
    EXPECT_EQ(card.value("title", ""), "Lily的播客");
    EXPECT_EQ(card.value("title_en", ""), "Lily\u2019s Podcast");
    EXPECT_EQ(card.value("description", ""), "Colours");
    EXPECT_EQ(card.value("description_en", ""), "Colours");
    EXPECT_EQ(card.value("avatar", ""), "http://img/lily.jpg");
    EXPECT_EQ(card["action"], json({{"type", 5}, {"data", {{"podcast_id", 42}}}}));

    const auto content = MVShareContentWith(podcast);
    EXPECT_EQ(content->shareUrlWithBaseUrl("https://share.example"),
              "https://share.example/vosel/web/share/boke/boke.html?id=42");
    EXPECT_EQ(content->shareTitle(), "Colours");
    EXPECT_EQ(content->shareDescription(), "Lily的播客");
    EXPECT_EQ(content->shareThumbnailUrl(), "http://img/lily.jpg");
    auto card2 = std::dynamic_pointer_cast<const MVChatShareContent>(content);
    ASSERT_TRUE(card2);
    EXPECT_EQ(card2->chatMessageType(), 10);

    // No author and no title: empty parts, and no key for what is missing.
    auto bare = podcastFrom({{"lid", 43}});
    const json bareCard = bare->chatContent();
    EXPECT_EQ(bareCard.value("title", ""), "的播客");
    EXPECT_EQ(bareCard.value("title_en", ""), "\u2019s Podcast");
    EXPECT_FALSE(bareCard.contains("description"));
    EXPECT_FALSE(bareCard.contains("avatar"));
    EXPECT_EQ(bare->shareDescription(), "的播客");
    EXPECT_EQ(bare->shareTitle(), "");
    EXPECT_FALSE(bare->shareThumbnailUrl());
}

TEST_F(PodcastModelTest, TheDetailJoinsTheAuthorAndTheFollowAndFlagsOnlyTheServicesCodeTwo) {
    service->enqueue(apiPath("ugc/live/detail"),
                     FakeReply::envelope({{"ent", {{"info", modelItem(8)}}},
                                          {"ext", {{"users", modelAuthors()}, {"isfollowed", true}}}}));
    std::shared_ptr<MVPodcastModel> loaded;
    MVPodcastModel::getPodcastWithPodcastId(
        8, [&](const auto& podcast) { loaded = podcast; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return loaded != nullptr; }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/detail")).back().json.value_or(json()).value("lid", 0), 8);
    ASSERT_TRUE(loaded->user);
    EXPECT_EQ(loaded->user->realname(), "Lily");
    EXPECT_TRUE(loaded->isFollow);

    struct Case {
        const char* name;
        FakeReply reply;
        bool deleted;
        std::string message;
    } cases[] = {
        {"no follow flag, no author", FakeReply::envelope({{"ent", {{"info", modelItem(8, 99)}}}}), false, ""},
        {"gone", FakeReply::envelope(json::object(), 2, "播客已删除"), true, "播客已删除"},
        {"other refusal", FakeReply::envelope(json::object(), 3, "no"), false, "no"},
        {"transport", FakeReply::text("down").withStatus(502), false, ""},
        {"no podcast in the reply", FakeReply::envelope({{"ent", json::object()}}), false, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->enqueue(apiPath("ugc/live/detail"), c.reply);
        std::optional<bool> deleted;
        std::string message;
        std::shared_ptr<MVPodcastModel> got;
        MVPodcastModel::getPodcastWithPodcastId(
            8, [&](const auto& podcast) { got = podcast; },
            [&](const QBError& error) {
                deleted = MVPodcastModel::isPodcastDeleted(error);
                message = error.errMessage.value_or("");
            });
        ASSERT_TRUE(loop().runUntil([&] { return deleted.has_value() || got != nullptr; }));
        if (got) {
            EXPECT_STREQ(c.name, "no follow flag, no author");
            EXPECT_FALSE(got->isFollow);
            EXPECT_FALSE(got->user);
            continue;
        }
        EXPECT_EQ(*deleted, c.deleted);
        if (!c.message.empty())
            EXPECT_EQ(message, c.message);
    }
}

TEST_F(PodcastModelTest, TheListsAskTheirOwnPathsAndDropOnlyWhatEarlierPagesBrought) {
    auto hot = MVPodcastListModel::initWithType(MVPodcastListTypeHot);
    auto mine = MVMyPodcastListModel::initWithUserId(INT64_MAX);
    service->enqueue(apiPath("ugc/live/getall"), modelPage({modelItem(3), modelItem(2), modelItem(2)}, 3, true));
    service->enqueue(apiPath("ugc/live/getall"),
                     modelPage({modelItem(2), modelItem(1, 99), modelItem(1, 99)}, 6, false));
    service->enqueue(apiPath("ugc/live/getall"), modelPage({modelItem(2)}, 1, false));
    service->enqueue(apiPath("ugc/live/get"), modelPage({modelItem(4)}, 1, false));

    auto load = [&](QBListModel& list, bool first) {
        bool done = false;
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    };
    load(*hot, true);
    // Repeats inside one page both stay.
    EXPECT_EQ(modelIds(*hot), (std::vector<int64_t>{3, 2, 2}));
    load(*hot, false);
    EXPECT_EQ(modelIds(*hot), (std::vector<int64_t>{3, 2, 2, 1, 1}));
    // An author the page's persons do not name stays unknown.
    EXPECT_FALSE(std::static_pointer_cast<MVPodcastModel>(hot->list().back())->user);
    EXPECT_EQ(std::static_pointer_cast<MVPodcastModel>(hot->list().front())->user->realname(), "Lily");
    // A first page starts over and drops nothing.
    load(*hot, true);
    EXPECT_EQ(modelIds(*hot), (std::vector<int64_t>{2}));

    const auto asked = service->requestsTo(apiPath("ugc/live/getall"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].json.value_or(json()).value("type", 0), MVPodcastListTypeHot);
    EXPECT_EQ(asked[0].json.value_or(json()).value("offset", -1), 0);
    EXPECT_EQ(asked[1].json.value_or(json()).value("offset", -1), 3);
    EXPECT_EQ(MVPodcastListModel::initWithType(MVPodcastListTypeNew)->type, MVPodcastListTypeNew);

    load(*mine, true);
    EXPECT_EQ(modelIds(*mine), (std::vector<int64_t>{4}));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/get")).back().json.value_or(json()).value("owner", int64_t{0}),
              INT64_MAX);

    // A failed page keeps what the list had.
    service->enqueue(apiPath("ugc/live/get"), FakeReply::envelope(json::object(), 5, "busy"));
    load(*mine, true);
    EXPECT_EQ(modelIds(*mine), (std::vector<int64_t>{4}));
}

// As the walk over every registered class (in the programs that hold this module) walks them, with no samples of
// their own.
TEST_F(PodcastModelTest, EveryFieldOfThePodcastClassesRoundTrips) {
    for (const QBModelClass* modelClass :
         {&MVPodcastModel::modelClass(), &MVPodcastListModel::modelClass(), &MVMyPodcastListModel::modelClass(),
          &MVPodcastHasNewManager::modelClass(), &MVTeacherPodcastManager::modelClass()})
        testing_support::expectClassRoundTrips(*modelClass,
                                               testing_support::applicationClassSamples()[modelClass->name()]);
}
