/*
 * Reads a JSON list of steps and plays it on a running screen: taps, typing, scrolling, waits and
 * pictures. The whole text is parsed into WalkStep values before a step runs, so a mistake in the
 * last step is reported before the first has touched anything. WalkRunner then takes the steps in
 * order and stops at the first failure, reporting it with the texts on screen. Steps name views by
 * a ViewQuery, which find() resolves anew at each use because the screen keeps changing. Waits for
 * a view, a file or an answer measure real time, while a plain wait advances the program's clock.
 */
#include "host/WalkRunner.h"

#include "host/WindowHost.h"
#include "platform/HttpActivity.h"
#include "platform/Json.h"
#include "platform/LoopWork.h"
#include "platform/RunLoop.h"
#include "platform/Utf16.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/TabBar.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <typeinfo>

namespace host {

namespace {

using Json = nlohmann::json;

// Walk files are small; a bigger one is a mistake, not a walk.
constexpr std::uintmax_t kMaxWalkFileBytes = 1 << 20;
// Bounds the "index" of a query as well as the number in a "tab" step.
constexpr size_t kMaxQueryIndex = 1000;
// A request path named by a wait.
constexpr size_t kMaxPathText = 200;
// Counted in bytes. It holds for the file names of shot, mark, libraries and "until", and for the
// class name of an "open" step.
constexpr size_t kMaxShotName = 100;
constexpr double kDefaultHoldSeconds = 1;
constexpr double kMaxHoldSeconds = 600;
// What a wait on the clock gives requests in flight to end, in real time, before it moves on without them.
constexpr double kRequestsGraceSeconds = 30;

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// Steps count from 0 in the code and from 1 in messages, so index 0 reads "step 1".
std::string stepLabel(size_t index) {
    return "step " + std::to_string(index + 1);
}

// A bare text is short for an object with only "text". Empty "text" and "class" values pass the
// loop and are judged together at the end, while an empty "inside", "near" or "link" is refused
// where it stands.
platform::Result<ViewQuery> parseQuery(const Json& value, const std::string& where) {
    ViewQuery query;
    if (value.is_string()) {
        query.text = value.get<std::string>();
        if (query.text.empty())
            return platform::failure(where + " names no view (empty text)");
        return query;
    }
    if (!value.is_object())
        return platform::failure(where + " must be a text or an object with \"text\", \"class\" or \"index\"");
    for (const auto& [key, item] : value.items()) {
        if (key == "text" && item.is_string()) {
            query.text = item.get<std::string>();
        } else if (key == "class" && item.is_string()) {
            query.className = item.get<std::string>();
        } else if (key == "index" && item.is_number_unsigned() && item.get<uint64_t>() <= kMaxQueryIndex) {
            query.index = static_cast<size_t>(item.get<uint64_t>());
        } else if (key == "inside" && item.is_string() && !item.get<std::string>().empty()) {
            query.inside = item.get<std::string>();
        } else if (key == "near" && item.is_string() && !item.get<std::string>().empty()) {
            query.near = item.get<std::string>();
        } else if (key == "link" && item.is_string() && !item.get<std::string>().empty()) {
            query.link = item.get<std::string>();
        } else if (key == "text" || key == "class" || key == "index" || key == "inside" || key == "near" ||
                   key == "link") {
            // Reached by a known key whose value failed its test above, so an index of 1001 or an
            // empty "near" is reported as a bad value and not as an unknown key.
            return platform::failure(where + ": \"" + key + "\" has a value of the wrong kind");
        } else {
            return platform::failure(where + ": unknown key " + inQuotes(key));
        }
    }
    // "inside", "near" and "index" only narrow or order a search. On their own they would fit
    // nearly anything on screen, so one of these three has to say what is meant.
    if (query.text.empty() && query.className.empty() && query.link.empty())
        return platform::failure(where + " names no view (give \"text\", \"class\" or \"link\")");
    return query;
}

// A point on the label's link of exactly that text, in the label's points; nothing when it shows none. Runs of
// one address next to each other make one link.
std::optional<ui::Point> linkPoint(const ui::Label& label, const std::string& link) {
    const auto& attributed = label.attributedText();
    if (!attributed)
        return std::nullopt;
    // Run locations and character indexes count UTF-16 units, not the bytes of the UTF-8 string.
    // Comparing them with the plain string would go wrong at the first character outside ASCII.
    const std::u16string units = platform::utf16::toUtf16(attributed->string());
    const auto& runs = attributed->runs();
    for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].attributes.link)
            continue;
        size_t start = runs[i].location;
        size_t end = start + runs[i].length;
        // Runs at 10 with length 4 and at 14 with length 3 that share a link become one stretch
        // from 10 to 17. Moving i along here keeps the outer loop from starting again inside it.
        while (i + 1 < runs.size() && runs[i + 1].location == end &&
               runs[i + 1].attributes.link == runs[i].attributes.link)
            end += runs[++i].length;
        // The trimming below reads units[at] without a check of its own, so a run that reaches
        // past the text has to be left out first.
        if (end > units.size())
            continue;
        // A page's link run may carry the paragraph break before it: the link is what it shows.
        auto blank = [&](size_t at) { return units[at] == u' ' || units[at] == u'\n' || units[at] == u'\t'; };
        while (start < end && blank(start))
            ++start;
        while (end > start && blank(end - 1))
            --end;
        if (platform::utf16::toUtf8(std::u16string_view(units).substr(start, end - start)) != link)
            continue;
        const auto bounds = label.bounds();
        // The place of the link is found by probing: rows 2 points apart, columns 3 apart, from 1
        // point inside the top left corner. The first probe that lands on one of its characters
        // wins. If none does, for example because the link is cut off, the loop goes on to later
        // runs with the same text.
        for (double y = 1; y < bounds.height(); y += 2)
            for (double x = 1; x < bounds.width(); x += 3)
                if (auto at = label.characterIndexAtPoint({x, y}); at && *at >= start && *at < end)
                    return ui::Point{x, y};
    }
    return std::nullopt;
}

// The name becomes a file in the output folder. As '/' is not among the allowed characters and the
// first one may not be '.', it cannot lead out of that folder: "a..b" passes, "../a" does not.
bool isShotName(const std::string& name) {
    if (name.empty() || name.size() > kMaxShotName || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

// Works in two passes. The first goes over the keys, finds the one action and refuses unknown
// keys; the switch after it checks the action's own value and the modifiers that belong to it.
platform::Result<WalkStep> parseStep(const Json& value, size_t index) {
    const std::string where = stepLabel(index);
    WalkStep step;
    if (value.is_string()) {
        if (value.get<std::string>() == "back") {
            step.action = WalkStep::Action::Back;
            return step;
        }
        return platform::failure(where + ": unknown action " + inQuotes(value.get<std::string>()) +
                                 " (a step given as a text can only be \"back\")");
    }
    if (!value.is_object())
        return platform::failure(where + " must be an object such as {\"tap\": \"OK\"}");

    // A new action needs an entry here, a case in the switch below, one in WalkStep::describe and
    // one in both switches of runStep. The two messages that list the actions spell the names out
    // and have to be extended by hand.
    static const std::vector<std::pair<std::string, WalkStep::Action>> actions = {
        {"tap", WalkStep::Action::Tap},
        {"type", WalkStep::Action::Type},
        {"scroll", WalkStep::Action::Scroll},
        {"wait", WalkStep::Action::Wait},
        {"back", WalkStep::Action::Back},
        {"shot", WalkStep::Action::Shot},
        {"tab", WalkStep::Action::Tab},
        {"hold", WalkStep::Action::Hold},
        {"mark", WalkStep::Action::Mark},
        {"open", WalkStep::Action::Open},
        {"libraries", WalkStep::Action::Libraries}};
    // Being listed here only keeps a key from being called unknown. Whether it suits the action is
    // decided later by extra(), because the action may come after its modifiers in the object.
    static const std::vector<std::string> modifiers = {"into", "in", "for", "gone", "until", "answered", "seconds"};
    const Json* actionValue = nullptr;
    std::string actionName;
    for (const auto& [itemKey, item] : value.items()) {
        const std::string& key = itemKey; // lambdas below capture it
        auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.first == key; });
        if (found != actions.end()) {
            // The object's keys differ from each other, so a second action is a different one, as
            // in {"tap": "OK", "shot": "a"}. One step does one thing, and the order of keys would
            // not say which comes first.
            if (actionValue)
                return platform::failure(where + " has two actions, " + inQuotes(actionName) + " and " + inQuotes(key));
            actionValue = &item;
            actionName = key;
            step.action = found->second;
        } else if (std::find(modifiers.begin(), modifiers.end(), key) == modifiers.end()) {
            return platform::failure(where + ": unknown action " + inQuotes(key) +
                                     " (tap, type, scroll, wait, back, shot, tab, hold, mark, open or libraries)");
        }
    }
    // An object of modifiers alone, such as {"into": "Name"}, gets this far, and so does an empty
    // one.
    if (!actionValue)
        return platform::failure(
            where + " has no action (tap, type, scroll, wait, back, shot, tab, hold, mark, open or libraries)");
    const std::string what = where + " (" + actionName + ")";
    // Fails on the first modifier present that the action does not allow. Each case calls it
    // before it reads its values, so {"tap": "OK", "for": "Done"} is refused instead of running
    // with "for" ignored.
    auto extra = [&](std::initializer_list<std::string_view> allowed) -> platform::Result<void> {
        for (const auto& key : modifiers)
            if (value.contains(key) && std::find(allowed.begin(), allowed.end(), key) == allowed.end())
                return platform::failure(what + " takes no " + inQuotes(key));
        return {};
    };

    switch (step.action) {
    case WalkStep::Action::Tap: {
        MV_TRY(extra({}));
        MV_TRY_ASSIGN(step.view, parseQuery(*actionValue, what));
        break;
    }
    case WalkStep::Action::Type:
        MV_TRY(extra({"into"}));
        if (!actionValue->is_string() || actionValue->get<std::string>().empty())
            return platform::failure(what + " needs the text to type");
        step.text = actionValue->get<std::string>();
        if (value.contains("into")) {
            MV_TRY_ASSIGN(step.view, parseQuery(value.at("into"), what + " \"into\""));
        }
        break;
    case WalkStep::Action::Scroll:
        MV_TRY(extra({"in"}));
        if (!actionValue->is_string() || actionValue->get<std::string>().empty())
            return platform::failure(what + " needs the text to bring on screen");
        step.text = actionValue->get<std::string>();
        if (value.contains("in")) {
            MV_TRY_ASSIGN(step.view, parseQuery(value.at("in"), what + " \"in\""));
        }
        break;
    case WalkStep::Action::Wait: {
        MV_TRY(extra({"for", "gone", "until", "answered"}));
        // Anything but a number becomes -1 and so fails the same range check, with the same
        // message, as a negative wait.
        double seconds = actionValue->is_number() ? actionValue->get<double>() : -1;
        if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxWalkWait)
            return platform::failure(what + " needs seconds from 0 to " + std::to_string(int(kMaxWalkWait)));
        step.seconds = seconds;
        // The sum counts how many targets are present. Two or more are refused, one picks the kind
        // of wait, and none leaves a plain wait in which the seconds are the length and not a
        // limit.
        if (int(value.contains("for")) + int(value.contains("gone")) + int(value.contains("until")) +
                int(value.contains("answered")) >
            1)
            return platform::failure(what + " waits for one of a view, a view to go, a file or an answer");
        if (value.contains("for")) {
            MV_TRY_ASSIGN(step.view, parseQuery(value.at("for"), what + " \"for\""));
        }
        if (value.contains("gone")) {
            // Uses the same field as "for", which cannot be present too after the check above. The
            // flag alone turns the test in waitIsOver round.
            MV_TRY_ASSIGN(step.view, parseQuery(value.at("gone"), what + " \"gone\""));
            step.gone = true;
        }
        if (value.contains("until")) {
            // A plain name in the output folder: the walk looks nowhere else.
            const auto& file = value.at("until");
            if (!file.is_string() || !isShotName(file.get<std::string>()))
                return platform::failure(what + " \"until\" needs a file name of letters, digits, '-', '_' and '.'"
                                                " (not starting with '.')");
            step.file = file.get<std::string>();
        }
        if (value.contains("answered")) {
            const auto& path = value.at("answered");
            if (!path.is_string() || path.get<std::string>().empty() || path.get<std::string>().size() > kMaxPathText)
                return platform::failure(what + " \"answered\" needs the end of a request's path, at most " +
                                         std::to_string(kMaxPathText) + " bytes");
            step.answered = path.get<std::string>();
        }
        break;
    }
    case WalkStep::Action::Hold: {
        MV_TRY(extra({"seconds"}));
        MV_TRY_ASSIGN(step.view, parseQuery(*actionValue, what));
        // Three outcomes: a number is taken as it is, a missing key gives the default of 1 second,
        // and a value of another kind gives -1, which the check below refuses.
        const auto seconds = value.contains("seconds") && value.at("seconds").is_number()
                                 ? value.at("seconds").get<double>()
                                 : (value.contains("seconds") ? -1 : kDefaultHoldSeconds);
        if (!std::isfinite(seconds) || seconds <= 0 || seconds > kMaxHoldSeconds)
            return platform::failure(what + " needs \"seconds\" above 0 and at most " +
                                     std::to_string(int(kMaxHoldSeconds)));
        step.seconds = seconds;
        break;
    }
    case WalkStep::Action::Tab:
        MV_TRY(extra({}));
        // The JSON library keeps whole numbers without a sign as unsigned, so -1 and 1.5 both fail
        // the first test and get() is never asked to convert them. How many tabs there are is
        // known only when the step runs.
        if (!actionValue->is_number_unsigned() || actionValue->get<uint64_t>() > kMaxQueryIndex)
            return platform::failure(what + " needs the index of a tab (0 for the first)");
        step.tab = static_cast<size_t>(actionValue->get<uint64_t>());
        break;
    case WalkStep::Action::Back:
        MV_TRY(extra({}));
        // null is taken as well as true. {"back": false} is refused, since the key alone would
        // otherwise make it go back.
        if (!(actionValue->is_boolean() && actionValue->get<bool>()) && !actionValue->is_null())
            return platform::failure(what + " is written \"back\" or {\"back\": true}");
        break;
    case WalkStep::Action::Shot:
        MV_TRY(extra({}));
        if (!actionValue->is_string() || !isShotName(actionValue->get<std::string>()))
            return platform::failure(what + " needs a picture name of letters, digits, '-', '_' and '.' (at most " +
                                     std::to_string(kMaxShotName) + ", not starting with '.')");
        step.name = actionValue->get<std::string>();
        break;
    case WalkStep::Action::Mark:
    case WalkStep::Action::Libraries:
        MV_TRY(extra({}));
        if (!actionValue->is_string() || !isShotName(actionValue->get<std::string>()))
            return platform::failure(what + " needs a file name of letters, digits, '-', '_' and '.' (not starting"
                                            " with '.')");
        step.name = actionValue->get<std::string>();
        break;
    case WalkStep::Action::Open: {
        MV_TRY(extra({}));
        // A value that is not a text turns into an empty name, which fails the test below. The
        // characters are narrower than in file names, without '-' and '.', as this one goes to the
        // screen opener as a class name.
        const std::string name = actionValue->is_string() ? actionValue->get<std::string>() : std::string();
        const bool named =
            !name.empty() && name.size() <= kMaxShotName &&
            std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
        if (!named)
            return platform::failure(what + " needs a class name of letters, digits and '_'");
        step.name = name;
        break;
    }
    }
    return step;
}

std::string demangledName(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, which the caller has to release with std::free;
    // that is why the pointer carries its own deleter. When the call fails, the mangled name is
    // used as it is.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

bool nameMatches(const std::type_info& type, std::string_view name) {
    std::string full = demangledName(type);
    if (full == name)
        return true;
    // The part after the last "::" is enough: ui::Label answers to "ui::Label" and to "Label", but
    // not to "abel" or "host::Label".
    auto colon = full.rfind("::");
    return colon != std::string::npos && std::string_view(full).substr(colon + 2) == name;
}

// The class or any class it derives from, read from the type information the compiler keeps for each class
// (the Itanium C++ ABI: one base, or a list of them).
bool typeOrBaseMatches(const std::type_info& type, std::string_view name, int depth = 0) {
    if (nameMatches(type, name))
        return true;
    // Bounds the recursion through the base classes. The class itself has depth 0.
    if (depth > 64)
        return false;
    // The type_info object's own class tells the shape of the inheritance: this one stands for a
    // single public, non-virtual base, the next for the other shapes with bases. A class without a
    // base is neither, so the search ends there with false.
    if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type))
        return typeOrBaseMatches(*single->__base_type, name, depth + 1);
    if (auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type))
        for (unsigned i = 0; i < multiple->__base_count; ++i)
            if (typeOrBaseMatches(*multiple->__base_info[i].__base_type, name, depth + 1))
                return true;
    return false;
}

} // namespace

// Words the query for messages. Text "OK", class Button, near "Name" and index 2 give "OK"
// (Button) near "Name" #2. The index counts from 0, so #2 is the third match, and the first is not
// numbered.
std::string ViewQuery::describe() const {
    std::string out;
    if (!text.empty())
        out = inQuotes(text);
    if (!className.empty())
        out += out.empty() ? "a " + className : " (" + className + ")";
    if (!inside.empty())
        out += " inside a " + inside;
    if (!near.empty())
        out += " near " + inQuotes(near);
    if (!link.empty())
        out += (out.empty() ? "the link " : " with the link ") + inQuotes(link);
    if (index > 0)
        out += " #" + std::to_string(index);
    return out;
}

std::string WalkStep::describe(size_t index) const {
    std::string what;
    switch (action) {
    case Action::Tap:
        what = "tap " + view.describe();
        break;
    case Action::Type:
        // The same test as in type(): without a text or class to aim at, the typing goes to
        // whichever input has the focus, so there is no target to name.
        what =
            "type " + inQuotes(text) + (view.text.empty() && view.className.empty() ? "" : " into " + view.describe());
        break;
    case Action::Scroll:
        what = "scroll to " + inQuotes(text);
        break;
    case Action::Wait: {
        // A stream writes 2 as "2" and 0.5 as "0.5", where std::to_string would give "2.000000".
        std::ostringstream out;
        out << "wait " << seconds << " s";
        if (!view.text.empty() || !view.className.empty())
            out << (gone ? " until gone " : " for ") << view.describe();
        if (!file.empty())
            out << " until " << inQuotes(file);
        if (!answered.empty())
            out << " until " << inQuotes(answered) << " is answered";
        what = out.str();
        break;
    }
    case Action::Hold: {
        std::ostringstream out;
        out << "hold " << view.describe() << " " << seconds << " s";
        what = out.str();
        break;
    }
    case Action::Tab:
        what = "tab " + std::to_string(tab);
        break;
    case Action::Back:
        what = "back";
        break;
    case Action::Shot:
        what = "shot " + inQuotes(name);
        break;
    case Action::Mark:
        what = "mark " + inQuotes(name);
        break;
    case Action::Libraries:
        what = "libraries " + inQuotes(name);
        break;
    case Action::Open:
        what = "open " + inQuotes(name);
        break;
    }
    return stepLabel(index) + " (" + what + ")";
}

platform::Result<std::vector<WalkStep>> parseWalk(std::string_view text) {
    auto json = platform::parseJson(text);
    // A discarded value marks a failed parse. It has to be tested first, since it is not an array
    // either and would otherwise be reported as the wrong kind of JSON.
    if (json.is_discarded())
        return platform::failure("the walk is not JSON (or nests too deeply)");
    if (!json.is_array())
        return platform::failure(std::string("a walk is a JSON list of steps, not ") + json.type_name());
    if (json.size() > kMaxWalkSteps)
        return platform::failure("a walk has at most " + std::to_string(kMaxWalkSteps) + " steps");
    std::vector<WalkStep> steps;
    steps.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        // The macro returns from parseWalk at the first step that fails. A caller gets a complete
        // list or an error, never the steps that came before the bad one.
        MV_TRY_ASSIGN(auto step, parseStep(json.at(i), i));
        steps.push_back(std::move(step));
    }
    return steps;
}

platform::Result<std::vector<WalkStep>> loadWalk(const std::string& path) {
    std::error_code error;
    // The size is asked before the file is opened, so an oversized one is refused without being
    // read into memory. The overload with an error code reports a missing file through it instead
    // of throwing.
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return platform::failure("cannot read the walk " + path + ": " + error.message());
    if (size > kMaxWalkFileBytes)
        return platform::failure("the walk " + path + " is too big for a walk (" + std::to_string(size) + " bytes)");
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its state alone, so good() still
    // holds after a full read. A file that could not be opened is neither good nor at its end, and
    // is caught here.
    if (!in.good() && !in.eof())
        return platform::failure("cannot read the walk " + path);
    auto steps = parseWalk(text);
    if (!steps.ok())
        return platform::failure(path + ": " + steps.error());
    return steps;
}

bool isOfClass(const ui::View& view, std::string_view name) {
    // typeid on a reference to a polymorphic object gives the object's real class, so a view is
    // matched by what it is and by its bases, not by the ui::View it is passed as.
    return typeOrBaseMatches(typeid(view), name);
}

WalkRunner::WalkRunner(ui::TestDriver& driver, std::string outputFolder)
    : driver_(driver), outputFolder_(std::move(outputFolder)) {}

platform::Result<std::vector<std::string>, WalkFailure> WalkRunner::run(const std::vector<WalkStep>& steps) {
    // Starts a fresh list, so a runner used for a second walk does not return the pictures of the
    // first.
    written_.clear();
    for (size_t i = 0; i < steps.size(); ++i) {
        // The following step is handed along because the settling at the end of this one must stop
        // in time for a view the next step waits for. The last step has none and passes null.
        auto done = runStep(steps[i], i + 1 < steps.size() ? &steps[i + 1] : nullptr);
        if (!done.ok())
            return platform::failure(
                WalkFailure{i, steps[i].describe(i) + ": " + done.error() + ". On screen: " + describeScreen()});
    }
    return written_;
}

platform::Result<void> WalkRunner::runStep(const WalkStep& step, const WalkStep* next) {
    if (!driver_.window())
        return platform::failure("there is no window");
    // Notes how many requests were sent before an action, which waitForAnswer later compares with.
    // Steps that only watch leave the number alone: after a tap, a shot and then an "answered"
    // wait, the wait still looks back to the tap.
    switch (step.action) {
    case WalkStep::Action::Tap:
    case WalkStep::Action::Type:
    case WalkStep::Action::Scroll:
    case WalkStep::Action::Hold:
    case WalkStep::Action::Tab:
    case WalkStep::Action::Back:
    case WalkStep::Action::Open:
        sendsBeforeAction_ = platform::HttpActivity::sendsSoFar();
        break;
    case WalkStep::Action::Wait:
    case WalkStep::Action::Shot:
    case WalkStep::Action::Mark:
    case WalkStep::Action::Libraries:
        break;
    }
    switch (step.action) {
    case WalkStep::Action::Tap:
        MV_TRY(tap(step));
        break;
    case WalkStep::Action::Type:
        MV_TRY(type(step));
        break;
    case WalkStep::Action::Scroll:
        MV_TRY(scroll(step));
        break;
    case WalkStep::Action::Wait:
        // parseStep lets at most one of these targets through, so the order of the tests matters
        // little. A wait without a target is what remains, and only there do the seconds pass on
        // the program's clock.
        if (!step.file.empty())
            MV_TRY(waitForFile(step));
        else if (!step.answered.empty())
            MV_TRY(waitForAnswer(step));
        else if (waitsForView(step))
            MV_TRY(waitFor(step));
        else
            MV_TRY(waitOnTheClock(step.seconds));
        break;
    case WalkStep::Action::Hold:
        MV_TRY(hold(step));
        break;
    case WalkStep::Action::Tab:
        MV_TRY(tab(step));
        break;
    case WalkStep::Action::Back:
        MV_TRY(back());
        break;
    case WalkStep::Action::Shot:
        // As a person would see it: at rest, with what other threads were still working on come in.
        if (!driver_.settle())
            return platform::failure("the screen did not come to rest: " + driver_.lastError());
        // Leaves before the settling at the end of the method, as the screen was settled just
        // above.
        return shot(step);
    case WalkStep::Action::Mark:
        // No settling first: the time the file appears is the time the step before ended.
        return mark(step);
    case WalkStep::Action::Libraries:
        return libraries(step);
    case WalkStep::Action::Open:
        // The opener is set from outside through setScreenOpener. Without one there is nothing
        // that could turn a class name into a screen.
        if (!opener_)
            return platform::failure("this program opens no screen by name");
        MV_TRY(opener_(step.name));
        break;
    }
    // A reply that comes in while the screen settles may show a toast whose timer the settling would run out.
    std::function<bool()> nextShown;
    // Lets the settling end as soon as the view the next step waits for shows. Waits for a view to
    // go are left out: their test already holds when the view has not come up yet, and the
    // settling would end at once.
    if (next && waitsForView(*next) && !next->gone)
        nextShown = [this, next] { return waitIsOver(*next); };
    if (!driver_.settleUntil(nextShown))
        return platform::failure("the screen did not come to rest: " + driver_.lastError());
    return {};
}

// Returns the match with the query's index, or null. Matches on screen come before hidden ones,
// each group in the order of findViews. With one visible and two hidden matches, index 0 is the
// visible one and 1 the first hidden one, so callers that need visibility check it themselves.
std::shared_ptr<ui::View> WalkRunner::find(const ViewQuery& query) const {
    std::vector<std::shared_ptr<ui::View>> visible;
    std::vector<std::shared_ptr<ui::View>> hidden;
    std::shared_ptr<ui::View> landmark;
    // The first visible view with this text is the point distances are measured from. If there is
    // none the search fails, since falling back to plain order could pick a view far from the one
    // meant.
    if (!query.near.empty()) {
        for (auto& view : driver_.findViewsWithText(query.near))
            if (driver_.isVisibleOnScreen(view)) {
                landmark = view;
                break;
            }
        if (!landmark)
            return nullptr;
    }
    auto insideOne = [&](const ui::View& view) {
        // Starts at the superview, so a view does not count as being inside itself. Bases count
        // too: a class that derives from the one named will do.
        for (auto up = view.superview(); up; up = up->superview())
            if (isOfClass(*up, query.inside))
                return true;
        return false;
    };
    for (auto& view : driver_.findViews()) {
        if (!query.className.empty() && !isOfClass(*view, query.className))
            continue;
        if (!query.inside.empty() && !insideOne(*view))
            continue;
        if (!query.link.empty()) {
            if (!linkPointIn(view, query.link))
                continue;
        }
        // The whole text has to match, not a part of it. An empty text field also answers to its
        // placeholder, so "into": "Name" finds a field that shows "Name" as its hint, but no
        // longer once something has been typed.
        if (!query.text.empty()) {
            auto text = ui::TestDriver::textOf(*view);
            auto* field = dynamic_cast<const ui::TextField*>(view.get());
            bool matches =
                (text && *text == query.text) || (field && field->text().empty() && field->placeholder() == query.text);
            if (!matches)
                continue;
        }
        (driver_.isVisibleOnScreen(view) ? visible : hidden).push_back(view);
    }
    if (landmark) {
        // Nearest first by the centres in window points; what is not on screen is never near.
        auto centre = [](const ui::View& view) {
            auto frame = view.convertRectTo(view.bounds(), nullptr);
            return ui::Point{frame.midX(), frame.midY()};
        };
        const auto from = centre(*landmark);
        auto distance = [&](const std::shared_ptr<ui::View>& view) {
            auto at = centre(*view);
            return std::hypot(at.x - from.x, at.y - from.y);
        };
        // With a landmark centred at (50, 100), a field centred at (200, 100) is 150 away and one
        // at (200, 160) about 162, so the first gets index 0. The sort is stable, so views at
        // equal distance keep their order and an index does not waver between them.
        std::stable_sort(visible.begin(), visible.end(),
                         [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
        hidden.clear();
    }
    visible.insert(visible.end(), hidden.begin(), hidden.end());
    // An index past the last match gives null, which callers report like a view that was not
    // found.
    return query.index < visible.size() ? visible[query.index] : nullptr;
}

platform::Result<void> WalkRunner::tap(const WalkStep& step) {
    // A navigation refuses pushes while it moves, as a phone ignores a finger then: the walk waits for it, so a
    // tap right after "back" is not lost on a loaded machine.
    if (driver_.isNavigationMoving())
        driver_.settleUntil([&] { return !driver_.isNavigationMoving(); });
    auto view = find(step.view);
    if (!view)
        return platform::failure("no view shows " + step.view.describe());
    if (!step.view.link.empty()) {
        // A link covers only part of its label, so the tap goes to a point on the link itself,
        // converted from the label's points. This way has no second attempt like the loop below.
        auto at = linkPointIn(view, step.view.link);
        if (!at || !driver_.tap(view->convertPointTo(*at, nullptr)))
            return platform::failure(step.view.describe() + " cannot be tapped: " + driver_.lastError());
        return {};
    }
    // A list can reload under the finger (a message arriving moves its conversation up), and the finger then
    // lands on whatever row lies there now, as on a phone. The walk means the view it found: while that view
    // moved or was replaced by another showing the same, the finger is taken back and put down again.
    for (int attempt = 1;; ++attempt) {
        ui::Point at;
        if (!driver_.touchDown(view, &at))
            return platform::failure(step.view.describe() + " cannot be tapped: " + driver_.lastError());
        // Searched again with the finger down. The same view at the same touchable point means
        // nothing moved. Null means the view no longer matches, perhaps because the press changed
        // it; that is not taken as a move, and the tap is completed.
        auto now = find(step.view);
        const bool moved = now && (now != view || driver_.touchablePoint(now) != std::optional<ui::Point>(at));
        // On the third attempt the finger stays down whatever moved, so a list that never stops
        // changing cannot hold the walk up for good.
        if (!moved || attempt == 3)
            break;
        // Cancelled and not lifted, because a lift would complete a tap on the row that slid under
        // the finger.
        driver_.touchCancel();
        view = now;
    }
    if (!driver_.touchUp())
        return platform::failure(step.view.describe() + " cannot be tapped: " + driver_.lastError());
    return {};
}

// Gives a point on the link in the view's own points, or nothing when the view is not a label or
// shows no such link. As find() asks this of each candidate and waits search over and over, the
// outcome of the probing is remembered, failures included.
std::optional<ui::Point> WalkRunner::linkPointIn(const std::shared_ptr<ui::View>& view, const std::string& link) const {
    auto* label = dynamic_cast<const ui::Label*>(view.get());
    if (!label)
        return std::nullopt;
    const auto& attributed = label->attributedText();
    std::string text = attributed ? attributed->string() : std::string();
    const auto bounds = label->bounds();
    for (const auto& spot : linkSpots_)
        if (spot.label.lock() == view && spot.link == link && spot.width == bounds.width() &&
            spot.height == bounds.height() && spot.text == text)
            return spot.at;
    auto at = linkPoint(*label, link);
    // Keeps at most 32 outcomes and drops the oldest first. A dropped one costs another probing
    // and changes no result.
    if (linkSpots_.size() >= 32)
        linkSpots_.erase(linkSpots_.begin());
    linkSpots_.push_back({view, std::move(text), bounds.width(), bounds.height(), link, at});
    return at;
}

platform::Result<void> WalkRunner::type(const WalkStep& step) {
    std::shared_ptr<ui::View> input;
    // Without a target the text goes to the view that holds the focus, as after an earlier step
    // that tapped a field.
    if (step.view.text.empty() && step.view.className.empty()) {
        for (auto& view : driver_.findViews())
            if (view->isFirstResponder())
                input = view;
        if (!input)
            return platform::failure("no input has the focus (name one with \"into\")");
    } else {
        input = find(step.view);
        if (!input)
            return platform::failure("no view shows " + step.view.describe());
        // As a person types: a tap on the field first, through the screen's own hit testing, so a field that
        // does not take a tap (a form's background tap stealing it, a view over it) cannot be typed into.
        if (driver_.isNavigationMoving())
            driver_.settleUntil([&] { return !driver_.isNavigationMoving(); });
        if (!driver_.tap(input))
            return platform::failure(step.view.describe() + " cannot be tapped: " + driver_.lastError());
        // A tap can land and still leave the focus elsewhere. Typing on would then pass in a walk
        // where a person's keys would not reach this field.
        if (!input->isFirstResponder())
            return platform::failure(step.view.describe() + " does not take the focus when tapped");
    }
    if (!driver_.type(input, step.text))
        return platform::failure("typing was refused: " + driver_.lastError());
    return {};
}

platform::Result<void> WalkRunner::scroll(const WalkStep& step) {
    // Text already on screen counts as done and nothing moves. The visibility test matters, as a
    // view can hold the text while lying outside the visible part.
    if (auto shown = driver_.findViewWithText(step.text); shown && driver_.isVisibleOnScreen(shown))
        return {};
    std::vector<std::shared_ptr<ui::ScrollView>> candidates;
    if (!step.view.text.empty() || !step.view.className.empty()) {
        // The cast gives null both when find() found nothing and when it found a view that does
        // not scroll, so one message covers the two cases.
        auto scrollView = std::dynamic_pointer_cast<ui::ScrollView>(find(step.view));
        if (!scrollView)
            return platform::failure("no scroll view is " + step.view.describe());
        candidates.push_back(scrollView);
    } else {
        // The innermost (latest in the walk order) first: a list inside a page scrolls before the page.
        auto all = driver_.findViews<ui::ScrollView>();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (driver_.isVisibleOnScreen(*it))
                candidates.push_back(*it);
        if (candidates.empty())
            return platform::failure("no view shows " + inQuotes(step.text) + " and nothing on screen scrolls");
    }
    std::string reasons;
    for (auto& scrollView : candidates) {
        // The first candidate that brings the text up ends the step. The driver keeps only its
        // latest error, so each one is collected before the next attempt replaces it, and a
        // failure lists them in the order tried.
        if (driver_.scrollToText(scrollView, step.text))
            return {};
        reasons += (reasons.empty() ? "" : "; ") + driver_.lastError();
    }
    return platform::failure("scrolling did not bring " + inQuotes(step.text) + " on screen (" + reasons + ")");
}

platform::Result<void> WalkRunner::back() {
    auto window = driver_.window();
    // Starts an animated pop or dismissal and returns without waiting for it. The settling at the
    // end of runStep follows it through.
    if (!goBack(*window))
        return platform::failure("there is nothing to go back from");
    return {};
}

platform::Result<void> WalkRunner::shot(const WalkStep& step) {
    std::error_code error;
    // An existing folder is no error here, so each shot can ask for it and the walk needs no
    // preparation.
    std::filesystem::create_directories(outputFolder_, error);
    if (error)
        return platform::failure("cannot make the folder " + outputFolder_ + ": " + error.message());
    auto path = (std::filesystem::path(outputFolder_) / (step.name + ".png")).string();
    if (!driver_.savePng(path))
        return platform::failure("cannot write " + path + ": " + driver_.lastError());
    // Entered only after the picture was written, so the list that run() returns has no path of a
    // failed shot. A name used twice is listed twice.
    written_.push_back(path);
    return {};
}

// Tells a wait for a view from one for a file, an answer or the clock. runStep asks it about the
// current step and about the next one. A query by link alone counts, since find() can resolve it.
bool WalkRunner::waitsForView(const WalkStep& step) {
    return step.action == WalkStep::Action::Wait && step.file.empty() && step.answered.empty() &&
           !(step.view.text.empty() && step.view.className.empty() && step.view.link.empty());
}

bool WalkRunner::waitIsOver(const WalkStep& step) const {
    auto view = find(step.view);
    // Comparing with gone covers both kinds. A "for" wait is over when the view is visible; a
    // "gone" wait is over when it is not, whether it was removed or merely lies off screen.
    return (view && driver_.isVisibleOnScreen(view)) != step.gone;
}

platform::Result<void> WalkRunner::waitFor(const WalkStep& step) {
    auto shown = [&] { return waitIsOver(step); };
    // Replies of a service arrive from other threads in real time while the clock may be a manual one: take
    // them as they come, and let the clock run through what they set off (overlays, toasts, transitions).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(step.seconds));
    auto& loop = platform::RunLoop::main();
    // Each round looks, settles while looking, checks the deadline and then lets real time pass.
    // As the deadline comes after the settling, even a wait of 0 seconds gets one look and one
    // full settling before it fails.
    for (;;) {
        if (shown())
            return {};
        // Looked for at every step: a toast that comes in while the screen settles would be gone at its end.
        if (!driver_.settleUntil(shown))
            return platform::failure("the screen did not come to rest: " + driver_.lastError());
        if (shown())
            return {};
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            std::ostringstream seconds;
            seconds << step.seconds;
            return platform::failure(step.view.describe() +
                                     (step.gone ? " still shows after " : " did not show within ") + seconds.str() +
                                     " s");
        }
        // The loop takes the replies as they come; the screen is searched again only once a slice ran some work,
        // as a search lays out every label it reads and nothing else changes what the screen shows.
        const auto before = platform::loopWorkDoneOnThisThread();
        // Real time passes in slices of at most 0.05 s. The condition given to the loop is never
        // true, since testing for the view there would mean the very search this avoids. When the
        // time is used up the outer loop still takes a last look before it reports a failure.
        while (left > 0) {
            loop.runUntil([] { return false; }, std::min(left, 0.05));
            if (platform::loopWorkDoneOnThisThread() != before)
                break;
            left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        }
    }
}

platform::Result<void> WalkRunner::hold(const WalkStep& step) {
    auto view = find(step.view);
    if (!view)
        return platform::failure("no view shows " + step.view.describe());
    // The seconds become the length of the press, so they lie above 0 and at most at
    // kMaxHoldSeconds for a parsed step.
    if (!driver_.longPress(view, step.seconds))
        return platform::failure(step.view.describe() + " cannot be held: " + driver_.lastError());
    return {};
}

platform::Result<void> WalkRunner::waitForFile(const WalkStep& step) {
    const auto path = std::filesystem::path(outputFolder_) / step.file;
    // The overload with an error code returns false on an error instead of throwing, so a folder
    // that does not exist yet simply means the file is not there yet. A file left from an earlier
    // run ends the wait at once, before anything settles.
    auto there = [&] {
        std::error_code error;
        return std::filesystem::exists(path, error);
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(step.seconds));
    auto& loop = platform::RunLoop::main();
    // Meanwhile the program goes on as it would while someone looks at it: replies come in, the screen settles;
    // the clock moves only by what settling runs.
    while (!there()) {
        if (!driver_.settle())
            return platform::failure("the screen did not come to rest: " + driver_.lastError());
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            std::ostringstream seconds;
            seconds << step.seconds;
            return platform::failure(path.string() + " did not appear within " + seconds.str() + " s");
        }
        // Asking for the file is cheap, so unlike in waitFor the test itself goes to the loop and
        // can end a slice early. The limit of 0.05 s brings control back to settle the screen
        // between slices.
        loop.runUntil(there, std::min(left, 0.05));
    }
    return {};
}

// A person's wait: the clock moves while the program's requests come and go. It moves a second at a time, each
// second once the requests in flight have had their answers, so a request sent just before the wait or during it
// is answered as on a phone, not timed out by a jump no network keeps up with. Requests still out after the
// wait's grace of real time are left to their own time-outs.
platform::Result<void> WalkRunner::waitOnTheClock(double seconds) {
    // True when as many requests have ended as were sent, so a program that sends none is quiet
    // from the start and the seconds pass without a pause.
    auto quiet = [] {
        const auto counts = platform::HttpActivity::countsFor("");
        return counts.ended >= counts.sent;
    };
    // One grace for the whole wait, not one for each second. If a hanging request uses up the 30 s
    // during the first second of a long wait, the seconds left pass without pausing for replies.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(kRequestsGraceSeconds));
    auto& loop = platform::RunLoop::main();
    for (double left = seconds; left > 0;) {
        while (!quiet() && std::chrono::steady_clock::now() < deadline) {
            if (!driver_.settleUntil(quiet))
                return platform::failure("the screen did not come to rest: " + driver_.lastError());
            const double grace = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            // Settling may come to rest with a reply still out. Only then is real time spent, in
            // short slices, so that another thread can deliver it.
            if (!quiet() && grace > 0)
                loop.runUntil(quiet, std::min(grace, 0.05));
        }
        // 2.5 seconds pass as 1, 1 and 0.5. Requests sent by a timer in the first second are thus
        // seen by the pause before the second one. A wait of 0 does not enter the loop at all.
        const double step = std::min(left, 1.0);
        driver_.advanceAsOneInstant(step);
        left -= step;
    }
    return {};
}

platform::Result<void> WalkRunner::waitForAnswer(const WalkStep& step) {
    // Both halves are needed. With 12 requests sent before the latest action, the path's last send
    // must be number 13 or later, so an old answer does not count. And as many must have ended as
    // were sent, so a second request to the same path keeps the wait going until it has ended too.
    auto answered = [&] {
        const auto counts = platform::HttpActivity::countsFor(step.answered);
        return counts.lastSend > sendsBeforeAction_ && counts.ended == counts.sent;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(step.seconds));
    auto& loop = platform::RunLoop::main();
    // The answer comes in on the main run loop like any other; the screen goes on meanwhile.
    while (!answered()) {
        if (!driver_.settleUntil(answered))
            return platform::failure("the screen did not come to rest: " + driver_.lastError());
        if (answered())
            break;
        auto left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            // Read afresh for the message, which tells two cases apart: a request that is still
            // out, and one the latest action never sent.
            const auto counts = platform::HttpActivity::countsFor(step.answered);
            std::ostringstream out;
            out << "no answer to " << inQuotes(step.answered) << " within " << step.seconds << " s (" << counts.sent
                << " sent, " << counts.ended << " ended"
                << (counts.sent > 0 && counts.lastSend <= sendsBeforeAction_ ? ", none since the latest action" : "")
                << ")";
            return platform::failure(out.str());
        }
        loop.runUntil(answered, std::min(left, 0.05));
    }
    return {};
}

platform::Result<void> WalkRunner::mark(const WalkStep& step) {
    std::error_code error;
    // A folder that could not be made shows up just below, as a file that cannot be opened there.
    std::filesystem::create_directories(outputFolder_, error);
    const auto path = std::filesystem::path(outputFolder_) / step.name;
    // Opening is all it takes: the file is created, or emptied if it exists, and closed on return
    // with nothing in it. It does not enter written_, so it is not listed among the shots.
    std::ofstream file(path, std::ios::trunc);
    if (!file)
        return platform::failure("cannot write " + path.string());
    return {};
}

platform::Result<void> WalkRunner::libraries(const WalkStep& step) {
    std::ifstream maps("/proc/self/maps");
    if (!maps)
        return platform::failure("cannot read /proc/self/maps");
    // The path is the sixth field; a shared object is a file named *.so or *.so.N...
    std::set<std::string> objects;
    // An object is usually mapped in several pieces, each on a line of its own. The set keeps its
    // path once and in sorted order, so lists from two runs can be compared.
    for (std::string line; std::getline(maps, line);) {
        // Memory without a file behind it has no slash and is passed over. Cutting at the first
        // slash, and not at blanks, keeps paths with spaces whole: a line that ends in "42 /opt/my
        // app/liba.so.1" gives "/opt/my app/liba.so.1".
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        const auto name = std::filesystem::path(path).filename().string();
        // Only the file name is searched, so a folder with ".so" in its name does not bring in the
        // other files below it.
        if (name.find(".so") != std::string::npos)
            objects.insert(path);
    }
    std::error_code error;
    std::filesystem::create_directories(outputFolder_, error);
    const auto path = std::filesystem::path(outputFolder_) / step.name;
    std::ofstream file(path, std::ios::trunc);
    for (const auto& object : objects)
        file << object << "\n";
    // Flushing before the test brings out errors that buffering would hide until the file is
    // closed, such as a full disk. A file that did not open fails here as well.
    if (!file.flush())
        return platform::failure("cannot write " + path.string());
    return {};
}

platform::Result<void> WalkRunner::tab(const WalkStep& step) {
    std::shared_ptr<ui::TabBar> bar;
    // Bars that are not on screen, such as one under a presented screen, are passed over. If
    // several are visible, the last in the order of findViews is used.
    for (auto& candidate : driver_.findViews<ui::TabBar>())
        if (driver_.isVisibleOnScreen(candidate))
            bar = candidate;
    if (!bar)
        return platform::failure("no tab bar is on screen");
    // Tabs count from 0, so a bar with 4 of them takes 0 to 3. This test also keeps itemView from
    // being asked for a tab that does not exist.
    if (step.tab >= bar->items().size())
        return platform::failure("the tab bar has " + std::to_string(bar->items().size()) + " tabs");
    auto item = bar->itemView(step.tab);
    if (!item || !driver_.tap(item))
        return platform::failure("the tab cannot be tapped: " + driver_.lastError());
    return {};
}

// Lists the distinct visible texts for a failure message, at most limit of them. With a limit of
// 2, the texts A, B, A, C, C give "A", "B" and 2 more: repeats are recognised only among the texts
// kept, so C counts twice.
std::string WalkRunner::describeScreen(size_t limit) const {
    std::vector<std::string> texts;
    size_t more = 0;
    for (auto& view : driver_.findViews()) {
        auto text = ui::TestDriver::textOf(*view);
        if (!text || text->empty() || !driver_.isVisibleOnScreen(view))
            continue;
        if (std::find(texts.begin(), texts.end(), *text) != texts.end())
            continue;
        if (texts.size() == limit) {
            ++more;
            continue;
        }
        texts.push_back(*text);
    }
    if (texts.empty())
        return "no text";
    std::string out;
    for (auto& text : texts)
        out += (out.empty() ? "" : ", ") + inQuotes(text);
    if (more)
        out += " and " + std::to_string(more) + " more";
    return out;
}

// Loads and plays a walk on a driver the caller has already set up. No screen opener is passed to
// the runner, so an "open" step fails here.
platform::Result<std::vector<std::string>> runWalkFile(ui::TestDriver& driver, const std::string& walkPath,
                                                       const std::string& outputFolder) {
    MV_TRY_ASSIGN(const auto steps, loadWalk(walkPath));
    WalkRunner runner(driver, outputFolder);
    auto shots = runner.run(steps);
    // The path is put in front of failures of the run only; the messages of loadWalk already name
    // it.
    if (!shots.ok())
        return platform::failure(walkPath + ": " + shots.error().message);
    return std::move(shots).value();
}

} // namespace host
