/*
 * Shows the application's screen in an SDL window and turns SDL events into touches, typing and
 * scrolling. Once open() has succeeded, runOnce does one turn: it runs the loop's due work, hashes
 * the view trees, draws if the hash changed or something moves, waits for an event, handles the
 * queue and runs the loop again. Pushing an event of a type shared by the whole process ends the
 * wait early, which is how posted work gets noticed. Quitting goes through the background so that
 * state is saved, and after it runOnce answers false. A C function at the end hands programs the
 * factory for hosts.
 */
#include "host/WindowHost.h"

#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/StringTable.h"
#include "platform/Utf16.h"
#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TabBarController.h"
#include "ui/Text.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Touch.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <spdlog/spdlog.h>
#include <string_view>

namespace host {

namespace {

// About 16.7 ms: the longest a turn waits while something moves.
constexpr double kFrameInterval = 1.0 / 60;
// Points the content moves per wheel notch; trackpads send fractions of a notch.
constexpr double kWheelStep = 40;

// The SDL event type that wakes a waiting host, shared by the hosts of the process; 0 until one is
// registered. Atomic, since wake() may read it on any thread.
std::atomic<uint32_t> wakeEventType{0};

// Registers the type on first use. SDL_RegisterEvents answers -1 as unsigned when it has no type
// left; then 0 is returned and nothing is stored, so a later call tries again.
uint32_t wakeEvent() {
    uint32_t type = wakeEventType.load();
    if (type == 0) {
        uint32_t registered = SDL_RegisterEvents(1);
        if (registered == static_cast<uint32_t>(-1))
            return 0;
        uint32_t expected = 0;
        // When two threads register at once, the later exchange fails and puts the stored type
        // into expected, so both return the same one.
        type = wakeEventType.compare_exchange_strong(expected, registered) ? registered : expected;
    }
    return type;
}

// Folds values into one number in which their order counts, to tell one frame from the next.
// Pointers go in by address, so a value means nothing outside this process.
class Hasher {
public:
    void add(uint64_t value) { hash_ ^= value + 0x9e3779b97f4a7c15ULL + (hash_ << 6) + (hash_ >> 2); }
    // Taken by bit pattern: 0.0 and -0.0 count as different, which costs a needless draw at most,
    // and an unchanged NaN counts as unchanged.
    void add(double value) { add(std::bit_cast<uint64_t>(value)); }
    void add(bool value) { add(static_cast<uint64_t>(value)); }
    void add(const void* pointer) { add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
    // The text is hashed by itself and then added as one value, so "ab" followed by "c" differs
    // from "a" followed by "bc".
    void add(const std::string& text) {
        uint64_t h = 1469598103934665603ULL;
        for (unsigned char c : text)
            h = (h ^ c) * 1099511628211ULL;
        add(h);
    }
    void add(const ui::Rect& rect) {
        add(rect.origin.x);
        add(rect.origin.y);
        add(rect.size.width);
        add(rect.size.height);
    }
    void add(const ui::Color& color) {
        add(color.red);
        add(color.green);
        add(color.blue);
        add(color.alpha);
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0;
};

// Adds the view and what is below it, depth first. The address stands for identity, so swapping a
// view for an equal one counts as a change. A hidden view adds its address and flag and stops
// there: changes under it cause no draw, and its animations are not reported.
void hashView(const ui::View& view, Hasher& hasher, bool* layerAnimating) {
    hasher.add(static_cast<const void*>(&view));
    hasher.add(view.isHidden());
    if (view.isHidden())
        return;
    hasher.add(view.frame());
    hasher.add(view.bounds());
    hasher.add(view.alpha());
    hasher.add(view.backgroundColor());
    const auto& t = view.transform();
    for (double v : {t.a, t.b, t.c, t.d, t.tx, t.ty})
        hasher.add(v);
    const auto& layer = view.layer();
    hasher.add(static_cast<uint64_t>(layer.displayRequests()));
    // By address: a new contents object is noticed here, pixels altered inside the same object are
    // not.
    hasher.add(static_cast<const void*>(layer.contents().get()));
    hasher.add(layer.borderColor());
    hasher.add(layer.cornerRadius());
    // The flag is set here but not cleared, so the caller must start it at false.
    if (layer.hasAnimations())
        *layerAnimating = true;
    if (auto text = ui::TestDriver::textOf(view))
        hasher.add(*text);
    if (auto* control = dynamic_cast<const ui::Control*>(&view))
        hasher.add(static_cast<uint64_t>(control->state()));
    if (auto* image = dynamic_cast<const ui::ImageView*>(&view)) {
        hasher.add(static_cast<const void*>(image->image().get()));
        hasher.add(image->isHighlighted());
    }
    hasher.add(view.isFirstResponder());
    // The count keeps nesting apart from neighbourhood: without it, a parent holding A with B
    // inside A would feed the same values as one holding A and B side by side.
    hasher.add(static_cast<uint64_t>(view.subviews().size()));
    for (const auto& sub : view.subviews())
        hashView(*sub, hasher, layerAnimating);
}

// The caret one UTF-16 unit over, or two across a surrogate pair.
size_t caretStep(const std::u16string& text, size_t at, bool forward) {
    if (forward) {
        if (at >= text.size())
            return text.size();
        // The mask FC00 keeps the six bits that tell a high surrogate (D800) from a low one
        // (DC00). For "a" and an emoji, units 0061 D83D DE00, a step forward from 1 lands on 3 and
        // a step back from 3 on 1. Half a pair by itself is a step of one.
        bool pair = at + 1 < text.size() && (text[at] & 0xFC00) == 0xD800 && (text[at + 1] & 0xFC00) == 0xDC00;
        return at + (pair ? 2 : 1);
    }
    if (at == 0)
        return 0;
    bool pair = at >= 2 && (text[at - 1] & 0xFC00) == 0xDC00 && (text[at - 2] & 0xFC00) == 0xD800;
    return at - (pair ? 2 : 1);
}

// Arrow keys and Home/End move the caret of the focused text field or view; a selection collapses first.
void moveCaret(SDL_Keycode key) {
    // Ranges count UTF-16 units while the text comes as UTF-8, so it is converted before the caret
    // is worked out. The setter is passed in, so fields and text views share these steps.
    auto apply = [key](const std::string& utf8, ui::TextRange range, auto set) {
        auto text = platform::utf16::toUtf16(utf8);
        size_t at = range.location;
        switch (key) {
        // With units 2 to 5 selected, Left gives 2 and Right gives 5, with no further step.
        case SDLK_LEFT:
            at = range.length > 0 ? range.location : caretStep(text, range.location, false);
            break;
        case SDLK_RIGHT:
            at = range.length > 0 ? range.end() : caretStep(text, range.location, true);
            break;
        // Up and Down go to the ends of the whole text, in a text view of several lines too.
        case SDLK_UP:
        case SDLK_HOME:
            at = 0;
            break;
        case SDLK_DOWN:
        case SDLK_END:
            at = text.size();
            break;
        default:
            return;
        }
        set(ui::TextRange{std::min(at, text.size()), 0});
    };
    auto* responder = ui::Responder::current();
    if (auto* field = dynamic_cast<ui::TextField*>(responder))
        apply(field->text(), field->selectedRange(), [field](ui::TextRange r) { field->setSelectedRange(r); });
    else if (auto* textView = dynamic_cast<ui::TextView*>(responder))
        apply(textView->text(), textView->selectedRange(),
              [textView](ui::TextRange r) { textView->setSelectedRange(r); });
}

} // namespace

// What a picture needs to reach the window; width and height are the texture's, in pixels. last
// keeps the newest frame presented for saveFramePng and is null until the first one.
struct WindowHost::Frame {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    ui::SurfacePtr last;

    // The texture goes first: SDL_DestroyRenderer frees the textures of its renderer, and the
    // other order would destroy this one twice.
    ~Frame() {
        if (texture)
            SDL_DestroyTexture(texture);
        if (renderer)
            SDL_DestroyRenderer(renderer);
    }
};

namespace {

class SdlWindowHost final : public WindowHost {
public:
    SdlWindowHost(std::shared_ptr<ui::Window> window, platform::RunLoop& loop, const WindowHostOptions& options)
        : WindowHost(std::move(window), loop, options) {}
    void run() override { runHost(); }
    void setTitle(const std::string& title) override { setHostTitle(title); }
};

} // namespace

platform::Result<std::unique_ptr<WindowHost>>
WindowHost::create(std::shared_ptr<ui::Window> window, platform::RunLoop& loop, const WindowHostOptions& options) {
    if (!window)
        return platform::failure("no window to show");
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(options.scale >= 0.25 && options.scale <= 4))
        return platform::failure("the scale must lie between 0.25 and 4");
    // Owned before open() runs: when that fails halfway, the destructor clears up what was already
    // made.
    std::unique_ptr<WindowHost> host(new SdlWindowHost(std::move(window), loop, options));
    MV_TRY(host->open());
    return host;
}

// window_ is weak, so it does not keep the application's window alive and must be locked before
// use. The SDL work is left to open(), which can report a failure.
WindowHost::WindowHost(std::shared_ptr<ui::Window> window, platform::RunLoop& loop, const WindowHostOptions& options)
    : window_(window), loop_(loop), options_(options), driver_(std::make_unique<ui::TestDriver>(window)) {}

// Takes the callbacks away first, then ends the touch and text input, and drops the renderer and
// texture before the window they draw into. The steps test what exists, because open() may have
// stopped early.
WindowHost::~WindowHost() {
    if (frame_)
        loop_.setPostObserver({});
    if (sdlWindow_) {
        platform::Application::shared().setIdleTimerSwitch({});
        platform::Application::shared().setOpenURLHandler({});
    }
    // SDL finds the watch by function and pointer together, so both must be the same as when it
    // was added.
    if (ownWait_)
        SDL_DelEventWatch(&WindowHost::noticePushed, this);
    cancelTouch();
    if (textInputOn_)
        SDL_StopTextInput();
    frame_.reset();
    if (sdlWindow_) {
        SDL_DestroyWindow(sdlWindow_);
    }
}

// The order matters: the display, the application's handlers, the window, its renderer and
// texture, and last the event watch and post observer. A failure returns SDL's message and leaves
// the rest undone.
platform::Result<void> WindowHost::open() {
    // SDL's video stays up for the rest of the process once started: stopping it unloads the libraries it
    // opened (D-Bus) with what they still hold, and starting it again costs seconds.
    if (SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != (SDL_INIT_VIDEO | SDL_INIT_EVENTS) &&
        SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return platform::failure(std::string("cannot start the display: ") + SDL_GetError());
    // SDL turns the screen saver off when its video starts; here it follows the application's idle timer.
    auto& application = platform::Application::shared();
    application.idleTimerDisabled() ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
    application.setIdleTimerSwitch(
        [](bool disabled) { disabled ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); });
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string_view driverName = driver ? driver : "";
    ownWait_ = driverName == "offscreen" || driverName == "dummy";
    // Without a display the window's pixels stay in memory: no GL stack is loaded (and unloaded with each
    // window, leaving its allocations behind) to hold them.
    if (ownWait_)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // On a desktop a web address opens in the user's browser, as the phone hands it to its own; other schemes
    // stay with the application's kits.
    if (!ownWait_)
        application.setOpenURLHandler([](const std::string& url) {
            const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
            // Answers true for other schemes without opening anything; false means that SDL could
            // not open a web address.
            return !web || SDL_OpenURL(url.c_str()) == 0;
        });
    auto size = ui::Screen::main().size();
    // Rounded to whole pixels: 375 points at scale 1.25 are 468.75, so the window is 469 wide.
    // Should the drawn picture come out at another size, draw() fits the texture to it.
    int width = static_cast<int>(std::lround(size.width * options_.scale));
    int height = static_cast<int>(std::lround(size.height * options_.scale));
    const int x = options_.position ? static_cast<int>(std::lround(options_.position->x)) : SDL_WINDOWPOS_UNDEFINED;
    const int y = options_.position ? static_cast<int>(std::lround(options_.position->y)) : SDL_WINDOWPOS_UNDEFINED;
    sdlWindow_ = SDL_CreateWindow(options_.title.c_str(), x, y, width, height, SDL_WINDOW_SHOWN);
    if (!sdlWindow_) {
        return platform::failure(std::string("cannot open a window: ") + SDL_GetError());
    }
    frame_ = std::make_unique<Frame>();
    frame_->width = width;
    frame_->height = height;
    // Without a display there is no GPU to gain: the software renderer spares loading a GL stack.
    if (!ownWait_)
        frame_->renderer = SDL_CreateRenderer(sdlWindow_, -1, 0);
    // Reached without a display, and on a desktop where no renderer could be made above.
    if (!frame_->renderer)
        frame_->renderer = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
    if (frame_->renderer)
        frame_->texture =
            SDL_CreateTexture(frame_->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    // Covers a missing renderer as well, since the texture is made only when there is one.
    if (!frame_->texture)
        return platform::failure(std::string("cannot draw into the window: ") + SDL_GetError());
    // Events of an earlier window (a previous host in this process) must not reach this one.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // SDL starts with text input on; it follows the focused input from here.
    SDL_StopTextInput();
    // The type must be registered before the observer below or wake() can push anything; both do
    // nothing while it is 0.
    wakeEvent();
    if (ownWait_)
        SDL_AddEventWatch(&WindowHost::noticePushed, this);
    // Work posted from a worker wakes the wait at once; the observer holds nothing of this host.
    loop_.setPostObserver([] {
        // Runs on the thread that posted the work; SDL_PushEvent may be called from any thread.
        SDL_Event event{};
        event.type = wakeEventType.load();
        if (event.type != 0)
            SDL_PushEvent(&event);
    });
    return {};
}

uint32_t WindowHost::windowId() const {
    return sdlWindow_ ? SDL_GetWindowID(sdlWindow_) : 0;
}

// The full second is not reached: an idle turn waits at most kIdleRecheck, 0.5 s, and a moving one
// 1/60 s.
void WindowHost::runHost() {
    while (runOnce(1.0)) {
    }
}

// Work from the loop and event handlers may call quit(), so quit_ is tested again before the wait,
// between events and after them.
bool WindowHost::runOnce(double maxWait) {
    if (quit_)
        return false;
    // The deadline, 100 ms from now, limits the work done before the screen is looked at again.
    loop_.runUntilIdleOr(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    bool layerAnimating = false;
    uint64_t fingerprint = screenFingerprint(&layerAnimating);
    bool moving = layerAnimating || driver_->isAnimating();
    // The frame after an animation ends is drawn too: the fingerprint holds model values, which an animation
    // does not change, so the last frame drawn would otherwise show it part-way for good.
    if (needsDraw_ || moving || drewMoving_ || fingerprint != lastFingerprint_) {
        draw();
        // This is the hash from before the draw, so a change made during it shows as a difference
        // on the next turn.
        lastFingerprint_ = fingerprint;
        needsDraw_ = false;
        drewMoving_ = moving;
    }
    if (quit_)
        return false;

    double wait = moving ? std::min(maxWait, kFrameInterval) : idleWait(maxWait);
    SDL_Event event;
    int got = 0;
    // A wait of 0 means a timer is already due: the queue is only polled, and the turn goes on to
    // run the loop.
    if (wait > 0) {
        got = waitForEvent(&event, wait);
        // Counts waits that ran out as well as those ended by an event; a plain poll is not
        // counted.
        ++wakeUps_;
    } else {
        got = SDL_PollEvent(&event);
    }
    if (got) {
        // Empties the queue before the next draw, so a burst of mouse moves costs one frame. Once
        // a handler quits, the remaining events stay unread.
        handle(event);
        while (!quit_ && SDL_PollEvent(&event))
            handle(event);
    }
    if (quit_)
        return false;
    // Runs what the events set off before the focus is looked at, so an input focused by that work
    // gets text input in this same turn.
    loop_.runUntilIdle();
    updateTextInput();
    return !quit_;
}

bool WindowHost::waitForEvent(SDL_Event* event, double seconds) {
    // Rounded up to whole milliseconds: 1/60 s becomes 17, and 0.2 ms becomes 1 rather than 0,
    // which would not sleep at all.
    if (!ownWait_)
        return SDL_WaitEventTimeout(event, static_cast<int>(std::ceil(seconds * 1000))) == 1;
    // Each pass polls, checks the deadline and sleeps until noticePushed raises the flag. If the
    // flag came without an event to fetch, another pass starts with the same deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (SDL_PollEvent(event))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lock(pushMutex_);
        // The flag covers a push that lands between the poll above and this wait: it is already
        // set, so the wait ends at once instead of sleeping through the event.
        if (!pushed_.wait_until(lock, deadline, [this] { return eventPushed_; })) {
            // Polling pumps SDL's queue, whose watch (noticePushed) takes this lock on this very thread.
            lock.unlock();
            return SDL_PollEvent(event) == 1;
        }
        // Cleared under the lock and before polling, so a push arriving from now on raises it
        // again and is not lost.
        eventPushed_ = false;
        lock.unlock();
        // The watch runs just before SDL queues the event: give the pusher a moment to finish.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (SDL_PollEvent(event))
                return true;
            SDL_Delay(1);
        }
    }
}

// An SDL event watch, called on the thread that adds the event, with the host given to
// SDL_AddEventWatch as its first argument. It raises the flag that waitForEvent sleeps on.
int WindowHost::noticePushed(void* host, SDL_Event* event) {
    // Every poll queues a sentinel of SDL's own; it is no news.
    if (event->type == SDL_POLLSENTINEL)
        return 1;
    auto* self = static_cast<WindowHost*>(host);
    {
        std::lock_guard lock(self->pushMutex_);
        self->eventPushed_ = true;
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    self->pushed_.notify_all();
    return 1;
}

// With maxWait 1 and no timer the answer is 0.5; with a timer due in 0.2 s it is 0.2; with one
// overdue it is 0, which makes runOnce poll instead of wait. Both times are read from the loop, so
// they share its clock.
double WindowHost::idleWait(double maxWait) const {
    double wait = std::min(maxWait, kIdleRecheck);
    if (auto next = loop_.nextFireDate())
        wait = std::min(wait, std::max(0.0, *next - loop_.now()));
    return std::max(0.0, wait);
}

// Does nothing until a type is registered. handle() ignores the event itself; ending the wait is
// its whole effect.
void WindowHost::wake() {
    uint32_t type = wakeEventType.load();
    if (type == 0)
        return;
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

void WindowHost::setHostTitle(const std::string& title) {
    // Kept in the options too, so that title() agrees with the title bar.
    options_.title = title;
    if (sdlWindow_)
        SDL_SetWindowTitle(sdlWindow_, title.c_str());
}

void WindowHost::quit() {
    if (quit_)
        return;
    cancelTouch();
    // Through the background, as a phone ends an application, so every observer saves its state.
    if (!inBackground_) {
        // An application already in the background is not sent there a second time.
        if (backgroundHandler_)
            backgroundHandler_(true);
        else
            platform::Application::shared().enterBackground();
        inBackground_ = true;
    }
    // Work posted on the way to the background is done before the quit handler runs; the second
    // run takes what that handler posts.
    loop_.runUntilIdle();
    if (quitHandler_)
        quitHandler_();
    loop_.runUntilIdle();
    quit_ = true;
}

// Events that name another window are dropped. In the background, typed text, presses and the
// wheel are dropped as well, while keys still reach handleKey, where the background key brings the
// application back.
void WindowHost::handle(const SDL_Event& event) {
    uint32_t id = windowId();
    switch (event.type) {
    case SDL_QUIT:
        quit();
        return;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id)
            return;
        // Losing the focus cancels the touch, since the button's release may go elsewhere. An
        // exposed window must be painted again although its fingerprint is the same, so the draw
        // is forced.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            quit();
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            cancelTouch();
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
            needsDraw_ = true;
        return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        needsDraw_ = true;
        return;
    case SDL_KEYDOWN:
        if (event.key.windowID == id)
            handleKey(event);
        return;
    case SDL_TEXTINPUT:
        if (event.text.windowID == id && !inBackground_)
            ui::Keyboard::shared().type(event.text.text);
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT && !inBackground_)
            touchDown(toPoints(event.button.x, event.button.y));
        return;
    case SDL_MOUSEMOTION:
        // Motion without a press is ignored: a finger does not hover.
        if (event.motion.windowID == id && touch_)
            touchMove(toPoints(event.motion.x, event.motion.y));
        return;
    case SDL_MOUSEBUTTONUP:
        // Needs no test for the background: going there cancels the touch, and touchUp does
        // nothing without one.
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT)
            touchUp(toPoints(event.button.x, event.button.y));
        return;
    case SDL_MOUSEWHEEL:
        if (event.wheel.windowID == id && !inBackground_)
            handleWheel(event);
        return;
    default:
        return;
    }
}

// The order counts: the background key works in both states, the back key needs no focused input,
// and what remains is for the input that has the focus.
void WindowHost::handleKey(const SDL_Event& event) {
    SDL_Keycode key = event.key.keysym.sym;
    if (key == kBackgroundKey) {
        // A key held down sends repeats, which would throw the application back and forth.
        if (!event.key.repeat)
            toggleBackground();
        return;
    }
    if (inBackground_)
        return;
    if (key == kBackKey) {
        // A repeat would leave screen after screen, and a screen should not go away under a finger
        // still pressed on it.
        if (event.key.repeat || touch_)
            return;
        if (backHandler_) {
            backHandler_();
        } else if (auto window = window_.lock()) {
            goBack(*window);
        }
        return;
    }
    auto& keyboard = ui::Keyboard::shared();
    if (!keyboard.focusedInput())
        return;
    // Only editing keys are handled here. Characters arrive as SDL_TEXTINPUT, and typing them here
    // too would double them.
    switch (key) {
    case SDLK_BACKSPACE:
        keyboard.deleteBackward();
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        keyboard.pressReturn();
        break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_HOME:
    case SDLK_END:
        moveCaret(key);
        break;
    default:
        break;
    }
}

void WindowHost::handleWheel(const SDL_Event& event) {
    // The precise values keep the fractions that the whole-number ones lose: a quarter of a notch
    // moves 0.25 * 40 = 10 points.
    double dx = event.wheel.preciseX;
    double dy = event.wheel.preciseY;
    // SDL marks values whose sign is reversed; turning them back gives positive y a single meaning
    // below.
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
    }
    ui::Point at = toPoints(event.wheel.mouseX, event.wheel.mouseY);
    // Wheel up (positive y) shows what lies above: the offset goes back.
    if (dy != 0)
        if (auto scrollView = scrollViewAt(at, true))
            scrollBy(*scrollView, {0, -dy * kWheelStep});
    // Each axis looks up its own scroll view, so a slanted movement can move a list up and a strip
    // inside it sideways.
    if (dx != 0)
        if (auto scrollView = scrollViewAt(at, false))
            scrollBy(*scrollView, {dx * kWheelStep, 0});
}

// There is one finger at most: a touch left over from a press whose release never came is
// cancelled before the new one begins.
void WindowHost::touchDown(ui::Point point) {
    cancelTouch();
    touch_ = ui::Window::touchBeganOnScreen(point);
}

void WindowHost::touchMove(ui::Point point) {
    if (touch_)
        ui::Window::touchMovedOnScreen(touch_, point);
}

void WindowHost::touchUp(ui::Point point) {
    if (!touch_)
        return;
    // touch_ is emptied before the window code is told. Handlers run by the touch may come back
    // into this host, for instance through quit(), and its cancelTouch must not find a touch that
    // is already ending.
    auto touch = std::move(touch_);
    touch_.reset();
    ui::Window::touchEndedOnScreen(touch, point);
}

// Does nothing without a finger down, so callers need not ask first. The touch's window may be
// gone by now, and then there is nobody to tell.
void WindowHost::cancelTouch() {
    if (!touch_)
        return;
    auto touch = std::move(touch_);
    touch_.reset();
    if (auto window = touch->window())
        window->touchCancelled(touch);
}

void WindowHost::toggleBackground() {
    cancelTouch();
    bool toBackground = !inBackground_;
    // Changed before the handler runs, so inBackground() gives the new state from inside it.
    inBackground_ = toBackground;
    if (backgroundHandler_) {
        backgroundHandler_(toBackground);
    } else if (toBackground) {
        platform::Application::shared().enterBackground();
    } else {
        platform::Application::shared().enterForeground();
    }
    // The dimming is painted over the finished picture and is not in the fingerprint, so putting
    // it on or taking it off needs a forced draw.
    needsDraw_ = true;
}

// SDL is told only when the wanted state differs from textInputOn_, though this runs at the end of
// every full turn.
void WindowHost::updateTextInput() {
    auto* input = ui::Keyboard::shared().focusedInput();
    bool want = input && !inBackground_;
    if (want != textInputOn_) {
        if (want)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
        textInputOn_ = want;
    }
    // Input methods put their candidate list beside the field being typed into.
    if (auto* view = dynamic_cast<ui::View*>(input); view && want) {
        if (auto* window = view->window()) {
            // From the view's coordinates to the window's, then to the screen's, and by the scale
            // to pixels. Repeated each turn, since a field may move while it keeps the focus.
            auto rect = view->convertRectTo(view->bounds(), nullptr);
            auto origin = window->convertPointToScreen(rect.origin);
            SDL_Rect area{static_cast<int>(origin.x * options_.scale), static_cast<int>(origin.y * options_.scale),
                          static_cast<int>(rect.size.width * options_.scale),
                          static_cast<int>(rect.size.height * options_.scale)};
            SDL_SetTextInputRect(&area);
        }
    }
}

// Takes in each window that windowsByLevel lists, in that order, so one that is added, removed or
// moved to another level changes the value.
uint64_t WindowHost::screenFingerprint(bool* layerAnimating) const {
    Hasher hasher;
    for (const auto& window : ui::Window::windowsByLevel())
        hashView(*window, hasher, layerAnimating);
    return hasher.value();
}

// Renders in memory, copies the pixels into the texture and presents it. Returning early leaves
// the kept frame and the frame count as they were.
void WindowHost::draw() {
    if (!frame_ || !frame_->texture)
        return;
    ui::RenderOptions options;
    options.scale = options_.scale;
    options.background = ui::Color(1, 1, 1, 1);
    auto surface = ui::renderScreen(ui::Screen::main().bounds(), options);
    if (!surface)
        return;
    if (inBackground_)
        dimForBackground(surface.get());
    // Cairo may hold drawing back, so its surface must be flushed before the pixels are read
    // directly.
    cairo_surface_flush(surface.get());
    int width = cairo_image_surface_get_width(surface.get());
    int height = cairo_image_surface_get_height(surface.get());
    if (width != frame_->width || height != frame_->height) {
        // A scale that does not give whole pixels: the texture follows the picture, SDL stretches it.
        SDL_DestroyTexture(frame_->texture);
        frame_->texture =
            SDL_CreateTexture(frame_->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        frame_->width = width;
        frame_->height = height;
        if (!frame_->texture) {
            spdlog::error("window host: no texture of {}x{}: {}", width, height, SDL_GetError());
            return;
        }
    }
    // The stride comes from cairo because its rows may be longer than the visible pixels.
    SDL_UpdateTexture(frame_->texture, nullptr, cairo_image_surface_get_data(surface.get()),
                      cairo_image_surface_get_stride(surface.get()));
    SDL_RenderClear(frame_->renderer);
    SDL_RenderCopy(frame_->renderer, frame_->texture, nullptr, nullptr);
    SDL_RenderPresent(frame_->renderer);
    // Kept only after it was presented, so saveFramePng writes a frame that was shown.
    frame_->last = std::move(surface);
    ++frames_;
}

void WindowHost::dimForBackground(cairo_surface_t* surface) const {
    // The application stays in view, dimmed, with a line saying why nothing answers, so the window never
    // looks frozen.
    cairo_t* cr = cairo_create(surface);
    // From here on coordinates are points; cairo turns them into pixels.
    cairo_scale(cr, options_.scale, options_.scale);
    auto bounds = ui::Screen::main().bounds();
    // Black at 0.55 leaves 45 % of what is below: white, 255, becomes about 115.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_paint(cr);
    ui::TextStyle style;
    style.font = ui::Font::systemFontOfSize(15);
    style.color = ui::Color::whiteColor();
    style.alignment = ui::TextAlignment::Center;
    style.numberOfLines = 1;
    double lineHeight = style.font.lineHeight();
    // 12 points of room above and below the text. With a line height of 18 the band is 42 high; on
    // a screen 812 points high it starts at 406 - 21 = 385 and the text at 397.
    double band = lineHeight + 24;
    double top = bounds.midY() - band / 2;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_rectangle(cr, 0, top, bounds.width(), band);
    cairo_fill(cr);
    ui::drawText(cr, backgroundNote(), style, {12, top + 12, bounds.width() - 24, lineHeight});
    cairo_destroy(cr);
}

// The Chinese text is itself the key into the string table, looked up afresh on each call.
std::string WindowHost::backgroundNote() {
    return platform::StringTable::shared().localizedString(kBackgroundNote);
}

// Answers nothing on success. It writes the kept surface, not the window's pixels, so the dimming
// is in the picture but any stretching by SDL is not.
std::optional<std::string> WindowHost::saveFramePng(const std::string& path) const {
    if (!frame_ || !frame_->last)
        return "no frame was drawn yet";
    if (cairo_surface_write_to_png(frame_->last.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        return "cannot write " + path;
    return std::nullopt;
}

// At scale 2 a click at pixel (300, 100) is the point (150, 50). create() refuses scales under
// 0.25, so this does not divide by zero.
ui::Point WindowHost::toPoints(double x, double y) const {
    return {x / options_.scale, y / options_.scale};
}

namespace {

class SdlWindowHostLibrary final : public WindowHostLibrary {
public:
    platform::Result<std::unique_ptr<WindowHost>> create(std::shared_ptr<ui::Window> window, platform::RunLoop& loop,
                                                         const WindowHostOptions& options) override {
        return WindowHost::create(std::move(window), loop, options);
    }
};

} // namespace

} // namespace host

// The library's one entry (host::WindowHostLibrary::kEntry).
extern "C" __attribute__((visibility("default"))) host::WindowHostLibrary* moravin_window_host_library() {
    // Made on the first call and owned by the library: callers must not delete it. C linkage keeps
    // the function's name as kEntry spells it, so the two must be renamed together.
    static host::SdlWindowHostLibrary library;
    return &library;
}
