// The remark name editor: its length rule, trimming, and what a save changes, against the loopback fake.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "People/MVChatUserUpdate.h"
#include "PeopleUI/MVSetAliasViewController.h"

#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "platform/kits/Analytics.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the remark name editor on a phone window and checks what a save sends, shows and leaves
// changed. Tests that save first give the loopback service a reply, then push the editor over a
// plain home screen, put text into its field and save through the bar button or onOk(). The
// outcome is read from the requests the service received, the toasts on show, the person object
// itself, and two recorders: chatUpdates for the chat side and AliasRecorder for the opener.
std::string aliasRepeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Plays the opener of the editor. It keeps the pointers it is handed, so a test can check how
// often it was told and that it got the very object the editor was opened with.
class AliasRecorder : public MVSetAliasViewControllerDelegate {
public:
    void setAliasViewControllerSetAliasFinishedWithUser(MVSetAliasViewController&,
                                                        const std::shared_ptr<MVUserModel>& user) override {
        users.push_back(user);
    }
    std::vector<std::shared_ptr<MVUserModel>> users;
};

class SetAliasTest : public ShellTest {
protected:
    void SetUp() override {
        // The base goes first: service and loop(), which the helpers below use, come from it.
        ShellTest::SetUp();
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        // The handler is set on the class, not on the editor, and captures this fixture, so
        // TearDown has to replace it before the fixture is destroyed.
        MVChatUserUpdate::setUpdateUserHandler(
            [this](const std::shared_ptr<MVUserModel>& user) { chatUpdates.push_back(user); });
        delegate = std::make_shared<AliasRecorder>();
    }

    void TearDown() override {
        MVChatUserUpdate::setUpdateUserHandler({});
        // Undone in the reverse order of SetUp: the driver works on the window, and the window
        // holds the navigation as its root.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // Pushes without animation and settles, so the editor is already the top screen when the
    // caller gets it. The recorder goes in as the editor's delegate.
    std::shared_ptr<MVSetAliasViewController> openEditor(const std::shared_ptr<MVUserModel>& user) {
        auto editor = std::make_shared<MVSetAliasViewController>(user, delegate);
        navigation->pushViewController(editor, false);
        driver->settle();
        return editor;
    }

    // Saves with the text typed and waits until the hub is gone (the reply handled) or no request went out.
    void save(const std::shared_ptr<MVSetAliasViewController>& editor, const std::string& text) {
        editor->aliasTextField()->setText(text);
        // Requests pile up during a test, so a new one shows only as growth over this count.
        const size_t before = service->requestsTo(apiPath("account/set/remark")).size();
        editor->onOk();
        // A name refused by the editor itself neither adds a request nor shows the hub, so there
        // is nothing to wait for. The hub is checked too because a request just started may not
        // have reached the service yet.
        if (service->requestsTo(apiPath("account/set/remark")).size() == before && !hubShown())
            return;
        // A fatal failure here leaves this helper only; the calling test goes on with its own
        // checks.
        ASSERT_TRUE(loop().runUntil([&] { return !hubShown(); }));
        driver->runUntilIdle();
    }

    // The manager may still hold a hub that is detached, hidden or fully faded, so all of these
    // are ruled out before it counts as shown.
    static bool hubShown() {
        auto hub = QBHub::sharedManager()->hud();
        return hub && hub->superview() && !hub->isHidden() && hub->alpha() > 0;
    }
    // With no toast on show this gives an empty text, so a comparison fails cleanly instead of
    // reading back() of an empty list.
    static std::string lastToast() {
        auto texts = toastTexts();
        return texts.empty() ? std::string() : texts.back();
    }
    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    std::vector<json> remarkBodies() const {
        std::vector<json> bodies;
        // A request without a JSON body becomes a null entry, which keeps the size equal to the
        // number of requests.
        for (const auto& request : service->requestsTo(apiPath("account/set/remark")))
            bodies.push_back(request.json.value_or(json()));
        return bodies;
    }

    // Starts with an alias that differs from the name, so a test can tell an untouched alias from
    // a changed or cleared one. The mid 71 comes back as "peer" in the request.
    static std::shared_ptr<MVUserModel> person(int identityType) {
        auto user = MVUserModel::create();
        user->mid = 71;
        user->name = "Lily";
        user->alias = "小李";
        user->identityType = identityType;
        return user;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<AliasRecorder> delegate;
    std::vector<std::shared_ptr<MVUserModel>> chatUpdates;
};

} // namespace

TEST_F(SetAliasTest, LengthCountsCharactersAndTrimmingIgnoresBlanksAtTheEnds) {
    struct Case {
        std::string text;
        int64_t units;
    };
    // A unit is one Chinese character or emoji, or two Latin letters, with a half rounded up: 17
    // letters are 8.5 and count 9, "a b" is 1.5 and counts 2, seven emoji and a letter are 7.5 and
    // count 8.
    const std::vector<Case> cases = {
        {aliasRepeat("中", 8), 8},
        {aliasRepeat("中", 9), 9},
        {aliasRepeat("a", 16), 8},
        {aliasRepeat("a", 17), 9},
        {"a b", 2},
        // An emoji is one character, as a Chinese one is, though it takes two UTF-16 units.
        {aliasRepeat("😀", 8), 8},
        {aliasRepeat("😀", 9), 9},
        {aliasRepeat("😀", 7) + "a", 8},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MVSetAliasViewController::aliasLength(c.text), c.units);
    }
    // Blanks inside the name stay. The ends lose tabs and line breaks, and in the next check the
    // full-width space U+3000 and the no-break space U+00A0 as well.
    EXPECT_EQ(MVSetAliasViewController::trimmedAlias("  \t老 王\n "), "老 王");
    EXPECT_EQ(MVSetAliasViewController::trimmedAlias("\u3000Ann\u00a0"), "Ann");
    EXPECT_EQ(MVSetAliasViewController::trimmedAlias(" \n "), "");
}

TEST_F(SetAliasTest, TooLongNamesAreRefusedWithoutARequest) {
    // The service would accept the name, so a refusal seen below can come only from the editor.
    service->on(apiPath("account/set/remark"), FakeReply::envelope());
    auto user = person(2);
    auto editor = openEditor(user);
    // Each text measures 9 units, one past the limit of 8, which the toast words as 16 characters.
    for (const auto& text : {aliasRepeat("中", 9), aliasRepeat("a", 17), aliasRepeat("😀", 9)}) {
        SCOPED_TRACE(text);
        save(editor, text);
        EXPECT_EQ(lastToast(), "备注最多16个字符");
        EXPECT_EQ(editor->aliasTextField()->text(), text);
    }
    EXPECT_TRUE(remarkBodies().empty());
    EXPECT_EQ(user->alias, "小李");
    EXPECT_EQ(navigation->topViewController(), editor);
}

TEST_F(SetAliasTest, ScreenShowsTheCurrentAliasAndTheOwnName) {
    auto editor = openEditor(person(2));
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*editor)->title(), "设置备注");
    EXPECT_EQ(editor->aliasTextField()->text(), "小李");
    EXPECT_EQ(editor->aliasTextField()->placeholder(), "请输入备注名");
    // The label gives the person's own name, not the alias that nickname() would prefer.
    EXPECT_EQ(editor->nameLabel()->text(), "禾鸥昵称：Lily");
    window->layoutIfNeeded();
    auto file = testing_support::screenshotPath("set_alias.png");
    EXPECT_TRUE(driver->savePng(file));
}

TEST_F(SetAliasTest, AcceptedNameReachesThePersonTheChatListAndTheOpenerThenGoesBack) {
    struct Case {
        const char* name;
        int identityType;
        std::string typed;
        std::string sent;
        std::string tag; // the tag as the edition's analytics receive it
    };
    const std::string teacherTag = "给老师设置备注名成功（成功才算）";
    const std::string studentTag = "给学生设置备注名成功（成功才算）";
    // Type 2 gets the teacher tag, while 1 and 0 both get the student one. The last case trims to
    // nothing and is still sent, which is how a remark is removed.
    const std::vector<Case> cases = {
        {"teacher, padded", 2, "  王老师 \n", "王老师", teacherTag},
        {"student, emoji at the limit", 1, aliasRepeat("😀", 8), aliasRepeat("😀", 8), studentTag},
        {"nobody's kind, empty", 0, "   ", "", studentTag},
    };
    service->on(apiPath("account/set/remark"), FakeReply::envelope());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The analytics log is shared and grows over the passes, so this pass looks only at what
        // comes after this index.
        const size_t eventsBefore = platform::Analytics::shared().events().size();
        chatUpdates.clear();
        delegate->users.clear();
        auto user = person(c.identityType);
        auto editor = openEditor(user);

        // The bar's save button.
        auto items = UIViewControllerCustomNavigationBar::qb_navigationItem(*editor)->rightBarButtonItems();
        ASSERT_FALSE(items.empty());
        // Does not use save(), so that the tap also proves the bar button is wired to the saving.
        editor->aliasTextField()->setText(c.typed);
        ASSERT_TRUE(driver->tap(UIBarButtonItemCustomNavigationBar::qb_button(*items.back())));
        ASSERT_TRUE(loop().runUntil([&] { return !delegate->users.empty(); }));
        EXPECT_EQ(lastToast(), "设置备注成功");
        // Lets the editor's way back finish before the top screen is checked.
        driver->settle();

        EXPECT_EQ(remarkBodies().back().at("name"), c.sent);
        EXPECT_EQ(remarkBodies().back().at("peer"), 71);
        EXPECT_EQ(user->alias, c.sent);
        // An empty alias falls back to the own name, so the third case reads "Lily" again.
        EXPECT_EQ(user->nickname(), c.sent.empty() ? "Lily" : c.sent);
        ASSERT_EQ(chatUpdates.size(), 1u);
        // Compares pointers: the person is changed in place and passed on, not copied.
        EXPECT_EQ(chatUpdates[0], user);
        ASSERT_EQ(delegate->users.size(), 1u);
        EXPECT_EQ(delegate->users[0], user);
        EXPECT_EQ(navigation->topViewController(), home);

        const std::string event = forEdition<std::string>("t_set_alias_page", "s_set_alias_page", "s_set_alias_page");
        std::vector<std::string> tags;
        const auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i) {
            const auto& e = events[i];
            EXPECT_EQ(e.name, event);
            tags.push_back(e.attributes.value("tag", std::string()));
        }
        // Comparing the whole list also proves that one save logs exactly one event.
        EXPECT_EQ(tags, std::vector<std::string>{c.tag});
    }
}

TEST_F(SetAliasTest, RefusedNameKeepsTheScreenTheTextAndTheOldName) {
    service->on(apiPath("account/set/remark"), FakeReply::envelope({}, -7, "备注含有敏感词"));
    auto user = person(2);
    auto editor = openEditor(user);
    save(editor, "坏名字");
    EXPECT_EQ(lastToast(), "备注含有敏感词");
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(editor->aliasTextField()->text(), "坏名字");
    EXPECT_EQ(user->alias, "小李");
    EXPECT_TRUE(chatUpdates.empty());
    EXPECT_TRUE(delegate->users.empty());
    // Looks at the whole log, so merely opening the editor must not log anything either.
    EXPECT_TRUE(platform::Analytics::shared().events().empty());
}

TEST_F(SetAliasTest, AnswerAfterTheEditorWasClosedStillNamesThePerson) {
    service->on(apiPath("account/set/remark"), FakeReply::envelope().heldUntilReleased());
    auto user = person(1);
    auto editor = openEditor(user);
    editor->aliasTextField()->setText("Bo");
    editor->onOk();
    // The request has to be at the service before the editor closes, or there would be no pending
    // answer to test.
    ASSERT_TRUE(loop().runUntil([&] { return remarkBodies().size() == 1; }));
    std::weak_ptr<MVSetAliasViewController> weak = editor;
    navigation->popViewControllerAnimated(false);
    // The pop drops the navigation's hold and this drops the test's, so an expired pointer proves
    // that the pending request does not keep the editor alive.
    editor.reset();
    driver->settle();
    EXPECT_TRUE(weak.expired());

    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return user->alias == std::optional<std::string>("Bo"); }));
    EXPECT_EQ(chatUpdates.size(), 1u);
    EXPECT_TRUE(delegate->users.empty()) << "the opener hears only from an editor that is still there";
    EXPECT_EQ(navigation->topViewController(), home);
}
