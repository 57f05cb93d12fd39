/*
 * Checks UI walks: JSON lists of steps that host::parseWalk turns into WalkStep values, and that a
 * WalkRunner carries out through a TestDriver on a live window. The parsing tests need no window.
 * The others share a fixture that builds a sign-in page and a list of rows, settles the screen,
 * and runs each walk against them with a temporary folder for its output. Several tests start a
 * thread that posts its result to the main run loop, so views are touched on that loop while the
 * walk keeps it turning. Such a thread is joined before the first fatal check that follows it.
 */
#include "host/WalkRunner.h"

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/LinkLabel.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <cairo.h>

#include "platform/HttpActivity.h"
#include "platform/PendingWork.h"
#include "platform/RunLoop.h"

#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>
#include <utility>

namespace {

using namespace ui;

// Compares the parsed steps by their descriptions, so one list checks the kind of step, its target
// and its defaults together. Among the defaults: a hold without "seconds" lasts 1 s, and "back"
// reads the same as a bare string or as an object holding true.
TEST(WalkParseTest, ReadsEveryFormOfStep) {
    auto steps = host::parseWalk(R"([
        {"tap": "Sign in"},
        {"tap": {"class": "Button", "index": 1}},
        {"type": "你好", "into": "Phone"},
        {"type": "abc"},
        {"scroll": "Row 30", "in": {"class": "ScrollView"}},
        {"wait": 1.5},
        "back",
        {"back": true},
        {"shot": "home-1"},
        {"wait": 10, "for": {"class": "TabBar"}},
        {"tab": 2},
        {"tap": {"class": "Button", "near": "Album", "inside": "Panel"}},
        {"hold": "Talk", "seconds": 2},
        {"hold": {"class": "Button"}},
        {"wait": 60, "until": "go-on"},
        {"mark": "seen-1"},
        {"wait": 5, "gone": {"class": "Label"}},
        {"wait": 20, "answered": "livecast/start"},
        {"open": "MVDiscoveryController"}
    ])");
    ASSERT_TRUE(steps.ok()) << steps.error();
    std::vector<std::string> described;
    // describe takes the index from 0 and prints it from 1: the step at index 0 is "step 1".
    // Failure messages count the same way, while WalkFailure::step keeps the index from 0.
    for (size_t i = 0; i < steps.value().size(); ++i)
        described.push_back(steps.value()[i].describe(i));
    EXPECT_EQ(described,
              (std::vector<std::string>{
                  "step 1 (tap \"Sign in\")", "step 2 (tap a Button #1)", "step 3 (type \"你好\" into \"Phone\")",
                  "step 4 (type \"abc\")", "step 5 (scroll to \"Row 30\")", "step 6 (wait 1.5 s)", "step 7 (back)",
                  "step 8 (back)", "step 9 (shot \"home-1\")", "step 10 (wait 10 s for a TabBar)", "step 11 (tab 2)",
                  "step 12 (tap a Button inside a Panel near \"Album\")", "step 13 (hold \"Talk\" 2 s)",
                  "step 14 (hold a Button 1 s)", "step 15 (wait 60 s until \"go-on\")", "step 16 (mark \"seen-1\")",
                  "step 17 (wait 5 s until gone a Label)", "step 18 (wait 20 s until \"livecast/start\" is answered)",
                  "step 19 (open \"MVDiscoveryController\")"}));
    // The description of a scroll step leaves out the view given by "in", so the step's own field
    // is checked: index 4 is the fifth step, the scroll to "Row 30".
    EXPECT_EQ(steps.value()[4].view.className, "ScrollView");
    // A walk with no steps is valid. Only what is not a list of steps is refused.
    EXPECT_TRUE(host::parseWalk("[]").ok());
}

TEST(WalkParseTest, RefusesBadWalksNamingTheStep) {
    // The message is a fragment looked for inside the error, not the whole of it, so a case can
    // pin the step number, the key or just the reason.
    struct Case {
        std::string json;
        std::string message;
    };
    // The table goes by kind of mistake. The list of 5000 nested brackets is well formed, yet must
    // come back as an error rather than exhaust the parser's stack. Seconds have a range: -1 and
    // 1e9 are refused, and a hold also refuses 0. Names that become files may not hold a slash or
    // begin with a dot, which keeps shots, marks and awaited files inside the output folder. The
    // 201 letters are one "answered" value refused for its length.
    const std::vector<Case> cases = {
        {"not json", "the walk is not JSON"},
        {std::string(5000, '[') + std::string(5000, ']'), "the walk is not JSON"},
        {R"({"tap": "OK"})", "a walk is a JSON list of steps, not object"},
        {R"([{"tap": "OK"}, {"tapp": "OK"}])", "step 2: unknown action \"tapp\""},
        {R"(["forward"])", "step 1: unknown action \"forward\""},
        {R"([42])", "step 1 must be an object"},
        {R"([{}])", "step 1 has no action"},
        {R"([{"tap": "A", "shot": "b"}])", "step 1 has two actions"},
        {R"([{"tap": ""}])", "names no view"},
        {R"([{"tap": {"index": 2}}])", "names no view"},
        {R"([{"tap": {"text": 3}}])", "\"text\" has a value of the wrong kind"},
        {R"([{"tap": {"text": "A", "colour": "red"}}])", "unknown key \"colour\""},
        {R"([{"tap": {"class": "Button", "index": -1}}])", "\"index\" has a value of the wrong kind"},
        {R"([{"type": ""}])", "needs the text to type"},
        {R"([{"type": "x", "in": "List"}])", "takes no \"in\""},
        {R"([{"scroll": 3}])", "needs the text to bring on screen"},
        {R"([{"wait": -1}])", "needs seconds"},
        {R"([{"wait": "2"}])", "needs seconds"},
        {R"([{"wait": 1e9}])", "needs seconds"},
        {R"([{"back": "yes"}])", "is written \"back\""},
        {R"([{"wait": 1, "for": ""}])", "\"for\" names no view"},
        {R"([{"tap": "A", "for": "B"}])", "takes no \"for\""},
        {R"([{"tab": -1}])", "needs the index of a tab"},
        {R"([{"tab": "home"}])", "needs the index of a tab"},
        {R"([{"shot": "../escape"}])", "picture name"},
        {R"([{"shot": "a/b"}])", "picture name"},
        {R"([{"shot": ".hidden"}])", "picture name"},
        {R"([{"shot": ""}])", "picture name"},
        {R"([{"tap": {"class": "Button", "near": ""}}])", "\"near\" has a value of the wrong kind"},
        {R"([{"tap": {"class": "Button", "inside": 3}}])", "\"inside\" has a value of the wrong kind"},
        {R"([{"hold": "Talk", "seconds": 0}])", "needs \"seconds\" above 0"},
        {R"([{"hold": "Talk", "seconds": "2"}])", "needs \"seconds\" above 0"},
        {R"([{"hold": "Talk", "seconds": 1e9}])", "needs \"seconds\" above 0"},
        {R"([{"tap": "Talk", "seconds": 2}])", "takes no \"seconds\""},
        {R"([{"wait": 5, "until": "../outside"}])", "\"until\" needs a file name"},
        {R"([{"wait": 5, "until": "/tmp/go"}])", "\"until\" needs a file name"},
        {R"([{"wait": 5, "until": ".hidden"}])", "\"until\" needs a file name"},
        {R"([{"wait": 5, "until": "go", "for": "Home"}])", "one of a view, a view to go, a file or an answer"},
        {R"([{"wait": 5, "gone": "Home", "for": "Home"}])", "one of a view, a view to go, a file or an answer"},
        {R"([{"tap": "A", "until": "go"}])", "takes no \"until\""},
        {R"([{"wait": 5, "answered": ""}])", "\"answered\" needs the end of a request's path"},
        {R"([{"wait": 5, "answered": 3}])", "\"answered\" needs the end of a request's path"},
        {R"([{"wait": 5, "answered": ")" + std::string(201, 'a') + R"("}])",
         "\"answered\" needs the end of a request's path"},
        {R"([{"wait": 5, "answered": "a", "until": "go"}])", "a file or an answer"},
        {R"([{"tap": "A", "answered": "a"}])", "takes no \"answered\""},
        {R"([{"mark": "../seen"}])", "needs a file name"},
        {R"([{"mark": 1}])", "needs a file name"},
        {R"([{"open": ""}])", "needs a class name"},
        {R"([{"open": "../x"}])", "needs a class name"},
        {R"([{"open": 3}])", "needs a class name"},
        {R"([{"open": "A", "for": "B"}])", "takes no \"for\""},
    };
    // A failure prints just the first 60 characters of the JSON, since the nested case alone is
    // 10000 characters long.
    for (const auto& c : cases) {
        auto steps = host::parseWalk(c.json);
        ASSERT_FALSE(steps.ok()) << c.json.substr(0, 60);
        EXPECT_NE(steps.error().find(c.message), std::string::npos) << c.json.substr(0, 60) << " -> " << steps.error();
    }
}

// A page whose content comes from a callback, so that each test can lay out its own screen without
// a class for it.
class Page : public ViewController {
public:
    // Read when viewDidLoad runs, so it has to be set before the page's view is loaded; setting it
    // later adds nothing. Left empty, the page is a blank white view.
    std::function<void(View&)> build;
    void viewDidLoad() override {
        view()->setBackgroundColor(Color(1, 1, 1, 1));
        if (build)
            build(*view());
    }
};

// A field of the application's own, named in walks by its base class as often as by its own.
class PhoneField : public TextField {
public:
    using TextField::TextField;
};

// A sign-in page (a phone field and a button) that pushes a list of 40 rows.
class WalkRunnerTest : public testing_support::PlatformTest {
protected:
    // Builds the whole scene anew. Some tests call it again after TearDown to start a case from an
    // untouched sign-in page, so it assigns every controller, the window and the driver itself and
    // relies on nothing left from before.
    void SetUp() override {
        PlatformTest::SetUp();
        // The size comes before the window, which takes its bounds from the main screen. The
        // positions in the tests below count on 375 by 667 points.
        Screen::main().setSize({375, 667});
        Screen::main().setScale(2);
        list = std::make_shared<Page>();
        list->setTitle("Rows");
        list->build = [](View& view) {
            auto scroll = View::create<ScrollView>(Rect{0, 64, 375, 603});
            // Row i starts at i * 44 inside a scroll view 603 high, so rows 0 to 13 show at first
            // (13 * 44 = 572). Row 30 starts at 1320 and has to be scrolled to. The last row is
            // "Row 39", so a walk that asks for "Row 99" finds none.
            for (int i = 0; i < 40; ++i) {
                auto label = View::create<Label>(Rect{16, i * 44.0, 343, 44});
                label->setText("Row " + std::to_string(i));
                scroll->addSubview(label);
            }
            // The content height, 40 * 44 = 1760, is what gives the view room to scroll: 1760 -
            // 603 = 1157 points.
            scroll->setContentSize({375, 40 * 44.0});
            view.addSubview(scroll);
        };
        signIn = std::make_shared<Page>();
        signIn->setTitle("Welcome");
        // Runs when the sign-in view loads, and is what fills in phone. Capturing this is enough
        // for the button's action too: navigation and list are read when the button is tapped, not
        // when it is made.
        signIn->build = [this](View& view) {
            // The field lies at y 100 to 144 and the button below at 170 to 214. Tests that add
            // views of their own start below 214, except the one that covers the field on purpose.
            phone = View::create<PhoneField>(Rect{20, 100, 335, 44});
            phone->setPlaceholder("Phone");
            phone->setBorderStyle(TextBorderStyle::RoundedRect);
            view.addSubview(phone);
            auto button = View::create<Button>(Rect{20, 170, 335, 44});
            button->setTitle("Sign in", ControlStateNormal);
            button->setTitleColor(Color(0, 0, 0.8, 1), ControlStateNormal);
            button->addAction([this](Control&, const Event*) { navigation->pushViewController(list, true); },
                              ControlEventTouchUpInside);
            view.addSubview(button);
        };
        navigation = std::make_shared<NavigationController>(signIn);
        window = View::create<Window>(Screen::main().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<TestDriver>(window);
        // Lets the first screen finish loading and laying out before the test body runs, since
        // tests use phone straight away.
        driver->settle();
    }

    // Releases the driver before the window it was made from, and both before the platform's own
    // teardown. The controllers and the field are not reset here: the next SetUp replaces them.
    void TearDown() override {
        driver.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    // Parses and runs a walk with a new runner on the fixture's driver, so nothing a runner keeps
    // passes from one call to the next, while the screen and the output folder do. A parse error
    // is recorded with EXPECT, because ASSERT cannot be used in a function that returns a value;
    // the run then gets an empty list instead of the value of a failed result.
    platform::Result<std::vector<std::string>, host::WalkFailure> walk(const std::string& json) {
        auto steps = host::parseWalk(json);
        EXPECT_TRUE(steps.ok()) << steps.error();
        host::WalkRunner runner(*driver, output.path().string());
        return runner.run(steps.ok() ? steps.value() : std::vector<host::WalkStep>{});
    }

    std::shared_ptr<Page> signIn;
    std::shared_ptr<Page> list;
    std::shared_ptr<NavigationController> navigation;
    // Held as the base class although the object is a PhoneField. It changes with each SetUp, so
    // code that runs after a mid-test SetUp must read it again and not keep an old copy.
    std::shared_ptr<TextField> phone;
    std::shared_ptr<Window> window;
    std::unique_ptr<TestDriver> driver;
    // Lives as long as the fixture object, not from SetUp to TearDown: files written before a
    // mid-test TearDown and SetUp stay in the folder.
    testing_support::TempDir output;
};

// A whole walk from end to end: type, push the list, scroll to a row that is off screen, go back.
// The result holds the path of each picture in the order taken, named after the shot with ".png"
// added.
TEST_F(WalkRunnerTest, WalksThroughScreensAndWritesEachShot) {
    auto shots = walk(R"([
        {"type": "13800001111", "into": "Phone"},
        {"shot": "typed"},
        {"tap": "Sign in"},
        {"scroll": "Row 30"},
        {"shot": "list"},
        "back",
        {"wait": 2},
        {"shot": "back-home"}
    ])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    auto folder = output.path();
    EXPECT_EQ(shots.value(), (std::vector<std::string>{(folder / "typed.png").string(), (folder / "list.png").string(),
                                                       (folder / "back-home.png").string()}));
    // The size limit tells a written picture from an empty or cut-off file; it does not judge what
    // the picture shows.
    for (auto& path : shots.value())
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    // The typed text is still there after the push and the pop because the sign-in page stayed at
    // the bottom of the navigation stack.
    EXPECT_EQ(phone->text(), "13800001111");
    EXPECT_EQ(navigation->topViewController(), signIn);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // Keeps a copy under the screenshot path, since the output folder is temporary. Overwriting
    // lets a second run replace the first one's copy instead of failing.
    std::filesystem::copy_file(folder / "list.png", testing_support::screenshotPath("walk_list.png"),
                               std::filesystem::copy_options::overwrite_existing);
}

// The runner cannot turn a name into a screen by itself: it hands the name to the opener the
// program sets. The same parsed steps are run three times, with no opener, with one that pushes
// the list and with one that fails.
TEST_F(WalkRunnerTest, OpensAScreenByNameOnlyThroughTheProgramsOpener) {
    // A wait of 0 seconds asks whether the view is there now, so the second step passes only if
    // the screen is already up when the open step ends.
    auto steps = host::parseWalk(R"([{"open": "Listing"}, {"wait": 0, "for": "Row 1"}])");
    ASSERT_TRUE(steps.ok()) << steps.error();
    host::WalkRunner bare(*driver, output.path().string());
    auto refused = bare.run(steps.value());
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("opens no screen by name"), std::string::npos) << refused.error().message;

    host::WalkRunner runner(*driver, output.path().string());
    std::vector<std::string> asked;
    // Stands in for the program: it records the name it was asked for and pushes without
    // animation. An empty result means the screen opened.
    runner.setScreenOpener([&](const std::string& name) -> platform::Result<void> {
        asked.push_back(name);
        navigation->pushViewController(list, false);
        return {};
    });
    auto opened = runner.run(steps.value());
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(asked, std::vector<std::string>{"Listing"});
    EXPECT_EQ(navigation->topViewController(), list);

    // Takes the list off again so that the last run starts from the sign-in page. The new opener
    // replaces the earlier one, and its failure becomes the failure of step 0.
    navigation->popViewControllerAnimated(false);
    runner.setScreenOpener([](const std::string&) -> platform::Result<void> { return platform::failure("none"); });
    auto failed = runner.run(steps.value());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().step, 0u);
}

TEST_F(WalkRunnerTest, TapsByClassAndTypesIntoTheFocusedInput) {
    // The class is given with its namespace and names a base: the field on screen is a PhoneField.
    // The tap gives it the focus, which the next step needs because it types without "into".
    auto shots = walk(R"([{"tap": {"class": "ui::TextField"}}, {"type": "你好"}, {"tap": {"class": "Button"}}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    EXPECT_EQ(phone->text(), "你好");
    EXPECT_EQ(navigation->topViewController(), list);
}

// Same rule for "into": the walk says TextField and finds the PhoneField, since a class name also
// matches the classes derived from it.
TEST_F(WalkRunnerTest, TypesIntoAFieldNamedByTheClassItDerivesFrom) {
    auto shots = walk(R"([{"type": "13800001111", "into": {"class": "TextField"}}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    EXPECT_EQ(phone->text(), "13800001111");
}

// A person types by tapping the field first: the finger goes down where the screen lets it, and a field the tap
// does not focus cannot be typed into.
TEST_F(WalkRunnerTest, TypingTapsTheFieldFirstAndFailsWhereTheTapDoesNotFocusIt) {
    // Counts presses on the field. Exactly one shows that typing went through a real touch, and
    // that the field was not tapped a second time.
    int touchesDown = 0;
    phone->addAction([&](Control&, const Event*) { ++touchesDown; }, ControlEventTouchDown);
    auto typed = walk(R"([{"type": "138", "into": "Phone"}])");
    ASSERT_TRUE(typed.ok()) << typed.error().message;
    EXPECT_EQ(phone->text(), "138");
    EXPECT_EQ(touchesDown, 1) << "the finger went down on the field";

    // Each case spoils the page in its own way before the same walk. The first leaves the field in
    // place but deaf to touches, so no focus follows; in the second another view would take the
    // finger.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a field that takes no touches", [&] { phone->setUserInteractionEnabled(false); }, "does not take the focus"},
        {"a field under a view that takes its touches",
         [&] {
             // Covers y 80 to 170, all of the field (100 to 144), and stops where the button
             // begins. Being added last, it lies on top and gets the touch.
             signIn->view()->addSubview(View::create<View>(Rect{0, 80, 375, 90}));
         },
         "cannot be tapped"},
    };
    for (const auto& c : cases) {
        // A new page for each case, built before spoil is called: the callbacks read phone and
        // signIn at that moment, so they act on the new page and not on the one just torn down.
        TearDown();
        SetUp();
        c.spoil();
        auto shots = walk(R"([{"type": "139", "into": "Phone"}])");
        ASSERT_FALSE(shots.ok()) << c.name;
        EXPECT_NE(shots.error().message.find(c.message), std::string::npos) << c.name << ": " << shots.error().message;
        // The text must still be empty: a failed typing step leaves nothing behind in the field.
        EXPECT_EQ(phone->text(), "") << c.name;
    }
}

TEST_F(WalkRunnerTest, AStepThatCannotBeDoneStopsTheWalkSayingWhatWasOnScreen) {
    struct Case {
        std::string json;
        // Counted from 0, unlike the number in the message: the failing tap on "Register" has
        // index 1 and reads "step 2".
        size_t step;
        std::string message;
    };
    // Two cases look for "Row 99" and fail for different reasons. The sign-in page has nothing
    // that scrolls; on the list, scrolling is possible but the rows end at 39. The "back" case
    // fails because the sign-in page is the bottom of the navigation stack.
    const std::vector<Case> cases = {
        {R"([{"shot": "a"}, {"tap": "Register"}, {"shot": "b"}])", 1,
         "step 2 (tap \"Register\"): no view shows \"Register\". On screen: \"Sign in\", \"Welcome\""},
        {R"([{"type": "x"}])", 0, "step 1 (type \"x\"): no input has the focus"},
        {R"([{"tap": {"class": "Switch"}}])", 0, "no view shows a Switch"},
        {R"([{"scroll": "Row 99"}])", 0, "nothing on screen scrolls"},
        {R"([{"tap": "Sign in"}, {"scroll": "Row 99"}])", 1, "scrolling did not bring \"Row 99\" on screen"},
        {R"(["back"])", 0, "step 1 (back): there is nothing to go back from"},
    };
    for (const auto& c : cases) {
        // Each case from the sign-in page.
        TearDown();
        SetUp();
        auto shots = walk(c.json);
        ASSERT_FALSE(shots.ok()) << c.json;
        EXPECT_EQ(shots.error().step, c.step) << c.json;
        EXPECT_NE(shots.error().message.find(c.message), std::string::npos) << shots.error().message;
    }
    // The walk stopped at the failing step: the shot after it was never taken.
    TearDown();
    SetUp();
    EXPECT_FALSE(walk(R"([{"shot": "a"}, {"tap": "Register"}, {"shot": "b"}])").ok());
    EXPECT_TRUE(std::filesystem::exists(output.path() / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(output.path() / "b.png"));
}

// runWalkFile returns its error as plain text, not as a WalkFailure, and puts the file's path in
// it, so someone running several walks can tell which one failed. The three files fail at reading,
// at parsing and at a step.
TEST_F(WalkRunnerTest, WalkFilesThatCannotBeReadOrParsedNameTheFile) {
    auto missing = (output.path() / "missing.json").string();
    auto result = host::runWalkFile(*driver, missing, output.path().string());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("cannot read the walk " + missing), std::string::npos) << result.error();

    auto bad = (output.path() / "bad.json").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the walk reads it.
    std::ofstream(bad) << "steps: tap";
    result = host::runWalkFile(*driver, bad, output.path().string());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), bad + ": the walk is not JSON (or nests too deeply)");

    auto good = (output.path() / "good.json").string();
    std::ofstream(good) << R"([{"tap": "Nowhere"}])";
    result = host::runWalkFile(*driver, good, (output.path() / "shots").string());
    ASSERT_FALSE(result.ok());
    // rfind with position 0 can match only at the very start, so this checks that the error begins
    // with the path and the step.
    EXPECT_EQ(result.error().rfind(good + ": step 1 (tap \"Nowhere\")", 0), 0u) << result.error();
}

// The first label depends on another thread, the second on the run loop's clock, so the wait must
// both take in posted work and let the clock move on.
TEST_F(WalkRunnerTest, WaitsForAViewThatWorkFromAnotherThreadOrATimerBrings) {
    // A reply from another thread shows a label; a delayed call on the clock shows another.
    std::thread service([this] {
        // Views are made and added inside the posted call, on the main loop. The thread itself
        // touches none of them.
        platform::RunLoop::main().post([this] {
            auto label = View::create<Label>(Rect{20, 300, 335, 30});
            label->setText("Signed in");
            signIn->view()->addSubview(label);
            platform::RunLoop::main().dispatchAfter(3, [this] {
                auto later = View::create<Label>(Rect{20, 340, 335, 30});
                later->setText("Welcome back");
                signIn->view()->addSubview(later);
            });
        });
    });
    auto shots = walk(R"([{"wait": 30, "for": "Signed in"}, {"wait": 30, "for": "Welcome back"}])");
    // Joined before the ASSERT: a fatal check returns from the test, and destroying a thread that
    // is still joinable ends the whole program.
    service.join();
    ASSERT_TRUE(shots.ok()) << shots.error().message;

    // The short limit keeps the failing case quick. A view asked for by text and class is
    // described with both, as "Never" (Label).
    auto missing = walk(R"([{"wait": 0.1, "for": {"text": "Never", "class": "Label"}}])");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("step 1 (wait 0.1 s for \"Never\" (Label)): \"Never\" (Label) did not show "
                                           "within 0.1 s"),
              std::string::npos)
        << missing.error().message;
}

// A toast a delayed call shows and the clock takes away again: waiting for it sees it while it shows, though the
// settling that brings it would run on past its end.
TEST_F(WalkRunnerTest, WaitsForAViewThatShowsOnlyForAWhile) {
    // By the clock the toast shows from second 1 to second 3. The first wait has to stop inside
    // those two seconds, and the second then sees it go.
    platform::RunLoop::main().dispatchAfter(1, [this] {
        auto toast = View::create<Label>(Rect{20, 300, 335, 30});
        toast->setText("Paid");
        signIn->view()->addSubview(toast);
        platform::RunLoop::main().dispatchAfter(2, [toast] { toast->removeFromSuperview(); });
    });
    auto shots = walk(R"([{"wait": 5, "for": "Paid"}, {"wait": 5, "gone": "Paid"}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
}

// A reply that comes in while the screen settles after a tap shows a toast the settling would run out: the wait
// after the tap still sees it.
TEST_F(WalkRunnerTest, AToastThatAReplyBringsAfterATapIsSeenByTheWaitAfterIt) {
    // The button lies below "Sign in" and posts its reply instead of showing the toast directly,
    // so the toast comes while the tap is settling, after the touch has been handled.
    auto pay = View::create<Button>(Rect{20, 240, 335, 44});
    pay->setTitle("Pay", ControlStateNormal);
    pay->addAction(
        [this](Control&, const Event*) {
            platform::RunLoop::main().post([this] {
                auto toast = View::create<Label>(Rect{20, 300, 335, 30});
                toast->setText("Paid");
                signIn->view()->addSubview(toast);
                // Two seconds on the clock, longer than the 1 s the walk waits for it. The closure
                // holds the label itself, so it is still alive when it is to be removed.
                platform::RunLoop::main().dispatchAfter(2, [toast] { toast->removeFromSuperview(); });
            });
        },
        ControlEventTouchUpInside);
    signIn->view()->addSubview(pay);
    auto shots = walk(R"([{"tap": "Pay"}, {"wait": 1, "for": "Paid"}, {"wait": 5, "gone": "Paid"}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
}

// A picture decoded on another thread, remembering whether it had come in each time it was drawn.
class LateThumbnail : public View {
public:
    using View::View;
    bool loaded = false;
    // One entry for each time the view is drawn, in order, so a test can see both how often it was
    // drawn and whether the picture had come by then.
    std::vector<bool> drawn;
    void drawRect(cairo_t*, const Rect&) override { drawn.push_back(loaded); }
};

// Holds a PendingWork token over a slow decode on a worker and checks that the shot is drawn once
// the result is on screen.
TEST_F(WalkRunnerTest, AShotWaitsForTheWorkOtherThreadsStillOweTheScreen) {
    auto thumbnail = View::create<LateThumbnail>(Rect{20, 300, 60, 60});
    signIn->view()->addSubview(thumbnail);
    // The decoding starts with the walk (a timer the walk's settling runs) and takes a while on its worker.
    std::promise<void> start;
    // The token is taken here, while the thread is being made, and not inside its body. The work
    // therefore counts as pending before the walk begins, however late the worker gets to run. The
    // lambda is mutable so that the token can be moved out of it below.
    std::thread worker([started = start.get_future(),
                        pending = std::make_shared<platform::PendingWork::Token>(platform::PendingWork::begin()),
                        thumbnail]() mutable {
        started.wait();
        // A picture of 1500 by 1500 has 2.25 million pixels, so encoding and decoding it takes
        // long enough for a shot that did not wait to come too early.
        auto picture = Image::draw({1500, 1500}, 1, true, [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.2, 0.6, 0.3);
            cairo_paint(cr);
        });
        auto bytes = picture->jpegData(0.9);
        const bool decoded = bytes && Image::decode(*bytes);
        // The token travels with the posted call, so the work stops being pending only after the
        // main loop has run that call and set loaded. Releasing it on the worker would leave a gap
        // in which a shot could miss the picture.
        platform::RunLoop::main().post(
            [pending = std::move(pending), thumbnail, decoded] { thumbnail->loaded = decoded; });
    });
    // Remembers that the promise was fulfilled, as setting it a second time throws. If the timer
    // did not run, the value is set after the walk; otherwise the worker would wait for ever and
    // the join with it.
    bool started = false;
    platform::RunLoop::main().dispatchAfter(1, [&] {
        started = true;
        start.set_value();
    });
    auto shots = walk(R"([{"shot": "thumbnail"}])");
    if (!started) // a shot taken without settling never starts it
        start.set_value();
    worker.join();
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    // A single true means two things: the view was drawn once, and the picture had come in by
    // then. An early draw would put a false in front.
    EXPECT_EQ(thumbnail->drawn, std::vector<bool>{true});
    EXPECT_EQ(platform::PendingWork::count(), 0u);
}

// Tabs are counted from 0: of the three, 2 is "Me" and 1 is "Messages". The wait between the two
// taps shows that the chosen page really came up.
TEST_F(WalkRunnerTest, TapsATabByItsIndex) {
    auto tabs = std::make_shared<TabBarController>();
    std::vector<std::shared_ptr<ViewController>> pages;
    for (const char* title : {"Home", "Messages", "Me"}) {
        auto page = std::make_shared<Page>();
        page->tabBarItem()->setTitle(title);
        // Capturing the bare pointer is fine here because the titles are string literals, which
        // last as long as the program.
        page->build = [title](View& view) {
            auto label = View::create<Label>(Rect{20, 100, 335, 30});
            label->setText(std::string(title) + " page");
            view.addSubview(label);
        };
        pages.push_back(page);
    }
    tabs->setViewControllers(pages);
    window->setRootViewController(tabs);
    driver->settle();

    auto shots = walk(R"([{"tab": 2}, {"wait": 1, "for": "Me page"}, {"tab": 1}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    EXPECT_EQ(tabs->selectedIndex(), 1u);

    // One past the last index, 2. The message gives the number of tabs so that the walk can be
    // corrected.
    auto beyond = walk(R"([{"tab": 3}])");
    ASSERT_FALSE(beyond.ok());
    EXPECT_NE(beyond.error().message.find("the tab bar has 3 tabs"), std::string::npos) << beyond.error().message;
    // Back to the navigation controller, which has no tab bar, to tell an index that is too high
    // from a bar that is missing.
    window->setRootViewController(navigation);
    driver->settle();
    auto none = walk(R"([{"tab": 0}])");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message.find("no tab bar is on screen"), std::string::npos) << none.error().message;
}

// Buttons with only a picture: named by the text beside them, or by the view they lie in.
class Panel : public View {
public:
    using View::View;
};

// The three buttons have no title, so their class alone cannot tell them apart. The walk picks
// them by a label beside them or by the class of a view around them.
TEST_F(WalkRunnerTest, NamesAPictureButtonByTheTextNearItOrTheViewItIsIn) {
    std::vector<std::string> tapped;
    auto page = signIn->view();
    auto panel = View::create<Panel>(Rect{0, 400, 375, 120});
    page->addSubview(panel);
    struct Item {
        const char* name;
        double x;
    };
    for (auto item : {Item{"Camera", 20}, Item{"Album", 120}, Item{"Gift", 220}}) {
        auto button = View::create<Button>(Rect{item.x, 10, 60, 60});
        button->addAction([&tapped, name = std::string(item.name)](Control&, const Event*) { tapped.push_back(name); },
                          ControlEventTouchUpInside);
        panel->addSubview(button);
        // Each label is centred under its button: a button at x 120 is 60 wide with its middle at
        // 150, and its label runs from 110 to 190. The label starts at 76, 6 points below the
        // button's end at 70, so the nearest button to a text is the one it belongs to.
        auto label = View::create<Label>(Rect{item.x - 10, 76, 80, 16});
        label->setText(item.name);
        panel->addSubview(label);
    }
    driver->settle();
    // The last step takes index 0 among the buttons inside the Panel, which is "Camera", the first
    // one added there. The "Sign in" button lies outside the Panel and is not counted.
    auto shots = walk(R"([{"tap": {"class": "Button", "near": "Album"}}, {"tap": {"class": "Button", "near": "Gift"}},
                          {"tap": {"class": "Button", "inside": "Panel", "index": 0}}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    EXPECT_EQ(tapped, (std::vector<std::string>{"Album", "Gift", "Camera"}));

    // A landmark that is not on screen names nothing, rather than the first button anywhere.
    auto none = walk(R"([{"tap": {"class": "Button", "near": "Row 3"}}])");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message.find("no view shows a Button near \"Row 3\""), std::string::npos)
        << none.error().message;
}

TEST_F(WalkRunnerTest, HoldsTheFingerDownForTheSecondsOfTheClock) {
    auto button = View::create<Button>(Rect{20, 300, 335, 44});
    button->setTitle("Talk", ControlStateNormal);
    // Both times start at -1, which the clock does not give, so the check below can tell a press
    // that did not happen from one at time 0.
    double downAt = -1;
    double upAt = -1;
    // The times are read from the run loop's clock, the one the hold is measured on, and not from
    // real time.
    button->addAction([&](Control&, const Event*) { downAt = platform::RunLoop::main().clock().now(); },
                      ControlEventTouchDown);
    button->addAction([&](Control&, const Event*) { upAt = platform::RunLoop::main().clock().now(); },
                      ControlEventTouchUpInside);
    signIn->view()->addSubview(button);
    driver->settle();
    auto shots = walk(R"([{"hold": "Talk", "seconds": 2.5}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    ASSERT_GE(downAt, 0);
    EXPECT_NEAR(upAt - downAt, 2.5, 0.05);
}

// Rows of texts, as a conversation list: a highlight can bring a reorder (a message arriving moves a row up).
class ConversationRows : public TableViewDataSource, public TableViewDelegate {
public:
    // The table shows row i as texts[i]. Changing the list needs a reloadData before the rows on
    // screen agree with it.
    std::vector<std::string> texts{"Amy", "Lily's Phonics Club"};
    std::vector<std::string> selected;
    std::function<void()> highlighted;
    long numberOfRowsInSection(TableView&, long) override { return static_cast<long>(texts.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("row", path);
        cell->textLabel()->setText(texts[static_cast<size_t>(path.row)]);
        return cell;
    }
    // Runs the callback once: exchange empties it before the call, so the highlights that follow
    // the reload do not reorder the list again.
    void didHighlightRowAtIndexPath(TableView&, IndexPath) override {
        if (auto once = std::exchange(highlighted, nullptr))
            once();
    }
    // Records the text found at the row now, after any reorder, so the test sees which
    // conversation was opened and not merely which position.
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override {
        selected.push_back(texts[static_cast<size_t>(path.row)]);
    }
};

// The list reorders while the finger is down: the touch, kept across the reload, would land on the row now at
// its place, as on a phone; the walk's tap lands on the row it found.
TEST_F(WalkRunnerTest, ATapFollowsItsRowWhenTheListReordersUnderTheFinger) {
    auto table = std::make_shared<TableView>(Rect{0, 250, 375, 200}, TableViewStyle::Plain);
    table->registerClassForCellReuseIdentifier<TableViewCell>("row");
    auto rows = std::make_shared<ConversationRows>();
    // The reorder is posted, not done inside the highlight callback, so the table is not reloaded
    // while it is still handling the touch. It runs on a later turn of the loop, with the finger
    // still down. Before it, the wanted row is at index 1; after it, at index 0, and "Amy" is
    // where the finger went down.
    rows->highlighted = [&] {
        platform::RunLoop::main().post([&] {
            rows->texts = {"Lily's Phonics Club", "Amy"};
            table->reloadData();
        });
    };
    table->setDataSource(rows);
    table->setDelegate(rows);
    signIn->view()->addSubview(table);
    driver->settle();
    auto shots = walk(R"([{"tap": "Lily's Phonics Club"}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    // Shows that the reorder did take place; without it the tap would reach the right row even if
    // it did not follow the list.
    EXPECT_EQ(rows->texts.front(), "Lily's Phonics Club") << "the list reordered";
    EXPECT_EQ(rows->selected, std::vector<std::string>{"Lily's Phonics Club"});
}

// Lets something outside the program steer a walk: it waits for a file by name in the output
// folder, and a mark step writes one to signal back.
TEST_F(WalkRunnerTest, WaitsForAFileInTheOutputFolderWhileRepliesComeIn) {
    // A reply from another thread shows a label, and only once the walk has taken it does the file come.
    std::thread outside([this] {
        platform::RunLoop::main().post([this] {
            auto label = View::create<Label>(Rect{20, 300, 335, 30});
            label->setText("Reply");
            signIn->view()->addSubview(label);
            // An empty file is enough, since the wait looks for its presence. It is made in the
            // same call that adds the label, after it, so once the file is seen a wait of 0 s must
            // find "Reply".
            std::ofstream(output.path() / "go-on") << "";
        });
    });
    auto shots = walk(R"([{"wait": 30, "until": "go-on"}, {"wait": 0, "for": "Reply"}, {"mark": "got-reply"}])");
    outside.join();
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    // A mark is a file, not a picture: nothing among the shots.
    EXPECT_TRUE(std::filesystem::exists(output.path() / "got-reply"));
    EXPECT_TRUE(shots.value().empty());

    auto late = walk(R"([{"wait": 0.1, "until": "never"}])");
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.error().message.find("never did not appear within 0.1 s"), std::string::npos)
        << late.error().message;
}

// A report the program sends and forgets: the walk goes on once the service's answer has come in, and only then.
TEST_F(WalkRunnerTest, WaitsForTheAnswerToEveryRequestSentToAPath) {
    using platform::HttpActivity;
    // Nothing has been sent to this path yet, and that does not count as answered: the wait needs
    // at least one request before it can pass.
    auto none = walk(R"([{"wait": 0.1, "answered": "walk-test/report"}])");
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message.find("no answer to \"walk-test/report\" within 0.1 s (0 sent, 0 ended)"),
              std::string::npos)
        << none.error().message;

    // A request counts by the end of its path, with the query left off. The first two therefore
    // both belong to "walk-test/report" and the third, "report-other", does not: 2 sent, and 1
    // ended after the next line. The counts belong to the whole process, which is why each of
    // these tests uses a path of its own.
    HttpActivity::sent("https://127.0.0.1:8443/api/walk-test/report?lid=1");
    HttpActivity::sent("https://127.0.0.1:8443/api/walk-test/report");
    HttpActivity::sent("https://127.0.0.1:8443/api/walk-test/report-other");
    HttpActivity::ended("https://127.0.0.1:8443/api/walk-test/report");
    auto one = walk(R"([{"wait": 0.1, "answered": "walk-test/report"}])");
    ASSERT_FALSE(one.ok());
    EXPECT_NE(one.error().message.find("(2 sent, 1 ended)"), std::string::npos) << one.error().message;

    // The last answer comes in from the network with what it sets off on the screen.
    std::thread outside([this] {
        // The answer and the label it brings arrive in one call on the main loop. When the wait
        // sees the last request ended, the label is already there for the wait of 0 s.
        platform::RunLoop::main().post([this] {
            HttpActivity::ended("https://127.0.0.1:8443/api/walk-test/report?lid=1");
            auto label = View::create<Label>(Rect{20, 300, 335, 30});
            label->setText("Started");
            signIn->view()->addSubview(label);
        });
    });
    auto shots = walk(R"([{"wait": 30, "answered": "walk-test/report"}, {"wait": 0, "for": "Started"}])");
    outside.join();
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    // What this test left in flight would hold every later wait on the clock for its grace.
    HttpActivity::ended("https://127.0.0.1:8443/api/walk-test/report-other");
}

// A call's report sent just before a minute's wait on the clock: its answer comes in from the network while the
// clock moves, as on a phone, and its time-out on the same clock never fires. A jump of the whole minute at
// once would hold the answer until the time-out had fired.
TEST_F(WalkRunnerTest, AWaitOnTheClockLetsARequestInFlightHaveItsAnswerBeforeItsTimeOut) {
    using platform::HttpActivity;
    // The time-out is set at 30 s and the walk waits 60, so the clock has to pass the time-out's
    // moment. The test passes only if the answer gets in before the clock reaches 30.
    const std::string url = "https://127.0.0.1:8443/api/walk-test/tick";
    HttpActivity::sent(url);
    // Both flags are changed only by calls that run on the main loop, the timer and the posted
    // answer, so plain bools are enough.
    bool answered = false;
    bool timedOut = false;
    auto timeout = platform::RunLoop::main().scheduleTimer(30, false, [&](platform::Timer&) {
        timedOut = true;
        HttpActivity::ended(url);
    });
    // The network answers once the walk's wait is under way: after the loop ran what was posted before it.
    std::promise<void> underWay;
    platform::RunLoop::main().post([&] { underWay.set_value(); });
    std::thread network([&] {
        underWay.get_future().wait();
        platform::RunLoop::main().post([&] {
            // Had the time-out come first, it would already have ended the request. Returning here
            // keeps one request from being ended twice.
            if (timedOut)
                return;
            answered = true;
            // Stops the timer, which would otherwise fire at 30 s, still within this wait, and end
            // a request that has its answer.
            timeout->invalidate();
            HttpActivity::ended(url);
        });
    });
    const double before = platform::RunLoop::main().now();
    auto waited = walk(R"([{"wait": 60}])");
    network.join();
    ASSERT_TRUE(waited.ok()) << waited.error().message;
    EXPECT_FALSE(timedOut) << "the request timed out in the wait";
    EXPECT_TRUE(answered);
    // Letting the answer in must not shorten the wait: the clock still moves by the full 60 s.
    EXPECT_GE(platform::RunLoop::main().now() - before, 60) << "the whole minute passed on the clock";
}

// A live started and left, then started again: the walk waits for the second start's answer, not the first's.
TEST_F(WalkRunnerTest, WaitsOnlyForAnAnswerToARequestSentSinceTheLatestAction) {
    using platform::HttpActivity;
    const std::string url = "https://127.0.0.1:8443/api/walk-test/start";
    // A first request, sent and answered before any walk starts. It makes the counts equal, 1 and
    // 1, which is just what a wait must not take for an answer to the next tap.
    HttpActivity::sent(url);
    HttpActivity::ended(url);
    auto button = View::create<Button>(Rect{20, 300, 335, 44});
    button->setTitle("Start", ControlStateNormal);
    // Off for the first walk, so its tap is an action that sends nothing and the wait has to fail.
    // It is turned on for the second.
    bool sends = false;
    button->addAction(
        [&](Control&, const Event*) {
            if (!sends)
                return;
            HttpActivity::sent(url);
            // The answer is posted, so it comes on a later turn of the loop than the request, as a
            // reply would. The address is copied into the closure.
            platform::RunLoop::main().post([url] { HttpActivity::ended(url); });
        },
        ControlEventTouchUpInside);
    signIn->view()->addSubview(button);
    driver->settle();

    auto earlier = walk(R"([{"tap": "Start"}, {"wait": 0.1, "answered": "walk-test/start"}])");
    ASSERT_FALSE(earlier.ok());
    EXPECT_NE(earlier.error().message.find("(1 sent, 1 ended, none since the latest action)"), std::string::npos)
        << earlier.error().message;

    sends = true;
    auto again = walk(R"([{"tap": "Start"}, {"wait": 30, "answered": "walk-test/start"}])");
    ASSERT_TRUE(again.ok()) << again.error().message;
    // Two in all: the one from before the walks and the one the second tap sent.
    EXPECT_EQ(HttpActivity::countsFor("walk-test/start").ended, 2u);
}

// First a wait that must fail while the label stays, then one that succeeds when a posted call
// hides it. The mark after it is written only if the walk got past the wait.
TEST_F(WalkRunnerTest, WaitsUntilAViewGoesWhileRepliesComeIn) {
    auto label = View::create<Label>(Rect{20, 300, 335, 30});
    label->setText("Sending");
    signIn->view()->addSubview(label);
    driver->settle();
    auto stays = walk(R"([{"wait": 0.1, "gone": "Sending"}])");
    ASSERT_FALSE(stays.ok());
    EXPECT_NE(stays.error().message.find("\"Sending\" still shows after 0.1 s"), std::string::npos)
        << stays.error().message;

    // A reply from another thread hides it; a hidden view counts as gone.
    std::thread outside([&] { platform::RunLoop::main().post([label] { label->setHidden(true); }); });
    auto shots = walk(R"([{"wait": 30, "gone": "Sending"}, {"mark": "sent"}])");
    outside.join();
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    EXPECT_TRUE(std::filesystem::exists(output.path() / "sent"));
}

// A link inside a longer text (a web page's) is tapped on the link itself.
TEST_F(WalkRunnerTest, TapsALinkByItsTextWhereItStands) {
    std::vector<std::string> opened;
    auto page = signIn->view();
    auto label = View::create<LinkLabel>(Rect{20, 400, 335, 120});
    // The text has two line breaks and links on both sides of them, so the label must not be held
    // to one line.
    label->setNumberOfLines(0);
    AttributedString text("Read the terms first.\n\nThen pay, or cancel.");
    // Links are given by start and length: 9 and 5 cover "terms". Below, 27 and 4 cover " pay"
    // with its blank, and 36 and 6 cover "cancel".
    text.addLink(9, 5, "https://example.test/terms");
    // A page's link carries the blank before it.
    text.addLink(27, 4, "app://pay");
    text.addLink(36, 6, "app://cancel");
    label->setAttributedText(text);
    label->setLinkTapHandler([&](const std::string& url) { opened.push_back(url); });
    page->addSubview(label);
    driver->settle();
    // The links are tapped in the reverse of their order in the text, so the result shows that
    // each tap went to its own link. "pay" finds the link whose text is " pay": the blank at its
    // edge does not count.
    auto shots = walk(R"([{"tap": {"link": "cancel"}}, {"tap": {"link": "pay"}}, {"tap": {"link": "terms"}}])");
    ASSERT_TRUE(shots.ok()) << shots.error().message;
    EXPECT_EQ(opened, (std::vector<std::string>{"app://cancel", "app://pay", "https://example.test/terms"}));

    // A wait for a link waits for it, rather than for the clock alone.
    auto late = walk(R"([{"wait": 0.2, "for": {"link": "later"}}])");
    ASSERT_FALSE(late.ok());
    EXPECT_NE(late.error().message.find("the link \"later\" did not show"), std::string::npos) << late.error().message;

    // Only a whole link: plain text or part of a link names none.
    for (const char* missing : {"Then", "pa", "first"}) {
        auto none = walk(std::string(R"([{"tap": {"link": ")") + missing + R"("}}])");
        ASSERT_FALSE(none.ok()) << missing;
        EXPECT_NE(none.error().message.find("no view shows the link"), std::string::npos) << none.error().message;
    }
    // Still the three from before: the walks that failed opened nothing.
    EXPECT_EQ(opened.size(), 3u);
}

// A name must match a whole class name, the view's own or a base's, with or without "ui::".
// Endings do not count: "ton" is not Button and "Field" is not TextField.
TEST(ViewClassTest, MatchesTheClassOrABaseByNameWithOrWithoutItsNamespace) {
    auto button = View::create<Button>(Rect{0, 0, 10, 10});
    auto field = View::create<PhoneField>(Rect{0, 0, 10, 10});
    struct Case {
        // A reference, so button and field above must outlive the table; they hold the views for
        // the length of the test.
        const View& view;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {*button, "Button", true},    {*button, "ui::Button", true}, {*button, "Control", true},
        {*button, "ui::View", true},  {*button, "ton", false},       {*button, "TextField", false},
        {*field, "PhoneField", true}, {*field, "TextField", true},   {*field, "ui::TextField", true},
        {*field, "Control", true},    {*field, "Button", false},     {*field, "Field", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::isOfClass(c.view, c.name), c.matches) << c.name;
}

} // namespace
