#include "RoutingTest.h"

#include "People/MVTeacherModel.h"
#include "Routing/MVActionModel.h"
#include "RoutingUI/MVActionPerformer.h"
#include "RoutingUI/MVActionWebViewController.h"

#include "Interface/Toast/QBToast.h"
#include "platform/Hex.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

std::string linkFor(const json& wire) {
    return std::string(MVActionModel::kLinkPrefix) + platform::percentEncode(wire.dump());
}

struct WireCase {
    const char* name;
    json wire;
    int64_t type;
    std::optional<std::string> title;
    json data;
};

TEST(MVActionModelFormsTest, WireFormReadsTypeTitleAndDataWithDefaults) {
    const WireCase cases[] = {
        {"full", {{"type", 5}, {"title", "x"}, {"data", {{"podcast_id", 42}}}}, 5, "x", {{"podcast_id", 42}}},
        {"empty object", json::object(), 0, std::nullopt, json::object()},
        {"type as text", {{"type", "5"}}, 0, std::nullopt, json::object()},
        {"data not an object", {{"type", 10}, {"data", json::array({1})}}, 10, std::nullopt, json::object()},
        {"title not a text", {{"type", 3}, {"title", 7}}, 3, std::nullopt, json::object()},
        {"type past 32 bits", {{"type", 4294967301LL}}, 4294967301LL, std::nullopt, json::object()},
        {"not an object", json::array({1, 2}), 0, std::nullopt, json::object()},
        {"a text", json("type"), 0, std::nullopt, json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto action = MVActionModel::initWithJSONDictionary(c.wire);
        EXPECT_EQ(action->type(), c.type);
        EXPECT_EQ(action->title(), c.title);
        EXPECT_EQ(action->dataDic(), c.data);
    }
    json wire = {{"type", 6}, {"title", "课程"}, {"data", {{"course_id", 5}}}};
    EXPECT_EQ(MVActionModel::initWithJSONDictionary(wire)->toJSONDictionary(), wire);
}

TEST(MVActionModelFormsTest, LinkFormRoundTripsAndBadLinksGiveTypeZero) {
    auto link = linkFor({{"type", 5}, {"title", "x"}, {"data", {{"podcast_id", 42}}}});
    auto action = MVActionModel::initWithString(link);
    EXPECT_EQ(action->type(), MVActionTypePodcast);
    EXPECT_EQ(action->title(), "x");
    EXPECT_EQ(int64ValueForKey(action->dataDic(), "podcast_id"), 42);

    auto card = MVActionModel::initCourseDetailPageActionWithCourseId(7, 9, 1);
    auto back = MVActionModel::initWithString(card->linkString());
    EXPECT_EQ(back->toJSONDictionary(), card->toJSONDictionary());

    // A title written with "%" survives: the whole link is decoded once.
    auto percent = MVActionModel::initWithString(linkFor({{"type", 10}, {"title", "100%"}, {"data", json::object()}}));
    EXPECT_EQ(percent->title(), "100%");

    std::string deep = std::string(MVActionModel::kLinkPrefix) + std::string(100000, '[');
    const std::pair<const char*, std::string> bad[] = {
        {"web address", "https://www.moravin.com/help.html"},
        {"prefix only", std::string(MVActionModel::kLinkPrefix)},
        {"json not an object", std::string(MVActionModel::kLinkPrefix) + "%5B1%2C2%5D"},
        {"json broken", std::string(MVActionModel::kLinkPrefix) + "%7B%22type%22%3A"},
        {"nested very deep", deep},
        {"malformed escape", std::string(MVActionModel::kLinkPrefix) + "%7B%ZZ%7D"},
        {"escape cut off", std::string(MVActionModel::kLinkPrefix) + "%7"},
        {"not UTF-8 once decoded", std::string(MVActionModel::kLinkPrefix) + "%7B%22title%22%3A%22%FF%22%7D"},
        {"other scheme", "moravin-linx://?json=%7B%22type%22%3A5%7D"},
        {"empty", ""},
    };
    for (const auto& [name, text] : bad) {
        SCOPED_TRACE(name);
        auto parsed = MVActionModel::initWithString(text);
        EXPECT_EQ(parsed->type(), 0);
        EXPECT_FALSE(parsed->canAction());
    }
}

TEST(MVActionModelFormsTest, SavedFormKeepsTypeTitleAndDataButNotChannel) {
    auto action = MVActionModel::initPodcastDetailPageActionWithPodcastId(42, "听力");
    action->setChannel(2);
    auto saved = action->propertyJSONDictionary();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, json({{"type", 5}, {"title", "听力"}, {"dataDic", {{"podcast_id", 42}}}}));

    auto loaded = MVActionModel::modelFromPropertyJSONDictionary(*saved);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->type(), 5);
    EXPECT_EQ(loaded->title(), "听力");
    EXPECT_EQ(loaded->dataDic(), json({{"podcast_id", 42}}));
    EXPECT_EQ(loaded->channel(), 0);

    // A missing key keeps what the model holds.
    loaded->mergeValuesFromPropertyJSONDictionary({{"title", "新"}});
    EXPECT_EQ(loaded->type(), 5);
    EXPECT_EQ(loaded->title(), "新");
    EXPECT_EQ(loaded->dataDic(), json({{"podcast_id", 42}}));
}

TEST(MVActionModelFormsTest, CanActionOnlyForTypesOneToThirteen) {
    for (int64_t type = -1; type <= 16; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(MVActionModel::initWithJSONDictionary({{"type", type}})->canAction(), type >= 1 && type <= 13);
    }
}

TEST(MVActionModelFormsTest, ConstructorsWriteTheirTypeAndData) {
    auto teacher = MVTeacherModel::create();
    teacher->mid = 3;
    teacher->status = 1;
    // The person travels flat in the service's keys, without the teacher's own fields.
    const auto data = MVActionModel::initUserDetailPageActionWithUser(teacher)->toJSONDictionary();
    EXPECT_EQ(data["type"], 2);
    EXPECT_EQ(data["data"]["user_info"]["id"], 3);
    EXPECT_EQ(data["data"]["user_info"]["gender"], 1);
    EXPECT_FALSE(data["data"]["user_info"].contains("status"));
    EXPECT_FALSE(data["data"]["user_info"].contains("user_info"));
    EXPECT_EQ(MVActionModel::initCourseDetailPageActionWithCourseId(5, 9, 0)->dataDic(),
              json({{"course_id", 5}, {"refer", 9}, {"course_type", 0}}));
    EXPECT_EQ(MVActionModel::initNoteDetailPageActionWithNoteId(8)->type(), MVActionTypeNote);
    EXPECT_EQ(MVActionModel::initBannerActionWithBanner({{"bid", 1}})->dataDic(), json({{"banner", {{"bid", 1}}}}));
    EXPECT_EQ(MVActionModel::initOpenWebPageActionWithURLString("https://a.b/")->dataDic(),
              json({{"url", "https://a.b/"}}));
    EXPECT_EQ(MVActionModel::initLiveDetailPageActionWithLiveId(4, 2)->dataDic(), json({{"live_id", 4}, {"refer", 2}}));
    EXPECT_EQ(MVActionModel::initCourseGroupActionWithCourseGroup({{"gtype", "hot"}})->type(), MVActionTypeCourseGroup);
    EXPECT_EQ(MVActionModel::initCourseSubjectActionWithCourseSubject({{"ccid", 6}})->type(),
              MVActionTypeCourseSubject);
    EXPECT_EQ(MVActionModel::initProgramAlbumActionWithAlbum(11)->dataDic(), json({{"album_id", 11}}));
    EXPECT_EQ(MVActionModel::initProgramActionWithProgram(12)->dataDic(), json({{"program_id", 12}}));
}

class MVActionModelRouteTest : public RoutingTest {};

struct RouteCase {
    const char* name;
    json wire;
    const char* className;
    json arguments;
};

TEST_F(MVActionModelRouteTest, EachTypeOpensItsScreenWithItsIds) {
    json user = {{"id", 77}, {"name", "Ann"}, {"cate", 1}};
    // A person page gets the person read as a person: every number in the service's keys, texts as sent.
    const json numbers = {{"gender", 1}, {"birthday", 0}, {"audiolength", 0}, {"gov", 0}};
    json pageUser = user;
    pageUser.update(numbers);
    json teacherUser = {{"id", 5}, {"cate", 2}};
    teacherUser.update(numbers);
    const RouteCase cases[] = {
        {"student page",
         {{"type", 2}, {"data", {{"user_info", user}}}},
         "MVStudentDetailController",
         {{"user", pageUser}}},
        {"teacher page",
         {{"type", 2}, {"data", {{"user_info", {{"id", 5}, {"cate", "2"}}}}}},
         "MVTeacherDetailController",
         {{"user", teacherUser}}},
        {"single chat", {{"type", 3}, {"data", {{"user_info", user}}}}, "MVChatSingleController", {{"user", user}}},
        {"group brief",
         {{"type", 4}, {"data", {{"group_info", {{"dialogid", 300}}}}}},
         "MVChatGroupBriefController",
         {{"dialog_id", 300}}},
        {"podcast",
         {{"type", 5}, {"title", "x"}, {"data", {{"podcast_id", 42}}}},
         "MVPodcastDetailController",
         {{"podcast_id", 42}}},
        {"podcast id as text",
         {{"type", 5}, {"data", {{"podcast_id", "42"}}}},
         "MVPodcastDetailController",
         {{"podcast_id", 0}}},
        {"note", {{"type", 7}, {"data", {{"note_id", 8}}}}, "MVNoteDetailController", {{"note_id", 8}}},
        {"banner",
         {{"type", 8}, {"data", {{"banner", {{"bid", 1}}}}}},
         "MVBannerWebViewController",
         {{"banner", {{"bid", 1}}}}},
        {"live",
         {{"type", 11}, {"data", {{"live_id", 4}, {"refer", 2}}}},
         "MVLiveDetailViewController",
         {{"live_id", 4}, {"refer", 2}}},
        {"course group",
         {{"type", 12}, {"data", {{MVActionModel::kCourseGroupDataKey, {{"gtype", "hot"}}}}}},
         "MVCourseGroupDetailController",
         {{"group_type", "hot"}}},
        {"course subject",
         {{"type", 13}, {"data", {{"category", {{"ccid", 6}}}}}},
         "MVCourseCategoryDetailController",
         {{"category_id", 6}}},
        {"program album",
         {{"type", 14}, {"data", {{"album_id", 11}}}},
         "MVProgramAlbumDetailController",
         {{"album_id", 11}}},
        {"program", {{"type", 15}, {"data", {{"program_id", 12}}}}, "MVProgramDetailController", {{"program_id", 12}}},
        {"official course",
         {{"type", 6}, {"data", {{"course_id", 5}, {"refer", 9}, {"course_type", 1}}}},
         "MVOfficialCourseDetailController",
         {{"course_id", 5}, {"channel", 3}}},
        {"teacher's course",
         {{"type", 6}, {"data", {{"course_id", 5}, {"refer", 9}, {"course_type", 0}}}},
         "MVCourseDetailController",
         {{"course_id", 5}, {"refer", 9}, {"channel", 3}}},
        {"course from skid",
         {{"type", 6}, {"data", {{"skid", "77"}}}},
         "MVCourseDetailController",
         {{"course_id", 77}, {"refer", 0}, {"channel", 3}}},
        {"huge id", {{"type", 7}, {"data", {{"note_id", 1e300}}}}, "MVNoteDetailController", {{"note_id", INT64_MAX}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MVActionModel::initWithJSONDictionary(c.wire)->onAction();
        auto page = shownPlaceholder();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->className(), c.className);
        EXPECT_EQ(page->arguments(), c.arguments);
        EXPECT_TRUE(shownWasPushed());
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(MVActionModelRouteTest, StepsWithoutScreensAndActionsThatOpenNothing) {
    const std::pair<const char*, json> nothing[] = {
        {"type 0", json::object()},
        {"unknown type", {{"type", 99}}},
        {"course type 2", {{"type", 6}, {"data", {{"course_id", 5}, {"course_type", 2}}}}},
        {"web page without url", {{"type", 10}, {"data", {{"url", ""}}}}},
    };
    for (const auto& [name, wire] : nothing) {
        SCOPED_TRACE(name);
        MVActionModel::initWithJSONDictionary(wire)->onAction();
        EXPECT_TRUE(nothingOpened());
    }

    MVActionModel::initWithJSONDictionary({{"type", 1},
                                           {"data",
                                            {{"url", "https://www.moravin.com/s"},
                                             {"title", "t"},
                                             {"description", "d"},
                                             {"thumb", "https://img/t.png"}}}})
        ->onAction();
    ASSERT_EQ(services->shares.size(), 1u);
    EXPECT_EQ(services->shares[0], json({{"url", "https://www.moravin.com/s"},
                                         {"title", "t"},
                                         {"description", "d"},
                                         {"thumb", "https://img/t.png"}}));
    EXPECT_TRUE(nothingOpened());
}

TEST_F(MVActionModelRouteTest, TheInstalledPerformerTakesTheActionAndWithoutOneNothingOpens) {
    std::vector<std::pair<int64_t, json>> performed;
    MVActionModel::setPerformer([&](const MVActionModel& action) {
        performed.emplace_back(action.type(), action.dataDic());
        // Replacing itself while it runs must not cut the running call short.
        MVActionModel::setPerformer(nullptr);
    });
    MVActionModel::initNoteDetailPageActionWithNoteId(8)->onAction();
    MVActionModel::initNoteDetailPageActionWithNoteId(9)->onAction();
    EXPECT_EQ(performed, (std::vector<std::pair<int64_t, json>>{{MVActionTypeNote, {{"note_id", 8}}}}));
    EXPECT_TRUE(nothingOpened());

    MVActionPerformer::install();
    MVActionModel::initNoteDetailPageActionWithNoteId(9)->onAction();
    ASSERT_TRUE(shownPlaceholder());
}

TEST_F(MVActionModelRouteTest, ChannelOfTheOpenerReachesTheCoursePage) {
    auto action = MVActionModel::initCourseDetailPageActionWithCourseId(5, 0, 1);
    action->setChannel(2);
    action->onAction();
    auto page = shownPlaceholder();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->arguments(), json({{"course_id", 5}, {"channel", 2}}));
}

TEST_F(MVActionModelRouteTest, WebPageActionPushesAMarkedActionPage) {
    MVActionModel::initOpenWebPageActionWithURLString("https://www.moravin.com/vosel/web/invite.html")->onAction();
    auto page = std::dynamic_pointer_cast<MVActionWebViewController>(shown());
    ASSERT_TRUE(page);
    EXPECT_TRUE(shownWasPushed());
    EXPECT_EQ(page->url(), "https://www.moravin.com/vosel/web/invite.html?inmoravin=1");
    EXPECT_EQ(page->customTitle(), std::nullopt);
}

TEST_F(MVActionModelRouteTest, WithoutNavigationControllerTheScreenIsPresentedInANewOne) {
    // A modal screen without a navigation controller is on top.
    auto modal = std::make_shared<ui::ViewController>();
    navigation->presentViewController(modal, false);
    driver->settle();
    MVActionModel::initNoteDetailPageActionWithNoteId(8)->onAction();
    auto page = shownPlaceholder();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "MVNoteDetailController");
    auto wrapper = page->navigationController();
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->viewControllers().size(), 1u);
    EXPECT_EQ(modal->presentedViewController(), wrapper);
}

TEST_F(MVActionModelRouteTest, JoinRequestShowsTheOutcomeAsAToast) {
    service->enqueue(apiPath("im/group/askadd"), testing_support::FakeReply::envelope());
    service->enqueue(apiPath("im/group/askadd"), testing_support::FakeReply::envelope(nullptr, 5, "群已满员"));
    auto join = MVActionModel::initWithJSONDictionary({{"type", 9}, {"data", {{"dialog_id", 300}}}});

    auto lastToast = [] {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    };
    join->onAction();
    ASSERT_TRUE(loop().runUntil([&] { return !lastToast().empty(); }));
    EXPECT_EQ(lastToast(), "已申请，请等待同意");
    auto requests = service->requestsTo(apiPath("im/group/askadd"));
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].json);
    EXPECT_EQ(int64ValueForKey(*requests[0].json, "dialogid"), 300);

    driver->settle();
    join->onAction();
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "群已满员"; }));
    EXPECT_TRUE(nothingOpened());
}

} // namespace
