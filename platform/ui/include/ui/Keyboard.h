#pragma once

#include "ui/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class View;
class Window;

// Posted on the default notification centre (object none) with the user-info keys below.
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* kKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* kKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

// Frames are ui::Rect in screen coordinates, the duration a double (seconds), the curve an int.
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// A range of text in UTF-16 code units, as the platform counts text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// Numbered as the platform numbers them.
enum class ReturnKeyType {
    Default = 0,
    Go = 1,
    Google = 2,
    Join = 3,
    Next = 4,
    Route = 5,
    Search = 6,
    Send = 7,
    Yahoo = 8,
    Done = 9,
    EmergencyCall = 10,
    Continue = 11,
};

enum class KeyboardType {
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
    DecimalPad = 8,
    Twitter = 9,
    WebSearch = 10,
    ASCIICapableNumberPad = 11,
};

// What the keyboard types into: the focused text input. Return arrives as insertText("\n").
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // A view shown in the keyboard's place while the input has the focus, and one shown on top of it.
    virtual std::shared_ptr<View> inputView() const = 0;
    virtual std::shared_ptr<View> inputAccessoryView() const = 0;
    // Which keys the keyboard shows for it: the number and phone pads are a pad of digits.
    virtual KeyboardType keyboardType() const { return KeyboardType::Default; }
};

// The on-screen keyboard, one per process (a shared instance, reset between tests). Text inputs attach to it
// when they begin editing and detach when they end; it then slides up from or down to the bottom of the main
// screen, posting will-change-frame and will-show / will-hide at once and did-show / did-hide (with did-change-
// frame) when the animation's duration has passed on the main run loop's clock. A move that starts while one is
// still running posts the running one's did- notifications first, so every will- has its did-.
//
// The height is the configured keyboard height (216 on a phone, 264 on a pad, unless set), or the focused
// input's inputView height when it has one, plus its inputAccessoryView height.
//
// On screen the keyboard is a view in a window of its own above the application's windows
// (kWindowLevelKeyboard): it takes the touches that land on it, so nothing under it gets them, and it shows
// in screenshots. Its keys work as the phone's do: a key types into the focused input when the finger lifts on
// it, as type() does; shift capitalises the next letter, "123" and "#+=" switch to digits and symbols, "ABC"
// back. An input of a number, decimal or phone pad type gets a pad of digits (with "." or "+" beside the 0). The
// focused input's accessory view sits at its top and its inputView, when set, takes the place of the keys; both are
// moved into the keyboard's view while shown.
class Keyboard {
public:
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;
    static constexpr double kPhoneHeight = 216;
    static constexpr double kPadHeight = 264;

    static Keyboard& shared();

    // The system keyboard's height. Changing it while the keyboard shows for an input without an inputView
    // moves the keyboard (a new will-show with the new frame).
    double height() const;
    void setHeight(double height);

    // From will-show until will-hide.
    bool isVisible() const { return visible_; }
    // Where the keyboard is (or will be once its animation ends); below the screen while hidden.
    Rect frame() const;
    // The input being typed into, or none.
    KeyInput* focusedInput() const { return focused_; }

    // The keyboard's window and view; none until it first shows.
    std::shared_ptr<Window> window() const { return window_; }
    std::shared_ptr<View> view() const { return view_; }
    // Where the keyboard's view is now: frame(), or lower while a finger drags it down.
    Rect displayedFrame() const;
    // Where a key of the page shown is, in screen coordinates, while the keys show: a character key by the
    // text it types ("q", "Q" while shifted, "5"), the others by "shift", "delete", "space", "return", "123",
    // "#+=" and "ABC". Nothing when the key is not on the page shown.
    std::optional<Rect> keyFrame(const std::string& name) const;

    // --- interactive dismissal (a scroll view dragged with the keyboard up) ---
    // The finger is at the screen height y: below the keyboard's top the keyboard follows it down.
    void followInteractiveDrag(double screenY);
    // The finger lifted at y: true when it was below the keyboard's top, and the keyboard should hide;
    // otherwise the keyboard goes back up where it was.
    bool endInteractiveDrag(double screenY);

    // Typing into the focused input (the test driver's keys); nothing without one.
    void type(const std::string& text);
    void deleteBackward();
    void pressReturn() { type("\n"); }

    // --- for text inputs ---
    // The input has become the one typed into: the keyboard shows, or moves to the input's height when it is
    // already up (one will-show, no hide).
    void attach(KeyInput& input);
    // The input's inputView or accessory changed while it is attached.
    void reload(KeyInput& input);
    // The input stopped editing (or is going away): the keyboard hides, unless the focus is moving straight
    // to another input (see FocusChange).
    void detach(const KeyInput& input);

    // Held by an input while it takes the focus, so that the input it takes it from does not hide the keyboard
    // on the way.
    class FocusChange {
    public:
        FocusChange();
        ~FocusChange();
        FocusChange(const FocusChange&) = delete;
        FocusChange& operator=(const FocusChange&) = delete;

    private:
        std::shared_ptr<Keyboard> keyboard_;
    };

private:
    double heightFor(const KeyInput& input) const;
    Rect shownFrame(double height) const;
    Rect hiddenFrame(double height) const;
    void moveTo(const Rect& endFrame, bool show);
    void scheduleDid(bool show);
    // Places the keyboard's view (made on first use) and the focused input's views in it.
    void updateView();

    std::optional<double> height_;
    bool visible_ = false;
    Rect frame_;
    bool frameSet_ = false;
    KeyInput* focused_ = nullptr; // the input clears it in detach, at the latest from its destructor
    int focusChanges_ = 0;
    bool hiddenDuringFocusChange_ = false;
    std::function<void()> pendingDid_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<View> view_;
    std::weak_ptr<View> hostedInputView_;
    std::weak_ptr<View> hostedAccessory_;
    std::optional<double> interactiveTop_;

public:
    Keyboard() = default;
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
};

} // namespace ui
