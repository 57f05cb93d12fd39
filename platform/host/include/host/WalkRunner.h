#pragma once

#include "platform/Result.h"
#include "ui/Geometry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class TestDriver;
class View;
} // namespace ui

namespace host {

// Which view a step means: the one showing the text (a label, a button's title, a field's text or
// placeholder) and/or of the class (its name with or without namespace: "TextField", "ui::TextField"); the
// index-th of those found, those visible on screen first.
struct ViewQuery {
    std::string text;
    std::string className;
    size_t index = 0;
    // Only views with an ancestor of this class ("inside"); ordered by their distance from the visible view
    // showing this text ("near"), nearest first: how a button with only a picture is named.
    std::string inside;
    std::string near;
    // A link in a label or a page ("link"): the label showing a link of exactly this text, tapped on the link.
    std::string link;
    std::string describe() const;
};

struct WalkStep {
    enum class Action { Tap, Type, Scroll, Wait, Back, Shot, Tab, Hold, Mark, Open, Libraries };
    Action action = Action::Tap;
    // tap: the view; type: the input (empty: the focused one); scroll: the scroll view; wait: the view waited
    // for (empty: none)
    ViewQuery view;
    std::string text;     // type: what to type; scroll: the text to bring on screen
    double seconds = 0;   // wait; hold: how long the finger stays down
    std::string file;     // wait: the file in the output folder waited for (empty: none)
    std::string answered; // wait: the end of the path of the request whose answer is waited for (empty: none)
    bool gone = false;    // wait: until the view no longer shows, rather than until it shows
    size_t tab = 0;       // tab: the item's index
    std::string name;     // shot: the picture's name, without ".png"; mark, libraries: the file's name; open: the class
    // "step 3 (tap "Sign in")"
    std::string describe(size_t index) const;
};

// The walk's steps are a JSON list; each is one of
//   {"tap": "Sign in"}  or  {"tap": {"text": "OK", "class": "Button", "index": 0}}
//   {"tap": {"class": "Button", "near": "Album"}}  or  {"tap": {"class": "Button", "inside": "InputBar"}}
//   {"tap": {"link": "Pay"}}              (the link of that text in a label or a web page, tapped on the link)
//   {"type": "你好", "into": "Phone number"}    (into: as tap; absent: the focused input)
//   {"scroll": "Row 40", "in": {"class": "TableView"}}    (in: absent: every scroll view on screen)
//   {"wait": 1.5}                  (the clock jumps 1.5 s as one instant: what other threads send meanwhile is
//                                   taken at its end)
//   {"wait": 10, "for": "Home"}    (for: as tap; until it shows, at most the seconds of real time, taking the
//                                   replies of services as they come)
//   {"wait": 10, "gone": {"class": "ActivityIndicatorView"}}    (as for, until no such view shows)
//   {"wait": 60, "until": "go"}    (until the file "go" is in the output folder, at most the seconds of real
//                                   time, taking replies meanwhile: what runs the walk says when to go on)
//   {"wait": 20, "answered": "livecast/start"}    (until a request to a path ending so was sent since the latest
//                                   tap, typing, scroll, hold, tab, back or open, and every one sent has had its
//                                   answer, or failed: the service has heard what the program told it without
//                                   waiting; at most the seconds of real time)
//   {"hold": "Talk", "seconds": 2} (the finger down on the view for the seconds of the clock, then lifted)
//   {"tab": 1}                     (the item at the index of the tab bar on screen)
//   "back"  or  {"back": true}
//   {"shot": "home"}
//   {"mark": "seen-1"}             (an empty file of that name in the output folder, at once: what runs the walk
//                                   learns how far it got, and when)
//   {"open": "MVSomeController"}   (the program's screen of that class, pushed where the user is: for pages
//                                   the application builds but offers no way to)
//   {"libraries": "mapped.txt"}    (the shared objects the process has mapped, one path a line, into a file of
//                                   that name in the output folder: what a start maps, checked by tests)
// A text that is not such a list fails with the step at fault named.
platform::Result<std::vector<WalkStep>> parseWalk(std::string_view json);
platform::Result<std::vector<WalkStep>> loadWalk(const std::string& path);

struct WalkFailure {
    size_t step = 0; // index of the step that failed
    std::string message;
};

// Longest wait a walk may ask for, and most steps it may have.
inline constexpr double kMaxWalkWait = 3600;
inline constexpr size_t kMaxWalkSteps = 10000;

// Runs walk steps through a test driver on the main run loop's clock, settling the interface after each, and
// writes each shot as NAME.png into the output folder (made when missing).
class WalkRunner {
public:
    WalkRunner(ui::TestDriver& driver, std::string outputFolder);

    // Opens a screen by its class name for "open" steps; without one those steps fail.
    using ScreenOpener = std::function<platform::Result<void>(const std::string& className)>;
    void setScreenOpener(ScreenOpener opener) { opener_ = std::move(opener); }

    // The pictures written, in order; or the first step that could not be done, with what was on screen.
    platform::Result<std::vector<std::string>, WalkFailure> run(const std::vector<WalkStep>& steps);
    // next: the step after this one, if any. The settling after this step stops once the view next waits for
    // shows, so a toast that comes in meanwhile is still there to be seen.
    platform::Result<void> runStep(const WalkStep& step, const WalkStep* next = nullptr);

    // Up to limit texts of the views seen on screen, quoted and comma separated, for messages.
    std::string describeScreen(size_t limit = 20) const;
    std::shared_ptr<ui::View> find(const ViewQuery& query) const;

private:
    platform::Result<void> tap(const WalkStep& step);
    platform::Result<void> type(const WalkStep& step);
    platform::Result<void> scroll(const WalkStep& step);
    platform::Result<void> back();
    platform::Result<void> shot(const WalkStep& step);
    platform::Result<void> waitFor(const WalkStep& step);
    // A wait step for a view to show or to go (not for a file, an answer or the clock), and whether it has.
    static bool waitsForView(const WalkStep& step);
    bool waitIsOver(const WalkStep& step) const;
    platform::Result<void> tab(const WalkStep& step);
    platform::Result<void> hold(const WalkStep& step);
    platform::Result<void> waitForFile(const WalkStep& step);
    platform::Result<void> waitForAnswer(const WalkStep& step);
    platform::Result<void> waitOnTheClock(double seconds);
    platform::Result<void> mark(const WalkStep& step);
    platform::Result<void> libraries(const WalkStep& step);
    // Where the label shows the link, in its points; remembered per label, text and size, since a wait asks
    // again and again and each answer lays the text out at hundreds of points.
    std::optional<ui::Point> linkPointIn(const std::shared_ptr<ui::View>& label, const std::string& link) const;

    struct LinkSpot {
        std::weak_ptr<ui::View> label;
        std::string text;
        double width = 0;
        double height = 0;
        std::string link;
        std::optional<ui::Point> at;
    };

    ui::TestDriver& driver_;
    std::string outputFolder_;
    std::vector<std::string> written_;
    mutable std::vector<LinkSpot> linkSpots_;
    ScreenOpener opener_;
    // The process's sends before the latest tap, typing, scroll, hold, tab, back or open: an "answered" wait is for
    // a request sent after it, so an earlier request to the same path (a live started and left before) counts not.
    uint64_t sendsBeforeAction_ = 0;
};

// Loads the walk file, runs it and writes its shots; the error names the step that failed, or the file.
platform::Result<std::vector<std::string>> runWalkFile(ui::TestDriver& driver, const std::string& walkPath,
                                                       const std::string& outputFolder);

// Whether the view's class, or a class it derives from, is named so ("TextField" or "ui::TextField"): a field of
// the application's own is a TextField too.
bool isOfClass(const ui::View& view, std::string_view name);

} // namespace host
