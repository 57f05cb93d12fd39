// The teacher-made course page in the teacher edition: read-only but for the owner's menu.

#include "Modules/CourseUITest.h"

#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseDetailServices.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"

#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Every test here starts signed in, with scripted replies for course 5001, which belongs to uid
// 3100. The account's mid is left to the test, since comparing it with that uid decides which menu
// the page offers.
class CourseDetailTeacherEditionTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        ASSERT_TRUE(MVAppConfigManager::isTeacher());
        account->userSignIn = true;
        service->on(apiPath("ugc/curriculum/detail"),
                    FakeReply::envelope({{"ent",
                                          {{"info",
                                            {{"kid", 5001},
                                             {"uid", 3100},
                                             {"ctype", 0},
                                             {"title", "Everyday English with Lily"},
                                             {"price", 1999},
                                             {"duration", 1800}}}}},
                                         {"ext", {{"users", json::array({{{"id", 3100}, {"name", "Lily"}}})}}}}));
        service->on(apiPath("ugc/curriculum/buyone"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
        service->on(apiPath("ugc/curriculum/onlineservice/get"),
                    FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 1}, {"name", "客服"}}})}}}}));
        // The services object is shared by the whole process, so this fixed status outlives the
        // test unless TearDown resets it.
        MVCourseDetailServices::shared().callStatus = [] { return int64_t{0}; };
    }

    void TearDown() override {
        MVCourseDetailServices::reset();
        CourseUITest::TearDown();
    }

    // Reads the last live sheet. With no sheet open the list is empty, so a comparison fails
    // instead of dereferencing nothing.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        return titles;
    }
};

} // namespace

TEST_F(CourseDetailTeacherEditionTest, NoBottomButtonsAndTheMenuByOwnership) {
    struct Case {
        int64_t mid;
        std::vector<std::string> menu;
    };
    // 3100 equals the uid in the scripted detail, so that pass sees the owner's six entries; 3200
    // differs and gets only sharing and cancel.
    for (const auto& c :
         {Case{3100, {"编辑", "分享", "置顶", "暂停售卖", "删除课程", "取消"}}, Case{3200, {"分享", "取消"}}}) {
        SCOPED_TRACE(c.mid);
        account->midValue = c.mid;
        // The event log is shared and keeps growing over both passes. Counting from here stops the
        // second pass from being satisfied by the first one's event.
        const size_t eventsBefore = platform::Analytics::shared().events().size();
        auto page = MVCourseDetailController::initWithCourseId(5001);
        push(page);
        // Ownership is known only once the detail reply is in, so nothing about the page is
        // checked before the menu exists.
        ASSERT_TRUE(loop().runUntil([&] { return page->hasMenu(); }));
        driver->settle();
        EXPECT_TRUE(page->bnCall()->isHidden());
        EXPECT_TRUE(page->bnReserve()->isHidden());
        // No customer service here, even with an account the service would name.
        EXPECT_TRUE(page->bnServicer()->isHidden());
        // A hidden button alone would not prove this: the scripted service has an entry to offer,
        // and the page must not even ask for it.
        EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/onlineservice/get")).empty());
        EXPECT_EQ(page->tableView()->contentInset().bottom, 0);
        EXPECT_EQ(page->tableView()->rectForRowAtIndexPath({9, 0}).height(), 30);
        // The page's event, with the teacher's tag.
        bool logged = false;
        auto events = platform::Analytics::shared().events();
        // Name and tag have to match on the same event, not on two different ones.
        for (size_t i = eventsBefore; i < events.size(); ++i)
            logged = logged || (events[i].name == kCourseLessonPageTeacherEvent &&
                                events[i].attributes.value("tag", std::string()) == "页面进入");
        EXPECT_TRUE(logged);
        page->onMore();
        EXPECT_EQ(sheetTitles(), c.menu);
        // Back to the root, so that the next account gets a freshly loaded page on the same stack.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}
