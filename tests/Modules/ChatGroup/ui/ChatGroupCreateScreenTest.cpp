// The group creation form against the loopback fake: the name checks in their order, the trimmed texts written
// back, the type sent, the new chat taking the form's place, a failed upload that creates nothing, and leaving
// with and without input.

#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVCreateChatGroupController.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "ui/AlertView.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Joins whole pieces, so a character of several bytes is never cut: 15 times "群" is 45 bytes but
// still 15 characters. Zero or fewer times gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Drops the fields that MVHttpRequest puts into its common header set, leaving what the form
// itself sent. Tests compare the result with a complete object, so an unexpected extra parameter
// fails as well as a missing one. A request without a JSON body gives an empty object.
json formParameters(const testing_support::ReceivedRequest& request) {
    json added = json::object();
    const json common = MVHttpRequest::requestHeader();
    const json body = request.json.value_or(json::object());
    for (const auto& [key, value] : body.items())
        if (!common.contains(key))
            added[key] = value;
    return added;
}

// Stands in for the chat screens' group chat, which opens by its name.
class FormGroupChat : public MVViewController {
public:
    explicit FormGroupChat(int64_t dialogId) : dialogId(dialogId) {}
    int64_t dialogId;
};

class ChatGroupCreateScreenTest : public ChatGroupScreenTest {
protected:
    void SetUp() override {
        ChatGroupScreenTest::SetUp();
        MVScreenRegistry::registerScreen("MVChatGroupController", [](const json& arguments) {
            return std::make_shared<FormGroupChat>(arguments.value("dialogId", int64_t{0}));
        });
        permissions = platform::PermissionsStandIn::installed();
        permissions->setAuthorizationStatus(platform::PermissionKind::Camera, platform::PermissionStatus::Authorized);
        permissions->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary,
                                            platform::PermissionStatus::Authorized);
        picker = platform::ImagePickerStandIn::installed();
    }
    void TearDown() override {
        // The list of live helpers is shared by the whole process. An alert left up by one test
        // would otherwise still be there for lastAlert in the next one.
        for (const auto& helper : QBAlertViewHelper::liveHelpers())
            if (helper && helper->alertView())
                helper->alertView()->hide();
        picker.reset();
        permissions.reset();
        ChatGroupScreenTest::TearDown();
    }

    // Pushes a new form over whatever is on the stack and lets it lay itself out. Gives null when
    // the registry has no such screen or makes one of another type, so callers assert the result
    // before they use it.
    std::shared_ptr<MVCreateChatGroupController> open() {
        auto screen = std::dynamic_pointer_cast<MVCreateChatGroupController>(
            MVScreenRegistry::makeScreen("MVCreateChatGroupController"));
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    // Replaces both texts, so it can be called again on the same form. An empty argument skips the
    // typing and leaves that field empty.
    void fill(MVCreateChatGroupController& screen, const std::string& name, const std::string& sign) {
        screen.titleTextField()->setText("");
        screen.contentTextView()->setText("");
        if (!name.empty())
            EXPECT_TRUE(driver->type(screen.titleTextField(), name));
        if (!sign.empty())
            EXPECT_TRUE(driver->type(screen.contentTextView(), sign));
    }
    // The photo sheet's album entry, and a red square chosen there.
    void pickPhoto(MVCreateChatGroupController& screen) {
        // A fatal assertion in this helper ends only the helper, and the calling test goes on. The
        // failure is still recorded.
        ASSERT_TRUE(driver->tap(screen.bnPhoto()));
        auto panels = ui::ButtonPanelView::visiblePanels();
        ASSERT_FALSE(panels.empty());
        auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
        ASSERT_TRUE(sheet);
        // The entry is looked up by its title, so the order of the sheet's buttons does not
        // matter. If no title matches, nothing is tapped and the wait for the picker below fails.
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == "从手机相册选择") {
                ASSERT_TRUE(driver->tap(sheet->buttons()[static_cast<size_t>(i)]));
                break;
            }
        ASSERT_TRUE(
            driver->settleUntil([&] { return picker->stage() == platform::ImagePickerStandIn::Stage::Choosing; }));
        ASSERT_TRUE(
            picker->choose(ui::Image::withColor(ui::Color::fromHex(0xE04040), {600, 600})->pngData().value_or("")));
        // The image arrives later than the choice. Returning earlier would let a test tap create
        // while the form still has no avatar.
        ASSERT_TRUE(driver->settleUntil([&] { return screen.image() != nullptr; }));
        driver->settle();
    }
    // Reports a failed tap with the driver's own explanation and also returns it, so that callers
    // can stop there with an assertion.
    bool tapCreate(MVCreateChatGroupController& screen) {
        const bool tapped =
            tapBarItem(UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->rightBarButtonItem());
        EXPECT_TRUE(tapped) << driver->lastError();
        return tapped;
    }
    // Takes the last helper in the list, or gives null when no alert is alive.
    static std::shared_ptr<QBAlertView> lastAlert() {
        auto helpers = QBAlertViewHelper::liveHelpers();
        return helpers.empty() ? nullptr : helpers.back()->alertView();
    }
    // Each size has a url and a uri with different values, which lets a test tell which of the two
    // the form passes on. The creation request must carry the uris.
    static json imageReply() {
        return {{"tiny", {{"w", 80}, {"h", 80}, {"url", "https://img/t.jpg"}, {"uri", "up/t.jpg"}}},
                {"origin", {{"url", "https://img/o.jpg"}, {"uri", "up/o.jpg"}}}};
    }

    std::shared_ptr<platform::PermissionsStandIn> permissions;
    std::shared_ptr<platform::ImagePickerStandIn> picker;
};

} // namespace

TEST_F(ChatGroupCreateScreenTest, NamesAreMeasuredInDisplayUnitsAndTheChecksRunInOrder) {
    // Every row calls the check directly, without opening a form, so the limits are tested apart
    // from the typing.
    struct Case {
        const char* what;
        std::string name;
        std::string sign;
        bool image;
        const char* toast; // empty: passes
    };
    const std::string han = "群";
    const std::string smile = "\xF0\x9F\x98\x80"; // two UTF-16 units, each counted whole
    // The rows fit a limit of 30 units, with 2 for a Chinese character, 1 for a letter and 4 for
    // this emoji. 14 characters and 2 letters make 30 and pass, and a third letter makes 31 and
    // fails. 7 emoji and a letter make 29 and pass, and 8 emoji make 32 and fail. The last four
    // rows lack several things at once and expect only the first complaint: name missing, name too
    // long, introduction, avatar.
    const Case cases[] = {
        {"15 Chinese characters", repeated(han, 15), "s", true, ""},
        {"16 Chinese characters", repeated(han, 16), "s", true, "群名称最多30个字符"},
        {"30 letters", repeated("a", 30), "s", true, ""},
        {"31 letters", repeated("a", 31), "s", true, "群名称最多30个字符"},
        {"14 Chinese and 2 letters", repeated(han, 14) + "ab", "s", true, ""},
        {"14 Chinese and 3 letters", repeated(han, 14) + "abc", "s", true, "群名称最多30个字符"},
        {"7 emoji and a letter", repeated(smile, 7) + "a", "s", true, ""},
        {"8 emoji", repeated(smile, 8), "s", true, "群名称最多30个字符"},
        {"empty name before everything", "", "", false, "请填写群名称"},
        {"long name before the introduction", repeated(han, 16), "", false, "群名称最多30个字符"},
        {"introduction before the avatar", "P", "", false, "请填写群简介"},
        {"the avatar last", "P", "s", false, "请添加群头像"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVCreateChatGroupController::firstFailedCheck(c.name, c.sign, c.image), c.toast) << c.what;
    // Here a letter weighs half a Chinese character, so 14 + 2 × 0.5 gives 15. In the next line
    // three halves make 1.5, and the expected 2 shows that the sum is rounded up.
    EXPECT_EQ(countWord(repeated(han, 14) + "ab"), 15);
    EXPECT_EQ(countWord("a b"), 2);

    // Blanks, tabs, line ends and the wide ideographic space all go from both ends, while the
    // space between the two characters stays.
    EXPECT_EQ(MVCreateChatGroupController::trimmed(" \n\t 小 组 \r\n\u3000"), "小 组");
    EXPECT_EQ(MVCreateChatGroupController::trimmed("   "), "");
    // Bytes that are not UTF-8 do not break the measure.
    EXPECT_NO_FATAL_FAILURE(MVCreateChatGroupController::trimmed(std::string("\xFF\xFE a", 4)));
}

TEST_F(ChatGroupCreateScreenTest, TheFormTrimsWhatItChecksAndSendsNothingUntilAllIsThere) {
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(title(*screen), "创建群");
    EXPECT_EQ(screen->sections().size(), 4u);
    EXPECT_EQ(screen->titleCell()->cellHeight(), 44);
    EXPECT_EQ(screen->contentCell()->cellHeight(), 156);
    // The normal type is chosen from the start, so a user who touches neither button still has a
    // type to send.
    EXPECT_TRUE(screen->bnNormal()->isSelected());
    EXPECT_FALSE(screen->bnCheckIn()->isSelected());
    screenshot("group_create_empty_phone");

    struct Step {
        const char* name;
        const char* sign;
        const char* toast;
        const char* nameAfter;
        const char* signAfter;
    };
    // Each row gets one check further than the row before. The name of three blanks trims to
    // nothing, then the introduction of two line ends does, and at last both are there and the
    // avatar is missing. The two last columns show that the trimmed texts are written back into
    // the fields even though the form was refused.
    const Step steps[] = {
        {"   ", "intro", "请填写群名称", "", "intro"},
        {" Phonics ", "\n\n", "请填写群简介", "Phonics", ""},
        {"Phonics", " Fridays \n", "请添加群头像", "Phonics", "Fridays"},
    };
    for (const auto& s : steps) {
        fill(*screen, s.name, s.sign);
        ASSERT_TRUE(tapCreate(*screen));
        EXPECT_TRUE(loop().runUntil([&] { return lastToast() == s.toast; })) << s.toast;
        EXPECT_EQ(screen->titleTextField()->text(), s.nameAfter);
        EXPECT_EQ(screen->contentTextView()->text(), s.signAfter);
        // Lets the toast go before the next step, so that the next wait looks at its own words.
        driver->settle();
    }
    // The log was not cleared between the steps, so this covers all three taps: nothing was
    // uploaded and nothing was created.
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/create")).empty());
    EXPECT_TRUE(service->requestsTo(apiPath("upload/avatar")).empty());
}

TEST_F(ChatGroupCreateScreenTest, ACheckInGroupIsCreatedAndItsChatTakesTheFormsPlace) {
    // Both answers are in place before the form opens, because a single tap on create runs the
    // upload and then the creation.
    service->on(apiPath("upload/avatar"), FakeReply::envelope(imageReply()));
    service->on(
        apiPath("im/group/create"),
        FakeReply::envelope({{"info", {{"dialogid", 700000070}, {"uid", kMe}, {"name", "Phonics"}, {"ctype", 11}}},
                             {"cn", 1},
                             {"ismember", true}}));
    auto screen = open();
    ASSERT_TRUE(screen);
    // The two type buttons exclude each other: selecting this one has to release the normal one.
    ASSERT_TRUE(driver->tap(screen->bnCheckIn()));
    EXPECT_TRUE(screen->bnCheckIn()->isSelected());
    EXPECT_FALSE(screen->bnNormal()->isSelected());
    // A tap on the selected one changes nothing.
    ASSERT_TRUE(driver->tap(screen->bnCheckIn()));
    EXPECT_TRUE(screen->bnCheckIn()->isSelected());
    fill(*screen, "Phonics", "Every Friday.");
    pickPhoto(*screen);
    EXPECT_EQ(screen->bnPhoto()->imageForState(ui::ControlStateNormal), screen->image());
    // The photo shows inside its button, under the row's title, whatever its size.
    window->layoutIfNeeded();
    const auto photo = screen->bnPhoto();
    // Both rectangles are converted into the same outer coordinates, so the photo and its button
    // can be compared although they sit in different parents.
    const auto shown = photo->imageView()->convertRectTo(photo->imageView()->bounds(), nullptr);
    const auto button = photo->convertRectTo(photo->bounds(), nullptr);
    EXPECT_TRUE(button.contains(shown.origin) && shown.maxX() <= button.maxX() && shown.maxY() <= button.maxY());
    const auto title = screen->photosLabel();
    ASSERT_TRUE(title);
    // The lower edge of the title may touch the photo's upper edge but not reach below it.
    EXPECT_LE(title->convertRectTo(title->bounds(), nullptr).maxY(), shown.minY());
    screenshot("group_create_filled_phone");

    // Remembers how many events exist already, so that tagsSince later looks only at those the
    // creation adds.
    const size_t before = platform::Analytics::shared().events().size();
    ASSERT_TRUE(tapCreate(*screen));
    ASSERT_TRUE(loop().runUntil([&] { return dynamic_cast<FormGroupChat*>(navigation->topViewController().get()); }));
    driver->settle();
    // The type 11 comes from the selected button, and the two avatars are the uris of the upload
    // reply, tiny as avatar and origin as origavatar.
    EXPECT_EQ(formParameters(service->requestsTo(apiPath("im/group/create")).at(0)),
              json({{"name", "Phonics"},
                    {"sign", "Every Friday."},
                    {"ctype", 11},
                    {"avatar", "up/t.jpg"},
                    {"origavatar", "up/o.jpg"}}));
    // The chat stands directly on the home screen. Going back from it therefore does not return to
    // a form that has already been used.
    const auto& stack = navigation->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack.front(), home);
    EXPECT_EQ(static_cast<FormGroupChat&>(*stack.back()).dialogId, 700000070);
    EXPECT_TRUE(stack.back()->hidesBottomBarWhenPushed());
    EXPECT_TRUE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(700000070));
    // The whole list is compared, so counting the creation twice would fail too.
    EXPECT_EQ(tagsSince(before, "t_message_tab_page"), std::vector<std::string>{"创建群成功（成功创建才算）"});
}

TEST_F(ChatGroupCreateScreenTest, AFailedUploadCreatesNothingAndSaysWhy) {
    struct Case {
        FakeReply upload;
        const char* toast;
    };
    // The first upload is refused by the service with words of its own. The second is a bare HTTP
    // 500 with nothing to quote, so the null toast asks only that the user is told something.
    const Case cases[] = {{FakeReply::envelope({}, 5, "图片太大"), "图片太大"},
                          {FakeReply::text("").withStatus(500), nullptr}};
    auto screen = open();
    ASSERT_TRUE(screen);
    // Filled once for both cases. The second tap reaches the upload again only if the first
    // failure left the texts and the photo in the form.
    fill(*screen, "Phonics", "Every Friday.");
    pickPhoto(*screen);
    for (const auto& c : cases) {
        // Clearing the log makes the check for a creation request speak of this case alone.
        service->clearLog();
        service->on(apiPath("upload/avatar"), c.upload);
        ASSERT_TRUE(tapCreate(*screen));
        // Some words always come back; the service's own when it gave them.
        ASSERT_TRUE(loop().runUntil([&] { return !lastToast().empty(); }));
        if (c.toast)
            EXPECT_EQ(lastToast(), c.toast);
        EXPECT_TRUE(service->requestsTo(apiPath("im/group/create")).empty());
        EXPECT_EQ(navigation->topViewController(), screen);
        EXPECT_EQ(screen->titleTextField()->text(), "Phonics");
        // The toast must be gone before the next round, which waits for any toast and would
        // otherwise be content with this one.
        driver->settle();
    }
}

// Each failure in its own words: an upload that failed without any says it was the upload, a refusal of the
// group itself is not passed off as one, and a reply that came after another account signed in says nothing.
TEST_F(ChatGroupCreateScreenTest, EachFailureSaysWhatHappened) {
    struct Case {
        const char* name;
        FakeReply upload;
        FakeReply create;
        bool switchAccount;
        // The complete list of toasts expected, so an empty list demands silence.
        std::vector<std::string> toasts;
    } cases[] = {
        {"upload without words", FakeReply::envelope({}, 5, ""), FakeReply::envelope({}), false, {"上传失败"}},
        {"refused with words",
         FakeReply::envelope(imageReply()),
         FakeReply::envelope({}, 6, "群名称已存在"),
         false,
         {"群名称已存在"}},
        {"refused without words", FakeReply::envelope(imageReply()), FakeReply::envelope({}, 6, ""), false, {}},
        {"another account",
         FakeReply::envelope(imageReply()),
         FakeReply::envelope(briefJson(70, "Phonics", "Every Friday.", 0, false)).heldUntilReleased(),
         true,
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts as the same account with a new form on the root, so neither a switch
        // nor a text carries over from the case before.
        account->switchTo(kMe);
        navigation->popToRootViewControllerAnimated(false);
        driver->advance(5); // the last case's toasts go
        auto screen = open();
        ASSERT_TRUE(screen);
        fill(*screen, "Phonics", "Every Friday.");
        pickPhoto(*screen);
        // Cleared only when the form is ready, so that the wait for the creation request below can
        // be met by this case's request alone.
        service->clearLog();
        service->on(apiPath("upload/avatar"), c.upload);
        service->on(apiPath("im/group/create"), c.create);
        ASSERT_TRUE(tapCreate(*screen));
        if (c.switchAccount) {
            // The order matters: the request must already be out as the first account, then the
            // account changes, and only then does the reply arrive. The reply reports success, yet
            // the form must neither show a toast nor open the chat.
            ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/create")).empty(); }));
            account->switchTo(kMe + 1);
            service->releaseHeld();
        }
        // Some cases end without a toast, so the progress display going away is the sign that the
        // form has finished.
        ASSERT_TRUE(loop().runUntil([&] {
            const auto& hud = QBHub::sharedManager()->hud();
            return !hud || !hud->isShown();
        }));
        std::vector<std::string> shown;
        // Collects every visible toast and not just the last, so that a second, misleading message
        // is noticed.
        for (const auto& toast : QBToast::visibleToasts())
            shown.push_back(toast->textLabel()->text());
        EXPECT_EQ(shown, c.toasts);
        // None of the four cases may open a chat or close the form.
        EXPECT_EQ(navigation->topViewController(), screen);
    }
}

TEST_F(ChatGroupCreateScreenTest, LeavingAsksOnlyWhenSomethingWouldBeLost) {
    auto screen = open();
    ASSERT_TRUE(screen);
    // Text made of blanks and line ends counts as no input, so the form closes without a question.
    fill(*screen, "  ", "\n");
    screen->popSelf();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);

    screen = open();
    // A photo alone, with both texts empty, is already something to lose.
    pickPhoto(*screen);
    screen->popSelf();
    // The alert is read straight after popSelf, before settling, so it must be raised within that
    // call.
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), "确定放弃创建？");
    driver->settle();
    screenshot("group_create_leave_phone");
    // The left button keeps the form and the right one, tapped further down, gives it up.
    ASSERT_TRUE(driver->tap(alert->leftButton()));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);

    screen->popSelf();
    driver->settle();
    // The question must be asked again with a new alert. The first one is still held by this test,
    // so a new object cannot have taken over its address and the comparison holds.
    ASSERT_TRUE(lastAlert() && lastAlert() != alert);
    ASSERT_TRUE(driver->tap(lastAlert()->rightButton()));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
}
