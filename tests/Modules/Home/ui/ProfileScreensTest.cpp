// The "me" tab, the personal-information editor with its text editors and birthday pop-up, and the settings
// screen with sign-out, driven against the loopback fake with the real account.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Home/MVBirthdayView.h"
#include "Home/MVChangeRecordingController.h"
#include "Home/MVHomeScreens.h"
#include "Home/MVLanguageAndAnswerScreens.h"
#include "Home/MVMyInfoController.h"
#include "Home/MVMyProfieController.h"
#include "Home/MVProfileTextEditors.h"
#include "Home/MVSettingController.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "MainStores/MVBadgeManager.h"
#include "MediaUI/MVVoiceButton.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVSetAliasViewController.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBDateAdditions.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "ui/AlertView.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The count is of copies of the text, not of bytes: repeat("中", 9) gives nine characters in 27
// UTF-8 bytes. Zero or a negative count gives an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Turns a cell into the text that rowTitles compares. A row with a title gives that title, and the
// profile header gives a fixed marker. Any other cell gives an empty string, so the "" entries in
// the expected tables stand for cells that are in the table but carry no title of this kind, such
// as the one that holds the log-out button.
std::string titleOf(const std::shared_ptr<QBTableViewCell>& cell) {
    if (auto row = std::dynamic_pointer_cast<MVRightDetailTableViewCell>(cell))
        return row->titleLabel()->text();
    if (std::dynamic_pointer_cast<MVProfileHeaderCell>(cell))
        return "[header]";
    return "";
}

// Each test starts with a phone window whose navigation stack holds one plain screen, root.
// Screens under test are pushed above it, so finding root on top again is how a test sees that a
// screen has closed itself.
class ProfileScreensTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Tests and rows ask MVScreenRegistry for screens by class name, so the home screens have
        // to be registered before a test makes or opens one.
        registerHomeScreens();
        service->on(apiPath("settle/marker"), FakeReply::envelope());
        // The status bar flag belongs to the window class, not to one window, so a value set by an
        // earlier test would still hold here and could change the layout.
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        root = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    void TearDown() override {
        // The check is static and outlives the test. The log-out test installs a lambda that
        // refers to one of its local variables, which is already gone when TearDown runs, so the
        // lambda must not stay installed.
        MVSettingController::setCallInProgressCheck({});
        // The driver goes first because it works on the window. The screens are then let go before
        // the base fixture takes down what it set up for them.
        driver.reset();
        window.reset();
        navigation.reset();
        root.reset();
        ShellTest::TearDown();
    }

    // The signed-in account as the file holds it, then made from it.
    std::shared_ptr<MVAccountManager> signIn(json extra = json::object()) {
        // A complete signed-in account that tests vary through extra. Gender 2 is shown as 女, and
        // the birthday 946728000 is 2000-01-01 12:00 UTC.
        json stored = {{"mid", 200},
                       {"token", "user-token"},
                       {"passwordHash", "0123456789abcdef"},
                       {"signInIdent", "L1"},
                       {"signInStatus", 2},
                       {"signInType", 0},
                       {"phone", "13800000000"},
                       {"region", "86"},
                       {"name", "Amy"},
                       {"gender", 2},
                       {"birthday", 946728000}};
        // Only the keys given in extra change: {"token": "a&b=c d"} replaces the token and leaves
        // the name Amy as it is. By the rules of a JSON merge patch, a null value would remove its
        // key.
        stored.merge_patch(extra);
        // The file has to be in place before the manager is asked for, as the manager is made from
        // it. EXPECT is used because the ASSERT macros return without a value and cannot stand in
        // a function that returns one.
        EXPECT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "MVAccountManager", stored.dump()));
        auto manager = MVAccountManager::sharedManager();
        return manager;
    }

    // Pushes without animation and lets the screen come to rest. The pointer returned is a strong
    // reference, so a test that checks whether a screen is released must reset its own copy as
    // well as pop the screen.
    template <class T> std::shared_ptr<T> open(std::shared_ptr<T> screen) {
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }

    // Runs animations and pending work to their end. This also gives a toast the time to
    // disappear, so a toast has to be read before this call, not after it.
    void settle() {
        driver->settle();
        driver->runUntilIdle();
    }

    // Waits until the hub is gone: the request's reply has been handled.
    void waitForReply() {
        // With no hub on the screen the condition holds at once, so call this only after the
        // action that sends the request. A failed ASSERT here returns from this helper only: the
        // test is marked as failed but goes on.
        ASSERT_TRUE(loop().runUntil([] {
            auto hub = QBHub::sharedManager()->hud();
            return !(hub && hub->superview() && !hub->isHidden() && hub->alpha() > 0);
        }));
        // Not settled: the toast would time out.
        driver->runUntilIdle();
    }

    // Gives one entry for each request to the path, so the size counts the requests and back() is
    // the last one listed. A request without a JSON body still counts and appears as null.
    std::vector<json> bodiesTo(const std::string& suffix) const {
        std::vector<json> bodies;
        for (const auto& request : service->requestsTo(apiPath(suffix)))
            bodies.push_back(request.json.value_or(json()));
        return bodies;
    }

    // With no toast up the result is an empty string, so a comparison with the expected text fails
    // in a readable way instead of reading from an empty list.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }

    // Taps the button with this title on the last visible sheet. The tap goes through the driver,
    // so the sheet must be up and reachable: settle after opening it and before calling this.
    void choose(const std::string& title) {
        auto panels = ui::ButtonPanelView::visiblePanels();
        ASSERT_FALSE(panels.empty()) << "no sheet";
        auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                ASSERT_TRUE(driver->tap(sheet->buttons()[static_cast<size_t>(i)]));
                // The clock moves on by the length of the sheet's closing animation only. A full
                // settle would also time out a toast raised by the choice, which the log-out test
                // reads straight afterwards.
                advance(ui::ButtonPanelView::kDismissDuration);
                driver->runUntilIdle();
                return;
            }
        FAIL() << "no entry " << title;
    }

    // The outer list is the sections and the inner one the rows of each, both in table order.
    // Comparing the whole result at once catches a missing, an extra and a misplaced row alike.
    static std::vector<std::vector<std::string>> rowTitles(const MVStaticTableViewController& screen) {
        std::vector<std::vector<std::string>> titles;
        for (const auto& section : screen.sections()) {
            std::vector<std::string> row;
            for (const auto& cell : section)
                row.push_back(titleOf(cell));
            titles.push_back(row);
        }
        return titles;
    }

    void shoot(const std::string& name) {
        // Layout still pending is applied first, so that the picture shows the final frames. The
        // check is only that the PNG could be written; its content is not compared with anything.
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name)));
    }

    std::shared_ptr<ui::Window> window;
    // The bottom of the stack. It has no content of its own to test and serves as the place that a
    // finished screen returns to.
    std::shared_ptr<MVViewController> root;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

// ---- me tab

TEST_F(ProfileScreensTest, TheTabBarGetsTheMeTabAndItsRowsFollowTheEdition) {
    signIn();
    // The screen is made by its name instead of directly, so this also covers its entry in the
    // registry and the type registered under that name.
    auto screen = std::dynamic_pointer_cast<MVMyProfieController>(MVScreenRegistry::makeScreen("MVMyProfieController"));
    ASSERT_TRUE(screen);
    open(screen);
    using Rows = std::vector<std::vector<std::string>>;
    const Rows student = {{""}, {"[header]"},
                          {""}, {"我的课程", "我的笔记", "我的预约"},
                          {""}, {"账户充值", "练习录音"},
                          {""}, {"联系客服", "使用帮助", "申请成为老师"}};
    const Rows teacher = {{""}, {"[header]"},
                          {""}, {"我的钱包", "设置价格", "我的学生"},
                          {""}, {"练习录音", "联系客服", "常见问题", "老师申请指南"}};
    // The teacher's table goes first, and the student table is passed twice because the other two
    // editions are expected to show the same rows.
    EXPECT_EQ(rowTitles(*screen), forEdition(teacher, student, student));
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "我的");
}

TEST_F(ProfileScreensTest, MeTabShowsTheAccountAndTheProfileAndFollowsTheirChanges) {
    signIn();
    auto student = MVStudentProfileManager::sharedManager();
    auto teacher = MVTeacherProfileManager::sharedManager();
    // The figures are set before the screen opens and differ from one another, so a row wired to
    // the wrong one shows up. The course row has to read 4, the course count, and not 2, the
    // unfinished courses.
    if (kTestEdition == TestEdition::Teacher) {
        teacher->balance = 12.5;
        teacher->price = 2;
        teacher->stuedntNum = 7;
        teacher->recordNum = 3;
    } else {
        student->balance = 12.5;
        student->courseCount = 4;
        student->unFinishedCourseCount = 2;
        student->reserveCount = 1;
        student->recordNum = 3;
        student->publishNoteCount = 5;
    }
    auto screen = open(std::make_shared<MVMyProfieController>());
    auto header = screen->headerCell();
    EXPECT_EQ(header->nameLabel()->text(), "Amy");
    EXPECT_FALSE(header->genderImageView()->isHidden());
    EXPECT_EQ(header->nameEditLabel()->text(), "编辑");
    EXPECT_EQ(screen->recordingCell()->detailLabel()->text(), "3");
    if (kTestEdition == TestEdition::Teacher) {
        EXPECT_EQ(screen->balanceCell()->detailLabel()->text(), "￥12.50");
        // The expected price comes from the shared formatter, so this line checks the sign before
        // it and the unit after it, not how the number itself is written.
        EXPECT_EQ(screen->priceCell()->detailLabel()->text(), "￥" + MVUtils::priceStringWithPrice(2) + "/分钟");
        EXPECT_EQ(screen->myStudentCell()->detailLabel()->text(), "7");
    } else {
        EXPECT_EQ(screen->balanceCell()->detailLabel()->text(), "余额￥12.50");
        EXPECT_EQ(screen->myCourseCell()->detailLabel()->text(), "4");
        EXPECT_EQ(screen->myNoteCell()->detailLabel()->text(), "5");
        EXPECT_EQ(screen->myReserveCell()->detailLabel()->text(), "1");
    }
    shoot("me_tab.png");

    // A change of the account reaches the header through the notification.
    auto account = MVAccountManager::sharedManager();
    // The setters alone are not relied on to refresh the header: the test posts the notification
    // itself. The labels are read with no settling in between, so the observer has to update them
    // during the post. Gender 0 means no icon at all.
    account->setName(std::string("Beth"));
    account->setGender(0);
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidChanged);
    EXPECT_EQ(header->nameLabel()->text(), "Beth");
    EXPECT_TRUE(header->genderImageView()->isHidden());
}

TEST_F(ProfileScreensTest, MeTabOpensTheInformationEditorAndTheSettingsWithItsRedDot) {
    signIn();
    // The badge is set before the tab opens, so the dot has to be right from the first showing and
    // not only after a later change.
    MVBadgeManager::sharedManager()->setMySettingBadge(1);
    auto screen = open(std::make_shared<MVMyProfieController>());
    ASSERT_TRUE(screen->settingButton());
    // The same dot view is kept through both visits. The last check therefore shows that the tab
    // updates its existing dot on return, and no new screen is made for it.
    auto dot = screen->settingButton()->viewWithTag(MVMyProfieController::kSettingDotTag);
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->isHidden());

    ASSERT_TRUE(driver->tap(screen->headerCell()));
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVMyInfoController>(navigation->topViewController()));
    navigation->popViewControllerAnimated(false);
    settle();

    ASSERT_TRUE(driver->tap(screen->settingButton())) << driver->lastError();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSettingController>(navigation->topViewController()));
    EXPECT_EQ(MVBadgeManager::sharedManager()->mySettingBadge(), 0) << "the settings clear the dot";
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(dot->isHidden());
}

// Each row opens its own screen with its arguments; a row's tap kept past its screen does nothing.
TEST_F(ProfileScreensTest, MeTabRowsOpenTheirScreensAndNothingOnceTheTabIsGone) {
    signIn();
    auto screen = open(std::make_shared<MVMyProfieController>());
    struct Case {
        std::shared_ptr<MVRightDetailTableViewCell> cell;
        std::string className;
        json arguments;
    };
    // The blocks are called directly instead of tapping the cells, because this list holds the
    // rows of both tables and an edition shows only its own. The screen creates these cells in
    // each edition, whether or not they are placed in its table.
    const Case cases[] = {
        {screen->balanceCell(), "MVMyWalletController", json::object()},
        {screen->myCourseCell(), "MVStudentMyCoursesController", json::object()},
        {screen->myNoteCell(), "MVStudentNoteController", json::object()},
        {screen->myReserveCell(), "MVStudentReserveController", json::object()},
        {screen->priceCell(), "MVChangePriceSelectedViewController", json::object()},
        {screen->recordingCell(), "MVMyTutoringTrackViewController", json::object()},
        {screen->myStudentCell(), "MVMyStuednetController", json::object()},
        {screen->feedbackCell(), "MVChatSingleController", {{"user", MVAppConfigManager::sharedManager()->servicer()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        c.cell->cellClickedBlock()();
        settle();
        auto top = navigation->topViewController();
        ASSERT_TRUE(top);
        ASSERT_NE(top.get(), screen.get());
        // The expected screen is built through the same registry with the same arguments, so the
        // test holds both for names that have a real screen and for those that give a placeholder.
        auto expected = MVScreenRegistry::makeScreen(c.className, c.arguments);
        ASSERT_TRUE(expected);
        // typeid gives the type of the actual object only when applied to a polymorphic object.
        // Applied to the pointers it would compare their declared types, which are equal for any
        // two screens.
        const ui::ViewController& opened = *top;
        const ui::ViewController& made = *expected;
        EXPECT_EQ(typeid(opened), typeid(made));
        // Two placeholders have the same type whatever they stand for, so the type check above
        // tells nothing here. The class name and the arguments show which screen the row asked
        // for.
        if (auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(top)) {
            EXPECT_EQ(placeholder->className(), c.className);
            EXPECT_EQ(placeholder->arguments(), c.arguments);
        }
        navigation->popViewControllerAnimated(false);
        settle();
        // This has to hold before the next row is tried. Otherwise the following push would start
        // from a different screen and its result would mean nothing.
        ASSERT_EQ(navigation->topViewController().get(), screen.get());
    }

    // A copy of the block is kept so that it can be called after its screen is gone, as a late tap
    // would do.
    auto tap = screen->myNoteCell()->cellClickedBlock();
    std::weak_ptr<MVMyProfieController> gone = screen;
    navigation->popViewControllerAnimated(false);
    settle();
    // Both references must go: popping drops the one in the navigation stack, and this drops the
    // one held by the test. The cells in the list above are still alive, so the expiry also shows
    // that their blocks do not keep the screen alive.
    screen.reset();
    ASSERT_TRUE(gone.expired());
    const auto depth = navigation->viewControllers().size();
    tap();
    settle();
    // An unchanged depth means the block neither pushed a screen nor popped one.
    EXPECT_EQ(navigation->viewControllers().size(), depth);
}

// The invite page carries the person's token: it is escaped into the address, never taken raw.
TEST_F(ProfileScreensTest, InviteAddressEscapesTheToken) {
    // The three special characters would each change the meaning of the address if left raw. The &
    // would end the token after "a", and the = and the space do not belong in a value either.
    signIn({{"token", "a&b=c d"}});
    const auto url = MVMyProfieController::inviteUrl();
    // The parts on both sides of the token are included in the search, so that it is seen to end
    // exactly where the next parameter begins. "a&b=c d" becomes "a%26b%3Dc%20d".
    EXPECT_NE(url.find("id=200&token=a%26b%3Dc%20d&h_lc="), std::string::npos) << url;
}

// ---- settings

TEST_F(ProfileScreensTest, SettingsRowsFollowTheEditionAndGuestsHaveNoLogOut) {
    signIn();
    auto screen = open(std::make_shared<MVSettingController>());
    using Rows = std::vector<std::vector<std::string>>;
    // The last section is the one with the log-out button, whose cell has no title to compare. The
    // editions differ in one row: the student has 使用优惠码 where the teacher has 默认接听方式, and that one
    // stands before 给我评分.
    const Rows student = {{""}, {"翻译的目标语言", "给我评分", "使用优惠码", "", "商务合作", "免责声明"}, {""}};
    const Rows teacher = {{""}, {"翻译的目标语言", "默认接听方式", "给我评分", "", "商务合作", "免责声明"}, {""}};
    EXPECT_EQ(rowTitles(*screen), forEdition(teacher, student, student));
    EXPECT_EQ(screen->bnLogout()->titleForState(ui::ControlStateNormal), "退出");
    shoot("settings.png");
    navigation->popViewControllerAnimated(false);
    settle();

    // The status is changed directly, without a sign-out. A second screen is opened because the
    // test is about the sections a screen is given when it is made for a guest.
    MVAccountManager::sharedManager()->setSignInStatus(QBAccountSignInStatusGuest);
    auto guest = open(std::make_shared<MVSettingController>());
    // Two sections remain, the spacer and the rows. The third one of the signed-in table, which
    // holds the log-out button, is absent.
    EXPECT_EQ(guest->sections().size(), 2u);
}

TEST_F(ProfileScreensTest, SettingsShowTheStoredLanguageAndAnswerMode) {
    signIn();
    MVAppConfigManager::sharedManager()->setTranslateLanguageName(std::string("English"));
    // The manager may be null, so it is tested before use. The answer mode set here is only looked
    // at in the teacher's edition, further down.
    if (auto teacher = MVTeacherProfileManager::sharedManager())
        teacher->answerUseVideo = true;
    auto screen = open(std::make_shared<MVSettingController>());
    EXPECT_EQ(screen->translateLanguageCell()->detailLabel()->text(), "English");
    if (kTestEdition == TestEdition::Teacher) {
        EXPECT_EQ(screen->answerTypeCell()->detailLabel()->text(), "视频接听");
    }
}

TEST_F(ProfileScreensTest, LogOutAsksThenSignsOutUnlessACallIsUnderWay) {
    service->on(apiPath("account/register_guest"),
                FakeReply::envelope({{"mid", 900}, {"token", "guest"}, {"member_info", {{"cate", 1}}}}));
    service->on(apiPath("push/unbind"), FakeReply::envelope());
    auto account = signIn();
    auto screen = open(std::make_shared<MVSettingController>());

    bool inCall = true;
    // The lambda reads the local variable by reference, so setting inCall to false later is enough
    // to end the call for the screen.
    MVSettingController::setCallInProgressCheck([&] { return inCall; });
    ASSERT_TRUE(driver->tap(screen->bnLogout()));
    settle();
    // The sheet appears even during a call. The call is looked at only once the user confirms, so
    // the refusal comes as a toast after this choice and the account stays signed in.
    choose("确定退出");
    EXPECT_EQ(lastToast(), "通话过程中不能退出");
    EXPECT_TRUE(account->isUserSignIn());

    ASSERT_TRUE(driver->tap(screen->bnLogout()));
    settle();
    choose("取消");
    EXPECT_TRUE(account->isUserSignIn());

    inCall = false;
    ASSERT_TRUE(driver->tap(screen->bnLogout()));
    settle();
    choose("确定退出");
    // The account is signed out as soon as the choice has been handled; the test waits for no
    // reply first. The toast is read before settling, which would let it time out.
    EXPECT_FALSE(account->isUserSignIn());
    EXPECT_EQ(lastToast(), "退出登录成功");
    settle();
    EXPECT_EQ(navigation->topViewController(), root);
}

// ---- information editor

TEST_F(ProfileScreensTest, InformationRowsFollowTheEditionAndTheAccount) {
    signIn({{"phone", ""}, {"sign", ""}});
    // The title and its state are set before the editor opens. State 0 shows as 审核中, and the
    // notification sent further down moves it to 1, which clears the text.
    if (auto teacher = MVTeacherProfileManager::sharedManager()) {
        teacher->title = std::string("雅思老师");
        teacher->titleVerifyStatus = 0;
    }
    auto screen = open(std::make_shared<MVMyInfoController>());
    using Rows = std::vector<std::vector<std::string>>;
    const Rows student = {{""}, {"", "昵称", "性别", "生日", "手机号", "修改密码"}, {""}, {"个人简介", "录音"}};
    const Rows teacher = {{""},
                          {"", "昵称", "性别", "生日", "手机号", "修改密码"},
                          {""},
                          {"头衔", "个人简介", "录音", "标签", "自动回复语音"}};
    EXPECT_EQ(rowTitles(*screen), forEdition(teacher, student, student));
    EXPECT_EQ(screen->nameCell()->detailLabel()->text(), "Amy");
    EXPECT_EQ(screen->genderCell()->detailLabel()->text(), "女");
    // The expected text comes from the same function the screen uses, so no date format is written
    // down here. The exact form is checked in the birthday test.
    EXPECT_EQ(screen->birthdayCell()->detailLabel()->text(), MVMyInfoController::birthdayText(946728000));
    EXPECT_EQ(screen->phoneCell()->detailLabel()->text(), "去绑定");
    const bool teacherEdition = kTestEdition == TestEdition::Teacher;
    // The introduction is empty in this account. Only the teacher's edition then shows a detail
    // text on the row; the others hide it.
    EXPECT_EQ(screen->signCell()->detailLabel()->isHidden(), !teacherEdition);
    if (teacherEdition) {
        EXPECT_EQ(screen->titleCell()->detailLabel()->text(), "审核中");
        // The number is stored as int64_t on purpose. Values in the user information are read back
        // by type, and a plain int would not be found by a reader that asks for int64_t.
        platform::UserInfo info{{"title", std::string("雅思老师")}, {"titleVerifyStatus", int64_t{1}}};
        platform::NotificationCenter::defaultCenter().post(kGlobalNotificationTeacherTitleUpdate, nullptr, info);
        EXPECT_EQ(screen->titleCell()->detailLabel()->text(), "");
        EXPECT_FALSE(screen->autoReplyCell()->detailLabel()->isHidden());
    }
    EXPECT_FALSE(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->leftBarButtonItems().size() > 1);
    shoot("my_info.png");
}

TEST_F(ProfileScreensTest, GenderSheetSavesTheChoiceAndCancelSendsNothing) {
    service->on(apiPath("account/update_gender"), FakeReply::envelope({{"member_info", {{"gender", 1}}}}));
    signIn();
    auto screen = open(std::make_shared<MVMyInfoController>());
    screen->genderCell()->cellClickedBlock()();
    settle();
    // Cancelling comes first, while no request has been sent yet. The count of exactly one after
    // the second sheet then belongs to the choice 男 alone.
    choose("取消");
    EXPECT_TRUE(bodiesTo("account/update_gender").empty());

    screen->genderCell()->cellClickedBlock()();
    settle();
    choose("男");
    waitForReply();
    ASSERT_EQ(bodiesTo("account/update_gender").size(), 1u);
    // 男 is sent as 1. The row and the account are checked as well as the request, since all three
    // have to agree after the reply.
    EXPECT_EQ(bodiesTo("account/update_gender")[0].at("gender"), 1);
    EXPECT_EQ(lastToast(), "修改成功");
    EXPECT_EQ(screen->genderCell()->detailLabel()->text(), "男");
    EXPECT_EQ(MVAccountManager::sharedManager()->gender(), 1);
}

TEST_F(ProfileScreensTest, BirthdayPopUpSavesThePickedDayAndCancelChangesNothing) {
    service->on(apiPath("account/update_birthday"), FakeReply::envelope());
    signIn();
    auto screen = open(std::make_shared<MVMyInfoController>());
    screen->birthdayCell()->cellClickedBlock()();
    settle();
    auto popUp = screen->birthdayView();
    ASSERT_TRUE(popUp);
    EXPECT_EQ(popUp->datePicker()->datePickerMode(), ui::DatePickerMode::Date);
    // The picker opens on the stored second exactly, not on the start of that day, which is why
    // the whole value can be compared.
    EXPECT_DOUBLE_EQ(popUp->datePicker()->date(), 946728000);
    shoot("birthday_popup.png");
    ASSERT_TRUE(driver->tap(popUp->cancelButton()));
    settle();
    EXPECT_TRUE(bodiesTo("account/update_birthday").empty());

    screen->birthdayCell()->cellClickedBlock()();
    settle();
    // The pop-up is fetched again because the first one was closed by 取消; the old pointer may
    // refer to a view that is no longer shown.
    popUp = screen->birthdayView();
    const double picked = 1262347200; // 2010-01-01 12:00 UTC
    popUp->datePicker()->setDate(picked, false);
    ASSERT_TRUE(driver->tap(popUp->okButton()));
    waitForReply();
    ASSERT_EQ(bodiesTo("account/update_birthday").size(), 1u);
    // The value sent is compared with what the picker holds after setDate, cut to whole seconds,
    // so the test does not assume that the picker keeps the given time unchanged.
    EXPECT_EQ(bodiesTo("account/update_birthday")[0].at("birthday"), static_cast<int64_t>(popUp->datePicker()->date()));
    EXPECT_EQ(screen->birthdayCell()->detailLabel()->text(), MVMyInfoController::birthdayText(picked));
    // rfind with position 0 tests the beginning of the text only. "2010-1-" rules out "2010-01-".
    // Noon UTC on the first falls in January in all time zones, so the month does not depend on
    // where the test runs.
    EXPECT_EQ(MVMyInfoController::birthdayText(picked).rfind("2010-1-", 0), 0u) << "no leading zeros";
}

// A tap on 取消 as the sheet slides up lands, in the sheet's final place, on the year wheel below it: nothing on
// the sheet answers until it is up, and then the first tap on 取消 closes it.
TEST_F(ProfileScreensTest, BirthdaySheetTakesNoTapWhileItSlidesUp) {
    signIn();
    auto screen = open(std::make_shared<MVMyInfoController>());
    // There is no settling after this tap: the sheet has to be caught while it is still moving.
    ASSERT_TRUE(driver->tap(screen->birthdayCell())) << driver->lastError();
    auto popUp = screen->birthdayView();
    ASSERT_TRUE(popUp);
    const double date = popUp->datePicker()->date();
    advance(popUp->animatedDuration() / 2);
    const auto sheet = popUp->popView();
    // The frame of the sheet is already its final one during the animation, while the presentation
    // layer tells where it is drawn now. The difference between the two is what this test is
    // about.
    const auto drawn = sheet->layer().presentation().frame();
    const auto cancel = popUp->cancelButton()->frame();
    // The drawn sheet must still be lower than its final place by more than the height of 取消.
    // Otherwise the point chosen below would fall on the button in both places and prove nothing.
    ASSERT_GT(drawn.minY(), sheet->frame().minY() + cancel.height()) << "the sheet is not half way up";
    // Takes the drawn corner of the sheet and adds the middle of 取消 within it, which is where a
    // user sees the button at this moment. Converting to nullptr gives window coordinates, as the
    // driver's tap takes them.
    const ui::Point where =
        sheet->superview()->convertPointTo({drawn.minX() + cancel.midX(), drawn.minY() + cancel.midY()}, nullptr);
    ASSERT_TRUE(driver->tap(where)) << driver->lastError();
    EXPECT_DOUBLE_EQ(popUp->datePicker()->date(), date) << "the tap turned a wheel";

    settle();
    // The early tap must not have closed the sheet either. Only then does the next tap count as
    // the first one that the sheet takes.
    ASSERT_TRUE(driver->findView<MVBirthdayView>());
    ASSERT_TRUE(driver->tap(popUp->cancelButton())) << driver->lastError();
    settle();
    EXPECT_DOUBLE_EQ(popUp->datePicker()->date(), date);
    EXPECT_FALSE(driver->findView<MVBirthdayView>()) << "the first tap on 取消 did not close the sheet";
}

TEST_F(ProfileScreensTest, BirthdayPopUpRestsOnTheBottomAndGoesNoLaterThanToday) {
    service->on(apiPath("account/update_birthday"), FakeReply::envelope());
    signIn();
    auto screen = open(std::make_shared<MVMyInfoController>());
    screen->birthdayCell()->cellClickedBlock()();
    settle();
    auto popUp = screen->birthdayView();
    ASSERT_TRUE(popUp);
    // The sheet lies along the bottom edge of the window, across its whole width.
    const auto sheet = popUp->popView()->convertRectTo(popUp->popView()->bounds(), nullptr);
    // The test window is 375 by 667, so the top of the sheet lies at 667 less its height and its
    // lower edge meets the bottom of the window.
    EXPECT_EQ(sheet, (ui::Rect{0, 667 - MVBirthdayView::kPopHeight, 375, MVBirthdayView::kPopHeight}));
    EXPECT_TRUE(driver->isVisibleOnScreen(popUp->okButton()));

    // Turning the year ten rows on stops at today, and today is what is saved.
    const double now = loop().now();
    auto picker = popUp->datePicker();
    // The year column is found by its kind, not by a fixed position, as the order of the columns
    // may vary. The others are turned by nothing and keep their value.
    for (size_t column = 0; column < picker->columns().size(); ++column)
        picker->turnColumn(column, picker->columns()[column] == ui::DatePicker::Column::Year ? 40 : 0);
    // The limit is compared with the clock as read before turning. The later checks rest on the
    // same reading, as the row has to show the day of that moment.
    EXPECT_LE(picker->date(), now);
    ASSERT_TRUE(driver->tap(popUp->okButton()));
    waitForReply();
    ASSERT_EQ(bodiesTo("account/update_birthday").size(), 1u);
    EXPECT_LE(bodiesTo("account/update_birthday")[0].at("birthday").get<int64_t>(), static_cast<int64_t>(now));
    EXPECT_EQ(screen->birthdayCell()->detailLabel()->text(), MVMyInfoController::birthdayText(now));
    settle();

    // A stored birthday in the future opens at today.
    const int64_t future = static_cast<int64_t>(loop().now()) + 10 * 365 * 86400;
    MVAccountManager::sharedManager()->setBirthday(future);
    screen->birthdayCell()->cellClickedBlock()();
    // The time is read right after the block and before settling, because settling moves the clock
    // on. The picker takes its limit when it opens, so the two can be compared for equality.
    const double reopened = loop().now();
    settle();
    ASSERT_TRUE(screen->birthdayView());
    EXPECT_EQ(screen->birthdayView()->datePicker()->date(), reopened);
}

// Back takes the screen's sheet or picker along with it: nothing is left over the screen below, and nothing is
// chosen for the screen that went.
TEST_F(ProfileScreensTest, BackTakesThePickersAndSheetsOfItsScreenAlong) {
    auto account = signIn();
    // Each round opens one kind of pop-up: the birthday picker, the gender sheet and the log-out
    // sheet. The name of the row also labels a failure.
    for (const std::string row : {"生日", "性别", "退出"}) {
        SCOPED_TRACE(row);
        std::shared_ptr<ui::ViewController> screen;
        if (row == "退出") {
            auto settings = open(std::make_shared<MVSettingController>());
            ASSERT_TRUE(driver->tap(settings->bnLogout()));
            screen = settings;
        } else {
            auto info = open(std::make_shared<MVMyInfoController>());
            ASSERT_TRUE(driver->tap(row == "生日" ? info->birthdayCell() : info->genderCell()));
            screen = info;
        }
        settle();
        // One of the two has to be up before going back, or the checks after the pop would pass
        // without testing anything.
        ASSERT_TRUE(driver->findView<MVBirthdayView>() || !ui::ButtonPanelView::visiblePanels().empty());
        // What the back key does: the stack shown pops.
        ASSERT_TRUE(navigation->popViewControllerAnimated(true));
        settle();
        EXPECT_EQ(navigation->topViewController(), root);
        EXPECT_FALSE(driver->findView<MVBirthdayView>()) << "the picker outlived its screen";
        EXPECT_TRUE(ui::ButtonPanelView::visiblePanels().empty()) << "the sheet outlived its screen";
        // The stack let go of the screen when it popped, so the pointer in this test is the last
        // one expected. If the screen outlives it, something of the sheet or picker still holds on
        // to it.
        std::weak_ptr<ui::ViewController> gone = screen;
        screen.reset();
        EXPECT_TRUE(gone.expired());
    }
    // Leaving by the back key must not count as a confirmation: the log-out sheet has not signed
    // the user out, and the picker has not changed the birthday.
    EXPECT_TRUE(account->isUserSignIn());
    EXPECT_EQ(account->birthday(), 946728000);
}

// ---- text editors

TEST_F(ProfileScreensTest, NicknameRulesRefuseWithoutARequest) {
    service->on(apiPath("account/update_name"), FakeReply::envelope());
    signIn();
    auto editor = open(std::make_shared<MVChangeNameController>());
    EXPECT_EQ(editor->nameTextField()->text(), "Amy");
    struct Case {
        std::string typed;
        const char* toast;
    };
    // The limit is 16 units, and a Chinese character takes two. Nine of them make 18, 17 letters
    // make 17, and six characters with five letters make 12 + 5 = 17. The first case holds only
    // white space, which counts as empty.
    for (const auto& c : std::vector<Case>{{"   \n", "请填写昵称"},
                                           {repeat("中", 9), "昵称最多16个字符"},
                                           {repeat("a", 17), "昵称最多16个字符"},
                                           {repeat("中", 6) + "abcde", "昵称最多16个字符"}}) {
        SCOPED_TRACE(c.typed);
        editor->nameTextField()->setText(c.typed);
        editor->onOk();
        EXPECT_EQ(lastToast(), c.toast);
    }
    // Checked after all cases, so a single request from any of them fails the test. The editor
    // must also still be on top, ready for another try.
    EXPECT_TRUE(bodiesTo("account/update_name").empty());
    EXPECT_EQ(navigation->topViewController(), editor);
}

TEST_F(ProfileScreensTest, SavedNicknameReachesTheAccountAndTheMeTab) {
    signIn();
    auto tab = open(std::make_shared<MVMyProfieController>());
    // Both names fill the limit exactly: eight Chinese characters make 16 units and so do 16
    // letters. The first has a space on each side and would be too long with them, so the spaces
    // have to be removed before counting.
    for (const auto& typed : {std::string(" ") + repeat("中", 8) + " ", repeat("b", 16)}) {
        SCOPED_TRACE(typed);
        const auto sent = MVSetAliasViewController::trimmedAlias(typed);
        // The reply is set anew in each round, because the service answers with the name it has
        // stored and the account is expected to hold that name.
        service->on(apiPath("account/update_name"), FakeReply::envelope({{"member_info", {{"name", sent}}}}));
        auto editor = open(std::make_shared<MVChangeNameController>());
        editor->nameTextField()->setText(typed);
        // Saves with the return key of the keyboard, while the other nickname tests call onOk, so
        // both ways are covered.
        ASSERT_TRUE(driver->pressReturn(editor->nameTextField()));
        waitForReply();
        EXPECT_EQ(bodiesTo("account/update_name").back().at("name"), sent);
        EXPECT_EQ(lastToast(), "修改成功");
        settle();
        EXPECT_EQ(navigation->topViewController(), tab);
        EXPECT_EQ(MVAccountManager::sharedManager()->name(), sent);
        settle();
        EXPECT_EQ(tab->headerCell()->nameLabel()->text(), sent);
    }
}

TEST_F(ProfileScreensTest, RefusedNicknameKeepsTheEditorAndTheText) {
    // A refusal with a message: the service's own text has to reach the toast. The typed name
    // stays in the field so that the user can correct it, and the account keeps Amy.
    service->on(apiPath("account/update_name"), FakeReply::envelope({}, 9, "名字不合法"));
    signIn();
    auto editor = open(std::make_shared<MVChangeNameController>());
    editor->nameTextField()->setText("Bad");
    editor->onOk();
    waitForReply();
    EXPECT_EQ(lastToast(), "名字不合法");
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->nameTextField()->text(), "Bad");
    EXPECT_EQ(MVAccountManager::sharedManager()->name(), "Amy");
}

TEST_F(ProfileScreensTest, SavesRefusedWithoutAMessageStillTellTheUser) {
    // The reply has neither data nor a message, so the editors have nothing from the service to
    // show and must use their own general text.
    for (const char* path : {"account/update_name", "account/update_sign", "account/set/title"})
        service->on(apiPath(path), FakeReply::envelope(nullptr, 0));
    signIn();
    struct Case {
        const char* name;
        std::function<void()> save;
    };
    // The three editors take their text from different controls, so each case does its own opening
    // and typing. Waiting for the reply and checking the toast is the same for all and is done
    // once, in the loop below.
    const std::vector<Case> cases = {
        {"nickname",
         [&] {
             auto editor = open(std::make_shared<MVChangeNameController>());
             editor->nameTextField()->setText("Bea");
             editor->onOk();
         }},
        {"introduction",
         [&] {
             auto editor = open(std::make_shared<MVChangeSignViewController>());
             editor->textView()->setText("Hello");
             editor->onOk();
         }},
        {"title",
         [&] {
             auto editor = open(std::make_shared<MVChangeTitleViewController>());
             editor->textView()->setText("Tutor");
             editor->onOk();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.save();
        waitForReply();
        EXPECT_EQ(lastToast(), "操作失败，请稍后再试");
        // The toast has to be gone before the next round, as all rounds expect the same text and
        // an old one would satisfy the check. A refused editor may still be on the stack, hence
        // the return to the root.
        settle();
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ProfileScreensTest, TitleLimitFollowsTheInterfaceLanguageAndASaveIsAnnounced) {
    service->on(apiPath("account/set/title"),
                FakeReply::envelope({{"ent", {{"info", {{"title", "哈佛大学毕业"}, {"verify", 0}}}}}}));
    service->on(apiPath("profile/teacher/me"), FakeReply::envelope());
    signIn();
    auto editor = open(std::make_shared<MVChangeTitleViewController>());
    // In the Chinese interface the limit is 16 characters, so 17 are refused. The spaces around
    // them are removed first and the field shows the result, even though nothing is sent.
    editor->textView()->setText("  " + repeat("中", 17) + " ");
    editor->onOk();
    EXPECT_EQ(lastToast(), "最多16个字");
    EXPECT_EQ(editor->textView()->text(), repeat("中", 17)) << "trimmed even when refused";
    EXPECT_TRUE(bodiesTo("account/set/title").empty());
    // In English the limit is 32 units, whatever the characters: the same 17 Chinese characters are sent, 33
    // letters are refused.
    settle(); // the toast goes
    setChinese(false);
    editor->textView()->setText(repeat("a", 33));
    editor->onOk();
    EXPECT_EQ(lastToast(), "Within 32 letters");
    EXPECT_TRUE(bodiesTo("account/set/title").empty());
    editor->textView()->setText(repeat("中", 17));
    editor->onOk();
    waitForReply();
    ASSERT_EQ(bodiesTo("account/set/title").size(), 1u);
    EXPECT_EQ(bodiesTo("account/set/title")[0].at("title"), repeat("中", 17));
    // The language is put back before the second half, which saves a title in the Chinese
    // interface as the other tests do.
    setChinese(true);
    settle();

    platform::UserInfo heard;
    // The observer is added only now, so what it hears comes from the save below and not from the
    // one made above.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kGlobalNotificationTeacherTitleUpdate, nullptr,
        [&](const platform::Notification& notification) { heard = notification.userInfo; });
    editor = open(std::make_shared<MVChangeTitleViewController>());
    editor->textView()->setText("哈佛大学毕业");
    editor->onOk();
    waitForReply();
    // The lookup gives a pointer that is null when the key is missing or holds another type, so it
    // is checked before use. The 0 is the "verify" value of the reply and means that the title
    // still waits for approval.
    const auto* state = platform::userInfoValue<int64_t>(heard, "titleVerifyStatus");
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, 0);
    EXPECT_EQ(*platform::userInfoValue<std::string>(heard, "title"), "哈佛大学毕业");
    EXPECT_NE(navigation->topViewController(), editor);
}

TEST_F(ProfileScreensTest, SelfIntroductionIsSentAsTyped) {
    service->on(apiPath("account/update_sign"), FakeReply::envelope());
    signIn({{"sign", "old"}});
    // Unlike the nickname and the title, the introduction is not trimmed: the leading spaces and
    // the line break are sent as they are. An empty text is valid too and is how a user clears it.
    for (const std::string typed : {"  Hello\n", ""}) {
        auto editor = open(std::make_shared<MVChangeSignViewController>());
        editor->textView()->setText(typed);
        editor->onOk();
        waitForReply();
        EXPECT_EQ(bodiesTo("account/update_sign").back().at("sign"), typed);
        settle();
        EXPECT_EQ(navigation->topViewController(), root);
    }
}

// ---- translation language and answer mode

TEST_F(ProfileScreensTest, LanguagePickerFallsBackToTheFirstAndStoresOnlyOnConfirm) {
    // The third language has no name. It must still be listed by its key, so that the three keys
    // come out in the order of the reply.
    service->on(
        apiPath("trans/lans"),
        FakeReply::envelope(
            {{"lans", {{{"lan", "en"}, {"name", "English"}}, {{"lan", "ja"}, {"name", "日本語"}}, {{"lan", "fr"}}}}}));
    signIn();
    auto config = MVAppConfigManager::sharedManager();
    config->setTranslateLanguageKey(std::string("xx")); // no longer listed
    auto settings = open(std::make_shared<MVSettingController>());
    settings->translateLanguageCell()->cellClickedBlock()();
    settle();
    auto picker = std::dynamic_pointer_cast<MVLanguageSettingViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    // The list comes with the reply, so an empty list of keys means that it has not arrived yet.
    ASSERT_TRUE(loop().runUntil([&] { return !picker->keys().empty(); }));
    settle();
    EXPECT_EQ(picker->keys(), (std::vector<std::string>{"en", "ja", "fr"}));
    EXPECT_EQ(config->translateLanguageKey(), "en") << "the first listed replaces a stale choice at once";
    EXPECT_EQ(picker->sections()[0].size(), 0u) << "no tip from the settings";
    shoot("language_picker.png");

    // A tick without confirming stores nothing.
    picker->languageCells()[1]->cellClickedBlock()();
    EXPECT_FALSE(picker->languageCells()[1]->selectImageView()->isHidden());
    EXPECT_TRUE(picker->languageCells()[0]->selectImageView()->isHidden());
    // Leaves the picker without confirming. The stored key and the row in the settings must both
    // still be those of English.
    navigation->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(config->translateLanguageKey(), "en");
    EXPECT_EQ(settings->translateLanguageCell()->detailLabel()->text(), "English");

    settings->translateLanguageCell()->cellClickedBlock()();
    settle();
    picker = std::dynamic_pointer_cast<MVLanguageSettingViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    // This is a new picker that loads its list again. Choosing before the keys are there would be
    // choosing from an empty list.
    ASSERT_TRUE(loop().runUntil([&] { return !picker->keys().empty(); }));
    picker->selectKey("ja");
    picker->onOk();
    settle();
    EXPECT_EQ(config->translateLanguageKey(), "ja");
    // The name is stored together with the key. The settings row shows this name, so a key stored
    // alone would leave the old language on display.
    EXPECT_EQ(config->translateLanguageName(), "日本語");
    EXPECT_EQ(navigation->topViewController(), settings);
    EXPECT_EQ(settings->translateLanguageCell()->detailLabel()->text(), "日本語");
}

TEST_F(ProfileScreensTest, LanguagePickerWithTipAndAFailedListStoresNothing) {
    // Held until the screen is up, so the toast cannot time out while the screen settles.
    service->on(apiPath("trans/lans"), FakeReply::envelope({}, 5, "翻译服务不可用").heldUntilReleased());
    signIn();
    MVAppConfigManager::sharedManager()->setTranslateLanguageKey(std::string("en"));
    auto picker = open(std::make_shared<MVLanguageSettingViewController>(true));
    // The first section is kept for the tip. It has one row here, as the picker was made with
    // true, and none when it is opened from the settings.
    ASSERT_EQ(picker->sections()[0].size(), 1u);
    auto tip = picker->sections()[0][0]->contentView()->viewWithTag(123);
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::Label>(tip));
    EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(tip)->text(), "请选择翻译的目标语言，可在设置更改");
    // The request has to have arrived before the held reply is released. The toast is then awaited
    // directly, without settling, so that it is seen while it is up.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("trans/lans")).size() == 1; }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([] { return lastToast() == "翻译服务不可用"; }));
    // Confirming with no list loaded has nothing to store, and the earlier choice "en" must
    // survive it.
    picker->onOk();
    EXPECT_EQ(MVAppConfigManager::sharedManager()->translateLanguageKey(), "en");
}

TEST_F(ProfileScreensTest, AnswerModeIsMarkedOnlyAfterTheServiceAccepts) {
    if (kTestEdition != TestEdition::Teacher)
        GTEST_SKIP() << "a teacher's setting";
    signIn();
    auto profile = MVTeacherProfileManager::sharedManager();
    profile->answerUseVideo = false;
    // The refusal is tested first. The profile, the tick and the screen must all stay as they
    // were, which shows that the mode is not changed ahead of the answer.
    service->on(apiPath("appconfig/set_user_config"), FakeReply::envelope({}, 7, "设置失败"));
    auto screen = open(std::make_shared<MVChangeAnswerTypeViewController>());
    EXPECT_FALSE(screen->audioCell()->selectImageView()->isHidden());
    screen->videoCell()->cellClickedBlock()();
    waitForReply();
    EXPECT_EQ(lastToast(), "设置失败");
    EXPECT_FALSE(profile->answerUseVideo);
    EXPECT_TRUE(screen->videoCell()->selectImageView()->isHidden());
    EXPECT_EQ(navigation->topViewController(), screen);

    // The same path now accepts. The screen is still open from the refused attempt, so this also
    // shows that the user can simply try again.
    service->on(apiPath("appconfig/set_user_config"), FakeReply::envelope());
    screen->videoCell()->cellClickedBlock()();
    waitForReply();
    settle();
    EXPECT_TRUE(profile->answerUseVideo);
    EXPECT_EQ(bodiesTo("appconfig/set_user_config").back().at("setinfo").at("openvideo"), true);
    EXPECT_EQ(navigation->topViewController(), root);
}

// ---- voice recorders (the shared recorder records generated input on the manual clock)

TEST_F(ProfileScreensTest, VoiceIntroductionRefusesShortTakesAndUploadsWholeSeconds) {
    service->on(apiPath("account/set_audio_brief"),
                FakeReply::envelope({{"member_info", {{"audiobrief", "http://a/v.aac"}, {"audiolength", 12}}}}));
    signIn();
    auto screen = open(std::make_shared<MVChangeRecordingController>());
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "我的录音");
    EXPECT_FALSE(screen->noRecordView()->isHidden());
    EXPECT_TRUE(screen->audioButton()->isHidden());
    EXPECT_EQ(screen->recordButton()->titleForState(ui::ControlStateNormal), "点击录音");
    EXPECT_FALSE(screen->saveButtonItem()->isEnabled());

    // A take of 0.6 s is refused and changes nothing.
    screen->onRecord();
    EXPECT_EQ(screen->recordButton()->titleForState(ui::ControlStateNormal), "点击结束");
    advance(0.6);
    screen->onRecord();
    runUntilIdle();
    EXPECT_EQ(lastToast(), "录音太短");
    EXPECT_FALSE(screen->hasNewAudio());
    EXPECT_FALSE(screen->saveButtonItem()->isEnabled());

    screen->onRecord();
    advance(12.9);
    shoot("voice_recording.png");
    screen->onRecord();
    runUntilIdle();
    ASSERT_TRUE(screen->hasNewAudio());
    EXPECT_TRUE(screen->saveButtonItem()->isEnabled());
    EXPECT_EQ(screen->recordButton()->titleForState(ui::ControlStateNormal), "重新录音");
    EXPECT_FALSE(screen->audioButton()->isHidden());
    // The bytes are kept for two later comparisons: with the file after a refused take, and with
    // what is uploaded.
    const auto take = platform::readFile(screen->audioPath());
    ASSERT_TRUE(take && !take->empty());

    // A refused take after it leaves the waiting take's file as it was.
    screen->onRecord();
    advance(0.3);
    screen->onRecord();
    runUntilIdle();
    // The short take must not overwrite the accepted one, which the user can still save.
    EXPECT_EQ(platform::readFile(screen->audioPath()), take);
    shoot("voice_recorded.png");

    screen->onOk();
    waitForReply();
    auto uploads = service->requestsTo(apiPath("account/set_audio_brief"));
    ASSERT_EQ(uploads.size(), 1u);
    // The upload has two parts, the sound itself and the JSON fields. The sound must match the
    // file byte for byte, and the length is cut to whole seconds, not rounded.
    const auto* part = uploads[0].part("audio");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->content, *take);
    const auto* fields = uploads[0].part("json");
    ASSERT_TRUE(fields);
    EXPECT_EQ(json::parse(fields->content).value("audiolength", int64_t{0}), 12) << "12.9 s goes up as 12";
    EXPECT_EQ(lastToast(), "修改成功");
    settle();
    EXPECT_EQ(navigation->topViewController(), root);
    // The address can only have come from the reply, so the account has taken over what the
    // service answered.
    EXPECT_EQ(MVAccountManager::sharedManager()->audioBriefUrl(), "http://a/v.aac");
}

TEST_F(ProfileScreensTest, LeavingWithAnUnsavedTakeAsksFirst) {
    // The account already has a recording. The button therefore offers a new take at once, but
    // there is nothing to save until one has been made.
    signIn({{"audioBriefUrl", "http://a/old.aac"}, {"audioBriefDuration", 5}});
    auto screen = open(std::make_shared<MVChangeRecordingController>());
    EXPECT_TRUE(screen->noRecordView()->isHidden());
    EXPECT_EQ(screen->recordButton()->titleForState(ui::ControlStateNormal), "重新录音");
    EXPECT_FALSE(screen->saveButtonItem()->isEnabled());
    screen->onRecord();
    advance(2);
    screen->onRecord();
    runUntilIdle();
    // popSelf is the screen's own way back. With an unsaved take it has to ask first, so the
    // screen is still on top and the question is up.
    screen->popSelf();
    settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    auto helpers = QBAlertViewHelper::liveHelpers();
    ASSERT_FALSE(helpers.empty());
    EXPECT_EQ(helpers.back()->alertView()->titleLabel()->text(), "放弃本次编辑？");
}

TEST_F(ProfileScreensTest, AutoReplyIsSavedToTheTeacherProfile) {
    if (kTestEdition != TestEdition::Teacher)
        GTEST_SKIP() << "a teacher's setting";
    service->on(apiPath("upload/liveaudio"), FakeReply::envelope({{"uri", "/v/r.aac"}, {"url", "http://a/r.aac"}}));
    service->on(apiPath("im/set/autoreply"), FakeReply::envelope());
    signIn();
    auto screen = open(std::make_shared<MVChangeAutoReplyController>());
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "自动回复语音");
    EXPECT_EQ(screen->recordButton()->titleForState(ui::ControlStateNormal), "点击录音");
    screen->onRecord();
    // The take of 3.4 s is kept as 3, whole seconds again. It is long enough to be accepted,
    // unlike the 0.6 s in the test above.
    advance(3.4);
    screen->onRecord();
    runUntilIdle();
    screen->onOk();
    waitForReply();
    EXPECT_EQ(lastToast(), "修改成功");
    auto profile = MVTeacherProfileManager::sharedManager();
    EXPECT_EQ(profile->autoReplyDuration, 3);
    EXPECT_FALSE(profile->autoReplyUrl.value_or("").empty());
}

// ---- hostile input and pad sizes

TEST_F(ProfileScreensTest, NamesAndSignsThatAreNotUtf8OrHugeAreShownAndKeptWithoutHarm) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not UTF-8", std::string("A\xFF\xFE\xC3(\xE2\x82 B", 10)},
        {"100,000 characters", repeat("名", 100000)},
    };
    // Both texts go through the same steps: the account and the notification, then the tab and the
    // two screens that use the introduction. The only demand on the display is that the name is
    // not empty; how it is shortened or repaired is left open.
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        auto account = signIn();
        account->setName(text);
        account->setSign(text);
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidChanged);
        auto tab = open(std::make_shared<MVMyProfieController>());
        settle();
        EXPECT_FALSE(tab->headerCell()->nameLabel()->text().empty());
        // The size is in bytes and only picks the file name: the first text has 10, the second
        // 100,000 characters of three bytes, 300,000 in all.
        const std::string shot = std::string("me_hostile_") + (text.size() > 100 ? "huge" : "bytes");
        shoot(shot + "_tab.png");
        // The account file still saves and reads back: a bad byte must not lose the sign-in.
        EXPECT_TRUE(account->saveAccountImmediately());
        auto info = open(std::make_shared<MVMyInfoController>());
        settle();
        auto sign = open(std::make_shared<MVChangeSignViewController>());
        settle();
        shoot(shot + "_sign.png");
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ProfileScreensTest, ASecondAccountSigningInLeavesNoFiguresOfTheFirstOnTheMeTab) {
    signIn();
    auto student = MVStudentProfileManager::sharedManager();
    auto teacher = MVTeacherProfileManager::sharedManager();
    if (kTestEdition == TestEdition::Teacher) {
        teacher->balance = 12.5;
        teacher->stuedntNum = 7;
    } else {
        student->balance = 12.5;
        student->courseCount = 4;
    }
    auto tab = open(std::make_shared<MVMyProfieController>());
    // The editions put different text before the amount, so only the digits are looked for.
    // Finding them here makes sure that their absence later means something.
    const std::string firstBalance = tab->balanceCell()->detailLabel()->text();
    ASSERT_NE(firstBalance.find("12.50"), std::string::npos);

    // The reply for the second account carries no balance and no counts. Whatever the tab shows
    // for these afterwards can only be left from the first account or be a cleared value.
    service->on(apiPath("account/login"), FakeReply::envelope({{"mid", 201},
                                                               {"token", "second-token"},
                                                               {"loginident", "L2"},
                                                               {"member_info", {{"name", "Zed"}, {"gender", 1}}}}));
    bool done = false;
    // Both callbacks end the wait, so a failed sign-in does not hang the test. The check of the
    // account number below tells the two outcomes apart.
    MVAccountManager::sharedManager()->userSignInWithPhone(
        "13900000000", "86", 1, "secret", [&] { done = true; }, [&](const QBError&) { done = true; });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    settle();
    ASSERT_EQ(MVAccountManager::sharedManager()->mid(), 201);
    // The tab is the one opened before the second sign-in. It has to follow the change by itself,
    // as the user does not open it again.
    EXPECT_EQ(tab->headerCell()->nameLabel()->text(), "Zed");
    EXPECT_EQ(tab->balanceCell()->detailLabel()->text().find("12.50"), std::string::npos)
        << tab->balanceCell()->detailLabel()->text();
    if (kTestEdition == TestEdition::Teacher) {
        EXPECT_NE(tab->myStudentCell()->detailLabel()->text(), "7");
    } else {
        EXPECT_NE(tab->myCourseCell()->detailLabel()->text(), "4");
    }
}

TEST_F(ProfileScreensTest, RowsTakeTheirPadHeightsOnAPad) {
    struct Case {
        bool pad;
        double header, course, voice;
    };
    const bool teacherEdition = kTestEdition == TestEdition::Teacher;
    // Only the header height depends on the edition. On a pad the course row grows from 44 to 60
    // and the voice row from 44 to 55, so the two cannot share one value.
    const std::vector<Case> cases = {
        {false, teacherEdition ? 91.0 : 162.0, 44, 44},
        {true, teacherEdition ? 111.0 : 217.0, 60, 55},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pad ? "pad" : "phone");
        // The device kind is set before the screens are made, and new ones are made in each round,
        // so none carries over heights from the other kind.
        ui::Screen::main().setIdiom(c.pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        auto tab = open(std::make_shared<MVMyProfieController>());
        if (c.pad)
            shoot("me_tab_pad.png");
        EXPECT_EQ(tab->headerCell()->cellHeight(), c.header);
        EXPECT_EQ(tab->myCourseCell()->cellHeight(), c.course);
        EXPECT_EQ(tab->hongbaoCell()->cellHeight(), c.course);
        auto info = open(std::make_shared<MVMyInfoController>());
        EXPECT_EQ(info->voiceCell()->cellHeight(), c.voice);
        if (teacherEdition) {
            EXPECT_EQ(info->autoReplyCell()->cellHeight(), c.voice);
        }
        if (c.pad)
            shoot("me_info_pad.png");
        navigation->popToRootViewControllerAnimated(false);
        settle();
    }
    // The main screen is shared by all tests in the process, so the pad setting must not stay. The
    // loop uses no ASSERT, so a failed height does not skip this line.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
}
