// The requests that act on another person and the follower and following lists, against the loopback fake.

#include "Modules/ShellTest.h"

#include "People/MVBlockRequest.h"
#include "People/MVMyFollowerListModel.h"
#include "People/MVOtherFollowerListModel.h"
#include "People/MVUserActionRequest.h"
#include "People/MVUserFollowingListModel.h"
#include "People/MVUserProfileRequest.h"

#include "Base/QBHttpRequest/QBError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Makes the asynchronous requests readable as plain calls: settle() runs one request and page()
// loads one page of a list, both turning the event loop until a callback has come. lastBody() then
// shows what the service received. The static page() overload builds the matching reply, so a test
// can state both sides of an exchange.
class FollowRequestsTest : public ShellTest {
protected:
    using Start = std::function<void(std::function<void()> ok, MVErrorFailure fail)>;

    // Runs the loop until one of the callbacks came; answers the failure message, if any.
    std::optional<std::string> settle(const Start& start) {
        bool succeeded = false;
        // Empty means success. A failure without words becomes "", which is still a value, so the
        // two outcomes stay apart.
        std::optional<std::string> message;
        // The callbacks write to locals of this function, so it must not return before one of them
        // has run.
        start([&] { succeeded = true; }, [&](const QBError& error) { message = error.errMessage.value_or(""); });
        // An EXPECT, since ASSERT cannot be used in a function that returns a value. If no
        // callback comes, the result is nullopt as for a success, but the test is already marked
        // as failed.
        EXPECT_TRUE(loop().runUntil([&] { return succeeded || message.has_value(); }));
        return message;
    }

    // One page of the list; false when it failed.
    bool page(const std::shared_ptr<QBListModel>& list, bool first) {
        // Two flags: done ends the wait on either outcome, ok tells which it was.
        bool done = false;
        bool ok = false;
        list->getListAtFirst(
            first, [&] { done = ok = true; }, [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }

    // Takes the newest request to the path, so paths used by several cases give the current one.
    // With no request or no JSON body it gives a null value, on which contains() is false and at()
    // throws.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }

    // The cast is unchecked, so this may be used only on lists whose items are persons.
    static std::vector<int64_t> ids(const std::shared_ptr<QBListModel>& list) {
        std::vector<int64_t> found;
        for (const auto& item : list->list())
            found.push_back(std::static_pointer_cast<MVUserModel>(item)->mid);
        return found;
    }

    static json person(int64_t id, const std::string& name) { return {{"id", id}, {"name", name}}; }
    // Items carry bare uids; names sit in "users" and teaching figures in "userviews", to be
    // joined by id. The offset is a fixed 10 however many uids are given, so a next request with
    // offset 10 shows that the reply's value was used and not the number of rows.
    static json page(const std::vector<int64_t>& uids, const json& users, bool more,
                     const json& views = json::array()) {
        json items = json::array();
        for (auto uid : uids)
            items.push_back({{"uid", uid}});
        return {{"ent", {{"offset", 10}, {"more", more}, {"items", items}}},
                {"ext", {{"users", users}, {"userviews", views}}}};
    }
};

} // namespace

TEST_F(FollowRequestsTest, EachRequestSendsItsPathAndParameters) {
    struct Case {
        const char* name;
        Start start;
        const char* path;
        json body;            // every parameter of the call
        // Null unless a case sets it, and then the check is left out.
        const char* absent{}; // a key that must not be sent
    };
    using R = MVUserActionRequest;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: an id that passed through one
    // would arrive as 9007199254740992. Favor and unfavor share a path and differ in relation, 1
    // or 2. An empty alias is sent as "", while nullopt leaves the key out altogether.
    const std::vector<Case> cases = {
        {"follow",
         [](auto ok, auto fail) { R::followTeacherWithTeacherId(9007199254740993, ok, fail); },
         "ugc/live/follow",
         {{"followed", 9007199254740993}}},
        {"unfollow",
         [](auto ok, auto fail) { R::unFollowTeacherWithTeacherId(12, ok, fail); },
         "ugc/live/unfollow",
         {{"followed", 12}}},
        {"favor",
         [](auto ok, auto fail) { R::favorTeacherWithTeacherId(12, ok, fail); },
         "favorite/favorite/v2",
         {{"teacher_id", 12}, {"relation", 1}}},
        {"unfavor",
         [](auto ok, auto fail) { R::unFavorTeacherWithTeacherId(12, ok, fail); },
         "favorite/favorite/v2",
         {{"teacher_id", 12}, {"relation", 2}}},
        {"alias",
         [](auto ok, auto fail) { R::aliasWithUserId(7, std::string("老王"), ok, fail); },
         "account/set/remark",
         {{"peer", 7}, {"name", "老王"}}},
        {"empty alias",
         [](auto ok, auto fail) { R::aliasWithUserId(7, std::string(), ok, fail); },
         "account/set/remark",
         {{"peer", 7}, {"name", ""}}},
        {"no alias",
         [](auto ok, auto fail) { R::aliasWithUserId(7, std::nullopt, ok, fail); },
         "account/set/remark",
         {{"peer", 7}},
         "name"},
        {"block",
         [](auto ok, auto fail) { MVBlockRequest::blockWithUserId(33, ok, fail); },
         "account/black/add",
         {{"bid", 33}}},
        {"unblock",
         [](auto ok, auto fail) { MVBlockRequest::unBlockWithUserId(33, ok, fail); },
         "account/black/del",
         {{"bid", 33}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The data in the reply means nothing to these calls; they have to succeed whatever it
        // holds.
        service->on(apiPath(c.path), FakeReply::envelope({{"ignored", true}}));
        EXPECT_EQ(settle(c.start), std::nullopt);
        const json body = lastBody(c.path);
        // Only the listed keys are compared; a key that has to be missing is named by absent.
        for (const auto& [key, value] : c.body.items()) {
            ASSERT_TRUE(body.contains(key)) << key;
            EXPECT_EQ(body.at(key), value) << key;
            // Ids travel as numbers, never as texts.
            EXPECT_EQ(body.at(key).is_number_integer(), value.is_number_integer()) << key;
        }
        if (c.absent) {
            EXPECT_FALSE(body.contains(c.absent));
        }
    }
}

TEST_F(FollowRequestsTest, FailuresHandOnTheServiceMessageAndAbsentCallbacksAreSafe) {
    service->on(apiPath("account/black/add"), FakeReply::envelope({}, -4, "对方已被拉黑"));
    service->on(apiPath("ugc/live/follow"), FakeReply::envelope({}, -2, "关注失败"));
    // Comparing an optional with a text also demands that it holds one, so a request that
    // succeeded fails here.
    EXPECT_EQ(settle([](auto ok, auto fail) { MVBlockRequest::blockWithUserId(3, ok, fail); }), "对方已被拉黑");
    EXPECT_EQ(settle([](auto ok, auto fail) { MVUserActionRequest::followTeacherWithTeacherId(3, ok, fail); }),
              "关注失败");

    // No callbacks at all: the replies are read and dropped.
    MVUserActionRequest::followTeacherWithTeacherId(3, nullptr, nullptr);
    // The follow above still gets its failure reply, so the path with no failure callback is taken
    // as well.
    MVBlockRequest::unBlockWithUserId(3, nullptr, nullptr);
    // Waiting for the request to arrive is not enough: a missing callback would matter only when
    // the reply is handled, which runUntilIdle() lets happen.
    EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("account/black/del")).size() == 1; }));
    loop().runUntilIdle();
}

TEST_F(FollowRequestsTest, BadgesAreReadFromEntAndMissingPartsGiveNone) {
    struct Case {
        const char* name;
        json data;
        // The expected "cn" values in order; empty when no badge can be read.
        std::vector<int> counts;
    };
    // In the first case the badges lie beside where "ent" should be and are not picked up. In the
    // third a text stands where the list belongs. The last has a badge without a title, which
    // still counts: 2 and 5.
    const std::vector<Case> cases = {
        {"no ent", {{"badges", json::array({{{"cn", 1}}})}}, {}},
        {"ent without badges", {{"ent", json::object()}}, {}},
        {"badges not a list", {{"ent", {{"badges", "many"}}}}, {}},
        {"two badges", {{"ent", {{"badges", json::array({{{"title", "A"}, {"cn", 2}}, {{"cn", 5}}})}}}}, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on(apiPath("honour/badges"), FakeReply::envelope(c.data));
        // Optional, because an empty answer is a valid result in three of the cases and must
        // differ from no answer yet. A failure leaves it unset and ends the test at the wait.
        std::optional<std::vector<int>> counts;
        MVUserActionRequest::getBadgesWithUserId(
            41,
            [&](std::vector<std::shared_ptr<MVUserBadgeModel>> badges) {
                counts.emplace();
                for (const auto& badge : badges)
                    counts->push_back(badge->count);
            },
            nullptr);
        ASSERT_TRUE(loop().runUntil([&] { return counts.has_value(); }));
        EXPECT_EQ(*counts, c.counts);
        EXPECT_EQ(lastBody("honour/badges").at("owner"), 41);
    }
}

TEST_F(FollowRequestsTest, BasicProfileIsAlwaysAPlainPerson) {
    // The reply looks like a teacher's, with "cate" 2 and a nested "user_info". The outer id 12
    // has to win over the nested 99.
    service->on(apiPath("general/otherbasicprofile"),
                FakeReply::envelope({{"id", 12}, {"name", "Ann"}, {"cate", 2}, {"user_info", {{"id", 99}}}}));
    std::shared_ptr<MVUserModel> user;
    std::optional<std::string> message;
    MVUserProfileRequest::getUserProfileWithUserId(
        12, [&](std::shared_ptr<MVUserModel> found) { user = std::move(found); },
        [&](const QBError& error) { message = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return user || message; }));
    ASSERT_TRUE(user);
    // Compares the class objects by address, which demands the exact class. A cast would let a
    // subclass through.
    EXPECT_EQ(&user->objectClass(), &MVUserModel::modelClass());
    EXPECT_EQ(user->mid, 12);
    EXPECT_EQ(user->identityType, 2);
    EXPECT_EQ(lastBody("general/otherbasicprofile").at("user_id"), 12);

    service->on(apiPath("general/otherbasicprofile"), FakeReply::envelope({}, -1, "用户不存在"));
    // The first answer has to be cleared, or the next wait would end at once on the old user.
    user.reset();
    MVUserProfileRequest::getUserProfileWithUserId(
        13, [&](std::shared_ptr<MVUserModel> found) { user = std::move(found); },
        [&](const QBError& error) { message = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return user || message; }));
    EXPECT_EQ(message, "用户不存在");
}

TEST_F(FollowRequestsTest, FollowerPagesTakeThePersonsOfUsersInItemOrder) {
    const json users = json::array({person(7, "Seven"),
                                    {{"id", 5}, {"name", "Five"}, {"cate", 2}, {"user_info", {{"id", 5}}}},
                                    "not a person",
                                    person(0, "Nobody")});
    // Items ask for 5, 9, 7 and 0, while "users" lists 7 before 5. The result is 5, 7: the items
    // set the order, 9 has no person to show, and 0 names nobody even though a person with id 0 is
    // there.
    json data = page({5, 9, 7, 0}, users, true);
    data["ent"]["items"].push_back("junk");
    // A uid sent as text is not taken as an id, so it adds no second 7.
    data["ent"]["items"].push_back({{"uid", "7"}});
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope(data));

    auto other = MVOtherFollowerListModel::initWithUserId(300);
    ASSERT_TRUE(page(other, true));
    EXPECT_EQ(ids(other), (std::vector<int64_t>{5, 7}));
    // A follower who teaches is still listed as a plain person.
    EXPECT_EQ(&other->list()[0]->objectClass(), &MVUserModel::modelClass());
    EXPECT_EQ(std::static_pointer_cast<MVUserModel>(other->list()[0])->name, "Five");
    EXPECT_TRUE(other->hasMore());
    EXPECT_EQ(lastBody("ugc/live/follower/list").at("owner"), 300);
    EXPECT_EQ(lastBody("ugc/live/follower/list").at("offset"), 0);
    EXPECT_FALSE(lastBody("ugc/live/follower/list").contains("limit"));

    // A next page appends after the offset the first one gave; a failed one keeps what was listed.
    service->on(apiPath("ugc/live/follower/list"),
                FakeReply::envelope(page({8}, json::array({person(8, "E")}), false)));
    // The list holds two persons, yet the offset sent is 10, the value from the first reply.
    ASSERT_TRUE(page(other, false));
    EXPECT_EQ(ids(other), (std::vector<int64_t>{5, 7, 8}));
    EXPECT_EQ(lastBody("ugc/live/follower/list").at("offset"), 10);
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope({}, -5, "busy"));
    // This asks for the first page again. The old rows have to stay until a reply succeeds, so the
    // list is not emptied when the request starts.
    EXPECT_FALSE(page(other, true));
    EXPECT_EQ(ids(other), (std::vector<int64_t>{5, 7, 8}));
}

TEST_F(FollowRequestsTest, OwnFollowersAskForTheAccountSignedInAtEachPage) {
    // "more" is true although the page is empty, which leaves a next page to ask for.
    service->on(apiPath("ugc/live/follower/list"), FakeReply::envelope(page({}, json::array(), true)));
    account->switchTo(501);
    auto mine = MVMyFollowerListModel::create();
    ASSERT_TRUE(page(mine, true));
    EXPECT_EQ(lastBody("ugc/live/follower/list").at("owner"), 501);
    // The same list object is used after the switch. Owner 502 in its next request shows that the
    // account is read for each page and not kept from the creation of the list.
    account->switchTo(502);
    ASSERT_TRUE(page(mine, false));
    EXPECT_EQ(lastBody("ugc/live/follower/list").at("owner"), 502);
    EXPECT_TRUE(mine->list().empty());
}

TEST_F(FollowRequestsTest, FollowingListJoinsPersonsAndViewsAndSkipsTeachersAlreadyListed) {
    const json users = json::array({person(5, "Five"), person(7, "Seven")});
    const json views = json::array({
        {{"uid", 5},
         {"duration", 5400},
         {"status", 1},
         {"label", {{"groupName", "G"}, {"labelID", "3"}, {"name", "Kids"}}}},
        {{"uid", 7}, {"duration", 60}, {"status", 2}},
        // A later view of one teacher replaces the earlier.
        {{"uid", 7}, {"duration", 120}, {"status", 3}, {"label", {{"name", "Talk"}}}},
    });
    // 9 has no person in "users": still teacher 9, with its view's figures.
    json views9 = views;
    // Teacher 9 is given a view but no person, the opposite of 11 further down, who has a person
    // but no view.
    views9.push_back({{"uid", 9}, {"status", 1}});
    service->on(apiPath("ugc/live/follow/list"), FakeReply::envelope(page({5, 7, 9, 5, 0}, users, true, views9)));

    auto following = MVUserFollowingListModel::initWithUserId(88);
    ASSERT_TRUE(page(following, true));
    auto body = lastBody("ugc/live/follow/list");
    EXPECT_EQ(body.at("owner"), 88);
    // Unlike the follower list, this one sends a page size, and sends it with the next page too.
    EXPECT_EQ(body.at("limit"), 24);
    EXPECT_EQ(body.at("offset"), 0);

    // Duplicates inside one page stay; an item without an id names nobody.
    EXPECT_EQ(ids(following), (std::vector<int64_t>{5, 7, 9, 5}));
    auto teachers = following->teachers();
    ASSERT_EQ(teachers.size(), 4u);
    EXPECT_EQ(&teachers[0]->objectClass(), &MVTeacherModel::modelClass());
    EXPECT_EQ(teachers[0]->name, "Five");
    EXPECT_EQ(teachers[0]->duration, 5400);
    EXPECT_EQ(teachers[0]->status, 1);
    ASSERT_TRUE(teachers[0]->label);
    EXPECT_EQ(teachers[0]->label->name, "Kids");
    EXPECT_EQ(teachers[0]->label->labelID, "3");
    // From the later of the two views: 120 and not 60, and a label the earlier one did not have.
    EXPECT_EQ(teachers[1]->duration, 120);
    EXPECT_EQ(teachers[1]->status, 3);
    EXPECT_EQ(teachers[1]->label->name, "Talk");
    EXPECT_EQ(teachers[2]->mid, 9);
    // The name is absent and not an empty text, so a reader of this model has to allow for both.
    EXPECT_EQ(teachers[2]->name, std::nullopt);
    EXPECT_EQ(teachers[2]->status, 1);

    // The next page repeats 7 and brings 11, which has no view: 7 is not listed twice, 11 gets zeros.
    service->on(apiPath("ugc/live/follow/list"),
                FakeReply::envelope(page({7, 11}, json::array({person(7, "Seven"), person(11, "Eleven")}), false)));
    ASSERT_TRUE(page(following, false));
    EXPECT_EQ(lastBody("ugc/live/follow/list").at("limit"), 24);
    // Teachers are held against what earlier pages listed. Of 7 and 11 only 11 is new, so 5, 7, 9,
    // 5 becomes 5, 7, 9, 5, 11; the second 5 stays because it came within one page.
    EXPECT_EQ(ids(following), (std::vector<int64_t>{5, 7, 9, 5, 11}));
    auto eleven = following->teachers().back();
    EXPECT_EQ(eleven->status, 0);
    EXPECT_EQ(eleven->duration, 0);
    // The label object is there even without a view; only its name is missing.
    ASSERT_TRUE(eleven->label);
    EXPECT_EQ(eleven->label->name, std::nullopt);
    EXPECT_FALSE(following->hasMore());

    // A new first page starts the list over, so its teachers are listed again.
    ASSERT_TRUE(page(following, true));
    // The service still answers with 7 and 11. This time 7 is kept, since the old list no longer
    // counts against it.
    EXPECT_EQ(ids(following), (std::vector<int64_t>{7, 11}));
}
