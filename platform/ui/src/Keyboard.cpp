#include "ui/Keyboard.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {

namespace {
constexpr const char* kDidOperation = "keyboardAnimationDidEnd";

std::shared_ptr<Keyboard> sharedKeyboard() {
    return platform::Shared<Keyboard>::get();
}

// Spans the screen but lets through every touch that misses the keyboard.
class KeyboardWindow final : public Window {
public:
    using Window::Window;
    std::shared_ptr<View> hitTest(Point point, const Event* event) override {
        auto hit = Window::hitTest(point, event);
        return hit.get() == this ? nullptr : hit;
    }
};

// The keys, drawn the way the phone's letter keyboard looks; an inputView covers them when there is one.
class KeyboardView final : public View {
public:
    using View::View;
    double keysTop = 0;
    bool showsKeys = true;

    void drawRect(cairo_t* cr, const Rect& /*rect*/) override {
        if (!showsKeys)
            return;
        static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        Rect area{0, keysTop, bounds().width(), bounds().height() - keysTop};
        if (area.height() <= 0)
            return;
        double gap = 6, side = 3;
        double rowHeight = area.height() / 4;
        double keyWidth = (area.width() - 2 * side - 9 * gap) / 10;
        double keyHeight = rowHeight - 2 * 5.5;
        TextStyle style;
        style.font = Font::systemFontOfSize(std::max(8.0, keyHeight * 0.55));
        style.alignment = TextAlignment::Center;
        auto key = [&](const Rect& r, const std::string& label, const Color& fill) {
            drawKey(cr, r, fill);
            double lineHeight = style.font.lineHeight();
            drawText(cr, label, style, {r.minX(), r.midY() - lineHeight / 2, r.width(), lineHeight});
        };
        for (int row = 0; row < 3; ++row) {
            std::string letters = rows[row];
            double n = static_cast<double>(letters.size());
            double rowWidth = n * keyWidth + (n - 1) * gap;
            double x = (area.width() - rowWidth) / 2;
            double y = area.minY() + row * rowHeight + 5.5;
            for (char c : letters) {
                key({x, y, keyWidth, keyHeight}, std::string(1, c), Color::whiteColor());
                x += keyWidth + gap;
            }
        }
        double y = area.minY() + 3 * rowHeight + 5.5;
        double wide = keyWidth * 2.5;
        key({side, y, wide, keyHeight}, "123", Color::fromHex(0xABB0BC));
        key({side + wide + gap, y, area.width() - 2 * (side + wide + gap), keyHeight}, "space", Color::whiteColor());
        key({area.width() - side - wide, y, wide, keyHeight}, "return", Color::fromHex(0xABB0BC));
    }

private:
    static void drawKey(cairo_t* cr, const Rect& r, const Color& fill) {
        double radius = 5;
        auto path = [&](double dy) {
            double x0 = r.minX(), y0 = r.minY() + dy, x1 = r.maxX(), y1 = r.maxY() + dy;
            cairo_new_sub_path(cr);
            cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
            cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
            cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
            cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
        };
        path(1);
        cairo_set_source_rgba(cr, 0.53, 0.54, 0.56, 1);
        cairo_fill(cr);
        path(0);
        cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
        cairo_fill(cr);
    }
};
} // namespace

Keyboard::~Keyboard() {
    // Views lent by an input go back to it free.
    for (auto* weak : {&hostedInputView_, &hostedAccessory_})
        if (auto hosted = weak->lock(); hosted && view_ && hosted->superview() == view_)
            hosted->removeFromSuperview();
}

Rect Keyboard::displayedFrame() const {
    Rect f = frame();
    if (interactiveTop_)
        f.origin.y = *interactiveTop_;
    return f;
}

void Keyboard::followInteractiveDrag(double screenY) {
    if (!visible_)
        return;
    double top = frame_.minY();
    double bottom = Screen::main().size().height;
    double next = std::clamp(screenY, top, bottom);
    if (interactiveTop_ == next || (!interactiveTop_ && next == top))
        return;
    interactiveTop_ = next;
    updateView();
}

bool Keyboard::endInteractiveDrag(double screenY) {
    bool following = interactiveTop_.has_value();
    interactiveTop_.reset();
    if (following)
        updateView();
    return visible_ && screenY > frame_.minY();
}

void Keyboard::updateView() {
    Size screen = Screen::main().size();
    if (!window_) {
        if (!visible_)
            return;
        window_ = View::create<KeyboardWindow>(Rect{0, 0, screen.width, screen.height});
        window_->setWindowLevel(kWindowLevelKeyboard);
        view_ = View::create<KeyboardView>();
        view_->setBackgroundColor(Color::fromHex(0xD1D4D9));
        window_->addSubview(view_);
    }
    window_->setFrame({0, 0, screen.width, screen.height});
    window_->setHidden(!visible_);

    // The focused input's views move in; any others lent before go back.
    std::shared_ptr<View> inputView = visible_ && focused_ ? focused_->inputView() : nullptr;
    std::shared_ptr<View> accessory = visible_ && focused_ ? focused_->inputAccessoryView() : nullptr;
    auto release = [this](std::weak_ptr<View>& weak, const std::shared_ptr<View>& keep) {
        auto old = weak.lock();
        if (old && old != keep && old->superview() == view_)
            old->removeFromSuperview();
        weak = keep;
    };
    release(hostedInputView_, inputView);
    release(hostedAccessory_, accessory);

    Rect f = displayedFrame();
    view_->setFrame(f);
    double accessoryHeight = accessory ? accessory->bounds().height() : 0;
    if (accessory) {
        if (accessory->superview() != view_)
            view_->addSubview(accessory);
        accessory->setFrame({0, 0, f.width(), accessoryHeight});
    }
    if (inputView) {
        if (inputView->superview() != view_)
            view_->addSubview(inputView);
        inputView->setFrame({0, accessoryHeight, f.width(), inputView->bounds().height()});
    }
    auto& keys = static_cast<KeyboardView&>(*view_);
    keys.keysTop = accessoryHeight;
    keys.showsKeys = !inputView;
    view_->setNeedsDisplay();
}

Keyboard& Keyboard::shared() {
    return *sharedKeyboard();
}

double Keyboard::height() const {
    if (height_)
        return *height_;
    return Screen::main().isPad() ? kPadHeight : kPhoneHeight;
}

void Keyboard::setHeight(double height) {
    height_ = height < 0 ? 0 : height;
    if (visible_ && focused_ && !focused_->inputView())
        moveTo(shownFrame(heightFor(*focused_)), true);
}

Rect Keyboard::frame() const {
    return frameSet_ ? frame_ : hiddenFrame(height());
}

double Keyboard::heightFor(const KeyInput& input) const {
    auto inputView = input.inputView();
    double h = inputView ? inputView->bounds().height() : height();
    if (auto accessory = input.inputAccessoryView())
        h += accessory->bounds().height();
    return h;
}

Rect Keyboard::shownFrame(double height) const {
    Size screen = Screen::main().size();
    return {0, screen.height - height, screen.width, height};
}

Rect Keyboard::hiddenFrame(double height) const {
    Size screen = Screen::main().size();
    return {0, screen.height, screen.width, height};
}

void Keyboard::type(const std::string& text) {
    if (focused_)
        focused_->insertText(text);
}

void Keyboard::deleteBackward() {
    if (focused_)
        focused_->deleteBackward();
}

void Keyboard::attach(KeyInput& input) {
    focused_ = &input;
    hiddenDuringFocusChange_ = false;
    moveTo(shownFrame(heightFor(input)), true);
}

void Keyboard::reload(KeyInput& input) {
    if (focused_ == &input)
        moveTo(shownFrame(heightFor(input)), true);
}

void Keyboard::detach(const KeyInput& input) {
    if (focused_ != &input)
        return;
    focused_ = nullptr;
    if (focusChanges_ > 0) {
        // Another input is taking the focus; it moves the keyboard instead.
        hiddenDuringFocusChange_ = true;
        return;
    }
    if (visible_)
        moveTo(hiddenFrame(frame().height()), false);
}

void Keyboard::moveTo(const Rect& endFrame, bool show) {
    Rect begin = visible_ ? frame() : hiddenFrame(endFrame.height());
    visible_ = show;
    frame_ = endFrame;
    frameSet_ = true;
    interactiveTop_.reset();
    updateView();
    platform::UserInfo info{
        {kKeyboardFrameBeginUserInfoKey, begin},
        {kKeyboardFrameEndUserInfoKey, endFrame},
        {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
        {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve},
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    // An animation still running ends where the new one starts: its did- notifications go first, so every
    // will- has its did-.
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kDidOperation);
    if (auto pending = std::exchange(pendingDid_, {}))
        pending();
    center.post(kKeyboardWillChangeFrameNotification, nullptr, info);
    center.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);

    pendingDid_ = [show, info] {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
        center.post(kKeyboardDidChangeFrameNotification, nullptr, info);
    };
    std::weak_ptr<Keyboard> weak = sharedKeyboard();
    platform::RunLoop::main().performAfterDelay(this, kDidOperation, kAnimationDuration, [weak] {
        // A keyboard reset by a test in the meantime has nothing to finish.
        if (auto keyboard = weak.lock())
            if (auto pending = std::exchange(keyboard->pendingDid_, {}))
                pending();
    });
}

Keyboard::FocusChange::FocusChange() : keyboard_(sharedKeyboard()) {
    ++keyboard_->focusChanges_;
}

Keyboard::FocusChange::~FocusChange() {
    auto& k = *keyboard_;
    if (--k.focusChanges_ > 0 || !k.hiddenDuringFocusChange_)
        return;
    k.hiddenDuringFocusChange_ = false;
    // The focus went nowhere after all (the new input gave it up at once): hide as the old input would have.
    if (!k.focused_ && k.visible_)
        k.moveTo(k.hiddenFrame(k.frame().height()), false);
}

} // namespace ui
