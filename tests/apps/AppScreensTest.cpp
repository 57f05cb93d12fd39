// The screens as an edition program launches them (its sandbox, settings and every screen maker), against the
// scripted fake service: every text field and text view of every registered screen takes a tap, through the
// screen's own hit testing. Then the same application in a real window on a virtual X display (Xvfb), driven with
// mouse clicks and key presses by xdotool: the after-call comment box and the booking cancellation's reason box
// take a click and typed text, and the rating screen's finish button can be clicked with the keyboard up. The
// window cases wait for what the screen shows, never for a time.

#include "AppLaunch.h"

#include "BookingUI/MVCancelReserveController.h"
#include "ReviewUI/MVStudentRateController.h"
#include "ReviewUI/MVTeacherRateController.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "host/WindowHost.h"
#include "platform/RunLoop.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/FakeService.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr int64_t kLily = 3100;
constexpr int64_t kEmma = 5100;

std::string apiPath(const std::string& suffix) {
    return "/mrapi/" + suffix;
}

const json kRateCategories = json::array(
    {{{"key", "pronunciation"}, {"name", "发音"}, {"nameen", "Pronunciation"}, {"score", 0}, {"avgscore", 0}},
     {{"key", "patience"}, {"name", "耐心"}, {"nameen", "Patience"}, {"score", 0}, {"avgscore", 0}},
     {{"key", "preparation"}, {"name", "备课"}, {"nameen", "Preparation"}, {"score", 0}, {"avgscore", 0}}});

// A person in both of the forms makers read: the stored one ("mid", "identityType") and the service's ("id",
// "cate").
json person(int64_t id, const std::string& name, int cate) {
    return {{"mid", id}, {"id", id}, {"name", name}, {"identityType", cate}, {"cate", cate}};
}

// One set of arguments for every maker: each reads the keys it knows through the typed getters. Models that a
// maker takes whole carry both their stored and their service keys.
json sampleArguments(int cate) {
    const json other = cate == 2 ? person(kEmma, "Emma", 1) : person(kLily, "Lily", 2);
    json reserve = {{"ownerId", kLily}, {"occupyId", kEmma}, {"stamp", 1900003600}, {"isOpen", true},
                    {"uid", kLily},     {"occupy", kEmma},   {"open", true}};
    json course = {{"courseId", 5101}, {"kid", 5101}, {"title", "Phonics Songs"}, {"userId", kLily}, {"uid", kLily}};
    json live = {{"liveId", 61}, {"lid", 61}, {"title", "Animal Songs with Lily"}, {"userId", kLily}, {"uid", kLily}};
    json podcast = {{"podcastId", 91}, {"lid", 91}, {"title", "Hello Song"}, {"userId", kLily}, {"uid", kLily}};
    json label = {{"labelID", "12"}, {"label", "12"}, {"name", "Phonics"}, {"groupName", "1"}, {"group", "1"}};
    return {{"user", other},
            {"reserve", reserve},
            {"course", course},
            {"live", live},
            {"podcast", podcast},
            {"label", label},
            {"order_id", 41},
            {"payment", 2.0},
            {"duration", 125},
            {"discount", ""},
            {"price", 1.0},
            {"amount", 100},
            {"is_send", true},
            {"user_id", other["id"]},
            {"userId", other["id"]},
            {"teacherId", kLily},
            {"selectedTeacherId", kLily},
            {"courseId", 5101},
            {"course_id", 5101},
            {"type", 1},
            {"channel", 1},
            {"courseChannel", 1},
            {"liveId", 61},
            {"referId", 0},
            {"dialog_id", 7001},
            {"note_id", 81},
            {"podcast_id", 91},
            {"program_id", 101},
            {"album_id", 111},
            {"target_id", 77},
            {"subject_id", 1},
            {"sub_subject_id", 11},
            {"keyword", "Lily"},
            {"count", 0},
            {"followerCount", 2},
            {"inCourseNum", 1},
            {"inLiveUserCount", 1},
            {"inLiveRewardCount", 0},
            {"customTitle", "Lily"},
            {"title", "Lily"},
            {"url", "http://127.0.0.1:9/help.html"},
            {"images", json::array()},
            {"badges", json::array()},
            {"selectedLabels", json::array()},
            {"showTip", false},
            {"region", {{"code", "86"}, {"domain", "CN"}}},
            {"password", "demo123"}};
}

// The application launched as its program launches it, its service the scripted fake.
class AppScreensTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (!std::getenv("MORAVIN_RESOURCES"))
            if (const char* resources = std::getenv("MORAVIN_TEST_RESOURCES"))
                setenv("MORAVIN_RESOURCES", resources, 1);
        service = std::make_unique<testing_support::FakeService>();
        // The configuration's rating categories, as the service sends them: the rating screens have their rows
        // of stars.
        service->on(apiPath("appconfig/get"),
                    FakeReply::envelope({{"version", 3}, {"config", {{"sepscores", kRateCategories}}}}));
        setenv("MORAVIN_SETTING_API_HOST", ("127.0.0.1:" + std::to_string(service->port())).c_str(), 1);
        setenv("MORAVIN_SETTING_API_SCHEME", "http", 1);
        setenv("MORAVIN_SETTING_ALLOW_PLAIN_HTTP", "true", 1);
        setenv("MORAVIN_SETTING_WEB_HOST", "127.0.0.1:9", 1);
        setenv("MORAVIN_SETTING_PUSH_HOST", "127.0.0.1", 1);
        host::ProgramOptions options;
        options.sandbox = (sandboxRoot() / "app").string();
        std::ostringstream err;
        window = moravin_app::launch(options, err);
        ASSERT_TRUE(window) << err.str();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        ASSERT_TRUE(loop().runUntil([] { return !MVAppConfigManager::sharedManager()->rateDetail().empty(); }))
            << "the configuration never came";
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        moravin_app::shutDown();
        service.reset();
        PlatformTest::TearDown();
    }

    std::shared_ptr<ui::ViewController> topmost() const {
        auto top = window->rootViewController();
        while (top && top->presentedViewController())
            top = top->presentedViewController();
        return top;
    }

    // The screen as the root of a stack presented over what shows, as the after-call forms open.
    std::shared_ptr<MVNavigationController> present(const std::shared_ptr<ui::ViewController>& screen) {
        auto navigation = std::make_shared<MVNavigationController>(screen);
        topmost()->presentViewController(navigation, false);
        driver->settle();
        window->layoutIfNeeded();
        return navigation;
    }

    std::unique_ptr<testing_support::FakeService> service;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

// The editable inputs under the view: text fields that are enabled, text views that are editable.
std::vector<std::shared_ptr<ui::View>> inputsUnder(const ui::TestDriver& driver,
                                                   const std::shared_ptr<ui::View>& root) {
    std::vector<std::shared_ptr<ui::View>> inputs;
    for (const auto& view : driver.findViews(root)) {
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(view); field && field->isEnabled())
            inputs.push_back(view);
        else if (auto text = std::dynamic_pointer_cast<ui::TextView>(view); text && text->isEditable())
            inputs.push_back(view);
    }
    return inputs;
}

std::string nameOf(const ui::View& input) {
    if (auto* field = dynamic_cast<const ui::TextField*>(&input); field && !field->placeholder().empty())
        return "the field \"" + field->placeholder() + "\"";
    if (auto text = ui::TestDriver::textOf(input); text && !text->empty())
        return "the input showing \"" + *text + "\"";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(input).name(), nullptr, nullptr, &status), std::free);
    return std::string("a ") + (status == 0 && demangled ? demangled.get() : typeid(input).name());
}

// The nearest scroll view holding the view brings it into sight, as a person scrolls to a field below the fold.
void scrollToShow(const std::shared_ptr<ui::View>& view) {
    for (auto above = view->superview(); above; above = above->superview())
        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(above)) {
            scroll->scrollRectToVisible(view->convertRectTo(view->bounds(), scroll.get()), false);
            return;
        }
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += "\n  " + line;
    return out;
}

} // namespace

// Screens of the other edition's own (a teacher's home in the student program): every program registers them,
// none opens them.
#if MORAVIN_SCREENS_TEACHER
const std::set<std::string> kOnlyInTheOtherEdition = {};
#else
const std::set<std::string> kOnlyInTheOtherEdition = {"MVHomeForTeacherViewController"};
#endif

TEST_F(AppScreensTest, EveryFieldOfEveryRegisteredScreenTakesATap) {
    const json arguments = sampleArguments(moravin_app::editionName() == "teacher" ? 2 : 1);
    std::vector<std::string> unmade;
    std::vector<std::string> refused;
    for (const auto& name : MVScreenRegistry::registeredClassNames()) {
        SCOPED_TRACE(name);
        if (kOnlyInTheOtherEdition.count(name))
            continue;
        auto screen = MVScreenRegistry::makeScreen(name, arguments);
        if (!screen) {
            unmade.push_back(name);
            continue;
        }
        auto below = topmost();
        present(screen);
        for (const auto& input : inputsUnder(*driver, screen->view())) {
            driver->endEditing();
            if (!driver->isVisibleOnScreen(input)) {
                scrollToShow(input);
                window->layoutIfNeeded();
            }
            // Hidden (a mode not shown yet, a collapsed row): nothing a person meets on opening the screen.
            if (!driver->isVisibleOnScreen(input))
                continue;
            if (!driver->tap(input)) {
                refused.push_back(name + ": " + nameOf(*input) + " cannot be tapped: " + driver->lastError());
                continue;
            }
            driver->runUntilIdle();
            // The tapped input takes the keyboard, or hands it to the input it stands for (a list's search row
            // to the bar's search field).
            if (!ui::Keyboard::shared().focusedInput())
                refused.push_back(name + ": " + nameOf(*input) + " did not take the focus when tapped");
        }
        driver->endEditing();
        below->dismissViewControllerAnimated(false);
        driver->settle();
    }
    EXPECT_TRUE(refused.empty()) << "fields that do not take a tap:" << joined(refused);
    EXPECT_TRUE(unmade.empty()) << "screens the sample arguments do not make:" << joined(unmade);
}

namespace {

// A program of the system run to its end with the arguments (never a shell); its standard output when it ended
// well, nothing otherwise.
std::optional<std::string> runTool(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[512];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

std::optional<std::string> onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        auto candidate = std::filesystem::path(folder) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

// A virtual X display (Xvfb) for this process, started once and kept until the process ends: SDL keeps its one
// connection to the display it first opened. Xvfb picks a free display number and tells it once it takes
// clients, and goes when this process goes, however it ends.
class VirtualDisplay {
public:
    static const VirtualDisplay* shared(std::string* why) {
        static std::unique_ptr<VirtualDisplay> display;
        static std::string failure;
        if (!display && failure.empty()) {
            display.reset(new VirtualDisplay());
            failure = display->start();
            if (!failure.empty())
                display.reset();
            else
                std::atexit([] {
                    if (display && display->pid_ > 0) {
                        kill(display->pid_, SIGTERM);
                        waitpid(display->pid_, nullptr, 0);
                    }
                });
        }
        if (why)
            *why = failure;
        return display.get();
    }
    const std::string& name() const { return name_; }

private:
    std::string start() {
        auto xvfb = onPath("Xvfb");
        if (!xvfb)
            return "Xvfb is not installed (scripts/bootstrap installs it)";
        if (!onPath("xdotool"))
            return "xdotool is not installed (scripts/bootstrap installs it)";
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return "no pipe for Xvfb";
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> arguments = {*xvfb,        "-displayfd", fd,    "-screen", "0",
                                              "480x800x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls safe after a fork of a threaded process from here on.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            fcntl(ready[1], F_SETFD, 0);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ready[1]);
        if (pid_ < 0) {
            close(ready[0]);
            return "Xvfb could not start";
        }
        // The number comes once the display takes clients; a minute bounds a display that never comes.
        std::string number;
        pollfd waiting{ready[0], POLLIN, 0};
        while (number.empty() || number.back() != '\n') {
            if (poll(&waiting, 1, 60000) <= 0)
                break;
            char c = 0;
            if (read(ready[0], &c, 1) != 1)
                break;
            number.push_back(c);
        }
        close(ready[0]);
        if (number.empty() || number.back() != '\n') {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return "Xvfb did not tell its display";
        }
        number.pop_back();
        name_ = ":" + number;
        return "";
    }

    pid_t pid_ = -1;
    std::string name_;
};

constexpr char kWindowTitle[] = "moravin window road";

// The application in a window on the virtual display; the mouse and the keys are xdotool's, through the X server
// and SDL as a person's would come. Every step waits for what the screen shows next.
class WindowRoadTest : public AppScreensTest {
protected:
    void SetUp() override {
        std::string why;
        display = VirtualDisplay::shared(&why);
        ASSERT_TRUE(display) << why;
        setenv("DISPLAY", display->name().c_str(), 1);
        // SDL drops a click that comes within a few milliseconds of the window taking the focus, as the click that
        // focused it; here the window has the focus before any click, and every click counts.
        setenv("SDL_MOUSE_FOCUS_CLICKTHROUGH", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        AppScreensTest::SetUp();
        if (HasFatalFailure())
            return;
        auto made =
            host::WindowHost::create(window, loop(), {.scale = 1, .title = kWindowTitle, .position = ui::Point{0, 0}});
        ASSERT_TRUE(made.ok()) << made.error();
        host = std::move(made).value();
        ASSERT_TRUE(until(
            [&] {
                auto found =
                    runTool({"xdotool", "search", "--onlyvisible", "--name", std::string("^") + kWindowTitle + "$"});
                if (found && !found->empty())
                    windowId = found->substr(0, found->find('\n'));
                return !windowId.empty();
            },
            "the window shows on the display"));
        // No window manager gives the window the keyboard: it takes it itself, and the keys go to it once SDL has
        // seen it come.
        ASSERT_TRUE(runTool({"xdotool", "windowfocus", "--sync", windowId}));
        ASSERT_TRUE(until([&] { return SDL_GetKeyboardFocus() == host->sdlWindow(); }, "the window has the keys"));
    }

    void TearDown() override {
        host.reset();
        AppScreensTest::TearDown();
    }

    // Runs the window and the interface until the state is seen; a minute of real time bounds a state that never
    // comes (the failure names it).
    bool until(const std::function<bool()>& seen, const std::string& what) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!seen()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "never seen: " << what;
                return false;
            }
            if (host && !host->runOnce(0.02)) {
                ADD_FAILURE() << "the window closed while waiting for: " << what;
                return false;
            }
            driver->settle();
        }
        return true;
    }

    // A click where a finger would touch the view; fails when nothing of it can be touched (covered).
    bool click(const std::shared_ptr<ui::View>& view, const std::string& what) {
        auto at = driver->touchablePoint(view);
        if (!at) {
            ADD_FAILURE() << what << " cannot be clicked: nothing of it shows";
            return false;
        }
        const auto x = std::to_string(static_cast<int>(at->x * host->scale()));
        const auto y = std::to_string(static_cast<int>(at->y * host->scale()));
        if (!runTool({"xdotool", "mousemove", "--window", windowId, "--sync", x, y}) ||
            !runTool({"xdotool", "click", "1"})) {
            ADD_FAILURE() << "xdotool could not click " << what;
            return false;
        }
        return true;
    }

    bool typeKeys(const std::string& text) {
        if (runTool({"xdotool", "type", "--delay", "15", text}))
            return true;
        ADD_FAILURE() << "xdotool could not type";
        return false;
    }

    void savePicture(const std::string& name) {
        host->runOnce(0);
        if (auto problem = host->saveFramePng(testing_support::screenshotPath(name + ".png")))
            ADD_FAILURE() << *problem;
    }

    const VirtualDisplay* display = nullptr;
    std::unique_ptr<host::WindowHost> host;
    std::string windowId;
};

} // namespace

#if MORAVIN_SCREENS_TEACHER

TEST_F(WindowRoadTest, TheAfterCallCommentBoxTakesAClickAndTypedText) {
    auto screen = std::dynamic_pointer_cast<MVTeacherRateController>(MVScreenRegistry::makeScreen(
        MVTeacherRateController::kClassName, {{"user", person(kEmma, "Emma", 1)}, {"payment", 2.0}}));
    ASSERT_TRUE(screen);
    present(screen);
    auto box = screen->commentTextView();
    ASSERT_TRUE(click(box, "the comment box"));
    ASSERT_TRUE(until([&] { return box->isFirstResponder() && ui::Keyboard::shared().isVisible(); },
                      "the comment box takes the keyboard"));
    ASSERT_TRUE(typeKeys("Great reading today"));
    ASSERT_TRUE(until([&] { return box->text() == "Great reading today"; }, "the typed comment"))
        << "the box holds \"" << box->text() << "\"";
    savePicture("window-teacher-comment-typed");
}

TEST_F(WindowRoadTest, TheCancellationReasonBoxTakesAClickAndTypedTextAndTheCancelSendsIt) {
    auto screen = std::dynamic_pointer_cast<MVCancelReserveController>(MVScreenRegistry::makeScreen(
        MVCancelReserveController::kClassName, {{"reserve", sampleArguments(2)["reserve"]}}));
    ASSERT_TRUE(screen);
    present(screen);
    auto box = screen->textViewReason();
    ASSERT_TRUE(click(box, "the reason box"));
    ASSERT_TRUE(until([&] { return box->isFirstResponder(); }, "the reason box takes the keyboard"));
    ASSERT_TRUE(typeKeys("I am unwell"));
    ASSERT_TRUE(until([&] { return box->text() == "I am unwell"; }, "the typed reason"))
        << "the box holds \"" << box->text() << "\"";
    savePicture("window-cancel-reason-typed");
    ASSERT_TRUE(click(screen->bnCancelReserve(), "the cancel button"));
    ASSERT_TRUE(
        until([&] { return !service->requestsTo(apiPath("reserve/tryunsubscribe")).empty(); }, "the cancel sent"));
    const auto sent = service->requestsTo(apiPath("reserve/tryunsubscribe")).front();
    ASSERT_TRUE(sent.json);
    EXPECT_EQ(sent.json->value("reason", std::string()), "I am unwell");
}

#else

TEST_F(WindowRoadTest, TheRatingScreensFinishButtonCanBeClickedWithTheKeyboardUp) {
    auto screen = std::dynamic_pointer_cast<MVStudentRateController>(MVScreenRegistry::makeScreen(
        MVStudentRateController::kClassName,
        {{"user", person(kLily, "Lily", 2)}, {"order_id", 41}, {"duration", 125}, {"payment", 2.0}}));
    ASSERT_TRUE(screen);
    present(screen);
    ASSERT_EQ(screen->starCells().size(), kRateCategories.size());
    for (size_t row = 0; row < screen->starCells().size(); ++row) {
        const auto& stars = screen->starCells()[row]->starButtons();
        ASSERT_TRUE(click(stars.back(), "a star"));
        ASSERT_TRUE(until([&] { return stars.back()->isSelected(); }, "the star taken"));
    }
    auto box = screen->commentTextView();
    ASSERT_TRUE(click(box, "the comment box"));
    ASSERT_TRUE(
        until([&] { return box->isFirstResponder() && ui::Keyboard::shared().isVisible() && !driver->isAnimating(); },
              "the comment box takes the keyboard"));
    ASSERT_TRUE(typeKeys("Lily was kind"));
    ASSERT_TRUE(until([&] { return box->text() == "Lily was kind"; }, "the typed comment"))
        << "the box holds \"" << box->text() << "\"";
    savePicture("window-rating-keyboard-up");
    ASSERT_TRUE(ui::Keyboard::shared().isVisible());
    ASSERT_TRUE(click(screen->finishButton(), "the finish button with the keyboard up"));
    ASSERT_TRUE(until([&] { return !service->requestsTo(apiPath("comment/post")).empty(); }, "the rating sent"));
    const auto sent = service->requestsTo(apiPath("comment/post")).front();
    ASSERT_TRUE(sent.json);
    EXPECT_EQ(sent.json->value("text", std::string()), "Lily was kind");
}

#endif

// The program's own entry, for the leak checker's list: what the window's libraries (SDL, the desktop bus it talks
// to, X) make they keep until the process ends, as the edition programs tell it; the font stack's caches as every
// test program does. (The hooks must be the program's own.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libSDL2\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}

extern "C" int moravin_run_all_tests(int argc, char** argv);

int main(int argc, char** argv) {
    return moravin_run_all_tests(argc, argv);
}
