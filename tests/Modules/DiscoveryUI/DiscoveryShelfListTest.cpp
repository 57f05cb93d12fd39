// The album and program lists the discovery page reads: the request, what an entry becomes, and entries a
// careless or hostile service may send.

#include "Modules/ShellTest.h"

#include "DiscoveryUI/MVDiscoveryShelfListModel.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using nlohmann::json;

// Loads shelf lists from canned pages. A test states the kind and the entries, and the service's
// path follows from the kind.
class DiscoveryShelfListTest : public ShellTest {
protected:
    // Sets the answer for the kind's path, asks for a page and runs the loop until one of the
    // callbacks has come. To ask for a next page, pass first as false along with the list of an
    // earlier call. The kind must then be that list's own, because it decides which path is
    // answered.
    std::shared_ptr<MVDiscoveryShelfListModel> load(MVDiscoveryShelfKind kind, const json& data, bool first = true,
                                                    std::shared_ptr<MVDiscoveryShelfListModel> list = nullptr) {
        if (!list)
            list = MVDiscoveryShelfListModel::initWithKind(kind);
        service->on(apiPath(MVDiscoveryShelfListModel::pathOf(kind)), testing_support::FakeReply::envelope(data));
        bool done = false;
        list->getListAtFirst(
            first, [&] { done = true; },
            [&](const QBError& error) {
                // A failure also ends the wait, so the test shows the service's message at once
                // instead of waiting in vain.
                ADD_FAILURE() << error.errMessage.value_or("");
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return list;
    }
    // The entries travel in ent, and ext carries what they refer to, such as the album names in
    // cates. These pages say that no more follow; a next page is still requested when
    // getListAtFirst is called with false.
    static json pageOf(json items, json ext = json::object(), int64_t offset = 0) {
        return {{"ent", {{"offset", offset}, {"more", false}, {"items", std::move(items)}}}, {"ext", std::move(ext)}};
    }
};

} // namespace

TEST_F(DiscoveryShelfListTest, AlbumsAndProgramsAreAskedForAsHotLists) {
    // Empty pages are enough, as this test looks at what was sent and not at what came back.
    load(MVDiscoveryShelfKind::Album, pageOf(json::array()));
    load(MVDiscoveryShelfKind::Program, pageOf(json::array()));
    for (const char* path : {"ugc/prog/catelist", "ugc/prog/getall"}) {
        const auto sent = service->requestsTo(apiPath(path));
        ASSERT_EQ(sent.size(), 1u) << path;
        ASSERT_TRUE(sent.front().json) << path;
        // The fallback values differ from the expected ones, 0 against 2 and −1 against 0, so a
        // field missing from the request fails as well.
        EXPECT_EQ(sent.front().json->value("stype", int64_t{0}), 2) << path;
        EXPECT_EQ(sent.front().json->value("offset", int64_t{-1}), 0) << path;
    }
}

TEST_F(DiscoveryShelfListTest, EntriesBecomeItems) {
    auto albums = load(
        MVDiscoveryShelfKind::Album,
        pageOf(json::array(
            {{{"cateid", 7}, {"title", "Stories"}, {"avatar", "http://x/a.png"}, {"play", 12345}, {"progcn", 4}}})));
    ASSERT_EQ(albums->list().size(), 1u);
    auto album = albums->itemAt(0);
    EXPECT_EQ(album->itemId, 7);
    EXPECT_EQ(album->title, "Stories");
    EXPECT_EQ(album->coverUrl, "http://x/a.png");
    EXPECT_EQ(album->playCount, 12345);
    EXPECT_EQ(album->programCount, 4);

    // A program names its album by cateid, and the title is looked up in cates: 7 gives "Stories",
    // while 8 is not listed and leaves the title empty.
    const json cates = {{"cates", json::array({{{"cateid", 7}, {"title", "Stories"}}})}};
    struct Case {
        const char* name;
        json entry;
        std::string cover, albumTitle;
    };
    // An entry with a video takes cover as its picture. Without a video cover is passed over for
    // the first of pictures, and with neither the address stays empty.
    const std::vector<Case> cases = {
        {"a video's poster",
         {{"lid", 1}, {"video", "v.mp4"}, {"cover", "poster.png"}, {"cateid", 7}},
         "poster.png",
         "Stories"},
        {"an audio's first picture",
         {{"lid", 2}, {"cover", "unused.png"}, {"pictures", {{{"tiny", "p.png"}}}}},
         "p.png",
         ""},
        {"no picture, an unknown album", {{"lid", 3}, {"cateid", 8}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto programs = load(MVDiscoveryShelfKind::Program, pageOf(json::array({c.entry}), cates));
        ASSERT_EQ(programs->list().size(), 1u);
        EXPECT_EQ(programs->itemAt(0)->coverUrl, c.cover);
        EXPECT_EQ(programs->itemAt(0)->albumTitle, c.albumTitle);
    }
}

TEST_F(DiscoveryShelfListTest, BadEntriesAreDroppedAndTheRestKept) {
    const int64_t huge = std::numeric_limits<int64_t>::max();
    // Two of the eight entries survive: the first with the huge id, and 11. The others are no
    // objects, have an id that is zero, negative or text, or repeat an id already taken.
    const json items = json::array({
        "not an object",
        json::array({1, 2}),
        {{"cateid", 0}, {"title", "no id"}},
        {{"cateid", -5}, {"title", "negative id"}},
        {{"cateid", "12"}, {"title", "id as text"}},
        {{"cateid", huge}, {"title", 42}, {"play", -9}, {"progcn", huge}, {"avatar", json::object()}},
        {{"cateid", huge}, {"title", "the same id again"}},
        {{"cateid", 11}, {"title", "eleven"}},
    });
    auto albums = load(MVDiscoveryShelfKind::Album, pageOf(items));
    ASSERT_EQ(albums->list().size(), 2u);
    auto first = albums->itemAt(0);
    EXPECT_EQ(first->itemId, huge);
    // With a usable id, a bad field does not cost the entry its place: a number as title and an
    // object as avatar turn into empty texts, a play count of −9 into 0.
    EXPECT_EQ(first->title, "");
    EXPECT_EQ(first->playCount, 0);
    EXPECT_EQ(first->programCount, huge);
    EXPECT_EQ(first->coverUrl, "");
    EXPECT_EQ(albums->itemAt(1)->itemId, 11);
    // An index past the end gives null.
    EXPECT_FALSE(albums->itemAt(2));

    // A next page repeating a listed album does not list it twice; a first page starts over.
    load(MVDiscoveryShelfKind::Album, pageOf(json::array({{{"cateid", 11}}, {{"cateid", 12}}})), false, albums);
    // Two were listed; 11 is known already and 12 is new, which makes three.
    EXPECT_EQ(albums->list().size(), 3u);
    load(MVDiscoveryShelfKind::Album, pageOf(json::array({{{"cateid", 11}}})), true, albums);
    EXPECT_EQ(albums->list().size(), 1u);
}

TEST_F(DiscoveryShelfListTest, AHugePageIsCut) {
    json items = json::array();
    // Distinct positive ids, so neither the id check nor the duplicate check drops an entry and
    // the limit of 200 alone explains the count.
    for (int64_t id = 1; id <= 5000; ++id)
        items.push_back({{"cateid", id}});
    auto albums = load(MVDiscoveryShelfKind::Album, pageOf(std::move(items)));
    EXPECT_EQ(albums->list().size(), 200u);
}
