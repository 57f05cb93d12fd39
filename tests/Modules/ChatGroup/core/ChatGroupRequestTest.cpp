// The "im/group/" requests: each path with exactly its parameters, over the configured scheme, and how replies
// and failures reach the callbacks.

#include "Modules/ShellTest.h"

#include "ChatGroup/MVChatGroupRequest.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The keys a request added to the common fields, with their values.
json addedParameters(const testing_support::ReceivedRequest& request) {
    // A key that is also a common field is left out whatever its value, so a parameter of that
    // name would not show up in the comparisons below. A body that is not JSON counts as an empty
    // object.
    json added = json::object();
    const json common = MVHttpRequest::requestHeader();
    const json body = request.json.value_or(json::object());
    for (const auto& [key, value] : body.items())
        if (!common.contains(key))
            added[key] = value;
    return added;
}

// Each size has a url and a uri. The creation request must pass on the uri values, the tiny one as
// avatar and the origin one as origavatar, which is why the two differ here.
json imageReply() {
    return {{"tiny", {{"w", 80}, {"h", 80}, {"url", "https://img/t.jpg"}, {"uri", "up/t.jpg"}}},
            {"origin", {{"url", "https://img/o.jpg"}, {"uri", "up/o.jpg"}}}};
}

class ChatGroupRequestTest : public ShellTest {
protected:
    // The base set-up has to run first, as the account filled in here comes from it.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 2001;
        account->tokenValue = "token";
    }
    // Waits for the one request the operation sends.
    testing_support::ReceivedRequest only(const std::string& suffix) {
        // An EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
        // value. After a timeout the code therefore runs on, and the lines below must cope with an
        // empty list.
        EXPECT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath(suffix)).empty(); }));
        auto requests = service->requestsTo(apiPath(suffix));
        // The wait ends as soon as one request is there; this count then catches an operation that
        // had already sent two.
        EXPECT_EQ(requests.size(), 1u) << suffix;
        // Calling front on an empty vector is undefined, so a request that never came is returned
        // as an empty one and the caller's comparison fails instead.
        return requests.empty() ? testing_support::ReceivedRequest{} : requests.front();
    }
};

} // namespace

TEST_F(ChatGroupRequestTest, EachOperationSendsExactlyItsParameters) {
    using R = MVChatGroupRequest;
    // Two to the power of 62 does not fit into 32 bits, so an id narrowed on its way into the JSON
    // would differ from the expected one.
    constexpr int64_t big = int64_t{1} << 62;
    struct Case {
        std::string suffix;
        std::function<void()> send;
        json parameters;
    };
    // Both callbacks are null since only the request sent is examined. The values include easily
    // lost ones: the name keeps its outer spaces and its &, an empty sign is still sent, and so is
    // a false flag.
    const std::vector<Case> cases = {
        {"im/group/member", [] { R::getChatGroupDetailWithDialogId(7, nullptr, nullptr); }, {{"dialogid", 7}}},
        {"im/group/profileask", [] { R::getChatGroupBriefWithDialogId(7, nullptr, nullptr); }, {{"dialogid", 7}}},
        {"im/group/askadd", [] { R::applyToJoinChatGroupWithDialogId(7, nullptr, nullptr); }, {{"dialogid", 7}}},
        {"im/group/exit", [] { R::quitChatGroupMemberWithDialogId(7, nullptr, nullptr); }, {{"dialogid", 7}}},
        {"im/group/asklist", [] { R::getChatGroupAskListWithSuccess(nullptr, nullptr); }, json::object()},
        {"im/group/del",
         [] { R::deleteChatGroupMemberWithDialogId(7, big, nullptr, nullptr); },
         {{"dialogid", 7}, {"opuids", {big}}}},
        {"im/group/askop",
         [] { R::acceptAskWithDialogId(7, 42, nullptr, nullptr); },
         {{"dialogid", 7}, {"uid", 42}, {"opuids", {42}}, {"op", 1}}},
        {"im/group/setquiet",
         [] { R::setQuietWithDialogId(7, false, nullptr, nullptr); },
         {{"dialogid", 7}, {"quiet", false}}},
        {"im/group/chgname",
         [] { R::changeChatGroupNameWithDialogId(7, " a&b ", nullptr, nullptr); },
         {{"dialogid", 7}, {"name", " a&b "}}},
        {"im/group/chgsign",
         [] { R::changeChatGroupSignWithDialogId(7, "", nullptr, nullptr); },
         {{"dialogid", 7}, {"sign", ""}}},
    };
    for (const auto& c : cases) {
        // Requests from an earlier step would count towards the single one that the helper allows,
        // so the log is emptied before each operation.
        service->clearLog();
        service->on(apiPath(c.suffix), FakeReply::envelope());
        c.send();
        const auto request = only(c.suffix);
        // Whole objects are compared, so a parameter too many fails just like a missing one.
        EXPECT_EQ(addedParameters(request), c.parameters) << c.suffix;
        // Ids are JSON numbers, the flag a JSON boolean.
        if (request.json && request.json->contains("quiet"))
            EXPECT_TRUE((*request.json)["quiet"].is_boolean());
    }
    // Ignoring uses the same path as accepting and differs only in op, 2 instead of 1. The person
    // is given twice in both, as uid and as the one entry of opuids.
    service->clearLog();
    R::ignoreAskWithDialogId(7, 42, nullptr, nullptr);
    EXPECT_EQ(addedParameters(only("im/group/askop")),
              json({{"dialogid", 7}, {"uid", 42}, {"opuids", {42}}, {"op", 2}}));
    service->clearLog();
    R::setQuietWithDialogId(7, true, nullptr, nullptr);
    EXPECT_EQ(addedParameters(only("im/group/setquiet"))["quiet"], true);
}

TEST_F(ChatGroupRequestTest, CreationUploadsFirstAndReportsAGroupOfOne) {
    service->on(apiPath("upload/avatar"), FakeReply::envelope(imageReply()));
    service->on(apiPath("im/group/create"),
                FakeReply::envelope(
                    {{"info", {{"dialogid", 70}, {"name", "P"}, {"ctype", 11}}}, {"cn", 0}, {"ismember", false}}));
    std::shared_ptr<MVChatGroupBriefModel> created;
    // The callbacks write to locals captured by reference, so the loop is run until the answer has
    // arrived, while those locals still exist.
    MVChatGroupRequest::createChatGroupWithName(
        "P", "intro", ui::Image::withColor(ui::Color{}, {4, 4}), true, [&](const auto& brief) { created = brief; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_EQ(created->dialogId, 70);
    // The reply said cn 0 and ismember false. The model handed to the caller still counts one
    // member and marks the user as belonging, so these two values do not come from the reply.
    EXPECT_EQ(created->memberCount, 1);
    EXPECT_TRUE(created->isMember);
    // The true passed above becomes ctype 11. The avatar paths can only be known from the upload's
    // reply, so this also shows that the upload came first.
    EXPECT_EQ(
        addedParameters(only("im/group/create")),
        json({{"name", "P"}, {"sign", "intro"}, {"ctype", 11}, {"avatar", "up/t.jpg"}, {"origavatar", "up/o.jpg"}}));

    // A normal group sends 2; an upload that fails stops before any group request.
    service->clearLog();
    // The second creation is waited for with a flag of its own, because the pointer from the first
    // one is already set.
    bool done = false;
    MVChatGroupRequest::createChatGroupWithName(
        "Q", "", ui::Image::withColor(ui::Color{}, {4, 4}), false, [&](const auto&) { done = true; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(addedParameters(only("im/group/create"))["ctype"], 2);

    service->clearLog();
    service->on(apiPath("upload/avatar"), FakeReply::envelope({}, 5, "太大了"));
    // An optional keeps "not called yet" apart from a failure with an empty message; with a plain
    // string the wait could not tell them apart.
    std::optional<std::string> failed;
    MVChatGroupRequest::changeChatGroupAvatarWithDialogId(
        7, ui::Image::withColor(ui::Color{}, {4, 4}), [](const auto&) { ADD_FAILURE(); },
        [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    // The service's own wording must reach the caller unchanged, even though the failure came from
    // the upload and not from the avatar request.
    EXPECT_EQ(*failed, "太大了");
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/avatar")).empty());
}

TEST_F(ChatGroupRequestTest, OnlyCodeTwoMeansNotAMember) {
    struct Case {
        FakeReply reply;
        bool notMember;
    };
    // Code 2 is the only one of the three that means the membership is gone. Code 3 is some other
    // refusal, and the 500 has an empty body and so carries no service code at all.
    const std::vector<Case> cases = {{FakeReply::envelope({}, 2, "不是成员"), true},
                                     {FakeReply::envelope({}, 3, "别的"), false},
                                     {FakeReply::text("").withStatus(500), false}};
    for (const auto& c : cases) {
        service->enqueue(apiPath("im/group/member"), c.reply);
        // An empty optional means that the failure callback has not run, which a plain false could
        // not be told from.
        std::optional<bool> flag;
        MVChatGroupRequest::getChatGroupDetailWithDialogId(
            7, [](const auto&) { ADD_FAILURE(); },
            [&](const QBError& error) { flag = MVChatGroupRequest::isNotMember(error); });
        ASSERT_TRUE(loop().runUntil([&] { return flag.has_value(); }));
        EXPECT_EQ(*flag, c.notMember);
    }
    // A transport failure whose code happens to be 2 says nothing of the membership.
    QBError transport;
    transport.errorType = QBErrorTypeNetwork;
    transport.errorCode = MVChatGroupRequest::kNotMemberCode;
    // The code alone is not enough: the error's type has to be looked at too, since the same
    // number can occur in an error of another type.
    EXPECT_FALSE(MVChatGroupRequest::isNotMember(transport));
}

TEST_F(ChatGroupRequestTest, RequestsFollowTheConfiguredScheme) {
    // Every group request carries the token: with HTTPS configured none goes out in plain text.
    testing_support::FakeService secure(testing_support::TestTransport::Tls);
    auto& settings = platform::Settings::shared();
    // The port is known only once the TLS service exists, so the settings are written after it is
    // created.
    settings.set("api_host", "127.0.0.1:" + std::to_string(secure.port()));
    settings.set("api_scheme", "https");
    settings.set("allow_plain_http", false);
    // The client needs the test CA to accept the certificate of this service.
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    secure.on(apiPath("im/group/asklist"),
              FakeReply::envelope(
                  {{"asks", json::array({{{"ut", 5}, {"user", {{"id", 42}}}, {"group", {{"dialogid", 7}}}}})}}));
    std::optional<size_t> count;
    MVChatGroupRequest::getChatGroupAskListWithSuccess(
        [&](const auto& asks) { count = asks.size(); },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return count.has_value(); }));
    // The client is shared, so the CA file set above is cleared again and does not carry over into
    // later tests.
    platform::HttpClient::shared()->setCaFile({});
    EXPECT_EQ(*count, 1u);
    // The request is looked up at the TLS service itself, so one that had gone to the plain
    // service of the fixture would not count.
    EXPECT_EQ(secure.requestsTo(apiPath("im/group/asklist")).size(), 1u);
}
