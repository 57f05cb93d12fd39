#pragma once

#include <any>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Default is no curve chosen, which runs linear as on the platform; the others are the standard cubic béziers.
enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };
enum class FillMode { Removed, Forwards, Backwards, Both };

// A keyed layer animation, timed on the main run loop's clock. The model values stay what the view tree
// holds; the layer's presentation (what is drawn) interpolates the animated key paths between them: "opacity",
// "position" (.x, .y), "bounds" (.origin, .size, .size.width, .size.height), "backgroundColor", "transform"
// and its parts "transform.scale" (.x, .y), "transform.rotation" (.z) and "transform.translation" (.x, .y).
// Values are doubles, Point, Size, Rect, AffineTransform or Color as the key path reads; a value of another
// kind leaves the animation without effect. Transitions keep time only.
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

// Progress along the curve at the time fraction t (clamped to 0...1). Linear (and Default) is the identity;
// ease-in is (0.42, 0, 1, 1), ease-out (0, 0, 0.58, 1) and ease-in-ease-out (0.42, 0, 0.58, 1).
double timingFunctionValue(TimingFunction function, double t);

} // namespace ui
