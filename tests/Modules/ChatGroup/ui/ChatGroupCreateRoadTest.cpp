// Group creation on the whole demo service over its signed HTTPS API: Lily creates a group with a photo from the
// form, renames it on its information page, and the student, outside the group, reads the new name on its brief.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVChatGroupBriefController.h"
#include "ChatGroupUI/MVChatGroupDetailController.h"
#include "ChatGroupUI/MVChatGroupEditors.h"
#include "ChatGroupUI/MVCreateChatGroupController.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "platform/net/HttpClient.h"
#include "ui/AlertView.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <optional>

using testing_support::demoAccepted;
using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

constexpr char kCreateRoadSalt[] = "Cr34t3r0adS4ltPq9Lm";

using CreateRoadAccount = testing_support::DemoAccount;

// Stands in for the chat screens' group chat, which opens by its name.
class RoadGroupChat : public MVViewController {
public:
    // The form hands over the new group's id through this constructor. The test reads it back from
    // the screen that ends up on top.
    explicit RoadGroupChat(int64_t dialogId) : dialogId(dialogId) {}
    int64_t dialogId;
};

class ChatGroupCreateRoadTest : public ChatGroupScreenTest {
protected:
    void SetUp() override {
        ChatGroupScreenTest::SetUp();
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCreateRoadSalt);
        // The form opens the chat by name, so this registration must exist before a group is
        // created. The id is read from the key "dialogId", and a missing key gives 0, which the
        // test's check for a positive id catches. The information and brief pages take "dialog_id"
        // instead.
        MVScreenRegistry::registerScreen("MVChatGroupController", [](const json& arguments) {
            return std::make_shared<RoadGroupChat>(arguments.value("dialogId", int64_t{0}));
        });
        permissions = platform::PermissionsStandIn::installed();
        permissions->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary,
                                            platform::PermissionStatus::Authorized);
        picker = platform::ImagePickerStandIn::installed();
    }
    void TearDown() override {
        driver.reset();
        window.reset();
        picker.reset();
        permissions.reset();
        demoService.stop();
        ChatGroupScreenTest::TearDown();
    }

    // Only switches the fixture's account to one that has already signed in, so screens opened
    // afterwards act as that person.
    void become(const testing_support::DemoAccount& who) { testing_support::demoBecome(*account, who); }

    // Declared before demoService, so it is destroyed after it and the directory outlives the
    // service that was started on it.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
    std::shared_ptr<platform::PermissionsStandIn> permissions;
    std::shared_ptr<platform::ImagePickerStandIn> picker;
};

} // namespace

TEST_F(ChatGroupCreateRoadTest, LilyCreatesAGroupWithAPhotoRenamesItAndTheStudentReadsTheNewName) {
    // Both people sign in before any screen opens, so the later change of person is a plain switch
    // in the middle of the test.
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    ASSERT_GT(student.mid, 0);
    ASSERT_GT(lily.mid, 0);
    become(lily);

    auto form = std::dynamic_pointer_cast<MVCreateChatGroupController>(
        MVScreenRegistry::makeScreen("MVCreateChatGroupController"));
    ASSERT_TRUE(form);
    navigation->pushViewController(form, false);
    driver->settle();
    // The blanks around the name are deliberate: the information page must later show "Reading
    // Circle" without them.
    ASSERT_TRUE(driver->type(form->titleTextField(), " Reading Circle "));
    ASSERT_TRUE(driver->type(form->contentTextView(), "Stories on Sundays."));
    ASSERT_TRUE(driver->tap(form->bnPhoto()));
    auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(ui::ButtonPanelView::visiblePanels().back());
    ASSERT_TRUE(sheet);
    // Checking the title first makes sure that index 1 is the album entry, so the tap below cannot
    // quietly open something else.
    ASSERT_EQ(sheet->buttonTitleAtIndex(1), "从手机相册选择");
    ASSERT_TRUE(driver->tap(sheet->buttons()[1]));
    ASSERT_TRUE(driver->settleUntil([&] { return picker->stage() == platform::ImagePickerStandIn::Stage::Choosing; }));
    ASSERT_TRUE(picker->choose(ui::Image::withColor(ui::Color::fromHex(0x3070E0), {120, 120})->pngData().value_or("")));
    // The chosen picture reaches the form some time after choose returns. Creating before that
    // would stop at the missing avatar.
    ASSERT_TRUE(driver->settleUntil([&] { return form->image() != nullptr; }));
    driver->settle();
    screenshot("group_create_road_phone");
    ASSERT_TRUE(tapBarItem(UIViewControllerCustomNavigationBar::qb_navigationItem(*form)->rightBarButtonItem()));
    // The cast gives null until the chat is on top, so this waits through both the upload and the
    // creation.
    ASSERT_TRUE(loop().runUntil([&] { return dynamic_cast<RoadGroupChat*>(navigation->topViewController().get()); }));
    driver->settle();
    const int64_t dialogId = static_cast<RoadGroupChat&>(*navigation->topViewController()).dialogId;
    ASSERT_GT(dialogId, 0);
    // The root and the chat: the form has left the stack instead of staying beneath the chat.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    // The information page over the new chat, as the chat's group button opens it.
    auto page = std::dynamic_pointer_cast<MVChatGroupDetailController>(
        MVScreenRegistry::makeScreen("MVChatGroupDetailController", {{"dialog_id", dialogId}}));
    ASSERT_TRUE(page);
    navigation->pushViewController(page, false);
    driver->settle();
    ASSERT_TRUE(loop().runUntil([&] { return page->groupNameCell()->detailLabel()->text() == "Reading Circle"; }));
    EXPECT_TRUE(page->isCreater());
    // The service picks the address itself, so the test only asks that there is one.
    EXPECT_FALSE(page->chatGroupDetail()->avatarThumbUrl.empty());
    page->groupNameCell()->cellClickedBlock()();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVChatGroupChangeNameController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // The field is emptied first so that it ends up holding the typed name alone.
    editor->nameTextField()->setText("");
    ASSERT_TRUE(driver->type(editor->nameTextField(), "Story Club"));
    ASSERT_TRUE(tapBarItem(UIViewControllerCustomNavigationBar::qb_navigationItem(*editor)->rightBarButtonItem()));
    // The toast has to be caught before settling, because settling lets it disappear.
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "修改成功"; }));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(page->groupNameCell()->detailLabel()->text(), "Story Club");
    screenshot("group_info_road_phone");

    // The switch comes before the brief is made, so the brief is built and loaded as the student.
    // Popping to the root also takes away the screens that were opened as Lily.
    become(student);
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    auto brief = std::dynamic_pointer_cast<MVChatGroupBriefController>(
        MVScreenRegistry::makeScreen("MVChatGroupBriefController", {{"dialog_id", dialogId}}));
    ASSERT_TRUE(brief);
    navigation->pushViewController(brief, false);
    driver->settle();
    // The wait ends when loading ends, with or without success. The two label checks below show
    // whether the group really arrived.
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*brief) != QBHintTypeLoading; }));
    driver->settle();
    EXPECT_EQ(brief->nameLabel()->text(), "Story Club");
    // The introduction from the form is still there, so the rename changed the name alone.
    EXPECT_EQ(brief->signLabel()->text(), "Stories on Sundays.");
    screenshot("group_brief_road_phone");
}
