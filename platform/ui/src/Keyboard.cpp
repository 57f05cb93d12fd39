#include "ui/Keyboard.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "ui/Touch.h"
#include "ui/View.h"
#include "ui/Window.h"

#include "platform/Localized.h"
#include "platform/Utf8.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

enum class KeyKind { Character, Shift, Delete, Space, Return, Page };
enum class KeyPage { Letters, Numbers, Symbols, Digits };

// The page an input's keyboard type opens on, and the key beside the pad's 0 ("" for none).
KeyPage firstPage(KeyboardType type) {
    switch (type) {
    case KeyboardType::NumberPad:
    case KeyboardType::PhonePad:
    case KeyboardType::DecimalPad:
    case KeyboardType::ASCIICapableNumberPad:
        return KeyPage::Digits;
    case KeyboardType::NumbersAndPunctuation:
        return KeyPage::Numbers;
    default:
        return KeyPage::Letters;
    }
}

const char* padExtraKey(KeyboardType type) {
    switch (type) {
    case KeyboardType::DecimalPad:
        return ".";
    case KeyboardType::PhonePad:
        return "+";
    default:
        return "";
    }
}

struct KeyCap {
    std::string name;  // the typed text of a character key, else "shift", "delete", "space", "return", "123"…
    std::string label; // what the key shows
    KeyKind kind = KeyKind::Character;
    KeyPage target = KeyPage::Letters; // of a page key
    Rect frame;
};

constexpr double kKeyGap = 6;
constexpr double kKeySide = 3;
constexpr double kKeyRowPadding = 5.5;

using platform::localized;

// The keys of a page laid out in the area as the phone lays out its keyboard: ten keys to the widest row, the
// third row between two wider keys (shift or a page key, and delete), and the page key, space and return below.
// A phone's digit pad: three columns of 1 to 9, then the extra key, 0 and delete.
std::vector<KeyCap> layoutPad(const Rect& area, const std::string& extra) {
    std::vector<KeyCap> keys;
    const double rowHeight = area.height() / 4;
    const double keyWidth = (area.width() - 2 * kKeySide - 2 * kKeyGap) / 3;
    const double keyHeight = rowHeight - 2 * kKeyRowPadding;
    auto frameAt = [&](int row, int column) {
        return Rect{area.minX() + kKeySide + column * (keyWidth + kKeyGap),
                    area.minY() + row * rowHeight + kKeyRowPadding, keyWidth, keyHeight};
    };
    for (int digit = 1; digit <= 9; ++digit) {
        const std::string typed(1, static_cast<char>('0' + digit));
        keys.push_back({typed, typed, KeyKind::Character, KeyPage::Digits, frameAt((digit - 1) / 3, (digit - 1) % 3)});
    }
    if (!extra.empty())
        keys.push_back({extra, extra, KeyKind::Character, KeyPage::Digits, frameAt(3, 0)});
    keys.push_back({"0", "0", KeyKind::Character, KeyPage::Digits, frameAt(3, 1)});
    keys.push_back({"delete", "", KeyKind::Delete, KeyPage::Digits, frameAt(3, 2)});
    return keys;
}

std::vector<KeyCap> layoutKeys(const Rect& area, KeyPage page, bool shifted, const std::string& padExtra = {}) {
    std::vector<KeyCap> keys;
    if (area.height() <= 0 || area.width() <= 0)
        return keys;
    if (page == KeyPage::Digits)
        return layoutPad(area, padExtra);
    double rowHeight = area.height() / 4;
    double keyWidth = (area.width() - 2 * kKeySide - 9 * kKeyGap) / 10;
    double keyHeight = rowHeight - 2 * kKeyRowPadding;
    auto rowY = [&](int row) { return area.minY() + row * rowHeight + kKeyRowPadding; };
    // Characters of one row, each one UTF-8 character, centred with the given key width.
    auto centredRow = [&](const std::vector<std::string>& characters, int row, double width) {
        double n = static_cast<double>(characters.size());
        double x = area.minX() + (area.width() - (n * width + (n - 1) * kKeyGap)) / 2;
        for (const auto& character : characters) {
            bool letter = character.size() == 1 && std::isalpha(static_cast<unsigned char>(character[0]));
            std::string typed =
                letter && shifted ? std::string(1, static_cast<char>(std::toupper(character[0]))) : character;
            keys.push_back({typed, typed, KeyKind::Character, KeyPage::Letters, {x, rowY(row), width, keyHeight}});
            x += width + kKeyGap;
        }
    };
    auto split = [](const char* text) {
        std::vector<std::string> characters;
        for (const char* p = text; *p;) {
            auto length = platform::utf8::sequenceLength(reinterpret_cast<const unsigned char*>(p), std::strlen(p));
            length = std::max<size_t>(length, 1);
            characters.emplace_back(p, length);
            p += length;
        }
        return characters;
    };
    double sideWidth = keyWidth * 1.35;
    auto sideKeys = [&](KeyCap left) {
        left.frame = {area.minX() + kKeySide, rowY(2), sideWidth, keyHeight};
        keys.push_back(std::move(left));
        keys.push_back({"delete",
                        "",
                        KeyKind::Delete,
                        KeyPage::Letters,
                        {area.maxX() - kKeySide - sideWidth, rowY(2), sideWidth, keyHeight}});
    };
    switch (page) {
    case KeyPage::Letters:
        centredRow(split("qwertyuiop"), 0, keyWidth);
        centredRow(split("asdfghjkl"), 1, keyWidth);
        centredRow(split("zxcvbnm"), 2, keyWidth);
        sideKeys({"shift", "", KeyKind::Shift});
        break;
    case KeyPage::Numbers:
        centredRow(split("1234567890"), 0, keyWidth);
        centredRow(split("-/:;()$&@\""), 1, keyWidth);
        centredRow(split(".,?!'"), 2, keyWidth * 1.45);
        sideKeys({"#+=", "#+=", KeyKind::Page, KeyPage::Symbols});
        break;
    case KeyPage::Symbols:
        centredRow(split("[]{}#%^*+="), 0, keyWidth);
        centredRow(split("_\\|~<>€£¥•"), 1, keyWidth);
        centredRow(split(".,?!'"), 2, keyWidth * 1.45);
        sideKeys({"123", "123", KeyKind::Page, KeyPage::Numbers});
        break;
    case KeyPage::Digits:
        break;
    }
    double wide = keyWidth * 2.5;
    double y = rowY(3);
    if (page == KeyPage::Letters)
        keys.push_back({"123", "123", KeyKind::Page, KeyPage::Numbers, {area.minX() + kKeySide, y, wide, keyHeight}});
    else
        keys.push_back({"ABC", "ABC", KeyKind::Page, KeyPage::Letters, {area.minX() + kKeySide, y, wide, keyHeight}});
    double spaceX = area.minX() + kKeySide + wide + kKeyGap;
    keys.push_back({"space",
                    localized("空格"),
                    KeyKind::Space,
                    KeyPage::Letters,
                    {spaceX, y, area.width() - 2 * (kKeySide + wide + kKeyGap), keyHeight}});
    keys.push_back({"return",
                    localized("换行"),
                    KeyKind::Return,
                    KeyPage::Letters,
                    {area.maxX() - kKeySide - wide, y, wide, keyHeight}});
    return keys;
}

// The keys, drawn and pressed the way the phone's keyboard works: a key types when the finger lifts on it
// (the one under the finger then, as the finger may slide), into the focused input as the test driver types.
// Shift makes the next letter a capital. An inputView covers the keys when there is one.
class KeyboardView final : public View {
public:
    using View::View;
    double keysTop = 0;
    bool showsKeys = true;
    KeyPage page = KeyPage::Letters;
    bool shifted = false;
    std::string padExtra;

    std::vector<KeyCap> keys() const {
        if (!showsKeys)
            return {};
        return layoutKeys({0, keysTop, bounds().width(), bounds().height() - keysTop}, page, shifted, padExtra);
    }

    // Back to the input's first page, lower-case, as for every new input.
    void resetKeys(KeyboardType type) {
        page = firstPage(type);
        padExtra = padExtraKey(type);
        shifted = false;
        pressed_.reset();
        setNeedsDisplay();
    }

    void touchesBegan(const std::vector<Touch*>& touches, const Event&) override { follow(touches); }
    void touchesMoved(const std::vector<Touch*>& touches, const Event&) override { follow(touches); }
    void touchesEnded(const std::vector<Touch*>& touches, const Event&) override {
        follow(touches);
        auto key = std::exchange(pressed_, std::nullopt);
        setNeedsDisplay();
        if (key)
            press(*key);
    }
    void touchesCancelled(const std::vector<Touch*>&, const Event&) override {
        pressed_.reset();
        setNeedsDisplay();
    }

    void drawRect(cairo_t* cr, const Rect& /*rect*/) override {
        TextStyle style;
        style.alignment = TextAlignment::Center;
        for (const auto& key : keys()) {
            bool character = key.kind == KeyKind::Character || key.kind == KeyKind::Space;
            bool down = pressed_ && pressed_->name == key.name && pressed_->frame == key.frame;
            Color fill = character ? Color::whiteColor() : Color::fromHex(0xABB0BC);
            if (down)
                fill = character ? Color::fromHex(0xABB0BC) : Color::whiteColor();
            if (key.kind == KeyKind::Shift && shifted)
                fill = Color::whiteColor();
            drawKey(cr, key.frame, fill);
            if (key.kind == KeyKind::Shift) {
                drawShift(cr, key.frame, shifted);
            } else if (key.kind == KeyKind::Delete) {
                drawDelete(cr, key.frame);
            } else {
                double size = key.kind == KeyKind::Character ? key.frame.height() * 0.55 : 15;
                style.font = Font::systemFontOfSize(std::max(8.0, size));
                double lineHeight = style.font.lineHeight();
                drawText(cr, key.label, style,
                         {key.frame.minX(), key.frame.midY() - lineHeight / 2, key.frame.width(), lineHeight});
            }
        }
    }

private:
    std::optional<KeyCap> pressed_;

    // The key under the point; a gap between keys belongs to the nearer one.
    std::optional<KeyCap> keyAt(Point point) const {
        std::optional<KeyCap> best;
        double bestDistance = 0;
        for (auto& key : keys()) {
            Rect reach{key.frame.minX() - kKeyGap / 2, key.frame.minY() - kKeyRowPadding, key.frame.width() + kKeyGap,
                       key.frame.height() + 2 * kKeyRowPadding};
            if (!reach.contains(point))
                continue;
            double dx = point.x - key.frame.midX(), dy = point.y - key.frame.midY();
            double distance = dx * dx + dy * dy;
            if (!best || distance < bestDistance) {
                best = std::move(key);
                bestDistance = distance;
            }
        }
        return best;
    }

    void follow(const std::vector<Touch*>& touches) {
        if (touches.empty())
            return;
        auto key = keyAt(touches.front()->locationInView(this));
        bool same = key.has_value() == pressed_.has_value() &&
                    (!key || (key->name == pressed_->name && key->frame == pressed_->frame));
        if (same)
            return;
        pressed_ = std::move(key);
        setNeedsDisplay();
    }

    void press(const KeyCap& key) {
        auto& keyboard = Keyboard::shared();
        switch (key.kind) {
        case KeyKind::Character:
            shifted = false;
            setNeedsDisplay();
            keyboard.type(key.name);
            break;
        case KeyKind::Space:
            keyboard.type(" ");
            break;
        case KeyKind::Return:
            keyboard.pressReturn();
            break;
        case KeyKind::Delete:
            keyboard.deleteBackward();
            break;
        case KeyKind::Shift:
            shifted = !shifted;
            setNeedsDisplay();
            break;
        case KeyKind::Page:
            page = key.target;
            shifted = false;
            setNeedsDisplay();
            break;
        }
    }

    static void roundedRect(cairo_t* cr, const Rect& r, double radius) {
        double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
        cairo_new_sub_path(cr);
        cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    static void drawKey(cairo_t* cr, const Rect& r, const Color& fill) {
        roundedRect(cr, {r.minX(), r.minY() + 1, r.width(), r.height()}, 5);
        cairo_set_source_rgba(cr, 0.53, 0.54, 0.56, 1);
        cairo_fill(cr);
        roundedRect(cr, r, 5);
        cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
        cairo_fill(cr);
    }

    // An upward arrow, filled while the next letter is a capital.
    static void drawShift(cairo_t* cr, const Rect& r, bool filled) {
        double s = std::min(r.width(), r.height()) * 0.45;
        double cx = r.midX(), top = r.midY() - s / 2;
        cairo_new_path(cr);
        cairo_move_to(cr, cx, top);
        cairo_line_to(cr, cx + s / 2, top + s * 0.5);
        cairo_line_to(cr, cx + s / 4, top + s * 0.5);
        cairo_line_to(cr, cx + s / 4, top + s);
        cairo_line_to(cr, cx - s / 4, top + s);
        cairo_line_to(cr, cx - s / 4, top + s * 0.5);
        cairo_line_to(cr, cx - s / 2, top + s * 0.5);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_line_width(cr, 1.2);
        if (filled)
            cairo_fill_preserve(cr);
        cairo_stroke(cr);
    }

    // A tag pointing left with a cross in it.
    static void drawDelete(cairo_t* cr, const Rect& r) {
        double h = std::min(r.width(), r.height()) * 0.4, w = h * 1.5;
        double left = r.midX() - w / 2, top = r.midY() - h / 2;
        cairo_new_path(cr);
        cairo_move_to(cr, left, r.midY());
        cairo_line_to(cr, left + h / 2, top);
        cairo_line_to(cr, left + w, top);
        cairo_line_to(cr, left + w, top + h);
        cairo_line_to(cr, left + h / 2, top + h);
        cairo_close_path(cr);
        double cx = left + h / 2 + (w - h / 2) / 2, d = h * 0.2;
        cairo_move_to(cr, cx - d, r.midY() - d);
        cairo_line_to(cr, cx + d, r.midY() + d);
        cairo_move_to(cr, cx + d, r.midY() - d);
        cairo_line_to(cr, cx - d, r.midY() + d);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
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
    bool newInput = focused_ != &input;
    focused_ = &input;
    hiddenDuringFocusChange_ = false;
    // The move makes the keyboard's view the first time, so the keys are chosen after it.
    moveTo(shownFrame(heightFor(input)), true);
    if (newInput && view_)
        static_cast<KeyboardView&>(*view_).resetKeys(input.keyboardType());
}

std::optional<Rect> Keyboard::keyFrame(const std::string& name) const {
    if (!visible_ || !view_)
        return std::nullopt;
    for (const auto& key : static_cast<const KeyboardView&>(*view_).keys())
        if (key.name == name)
            return view_->convertRectTo(key.frame, nullptr);
    return std::nullopt;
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
