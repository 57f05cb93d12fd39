#include "host/WindowHost.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include <SDL.h>
#include <array>
#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

using namespace ui;

class WindowHostTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // No display in tests: SDL draws into memory and takes injected events.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Screen::main().setSize({375, 667});
        Screen::main().setScale(2);
        window = View::create<Window>(Screen::main().bounds());
        window->setBackgroundColor(Color(1, 1, 1, 1));
        window->makeKeyAndVisible();
    }

    void TearDown() override {
        host.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    void open(double scale = 1) {
        auto made = host::WindowHost::create(window, loop(), {.scale = scale, .title = "test"});
        ASSERT_TRUE(made.ok()) << made.error();
        host = std::move(made).value();
        pump();
    }

    // Takes every queued event without waiting, as one turn of the host does.
    bool pump() { return host->runOnce(0); }

    void mouse(uint32_t type, Point at) {
        SDL_Event event{};
        event.type = type;
        int x = static_cast<int>(at.x * host->scale());
        int y = static_cast<int>(at.y * host->scale());
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = host->windowId();
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.windowID = host->windowId();
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = x;
            event.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        pump();
    }

    void click(Point at) {
        mouse(SDL_MOUSEBUTTONDOWN, at);
        mouse(SDL_MOUSEBUTTONUP, at);
    }

    void key(SDL_Keycode sym) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = host->windowId();
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = sym;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        pump();
    }

    // What an input method commits, in chunks of at most 31 bytes as SDL hands them over.
    void textInput(const std::string& text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = host->windowId();
        ASSERT_LT(text.size(), sizeof(event.text.text));
        std::memcpy(event.text.text, text.c_str(), text.size() + 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        pump();
    }

    void wheel(Point at, float dx, float dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = host->windowId();
        event.wheel.x = static_cast<int>(dx);
        event.wheel.y = static_cast<int>(dy);
        event.wheel.preciseX = dx;
        event.wheel.preciseY = dy;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        event.wheel.mouseX = static_cast<int>(at.x * host->scale());
        event.wheel.mouseY = static_cast<int>(at.y * host->scale());
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        pump();
    }

    void closeWindow() {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = host->windowId();
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    std::shared_ptr<Button> addButton(const std::string& title, Rect frame, int* taps) {
        auto button = View::create<Button>(frame);
        button->setTitle(title, ControlStateNormal);
        button->setTitleColor(Color(0, 0, 0.8, 1), ControlStateNormal);
        button->setBackgroundColor(Color(0.85, 0.9, 1, 1));
        button->addAction([taps](Control&, const Event*) { ++*taps; }, ControlEventTouchUpInside);
        window->addSubview(button);
        return button;
    }

    std::shared_ptr<Window> window;
    std::unique_ptr<host::WindowHost> host;
};

TEST_F(WindowHostTest, OpensAWindowOfTheScreenTimesTheScaleAndRefusesBadSetups) {
    open(2);
    int width = 0, height = 0;
    SDL_GetWindowSize(host->sdlWindow(), &width, &height);
    EXPECT_EQ(width, 750);
    EXPECT_EQ(height, 1334);
    EXPECT_EQ(host->framesDrawn(), 1u);

    EXPECT_FALSE(host::WindowHost::create(nullptr, loop()).ok());
    for (double scale : {0.0, -1.0, 9.0}) {
        auto refused = host::WindowHost::create(window, loop(), {.scale = scale});
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().find("scale"), std::string::npos);
    }
}

// A window opens where it is told and its title follows the application (two programs side by side tell
// which is which).
TEST_F(WindowHostTest, OpensWhereToldAndRetitles) {
    auto made =
        host::WindowHost::create(window, loop(), {.scale = 1, .title = "Moravin student", .position = Point{415, 40}});
    ASSERT_TRUE(made.ok()) << made.error();
    host = std::move(made).value();
    pump();
    EXPECT_STREQ(SDL_GetWindowTitle(host->sdlWindow()), "Moravin student");
    int x = 0, y = 0;
    SDL_GetWindowPosition(host->sdlWindow(), &x, &y);
    EXPECT_EQ(x, 415);
    EXPECT_EQ(y, 40);
    host->setTitle("Moravin student — Emma (1001)");
    EXPECT_STREQ(SDL_GetWindowTitle(host->sdlWindow()), "Moravin student — Emma (1001)");
    EXPECT_EQ(host->title(), "Moravin student — Emma (1001)");
}

// Work a worker posts wakes the host's wait through an event of its own, and the host's turn runs it.
// The application's idle timer is the desktop's screen saver: off exactly while the application keeps the phone
// awake, including a wish made before the window opened; a closed window lets go of the switch.
TEST_F(WindowHostTest, TheIdleTimerSwitchesTheScreenSaver) {
    auto& application = platform::Application::shared();
    application.setIdleTimerDisabled(true);
    open();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    application.setIdleTimerDisabled(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    application.setIdleTimerDisabled(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    application.setIdleTimerDisabled(false);
    host.reset();
    application.setIdleTimerDisabled(true);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    application.setIdleTimerDisabled(false);
}

TEST_F(WindowHostTest, WorkPostedFromAWorkerWakesTheWait) {
    open();
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
    bool ran = false;
    std::thread worker([&ran] { platform::postToMain([&ran] { ran = true; }); });
    worker.join();
    EXPECT_GE(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT), 1);
    EXPECT_TRUE(host->runOnce(5.0));
    EXPECT_TRUE(ran);
    host.reset();
    // A closed host is told nothing more.
    SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
    platform::postToMain([] {});
    EXPECT_EQ(SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT), 0);
    runUntilIdle();
}

TEST_F(WindowHostTest, MouseButtonTapsAndLongPressesAsAFinger) {
    open();
    int taps = 0;
    auto button = addButton("Continue", {40, 300, 295, 50}, &taps);
    pump();

    mouse(SDL_MOUSEBUTTONDOWN, {180, 320});
    EXPECT_TRUE(button->isHighlighted());
    mouse(SDL_MOUSEBUTTONUP, {180, 320});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());
    // A press that slides off the button and is released there is no tap.
    mouse(SDL_MOUSEBUTTONDOWN, {180, 320});
    mouse(SDL_MOUSEMOTION, {180, 600});
    mouse(SDL_MOUSEBUTTONUP, {180, 600});
    EXPECT_EQ(taps, 1);

    // Held still while time passes: a long press.
    std::vector<GestureRecognizerState> states;
    auto area = View::create(Rect{0, 400, 375, 200});
    area->addGestureRecognizer(
        std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); }));
    window->addSubview(area);
    mouse(SDL_MOUSEBUTTONDOWN, {100, 500});
    advance(0.6);
    pump();
    mouse(SDL_MOUSEBUTTONUP, {100, 500});
    EXPECT_EQ(states, (std::vector{GestureRecognizerState::Began, GestureRecognizerState::Ended}));

    click({180, 320});
    EXPECT_EQ(taps, 2);
    auto path = testing_support::screenshotPath("window_host_button.png");
    EXPECT_EQ(host->saveFramePng(path), std::nullopt);
}

class ReturnCounter : public TextFieldDelegate {
public:
    std::optional<bool> textFieldShouldReturn(TextField&) override {
        ++returns;
        return false;
    }
    int returns = 0;
};

TEST_F(WindowHostTest, TextInputTypesChineseAndKeysEditTheFocusedField) {
    open();
    auto field = View::create<TextField>(Rect{20, 100, 335, 44});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setPlaceholder("Name");
    auto delegate = std::make_shared<ReturnCounter>();
    field->setDelegate(delegate);
    window->addSubview(field);
    pump();
    EXPECT_FALSE(SDL_IsTextInputActive());

    // Committed text before any input has the focus goes nowhere.
    click({180, 400});
    EXPECT_EQ(ui::Keyboard::shared().focusedInput(), nullptr);

    click({180, 120});
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(SDL_IsTextInputActive());
    textInput("你好");
    textInput("世界");
    EXPECT_EQ(field->text(), "你好世界");

    key(SDLK_BACKSPACE);
    EXPECT_EQ(field->text(), "你好世");
    key(SDLK_LEFT);
    key(SDLK_LEFT);
    EXPECT_EQ(field->selectedRange(), (TextRange{1, 0}));
    textInput("们");
    EXPECT_EQ(field->text(), "你们好世");
    key(SDLK_HOME);
    key(SDLK_RIGHT);
    EXPECT_EQ(field->selectedRange(), (TextRange{1, 0}));
    key(SDLK_END);
    EXPECT_EQ(field->selectedRange(), (TextRange{4, 0}));

    key(SDLK_RETURN);
    EXPECT_EQ(delegate->returns, 1);
    EXPECT_EQ(field->text(), "你们好世");
    advance(ui::Keyboard::kAnimationDuration);
    pump();
    EXPECT_EQ(host->saveFramePng(testing_support::screenshotPath("window_host_chinese_text.png")), std::nullopt);

    field->resignFirstResponder();
    pump();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// The keyboard on the screen is more than a picture: clicking its keys types as tapping them on a phone, and
// the desktop's keyboard keeps typing too.
TEST_F(WindowHostTest, ClicksOnTheKeyboardsKeysType) {
    open();
    auto field = View::create<TextField>(Rect{20, 100, 335, 44});
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    window->addSubview(field);
    pump();
    click({180, 120});
    ASSERT_TRUE(field->isFirstResponder());
    advance(ui::Keyboard::kAnimationDuration);
    pump();

    auto& keyboard = ui::Keyboard::shared();
    for (const char* name : {"shift", "H", "i", "space"}) {
        auto frame = keyboard.keyFrame(name);
        ASSERT_TRUE(frame) << name;
        click(frame->center());
    }
    textInput("你好");
    ASSERT_TRUE(keyboard.keyFrame("delete") && keyboard.keyFrame("q") && keyboard.keyFrame("p"));
    click(keyboard.keyFrame("delete")->center());
    EXPECT_EQ(field->text(), "Hi 你");
    // A press held while the pointer slides to another key types the key where the button comes up.
    mouse(SDL_MOUSEBUTTONDOWN, keyboard.keyFrame("q")->center());
    mouse(SDL_MOUSEMOTION, keyboard.keyFrame("p")->center());
    mouse(SDL_MOUSEBUTTONUP, keyboard.keyFrame("p")->center());
    EXPECT_EQ(field->text(), "Hi 你p");
    EXPECT_EQ(host->saveFramePng(testing_support::screenshotPath("window_host_keyboard.png")), std::nullopt);

    // In the background the keys are out of reach like everything else.
    key(SDLK_F2);
    click(keyboard.keyFrame("q")->center());
    key(SDLK_F2);
    EXPECT_EQ(field->text(), "Hi 你p");
}

// In the background the window keeps showing the application, dimmed, with a one-line note; back in front
// it shows it as it was.
TEST_F(WindowHostTest, TheBackgroundShowsTheApplicationDimmedWithANote) {
    open();
    auto panel = View::create(Rect{0, 0, 375, 200});
    panel->setBackgroundColor(Color(1, 0, 0, 1));
    window->addSubview(panel);
    pump();
    auto read = [this](const std::string& name) {
        auto path = testing_support::screenshotPath(name);
        EXPECT_EQ(host->saveFramePng(path), std::nullopt);
        return std::shared_ptr<cairo_surface_t>(cairo_image_surface_create_from_png(path.c_str()),
                                                cairo_surface_destroy);
    };
    // Red, green, blue of the pixel at the point (window pixels are points here).
    auto pixel = [](cairo_surface_t* surface, int x, int y) {
        cairo_surface_flush(surface);
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t argb = reinterpret_cast<uint32_t*>(row)[x];
        return std::array<int, 3>{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    };
    // Whether any pixel of the row is light, as the note's white letters are.
    auto rowHasLight = [](cairo_surface_t* surface, int y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
            if ((row[x] >> 8 & 0xFF) > 200)
                return true;
        return false;
    };

    auto front = read("window_host_front.png");
    auto frontRed = pixel(front.get(), 100, 100);
    auto frontWhite = pixel(front.get(), 100, 500);
    EXPECT_EQ(frontRed, (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(frontWhite, (std::array<int, 3>{255, 255, 255}));

    auto frames = host->framesDrawn();
    key(SDLK_F2);
    ASSERT_TRUE(host->inBackground());
    pump();
    EXPECT_EQ(host->framesDrawn(), frames + 1);
    auto back = read("window_host_background.png");
    // Still the application, only darker: red stays red, white turns grey.
    auto red = pixel(back.get(), 100, 100);
    auto white = pixel(back.get(), 100, 500);
    EXPECT_GT(red[0], 40);
    EXPECT_LT(red[0], 200);
    EXPECT_EQ(red[1], 0);
    EXPECT_GT(white[0], 40);
    EXPECT_LT(white[0], 200);
    // The note's letters cross the middle of the screen, and nothing white is left elsewhere.
    int middle = static_cast<int>(Screen::main().size().height / 2);
    EXPECT_TRUE(rowHasLight(back.get(), middle));
    EXPECT_FALSE(rowHasLight(back.get(), middle + 60));
    EXPECT_FALSE(rowHasLight(back.get(), middle - 60));

    key(SDLK_F2);
    pump();
    auto again = read("window_host_front_again.png");
    EXPECT_EQ(pixel(again.get(), 100, 100), frontRed);
    EXPECT_EQ(pixel(again.get(), 100, 500), frontWhite);
    EXPECT_EQ(pixel(again.get(), 100, middle), frontWhite);
}

TEST_F(WindowHostTest, WheelAndDragScrollTheListUnderThePointer) {
    open();
    auto list = View::create<ScrollView>(Rect{0, 100, 375, 400});
    for (int i = 0; i < 40; ++i) {
        auto label = View::create<Label>(Rect{16, i * 44.0, 343, 44});
        label->setText("Row " + std::to_string(i));
        list->addSubview(label);
    }
    list->setContentSize({375, 40 * 44.0});
    window->addSubview(list);
    pump();

    // Wheel down moves the content up; the offset stays within the content.
    wheel({180, 300}, 0, -3);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 120);
    wheel({180, 300}, 0, 10);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 0);
    wheel({180, 300}, 0, -1000);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 40 * 44.0 - 400);
    // A trackpad's fraction of a notch, and a wheel outside the list moves nothing.
    wheel({180, 300}, 0, 0.5f);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 40 * 44.0 - 420);
    wheel({180, 50}, 0, 5);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 40 * 44.0 - 420);

    // A mouse drag is a finger pan: moving up by 200 points scrolls the content by about as much.
    list->setContentOffset({0, 0});
    pump();
    mouse(SDL_MOUSEBUTTONDOWN, {180, 450});
    for (int step = 1; step <= 10; ++step) {
        advance(0.03);
        mouse(SDL_MOUSEMOTION, {180, 450 - step * 20.0});
    }
    advance(0.2);
    mouse(SDL_MOUSEMOTION, {180, 250});
    mouse(SDL_MOUSEBUTTONUP, {180, 250});
    EXPECT_NEAR(list->contentOffset().y, 200, 20);
    advance(3);
    pump();
    EXPECT_EQ(host->saveFramePng(testing_support::screenshotPath("window_host_scrolled_list.png")), std::nullopt);
}

TEST_F(WindowHostTest, DrawsOnlyWhenTheScreenChanges) {
    open();
    auto label = View::create<Label>(Rect{20, 100, 300, 30});
    label->setText("Before");
    window->addSubview(label);
    pump();
    auto frames = host->framesDrawn();
    for (int i = 0; i < 5; ++i)
        pump();
    EXPECT_EQ(host->framesDrawn(), frames);

    // Work that changes a text, a colour or a place redraws once each.
    loop().post([&] { label->setText("After"); });
    pump();
    EXPECT_EQ(host->framesDrawn(), frames + 1);
    loop().dispatchAfter(1, [&] { label->setTextColor(Color(1, 0, 0, 1)); });
    pump();
    EXPECT_EQ(host->framesDrawn(), frames + 1);
    advance(1);
    pump();
    EXPECT_EQ(host->framesDrawn(), frames + 2);
    label->setFrame({20, 200, 300, 30});
    pump();
    pump();
    EXPECT_EQ(host->framesDrawn(), frames + 3);

    // A running animation draws every turn until it ends.
    View::animateWithDuration(0.5, [&] { label->setAlpha(0.2); });
    pump();
    pump();
    EXPECT_GE(host->framesDrawn(), frames + 5);
    advance(0.6);
    pump();
    frames = host->framesDrawn();
    pump();
    EXPECT_EQ(host->framesDrawn(), frames);
}

// The frame after a fade ends shows it ended: a view faded in is drawn fully shown, not as the last frame
// drawn while it faded.
TEST_F(WindowHostTest, TheFrameAfterAnAnimationShowsItsEnd) {
    open();
    auto panel = View::create(Rect{100, 100, 100, 100});
    panel->setBackgroundColor(Color(1, 0, 0, 1));
    panel->setAlpha(0);
    window->addSubview(panel);
    pump();
    View::animateWithDuration(0.5, [&] { panel->setAlpha(1); });
    pump();
    advance(0.25);
    pump();
    advance(0.5);
    pump();
    pump();
    const auto path = testing_support::screenshotPath("window_host_faded_in.png");
    ASSERT_EQ(host->saveFramePng(path), std::nullopt);
    auto* picture = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    const auto* row = cairo_image_surface_get_data(picture) + 150 * cairo_image_surface_get_stride(picture);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + 150 * 4, sizeof pixel);
    cairo_surface_destroy(picture);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u) << std::hex << pixel;
}

TEST_F(WindowHostTest, BackKeyPopsAndTheBackgroundKeyGoesAndComesBack) {
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    auto navigation = std::make_shared<NavigationController>(first);
    window->setRootViewController(navigation);
    navigation->pushViewController(second, false);
    open();

    key(SDLK_ESCAPE);
    advance(NavigationController::kPushDuration);
    pump();
    EXPECT_EQ(navigation->topViewController(), first);
    // Nothing left to go back from: nothing happens.
    key(SDLK_ESCAPE);
    EXPECT_EQ(navigation->topViewController(), first);

    std::vector<std::string> seen;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "", nullptr, [&](const platform::Notification& n) { seen.push_back(n.name); });
    key(SDLK_F2);
    EXPECT_EQ(platform::Application::shared().applicationState(), platform::ApplicationState::Background);
    EXPECT_TRUE(host->inBackground());
    // The application cannot be touched while in the background.
    int taps = 0;
    addButton("Hidden away", {0, 300, 375, 100}, &taps);
    click({100, 350});
    EXPECT_EQ(taps, 0);
    key(SDLK_F2);
    EXPECT_EQ(platform::Application::shared().applicationState(), platform::ApplicationState::Active);
    EXPECT_EQ(seen, (std::vector<std::string>{platform::Application::WillResignActiveNotification,
                                              platform::Application::DidEnterBackgroundNotification,
                                              platform::Application::WillEnterForegroundNotification,
                                              platform::Application::DidBecomeActiveNotification}));
    click({100, 350});
    EXPECT_EQ(taps, 1);
}

TEST_F(WindowHostTest, TheBackKeyPopsAScreenPushedInsideAPresentedOneBeforeItDismissesIt) {
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(std::make_shared<NavigationController>(root));
    auto grid = std::make_shared<ViewController>();
    auto browser = std::make_shared<ViewController>();
    auto picker = std::make_shared<NavigationController>(grid);
    open();
    root->presentViewController(picker, false);
    picker->pushViewController(browser, false);
    pump();

    key(SDLK_ESCAPE);
    advance(NavigationController::kPushDuration);
    pump();
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_EQ(picker->topViewController(), grid);
    key(SDLK_ESCAPE);
    advance(1);
    pump();
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(WindowHostTest, ClosingTheWindowEndsTheApplicationAfterItSavedItsState) {
    open();
    auto stateFile = sandboxRoot() / "state.json";
    std::vector<std::string> order;
    // An application saves its state when it enters the background.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidEnterBackgroundNotification, nullptr, [&](const platform::Notification&) {
            std::ofstream(stateFile) << "{\"saved\":true}";
            order.push_back("background");
        });
    host->setQuitHandler([&] { order.push_back("quit"); });

    closeWindow();
    EXPECT_FALSE(pump());
    EXPECT_TRUE(host->hasQuit());
    EXPECT_TRUE(std::filesystem::exists(stateFile));
    EXPECT_EQ(order, (std::vector<std::string>{"background", "quit"}));
    // run() after the end returns at once; a second quit does nothing.
    host->run();
    host->quit();
    EXPECT_EQ(order.size(), 2u);
}

} // namespace
