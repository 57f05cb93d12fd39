// The live lists: each list's path and keys, paging with owners joined, lives repeated across pages dropped but
// not within one, the recommended total, and the enrolled users.

#include "Modules/ShellTest.h"

#include "Live/MVLiveBuyerListModel.h"
#include "Live/MVLiveEnrolledLiveListModel.h"
#include "Live/MVLiveHotLiveListModel.h"
#include "Live/MVLiveMyLiveListModel.h"
#include "Live/MVLiveNewLiveListModel.h"
#include "Live/MVLivePlaybackHotListModel.h"
#include "Live/MVLivePlaybackNewListModel.h"
#include "Live/MVLiveRecommendListModel.h"
#include "Live/MVLiveTeacherLiveListModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// Runs the list models against a scripted service: a test registers a reply for a path, makes a
// list, asks for a page with load(), and checks either the parameters sent or the text ids() makes
// of the items held. The reply has to be registered before load(), which runs the loop until the
// page succeeds or fails. live() and page() build the replies; page() names 3100 and 3001 as its
// people, and 3100 is also the account that SetUp() signs in.
class LiveListsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 3100;
    }

    // Loads a page and answers the parameters it sent, the common fields left out.
    json load(const std::shared_ptr<QBListModel>& list, bool first) {
        // The count lets the check below tell that exactly one request went out. With none or
        // several, load() answers a null json, which equals no expected object.
        const size_t before = service->requestCount();
        bool done = false;
        // Success and failure both end the wait, so a refused page can be loaded the same way; the
        // caller looks at the list to tell them apart.
        list->getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        auto requests = service->requests();
        if (requests.size() != before + 1)
            return nullptr;
        json own = requests.back().json.value_or(json::object());
        // Common fields are removed by name, whatever their value, so a list key that shared a
        // name with one of them would vanish from the answer too.
        const json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }

    static std::string ids(const std::shared_ptr<QBListModel>& list) {
        std::string text;
        for (const auto& item : list->list()) {
            auto live = std::dynamic_pointer_cast<MVLiveModel>(item);
            if (!text.empty())
                text += " ";
            text += live ? std::to_string(live->liveId) + "/" + (live->owner ? live->owner->realname() : "-") : "?";
        }
        return text;
    }
};

json live(int64_t id, int64_t owner) {
    return {{"lid", id}, {"uid", owner}, {"title", "Live " + std::to_string(id)}};
}

// The people sent are the same whatever the lives, so an owner other than 3100 or 3001 has no
// person to join. Keys in extra are merged into ent and would replace items, more or offset if
// they had those names.
json page(std::vector<json> lives, bool more, int64_t offset, json extra = json::object()) {
    json ent = {{"items", lives}, {"more", more}, {"offset", offset}};
    ent.update(extra);
    return {{"ent", ent}, {"ext", {{"users", {{{"id", 3100}, {"name", "Lily"}}, {{"id", 3001}, {"name", "Emma"}}}}}}};
}

} // namespace

TEST_F(LiveListsTest, EachListAsksItsPathWithItsKeys) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<QBListModel>()> make;
        const char* path;
        json keys;
    };
    const Case cases[] = {
        {"own lives", [] { return MVLiveMyLiveListModel::create(); }, "ugc/livecast/get/list", {{"owner", 3100}}},
        {"a teacher's lives",
         [] { return MVLiveTeacherLiveListModel::initWithTeacherId((int64_t{1} << 40) + 5); },
         "ugc/livecast/get/list",
         {{"owner", (int64_t{1} << 40) + 5}}},
        {"enrolled", [] { return MVLiveEnrolledLiveListModel::create(); }, "ugc/livecast/get/enrolllist",
         json::object()},
        {"recommended", [] { return MVLiveRecommendListModel::create(); }, "ugc/livecast/get/recomm", json::object()},
        {"hot", [] { return MVLiveHotLiveListModel::create(); }, "ugc/livecast/get/hot/list", json::object()},
        {"new", [] { return MVLiveNewLiveListModel::create(); }, "ugc/livecast/get/new/list", json::object()},
        {"hot playbacks", [] { return MVLivePlaybackHotListModel::create(); }, "ugc/livecast/playback/hot/list",
         json::object()},
        {"new playbacks", [] { return MVLivePlaybackNewListModel::create(); }, "ugc/livecast/playback/new/list",
         json::object()},
        {"enrolled users",
         [] { return MVLiveBuyerListModel::initWithLiveId(8002); },
         "ugc/livecast/get/enrollers",
         {{"lid", 8002}, {"limit", 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The own lives and a teacher's lives share a path, so without clearing the log the count
        // of two at the end of the pass would include the earlier case's requests.
        service->clearLog();
        // The reply holds one live but says offset 20, so the second request shows that the next
        // offset is the service's and not a count of the items received.
        service->on(apiPath(c.path), FakeReply::envelope(page({live(1, 3100)}, true, 20)));
        auto list = c.make();
        json first = c.keys;
        first["offset"] = 0;
        EXPECT_EQ(load(list, true), first);
        json next = c.keys;
        next["offset"] = 20;
        EXPECT_EQ(load(list, false), next);
        EXPECT_EQ(service->requestsTo(apiPath(c.path)).size(), 2u);
    }
}

TEST_F(LiveListsTest, PagesJoinOwnersAndDropLivesAnEarlierPageListed) {
    struct Step {
        bool first;
        json reply;
        std::string listed;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case the second page brings 2 and 3; 2 is already listed, so only 3 is
    // appended. In the last case the page holding junk is dropped whole, so live 2 isn't added
    // although it is well formed.
    const Case cases[] = {
        {"a live repeated on the next page shows once",
         {{true, page({live(1, 3100), live(2, 3001)}, true, 2), "1/Lily 2/Emma"},
          {false, page({live(2, 3001), live(3, 3100)}, false, 4), "1/Lily 2/Emma 3/Lily"}}},
        {"a live twice within one page shows twice",
         {{true, page({live(1, 3100), live(1, 3100), live(2, 3001)}, false, 3), "1/Lily 1/Lily 2/Emma"}}},
        {"an owner missing from the people is listed without one",
         {{true, page({live(1, 999), live(2, 0)}, false, 2), "1/- 2/-"}}},
        {"a first page again starts afresh and drops nothing",
         {{true, page({live(1, 3100), live(2, 3001)}, true, 2), "1/Lily 2/Emma"},
          {true, page({live(2, 3001), live(1, 3100)}, false, 2), "2/Emma 1/Lily"}}},
        {"a failed page keeps the list",
         {{true, page({live(1, 3100)}, true, 1), "1/Lily"}, {false, {{"bad", true}}, "1/Lily"}}},
        {"items that are not lives drop the page",
         {{true, page({live(1, 3100)}, true, 1), "1/Lily"},
          {false, page({live(2, 3100), "junk"}, false, 3), "1/Lily"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MVLiveHotLiveListModel::create();
        for (const auto& step : c.steps) {
            // The key bad is only a mark in the table and isn't sent: such a step gets a refusal
            // with code 3 instead of a page.
            service->on(apiPath("ugc/livecast/get/hot/list"), step.reply.contains("bad")
                                                                  ? FakeReply::envelope({}, 3, "忙")
                                                                  : FakeReply::envelope(step.reply));
            load(list, step.first);
            EXPECT_EQ(ids(list), step.listed);
        }
    }
}

TEST_F(LiveListsTest, TheRecommendedTotalFollowsTheLastPageRead) {
    auto list = MVLiveRecommendListModel::create();
    // The total is taken afresh from the page just read: 12, then 9, then 0 for a page without a
    // count, and 0 again when the count is the text "7" and not a number.
    const std::vector<std::pair<json, int64_t>> steps = {
        {page({live(1, 3100)}, true, 1, {{"count", 12}}), 12},
        {page({live(2, 3100)}, true, 2, {{"count", 9}}), 9},
        {page({live(3, 3100)}, false, 3), 0},
        {page({}, false, 3, {{"count", "7"}}), 0},
    };
    bool first = true;
    for (const auto& [reply, count] : steps) {
        service->on(apiPath("ugc/livecast/get/recomm"), FakeReply::envelope(reply));
        load(list, first);
        first = false;
        EXPECT_EQ(list->livesCount, count);
    }
    // Only the total is replaced by later pages; the lives add up, and the empty last page removes
    // none.
    EXPECT_EQ(ids(list), "1/Lily 2/Lily 3/Lily");
}

TEST_F(LiveListsTest, TheOwnListSendsTheAccountSignedInAtEachRequest) {
    service->on(apiPath("ugc/livecast/get/list"), FakeReply::envelope(page({live(1, 3100)}, true, 1)));
    auto list = MVLiveMyLiveListModel::create();
    EXPECT_EQ(load(list, true).value("owner", int64_t{0}), 3100);
    // The same list object is used after the switch, so the owner can't have been fixed when the
    // list was made. The new id, 1099511627785, also needs more than 32 bits.
    account->switchTo((int64_t{1} << 40) + 9);
    EXPECT_EQ(load(list, true).value("owner", int64_t{0}), (int64_t{1} << 40) + 9);
}

TEST_F(LiveListsTest, EnrolledUsersArePeopleOfTheirIdsWithoutDeduplication) {
    auto list = MVLiveBuyerListModel::initWithLiveId(8002);
    const json users = {{"users", {{{"id", 11}, {"name", "Ann"}}, {{"id", 12}, {"name", "Ben"}}}}};
    // Uid 99 has no person and "11" is text rather than a number, so both are skipped and this
    // page gives Ann and Ben. The next page names 12 again, and Ben is then listed a second time.
    service->on(apiPath("ugc/livecast/get/enrollers"),
                FakeReply::envelope({{"ent",
                                      {{"items", {{{"uid", 11}}, {{"uid", 99}}, {{"uid", 12}}, {{"uid", "11"}}}},
                                       {"more", true},
                                       {"offset", 4}}},
                                     {"ext", users}}));
    load(list, true);
    service->on(
        apiPath("ugc/livecast/get/enrollers"),
        FakeReply::envelope({{"ent", {{"items", {{{"uid", 12}}}}, {"more", false}, {"offset", 5}}}, {"ext", users}}));
    load(list, false);
    std::vector<std::string> names;
    for (const auto& item : list->list())
        names.push_back(std::static_pointer_cast<MVUserModel>(item)->realname());
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Ben", "Ben"}));
}

TEST_F(LiveListsTest, AListStoredToDiskComesBackWithItsLivesAndOwners) {
    service->on(apiPath("ugc/livecast/get/hot/list"),
                FakeReply::envelope(page({live(1, 3100), live(2, 3001)}, true, 2)));
    auto list = MVLiveHotLiveListModel::create();
    load(list, true);
    list->saveToDiskImmediately();
    // Nothing is loaded into this second list, so the lives and the owners' names it prints can
    // only come from disk.
    auto back = MVLiveHotLiveListModel::modelFromDisk();
    EXPECT_EQ(ids(back), "1/Lily 2/Emma");
    EXPECT_EQ(back->URLSuffix(), "ugc/livecast/get/hot/list");
}
