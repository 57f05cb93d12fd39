#pragma once

#include <any>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };
enum class FillMode { Removed, Forwards, Backwards, Both };

// A keyed layer animation. Nothing is interpolated on screen: the layer's model values are what the view
// tree holds; the animation only keeps time on the main run loop's clock and reports its start and stop.
class Animation {
public:
    enum class Kind { Basic, Keyframe, Group, Transition };

    static constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

    static std::shared_ptr<Animation> basic(std::string keyPath);
    static std::shared_ptr<Animation> keyframe(std::string keyPath);
    static std::shared_ptr<Animation> group(std::vector<std::shared_ptr<Animation>> animations);
    // A transition of the layer's contents, e.g. type "fade".
    static std::shared_ptr<Animation> transition(std::string type, std::string subtype = {});

    Kind kind = Kind::Basic;
    std::string keyPath;
    std::string type;    // transitions
    std::string subtype; // transitions

    double duration = 0;  // 0 means the platform default of 0.25 s
    double beginTime = 0; // delay after adding, in seconds
    double speed = 1;
    double repeatCount = 0; // kRepeatForever never stops on its own
    bool autoreverses = false;
    bool cumulative = false;
    bool additive = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    TimingFunction timingFunction = TimingFunction::Default;

    std::any fromValue;
    std::any toValue;
    std::any byValue;
    std::vector<std::any> values;                       // key-frame values
    std::vector<double> keyTimes;                       // key-frame times, fractions of the duration
    std::vector<std::shared_ptr<Animation>> animations; // group members

    std::function<void()> didStart;
    // finished is false when the animation was removed or replaced before its end.
    std::function<void(bool finished)> didStop;

    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    // From the moment it starts running (after beginTime) to its end; infinite for endless repeats.
    double activeDuration() const;
};

using AnimationRef = std::shared_ptr<Animation>;

} // namespace ui
