#pragma once

#include "platform/Result.h"
#include "ui/Geometry.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct SDL_Window;
union SDL_Event;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {
class RunLoop;
}

namespace ui {
class Window;
class View;
class ScrollView;
class Touch;
class TestDriver;
} // namespace ui

namespace host {

struct WindowHostOptions {
    // Window pixels per point; the window is the main screen's size in points times this.
    double scale = 1;
    std::string title = "Moravin";
    // Where the window's top-left corner opens on the desktop, in desktop pixels; the desktop's choice without.
    std::optional<ui::Point> position;
};

// Keys that stand for the phone's own buttons.
inline constexpr int32_t kBackKey = 27;               // Escape (SDLK_ESCAPE): pop or dismiss
inline constexpr int32_t kBackgroundKey = 0x4000003B; // F2 (SDLK_F2): to the background and back

// Shows the application's screen in a desktop window (SDL2) and feeds it input: mouse buttons become one
// finger, the wheel and trackpad scroll the scroll view under the pointer, text input reaches the focused
// input through the keyboard, and the phone's buttons are keys. It runs the main run loop between events,
// sleeping in SDL until the next event or the next one-shot timer, and draws only when what the screen
// shows changed or something animates. Clicks on the on-screen keyboard type as taps on a phone's keys do.
// While the background key holds the application in the background the window shows it dimmed, with a
// one-line note (backgroundNote()), and passes it no input.
//
// The handlers are how the application's life cycle plugs in; each has a default that drives
// platform::Application (and, for back, the window's controllers) so a bare window works too.
class WindowHost {
public:
    // SDL's video is started with the first host and kept. The window shows the screen of every
    // visible application window, so alerts and the keyboard appear over the root one.
    // The host is made by the window library (platform/host/sdl), which a program opens only to show a window
    // (WindowHostLibrary): a headless run never maps SDL2. What the program and the application's handlers call
    // is virtual, so they need no link to the library.
    static platform::Result<std::unique_ptr<WindowHost>>
    create(std::shared_ptr<ui::Window> window, platform::RunLoop& loop, const WindowHostOptions& options = {});
    // Pure, as run and setTitle are: the class then has no key function, so its type information is in every
    // library and program that uses it (the sanitizer's type checks need it) and not only in the window library.
    virtual ~WindowHost() = 0;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Back key: answers whether something was popped or dismissed. Default: goBack(window).
    void setBackHandler(std::function<bool()> handler) { backHandler_ = std::move(handler); }
    // Background key: true going to the background, false coming back. Default: Application's
    // enterBackground / enterForeground.
    void setBackgroundHandler(std::function<void(bool toBackground)> handler) {
        backgroundHandler_ = std::move(handler);
    }
    // The window was closed: after the application entered the background (so state is saved), before the
    // loop returns. The shell flushes what is left to save here.
    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

    // Runs until the window is closed or quit() is called.
    virtual void run() = 0;
    // One turn: takes the SDL events (waiting at most maxWait seconds for the first when there is nothing to
    // do), runs the loop's due work, and draws when needed. False once the host has quit.
    bool runOnce(double maxWait);
    // Ends the application as closing the window does. Main thread.
    void quit();
    bool hasQuit() const { return quit_; }
    // Wakes a runOnce waiting in SDL; any thread (work posted from a worker thread uses it).
    void wake();
    // The window's title bar. Main thread.
    virtual void setTitle(const std::string& title) = 0;
    const std::string& title() const { return options_.title; }

    bool inBackground() const { return inBackground_; }
    uint64_t framesDrawn() const { return frames_; }
    // How many times runOnce came back from waiting in SDL.
    uint64_t wakeUps() const { return wakeUps_; }
    SDL_Window* sdlWindow() const { return sdlWindow_; }
    uint32_t windowId() const;
    double scale() const { return options_.scale; }
    // The last frame shown, as PNG; an error text when there is none or it could not be written.
    std::optional<std::string> saveFramePng(const std::string& path) const;

    // The note over the dimmed application while it is in the background, in the interface's language.
    static constexpr const char* kBackgroundNote = "后台运行中，按 F2 返回";
    static std::string backgroundNote();

    // Seconds runOnce waits at most while idle. The loop's timers bound the wait and posted work wakes it;
    // this only bounds what neither announces.
    static constexpr double kIdleRecheck = 0.5;

protected:
    WindowHost(std::shared_ptr<ui::Window> window, platform::RunLoop& loop, const WindowHostOptions& options);
    void runHost();
    void setHostTitle(const std::string& title);

private:
    struct Frame;

    platform::Result<void> open();
    void handle(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void handleWheel(const SDL_Event& event);
    void touchDown(ui::Point point);
    void touchMove(ui::Point point);
    void touchUp(ui::Point point);
    void cancelTouch();
    void toggleBackground();
    void updateTextInput();
    // How long a wait may last before the loop has work: until its next timer, at most kIdleRecheck.
    double idleWait(double maxWait) const;
    bool animating() const;
    // A hash of what the screen shows (geometry, colours, texts, states); layer animations noted on the way.
    uint64_t screenFingerprint(bool* layerAnimating) const;
    void draw();
    void dimForBackground(cairo_surface_t* surface) const;
    // Waits for an event at most the seconds; false when none came.
    bool waitForEvent(SDL_Event* event, double seconds);
    static int noticePushed(void* host, SDL_Event* event);
    ui::Point toPoints(double x, double y) const;

    std::weak_ptr<ui::Window> window_;
    platform::RunLoop& loop_;
    WindowHostOptions options_;
    SDL_Window* sdlWindow_ = nullptr;
    std::unique_ptr<Frame> frame_;
    std::function<bool()> backHandler_;
    std::function<void(bool)> backgroundHandler_;
    std::function<void()> quitHandler_;
    std::unique_ptr<ui::TestDriver> driver_; // asked whether anything animates
    std::shared_ptr<ui::Touch> touch_;       // the pressed mouse button
    bool quit_ = false;
    bool inBackground_ = false;
    bool textInputOn_ = false;
    bool needsDraw_ = true;
    bool drewMoving_ = false; // the last frame was drawn while something animated
    uint64_t lastFingerprint_ = 0;
    uint64_t frames_ = 0;
    uint64_t wakeUps_ = 0;
    // Drivers without a display (offscreen, dummy) cannot block in SDL, whose wait then polls every
    // millisecond; there the host sleeps on its own until an event is pushed.
    bool ownWait_ = false;
    std::mutex pushMutex_;
    std::condition_variable pushed_;
    bool eventPushed_ = false;
};

// What the window library gives: hosts, opened by a program the first time it shows a window.
class WindowHostLibrary {
public:
    static constexpr const char* kName = "platform_host_sdl";
    static constexpr const char* kEntry = "moravin_window_host_library";

    virtual ~WindowHostLibrary() = default;
    virtual platform::Result<std::unique_ptr<WindowHost>>
    create(std::shared_ptr<ui::Window> window, platform::RunLoop& loop, const WindowHostOptions& options) = 0;
};

// The phone's back: pops the navigation stack shown on top (the topmost presented controller's, or the root's,
// through a tab bar's selected tab) when it holds more than one screen, else dismisses the topmost presented
// controller. False when there was nothing to go back from.
bool goBack(ui::Window& window);

// The scroll view a wheel at the screen point scrolls: the innermost enabled one under it that can move
// along the axis.
std::shared_ptr<ui::ScrollView> scrollViewAt(ui::Point screenPoint, bool vertical);
// Moves the content by the delta (points, positive = towards the end), kept within the content's limits.
// Answers whether the offset changed.
bool scrollBy(ui::ScrollView& scrollView, ui::Point delta);

} // namespace host
