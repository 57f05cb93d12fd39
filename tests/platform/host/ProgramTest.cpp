/*
 * Runs the whole program in the test's process, from its arguments to its exit code, with a small
 * application of one label and one button. Headless runs follow a walk, a JSON list of steps such
 * as tap, wait and shot, and write their files to an output folder. Window runs open a real SDL
 * window on the offscreen driver. The tests replace the hooks in the setup before a run to watch
 * when the application starts and ends, then compare the exit code and the two output streams.
 */
#include "host/Program.h"

#include "platform/Clock.h"
#include "platform/EngineLibrary.h"
#include "platform/RunLoop.h"

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using namespace ui;

class ProgramTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The driver must be chosen before SDL opens its video, and this one needs no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Screen::main().setSize({375, 667});
        Screen::main().setScale(2);
        // A first screen with a button that says so when tapped.
        setup.start = [this](const host::ProgramOptions&) {
            // The fixture keeps the window too, so it lives until TearDown or until the next start
            // replaces it.
            window = View::create<Window>(Screen::main().bounds());
            window->setBackgroundColor(Color(1, 1, 1, 1));
            auto label = View::create<Label>(Rect{20, 80, 335, 30});
            label->setText("Welcome");
            window->addSubview(label);
            auto button = View::create<Button>(Rect{20, 140, 335, 44});
            button->setTitle("Start", ControlStateNormal);
            button->setTitleColor(Color(0, 0, 0.8, 1), ControlStateNormal);
            // The label is captured by copy because the action runs after this function has
            // returned.
            button->addAction([label](Control&, const Event*) { label->setText("Started"); },
                              ControlEventTouchUpInside);
            window->addSubview(button);
            window->makeKeyAndVisible();
            return window;
        };
    }

    void TearDown() override {
        // The views go first, while what the base class set up is still there.
        window.reset();
        PlatformTest::TearDown();
    }

    // Runs the program as a shell would and returns its exit code. The pointers in argv point into
    // the strings of arguments, so the program's name is inserted before they are collected; a
    // later insertion could move the strings.
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "kids");
        std::vector<const char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.c_str());
        // Each run starts with empty streams, so a check sees the output of the last run only.
        out.str("");
        err.str("");
        return host::runProgram(static_cast<int>(argv.size()), argv.data(), setup, out, err);
    }

    std::string writeWalk(const std::string& name, const std::string& text) {
        auto path = (files.path() / name).string();
        // The stream is a temporary that ends with this statement, so the text is written out and
        // the file closed before the path is handed on.
        std::ofstream(path) << text;
        return path;
    }

    host::ProgramSetup setup;
    std::shared_ptr<Window> window;
    testing_support::TempDir files;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ProgramTest, HeadlessWalkWritesItsShotsAndExitsZero) {
    auto walk = writeWalk("walk.json", R"([{"shot": "first"}, {"tap": "Start"}, {"wait": 2}, {"shot": "started"}])");
    auto shots = (files.path() / "shots").string();
    ASSERT_EQ(run({"--headless", "--walk", walk, "--out", shots}), 0) << err.str();
    // The program prints the path of each picture on its own line, in the order of the walk.
    EXPECT_EQ(out.str(), shots + "/first.png\n" + shots + "/started.png\n");
    EXPECT_TRUE(std::filesystem::exists(shots + "/started.png"));
    // The copy from an earlier test run may still be there, and without this option copy_file
    // would fail on it.
    std::filesystem::copy_file(shots + "/started.png", testing_support::screenshotPath("program_headless_started.png"),
                               std::filesystem::copy_options::overwrite_existing);
}

// A headless walk's waits take no time, but its clock starts at the present, so what it writes is dated today.
TEST_F(ProgramTest, AHeadlessWalksClockIsManualAndStartsAtThePresent) {
    // The fixture's start is copied first, so that the replacement below can note the clock and
    // then still build the usual window.
    auto start = setup.start;
    std::optional<double> startedAt;
    bool manual = false;
    setup.start = [&](const host::ProgramOptions& options) {
        startedAt = platform::RunLoop::main().now();
        manual = platform::RunLoop::main().clock().isManual();
        return start(options);
    };
    auto walk = writeWalk("walk.json", R"([{"wait": 600}, {"shot": "later"}])");
    const double before = platform::SystemClock().now();
    ASSERT_EQ(run({"--headless", "--walk", walk, "--out", (files.path() / "shots").string()}), 0) << err.str();
    ASSERT_TRUE(startedAt);
    EXPECT_TRUE(manual);
    // The start must lie between the two readings of the system clock, with a second to spare on
    // each side.
    EXPECT_GE(*startedAt, before - 1);
    EXPECT_LE(*startedAt, platform::SystemClock().now() + 1);
    EXPECT_GE(platform::RunLoop::main().now(), *startedAt + 600) << "the wait moved the manual clock";
}

TEST_F(ProgramTest, BadInputGivesAMessageAndANonZeroExit) {
    auto notJson = writeWalk("bad.json", "tap Start");
    auto noView = writeWalk("noview.json", R"([{"tap": "Start"}, {"tap": "Nowhere"}])");
    // This path hides the fixture's stream of the same name within the test.
    auto out = (files.path() / "shots").string();
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        std::string message;
    };
    // Arguments that are refused end with the usage code, trouble with the walk with the failure
    // code. Steps are counted from 1: in the last case the first tap succeeds and changes the
    // label, so the message names step 2 and lists "Started" among the texts on screen.
    const std::vector<Case> cases = {
        {{"--fullscreen"}, host::kExitUsage, "kids: unknown option \"--fullscreen\"\nusage: kids"},
        {{"--headless", "--walk", notJson}, host::kExitUsage, "--headless needs --walk FILE and --out DIR"},
        {{"--headless", "--walk", notJson, "--out", out},
         host::kExitFailure,
         notJson + ": the walk is not JSON (or nests too deeply)"},
        {{"--headless", "--walk", files.path() / "none.json", "--out", out},
         host::kExitFailure,
         "cannot read the walk"},
        {{"--headless", "--walk", noView, "--out", out},
         host::kExitFailure,
         noView + ": step 2 (tap \"Nowhere\"): no view shows \"Nowhere\". On screen: \"Started\", \"Start\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments), c.exit) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }

    // A start that returns no window is a failure with its own message, even when the arguments
    // are fine.
    setup.start = [](const host::ProgramOptions&) { return std::shared_ptr<Window>(); };
    EXPECT_EQ(run({}), host::kExitFailure);
    EXPECT_EQ(err.str(), "kids: the application did not start\n");
}

TEST_F(ProgramTest, TheApplicationIsToldOnceThatTheProgramEndsWhenItHadStarted) {
    auto walk = writeWalk("walk.json", R"([{"tap": "Start"}])");
    auto noView = writeWalk("noview.json", R"([{"tap": "Nowhere"}])");
    auto shots = (files.path() / "shots").string();
    int terminations = 0;
    setup.terminate = [&] { ++terminations; };
    struct Case {
        std::vector<std::string> arguments;
        int exit;
        int terminations;
    };
    // What counts is whether the application had started, not whether the run succeeded. A walk
    // that fails at a step still ends with one call, while bad options or a walk file that cannot
    // be read stop the program before the start, and there is none.
    const std::vector<Case> cases = {
        {{"--headless", "--walk", walk, "--out", shots}, 0, 1},
        {{"--headless", "--walk", noView, "--out", shots}, host::kExitFailure, 1},
        {{"--fullscreen"}, host::kExitUsage, 0},
        {{"--headless", "--walk", files.path() / "none.json", "--out", shots}, host::kExitFailure, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        terminations = 0;
        EXPECT_EQ(run(c.arguments), c.exit) << err.str();
        EXPECT_EQ(terminations, c.terminations);
    }

    // A start without a window does not count as started, so terminate is not called.
    setup.start = [](const host::ProgramOptions&) { return std::shared_ptr<Window>(); };
    terminations = 0;
    EXPECT_EQ(run({"--headless", "--walk", walk, "--out", shots}), host::kExitFailure);
    EXPECT_EQ(terminations, 0);
}

// The walk's "libraries" step lists the shared objects the process has mapped, one absolute path a line.
TEST_F(ProgramTest, TheLibrariesStepWritesTheMappedSharedObjects) {
    auto walk = writeWalk("walk.json", R"([{"shot": "first"}, {"libraries": "mapped.txt"}])");
    auto shots = files.path() / "shots";
    ASSERT_EQ(run({"--headless", "--walk", walk, "--out", shots.string()}), 0) << err.str();
    std::ifstream list(shots / "mapped.txt");
    std::vector<std::string> objects;
    for (std::string line; std::getline(list, line);)
        objects.push_back(line);
    ASSERT_FALSE(objects.empty());
    bool cairo = false;
    for (const auto& object : objects) {
        EXPECT_EQ(object.front(), '/') << object;
        // The name need only contain ".so", because a version may follow it, as in
        // "libcairo.so.2".
        EXPECT_NE(std::filesystem::path(object).filename().string().find(".so"), std::string::npos) << object;
        cairo = cairo || object.find("/libcairo.so") != std::string::npos;
    }
    EXPECT_TRUE(cairo) << "the drawing library made the picture";
    // "../mapped.txt" would land beside the shots folder. The step must fail, and no file may
    // appear there.
    auto outside = writeWalk("outside.json", R"([{"libraries": "../mapped.txt"}])");
    EXPECT_EQ(run({"--headless", "--walk", outside, "--out", shots.string()}), host::kExitFailure);
    EXPECT_FALSE(std::filesystem::exists(files.path() / "mapped.txt"));
}

// A window needs its library; a program that cannot open it says so and ends, without a crash.
TEST_F(ProgramTest, AWindowWithoutItsLibraryIsAFailureThatNamesIt) {
    testing_support::TempDir noEngines;
    platform::EngineLibrary::setFolderForTesting(noEngines.path());
    const int status = run({"--scale", "0.5"});
    // The folder is a setting of the whole process, so it is put back right after the run, before
    // the checks and the tests that follow.
    platform::EngineLibrary::setFolderForTesting(std::nullopt);
    EXPECT_EQ(status, host::kExitFailure);
    EXPECT_NE(err.str().find("the window cannot open"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("libplatform_host_sdl.so"), std::string::npos) << err.str();
}

TEST_F(ProgramTest, WindowRunsUntilClosedAndGoesThroughQuit) {
    bool quitHandled = false;
    std::vector<std::string> order;
    setup.terminate = [&] { order.push_back("terminate"); };
    // The hook gets the host once the window is open and has an id. The close event it queues
    // carries that id, and nothing else in the test would end the run.
    setup.windowOpened = [&](host::WindowHost& host) {
        host.setQuitHandler([&] {
            quitHandled = true;
            order.push_back("quit");
        });
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.windowID = host.windowId();
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        SDL_PushEvent(&close);
    };
    EXPECT_EQ(run({"--scale", "0.5"}), 0) << err.str();
    EXPECT_TRUE(quitHandled);
    // The quit handler comes first and the application's terminate last, each exactly once.
    EXPECT_EQ(order, (std::vector<std::string>{"quit", "terminate"}));
}

} // namespace
