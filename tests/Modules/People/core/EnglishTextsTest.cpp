// The people screens in an English interface: every text they show comes from the English table. A text the
// code shows without an English entry reads as its Chinese key, so a Chinese character anywhere on screen (the
// people and their data here are Latin) is a text that has no English entry.

#include "Modules/People/PeopleScreenTest.h"
#include "support/ChineseText.h"

#include "People/MVStudentModel.h"
#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVChangeLabelsController.h"
#include "PeopleUI/MVOtherFollowerController.h"
#include "PeopleUI/MVPeoplePresenters.h"
#include "PeopleUI/MVSetAliasViewController.h"
#include "PeopleUI/MVStudentDetailController.h"
#include "PeopleUI/MVStudentPageServices.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "PeopleUI/MVTeacherPageServices.h"
#include "PeopleUI/MVTeacherStatusExplainView.h"
#include "PeopleUI/MVUserBadgeTipView.h"
#include "PeopleUI/MVUserFavorTeackerController.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/PopView/QBPopView.h"

#include "platform/Localized.h"
#include "ui/Button.h"
#include "ui/TextField.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::containsChinese;
using testing_support::FakeReply;

namespace {

constexpr int64_t kEnglishTeacherId = 300001;
constexpr int64_t kStudentId = 300002;

// A fixture for screens shown in English with Latin data. A test prepares replies, brings a screen
// into one state after another, and calls expectEnglish() with a name for each state. The walk
// over the view tree sees only what is up at that moment, so a toast or an alert has to be awaited
// before the check.
class PeopleEnglishTextsTest : public PeopleScreenTest {
protected:
    void SetUp() override {
        PeopleScreenTest::SetUp();
        // As at launch: the prompts the managers raise show through the pages' presenters.
        installPeoplePresenters();
        // Switched before a test builds its screen, so that texts looked up while the screen is
        // being made are English already.
        setChinese(false);
        // The page services are shared by the whole process. They are reset before the makers are
        // set, so nothing from an earlier test stays, and whatever list kind is asked for gets an
        // empty list. That leaves the page's own texts to be checked.
        MVTeacherPageServices::reset();
        MVTeacherPageServices::shared().listMaker = [](MVTeacherPageListKind, int64_t) {
            return std::make_shared<MVEmptyTeacherPageList>();
        };
        MVStudentPageServices::reset();
        MVStudentPageServices::shared().listMaker = [](MVStudentPageListKind, int64_t) {
            return std::make_shared<MVEmptyTeacherPageList>();
        };
    }
    // The makers set above are dropped before the base fixture is taken down, the reverse of the
    // order in SetUp.
    void TearDown() override {
        MVTeacherPageServices::reset();
        MVStudentPageServices::reset();
        PeopleScreenTest::TearDown();
    }

    // Every text on the window that a person could see (hidden and transparent views and what they hold left
    // out, views scrolled away kept), with the toasts, that holds a Chinese character.
    std::set<std::string> chineseShown() const {
        // A set, so a text shown in several places is reported once and a failed comparison prints
        // the offending texts themselves.
        std::set<std::string> found;
        // A std::function because the walk calls itself by name. It captures locals by reference,
        // which holds since it is never kept beyond this call.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            // Returning here drops the whole subtree: a visible label inside a hidden container is
            // left out too. A faint view, with an alpha of 0.01 say, is still looked at.
            if (view->isHidden() || view->alpha() <= 0)
                return;
            std::vector<std::string> texts;
            if (auto text = ui::TestDriver::textOf(*view))
                texts.push_back(*text);
            // The placeholder is taken even when typed text covers it, since emptying the field
            // would bring it up.
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(view))
                texts.push_back(field->placeholder());
            for (const auto& text : texts)
                if (containsChinese(text))
                    found.insert(text);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        // Toasts come from their own list, so they count whether or not they hang under this
        // window.
        for (const auto& toast : toastTexts())
            if (containsChinese(toast))
                found.insert(toast);
        return found;
    }
    // Reads the item titles of the newest live sheet rather than its views. With no live sheet the
    // answer is the empty set, the same as for a sheet that is all English.
    static std::set<std::string> chineseInSheet() {
        std::set<std::string> found;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                if (containsChinese(item->title()))
                    found.insert(item->title());
        return found;
    }
    void expectEnglish(const char* where) {
        // Pending layout is done first, so that texts and views put in place by a layout pass are
        // part of the walk.
        window->layoutIfNeeded();
        EXPECT_EQ(chineseShown(), std::set<std::string>{}) << where;
    }
    void waitForToast() {
        // A failed ASSERT leaves this helper only, and the calling test goes on. Any visible toast
        // ends the wait, an old one included, which is why toastsGo() comes between two waits.
        ASSERT_TRUE(loop().runUntil([] { return !QBToast::visibleToasts().empty(); }));
        driver->runUntilIdle();
    }
    void toastsGo() { driver->settle(); }
};

} // namespace

TEST_F(PeopleEnglishTextsTest, TeacherPageItsExplanationSheetAlertsAndToasts) {
    // The count lives in a shared manager and may carry a value from elsewhere. It is set to 0
    // before the page opens, because the explanation view is expected on it.
    MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(0);
    service->on(
        apiPath("profile/teacher/other"),
        FakeReply::envelope({{"user_info", {{"id", kEnglishTeacherId}, {"name", "Amy"}, {"cate", 2}, {"sign", "Hi"}}},
                             {"status", 1},
                             {"price", 2},
                             {"ulabels", json::array({{{"label", "1"}, {"name", "Patient"}}})}}));
    service->on(apiPath("ugc/live/follow"), FakeReply::envelope());
    service->on(apiPath("ugc/live/unfollow"), FakeReply::envelope());
    // No data, code 0 and no message: the last step of the test runs into this reply, so the words
    // of its toast have to come from the app itself.
    service->on(apiPath("favorite/favorite/v2"), FakeReply::envelope(nullptr, 0));
    auto teacher = MVTeacherModel::create();
    teacher->mid = kEnglishTeacherId;
    teacher->name = "Amy";
    auto page = std::make_shared<MVTeacherDetailController>(teacher);
    push(page);
    waitForHint(*page);
    driver->settle();
    ASSERT_TRUE(driver->findView<MVTeacherStatusExplainView>(window));
    expectEnglish("the page with the status explanation");
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("teacher_page_english.png")));
    ASSERT_TRUE(driver->tap(driver->findView<MVTeacherStatusExplainView>(window)->button()));
    driver->settle();

    // One button does both: the first tap follows, the second takes it back. The order of the
    // names therefore has to match the order of the taps.
    for (const char* step : {"follow", "unfollow"}) {
        ASSERT_TRUE(driver->tap(page->userDetailView()->followButton())) << step;
        waitForToast();
        expectEnglish(step);
        toastsGo();
    }
    page->onMore();
    EXPECT_EQ(chineseInSheet(), std::set<std::string>{});
    // Titles are compared with the localized text, as the sheet shows English and the Chinese key
    // would match no item. If none matches, nothing fires and the alert awaited below is missing.
    for (const auto& item : QBActionSheetHelper::liveHelpers().back()->items())
        if (item->title() == platform::localized("拉黑")) {
            item->fire();
            // Stops at once, because firing an item may close the sheet whose items are being
            // walked.
            break;
        }
    driver->runUntilIdle();
    ASSERT_FALSE(alerts().empty()) << "the block asks first";
    expectEnglish("the block question");
    // This test sets no reply for a block request. The question is left by its left button and is
    // gone before the sheet is opened again.
    alerts().back()->onLeftButton(*alerts().back()->leftButton());
    driver->settle();

    // A refusal the service gave no words for.
    page->onMore();
    for (const auto& item : QBActionSheetHelper::liveHelpers().back()->items())
        if (item->title() == platform::localized("上线通知我")) {
            item->fire();
            break;
        }
    waitForToast();
    expectEnglish("a refusal without a message");
}

TEST_F(PeopleEnglishTextsTest, StudentPageOfAnOfficialAccount) {
    service->on(apiPath("profile/stu/other"),
                FakeReply::envelope({{"user_info", {{"id", kStudentId}, {"name", "Tom"}, {"cate", 1}, {"gov", 1}}}}));
    auto user = MVUserModel::create();
    user->mid = kStudentId;
    user->name = "Tom";
    user->identityType = 1;
    auto page = MVStudentDetailController::initWithUser(user);
    push(page);
    // student() is null until the profile is in, and authType() becomes 1 from "gov": 1. Without
    // this wait the check could look at the page as it was before it knew the account is official.
    ASSERT_TRUE(loop().runUntil([&] { return page->student() && page->student()->authType() == 1; }));
    driver->settle();
    expectEnglish("the student page");
}

TEST_F(PeopleEnglishTextsTest, RemarkNameEditor) {
    service->on(apiPath("account/set/remark"), FakeReply::envelope());
    auto user = MVUserModel::create();
    user->mid = kStudentId;
    user->name = "Tom";
    auto editor = std::make_shared<MVSetAliasViewController>(user, nullptr);
    push(editor);
    expectEnglish("the editor");
    // An empty name, one of 17 letters and an ordinary one: each is expected to end in a toast,
    // whether it is saved or turned down.
    for (const std::string& typed : std::vector<std::string>{"", std::string(17, 'a'), "Tommy"}) {
        SCOPED_TRACE(typed);
        editor->aliasTextField()->setText(typed);
        editor->onOk();
        waitForToast();
        expectEnglish("after saving");
        toastsGo();
        // A save may close the editor. Once it is no longer on top, further names would go into a
        // screen that is not shown.
        if (navigation->topViewController() != editor)
            break;
    }
}

TEST_F(PeopleEnglishTextsTest, EmptyFollowerAndFollowingLists) {
    service->on(apiPath("ugc/live/follower/list"),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    service->on(apiPath("ugc/live/follow/list"),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    auto followers = std::make_shared<MVOtherFollowerController>(kEnglishTeacherId, 0);
    push(followers);
    waitForHint(*followers);
    // Without a hint on screen the English check would have nothing to look at and would pass, so
    // the hint must be there first.
    EXPECT_FALSE(hintText(*followers).empty());
    expectEnglish("no followers");
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    // The title is the caller's own text and is not looked up, so it is given in English here.
    auto following = std::make_shared<MVUserFavorTeackerController>(kStudentId, "Teachers Followed");
    push(following);
    waitForHint(*following);
    driver->settle();
    EXPECT_FALSE(hintText(*following).empty());
    expectEnglish("no teachers followed");
}

TEST_F(PeopleEnglishTextsTest, NewBadgePopUp) {
    auto badge = MVUserBadgeModel::create();
    // The badge has nothing but a Latin name, so a Chinese character found here belongs to the
    // pop-up.
    badge->name = "Early Bird";
    auto tip = QBPopView::create<MVUserBadgeTipView>(badge, true);
    tip->show();
    driver->settle();
    expectEnglish("a new badge");
}

TEST_F(PeopleEnglishTextsTest, TeacherTagsEditorAndTheMissingInformationPrompt) {
    if (kTestEdition != TestEdition::Teacher)
        GTEST_SKIP() << "the teacher's own";
    auto tag = [](const char* id, const char* name) { return json{{"label", id}, {"name", name}}; };
    // The same five tags serve as the full list and as the teacher's own, so five are taken before
    // any tap. "Grammar" comes only as a recommendation and is the one left to add.
    const json own = json::array(
        {tag("1", "Patient"), tag("2", "Funny"), tag("3", "Phonics"), tag("4", "Songs"), tag("5", "Stories")});
    service->on(
        apiPath("label/get"),
        FakeReply::envelope(
            {{"ent", {{"alllabels", own}, {"ulabels", own}, {"reclabels", json::array({tag("6", "Grammar")})}}}}));
    service->on(apiPath("label/firstlabels/get"), FakeReply::envelope({{"ent", {{"label", tag("1", "Patient")}}}}));
    auto editor = std::make_shared<MVChangeLabelsController>();
    push(editor);
    // firstLabel() stays null until its own request is answered. settle() then lets the rest of
    // the editor finish.
    ASSERT_TRUE(loop().runUntil([&] { return editor->firstLabel() != nullptr; }));
    driver->settle();
    expectEnglish("the tags editor");
    // A sixth tag is one too many.
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::Button>("Grammar")));
    waitForToast();
    expectEnglish("too many tags");
    toastsGo();
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    auto profile = MVTeacherProfileManager::sharedManager();
    ASSERT_TRUE(profile);
    profile->checkInfo();
    // The prompt comes after a delay. The extra tenth of a second puts the clock clearly past it,
    // so the outcome does not hang on an exact equality.
    advance(MVTeacherProfileManager::kHintDelay + 0.1);
    driver->runUntilIdle();
    ASSERT_FALSE(alerts().empty()) << "the prompt for the missing information";
    expectEnglish("the prompt");
}
