/*
 * Turns property changes made inside an animations block into layer animations, and holds the
 * factories for explicit animations and the timing curves. While a block runs, noteAnimatedChange
 * records each changed property and its on-screen value in the list that the shared state points
 * to. Once the block returns, runAnimations reads the new values, builds one animation per change
 * and adds them to their layers. Each animation reports its stop to a common record, which calls
 * the completion after the last one. The state has no lock, and the public calls on View check for
 * the main loop.
 */
#include "ui/Animation.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/View.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ui {

std::shared_ptr<Animation> Animation::basic(std::string keyPath) {
    auto a = std::make_shared<Animation>();
    a->keyPath = std::move(keyPath);
    return a;
}

std::shared_ptr<Animation> Animation::keyframe(std::string keyPath) {
    auto a = basic(std::move(keyPath));
    a->kind = Kind::Keyframe;
    return a;
}

std::shared_ptr<Animation> Animation::group(std::vector<std::shared_ptr<Animation>> members) {
    auto a = std::make_shared<Animation>();
    a->kind = Kind::Group;
    a->animations = std::move(members);
    return a;
}

std::shared_ptr<Animation> Animation::transition(std::string type, std::string subtype) {
    auto a = std::make_shared<Animation>();
    a->kind = Kind::Transition;
    a->type = std::move(type);
    a->subtype = std::move(subtype);
    return a;
}

// Total running time, repeats, reversal and speed included. An effective duration of 0.5 that
// autoreverses, repeats 3 times and runs at speed 2 takes 0.5 * 2 * 3 / 2 = 1.5. A repeat count or
// speed of zero or less counts as 1.
double Animation::activeDuration() const {
    if (std::isinf(repeatCount))
        return kRepeatForever;
    double once = effectiveDuration() * (autoreverses ? 2 : 1);
    double repeats = repeatCount > 0 ? repeatCount : 1;
    return once * repeats / (speed > 0 ? speed : 1);
}

// --- curves ---

namespace {

// y on the cubic bézier from (0, 0) to (1, 1) with control points (x1, y1), (x2, y2), at the x given.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    // One axis of the curve at parameter u; the term for the start point is zero and drops out.
    // The x control points serve to find u, the y control points to read the result.
    auto coordinate = [](double p1, double p2, double u) {
        double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    // Derivative of coordinate with respect to u, which the Newton steps divide by.
    auto slope = [](double p1, double p2, double u) {
        double v = 1 - u;
        return 3 * v * v * p1 + 6 * v * u * (p2 - p1) + 3 * u * u * (1 - p2);
    };
    // Newton from x itself, then bisection where the slope is too flat to trust.
    double u = x;
    for (int i = 0; i < 8; ++i) {
        double error = coordinate(x1, x2, u) - x;
        if (std::abs(error) < 1e-9)
            return coordinate(y1, y2, u);
        double d = slope(x1, x2, u);
        if (std::abs(d) < 1e-6)
            break;
        u -= error / d;
    }
    // Halving the interval works because x only grows with u, which holds as long as x1 and x2 lie
    // between 0 and 1. Keep to that range when adding a curve.
    double lo = 0, hi = 1;
    u = x;
    for (int i = 0; i < 60; ++i) {
        double value = coordinate(x1, x2, u);
        if (std::abs(value - x) < 1e-9)
            break;
        (value < x ? lo : hi) = u;
        u = (lo + hi) / 2;
    }
    return coordinate(y1, y2, u);
}

} // namespace

double timingFunctionValue(TimingFunction function, double t) {
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1)
        return t;
    switch (function) {
    case TimingFunction::EaseIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case TimingFunction::EaseOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case TimingFunction::EaseInEaseOut:
        return cubicBezier(0.42, 0, 0.58, 1, t);
    case TimingFunction::Default:
    case TimingFunction::Linear:
        break;
    }
    return t;
}

// --- block animations ---

namespace {

// One animateWithDuration call: its completion runs once every layer animation it made has stopped.
struct BlockAnimation {
    std::function<void(bool)> completion;
    // Animations that have not yet reported their stop.
    size_t outstanding = 0;
    // Turns false for good once one animation stops unfinished, and is what the completion
    // receives.
    bool allFinished = true;
    // Set before the completion runs, so it cannot run twice.
    bool done = false;
};

// A property changed inside an animations block, with what the screen showed of it just before.
struct Change {
    std::weak_ptr<Layer> layer;
    std::string key;
    std::any from;
};

struct BlockState {
    bool enabled = true;
    // Changes noted while an animations block runs; null outside one or when animations are off.
    std::vector<Change>* changes = nullptr;
    // Weak, because the didStop closures of the animations own the block; an entry expires when
    // they are gone.
    std::vector<std::weak_ptr<BlockAnimation>> blocks;
};

BlockState& blockState() {
    static BlockState state;
    static std::once_flag registered;
    // Tests start with animations on.
    std::call_once(registered, [] {
        platform::SharedInstances::registerReset([] {
            blockState().enabled = true;
            blockState().blocks.clear();
        });
    });
    return state;
}

// With three animations the count goes 2, 1, 0, and only the last report runs the completion. One
// animation cut short is enough for it to get false.
void memberStopped(const std::shared_ptr<BlockAnimation>& block, bool finished) {
    if (block->done)
        return;
    block->allFinished = block->allFinished && finished;
    if (--block->outstanding > 0)
        return;
    block->done = true;
    if (block->completion)
        block->completion(block->allFinished);
}

// Handed to the main run loop instead of being called here, so callers that animate nothing do not
// have their completion run inside the animate call.
void postCompletion(std::function<void(bool)> completion) {
    if (completion)
        platform::RunLoop::main().post([completion = std::move(completion)] { completion(true); });
}

// The curve sits in bits 16 to 19 of the options: 2 << 16 gives EaseOut. Zero and values not
// listed give EaseInEaseOut.
TimingFunction curveOf(unsigned options) {
    switch ((options >> 16) & 0xF) {
    case 1:
        return TimingFunction::EaseIn;
    case 2:
        return TimingFunction::EaseOut;
    case 3:
        return TimingFunction::Linear;
    default:
        return TimingFunction::EaseInEaseOut;
    }
}

void runAnimations(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   std::function<void(bool)> completion, const std::shared_ptr<View>& transitionView) {
    auto& state = blockState();
    // With animations off, or neither duration nor delay, the changes simply take hold. The list
    // is set to null meanwhile, so an enclosing block does not pick them up and animate them. A
    // zero duration with a delay still takes the long way below.
    if (!state.enabled || (duration <= 0 && delay <= 0)) {
        auto saved = state.changes;
        state.changes = nullptr;
        if (animations)
            animations();
        state.changes = saved;
        postCompletion(std::move(completion));
        return;
    }

    std::vector<Change> changes;
    // A nested block gets a list of its own, so its changes follow its own duration and curve. The
    // outer list is put back afterwards for the rest of the outer block.
    auto saved = state.changes;
    state.changes = &changes;
    if (animations)
        animations();
    state.changes = saved;
    // Added whether or not the block changed anything, so a transition always has an animation for
    // its completion to wait on.
    if (transitionView)
        changes.push_back({transitionView->layerRef(), "transition", {}});

    if (changes.empty()) {
        // Nothing animatable changed: the platform reports completion at once.
        postCompletion(std::move(completion));
        return;
    }

    auto block = std::make_shared<BlockAnimation>();
    block->completion = std::move(completion);
    auto& blocks = state.blocks;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](auto& b) { return b.expired(); }), blocks.end());
    blocks.push_back(block);
    std::vector<std::pair<std::shared_ptr<Layer>, AnimationRef>> toAdd;
    for (auto& change : changes) {
        // The list holds layers weakly; one that was destroyed since its change is skipped.
        auto layer = change.layer.lock();
        if (!layer)
            continue;
        const auto& key = change.key;
        auto animation = key == "transition" ? Animation::transition("fade") : Animation::basic(key);
        if (key != "transition") {
            // From what was on screen, so a change in flight carries on from where it is.
            animation->fromValue = change.from;
            // The block has returned, so the model now holds the final value. The last argument
            // picks the model value here, where noteAnimatedChange asks for the one on screen.
            animation->toValue = detail::BlockAnimations::value(*layer, key, false);
        }
        // A duration of zero or less gets this far only with a positive delay; the change then
        // happens practically at once when the delay is over.
        animation->duration = duration > 0 ? duration : 1e-9;
        animation->beginTime = delay;
        // Waiting out the delay where it starts rather than at the new model value.
        if (delay > 0)
            animation->fillMode = FillMode::Backwards;
        animation->timingFunction = curveOf(options);
        animation->autoreverses = (options & AnimationOptionAutoreverse) != 0;
        if (options & AnimationOptionRepeat)
            animation->repeatCount = Animation::kRepeatForever;
        animation->didStop = [block](bool finished) { memberStopped(block, finished); };
        toAdd.emplace_back(layer, animation);
    }
    // Must be set before the first add. A stop reported while the count was still 0 would wrap the
    // unsigned value, and the completion would never run.
    block->outstanding = toAdd.size();
    if (toAdd.empty()) {
        block->done = true;
        postCompletion(std::move(block->completion));
        return;
    }
    for (auto& [layer, animation] : toAdd) {
        // Animations of one key add up rather than replace each other, as on the platform.
        std::string key = animation->kind == Animation::Kind::Transition ? "transition" : animation->keyPath;
        std::string unique = key;
        // A second opacity animation on a layer becomes opacity-2, a third opacity-3.
        for (int n = 2; layer->animationForKey(unique); ++n)
            unique = key + "-" + std::to_string(n);
        detail::BlockAnimations::add(*layer, animation, unique);
    }
}

} // namespace

// Has to be called before the new value shows on screen. Only the first change of a key on a layer
// is kept, so a property set twice in one block still starts from where it was before the block.
void View::noteAnimatedChange(const char* key) {
    auto* changes = blockState().changes;
    if (!changes)
        return;
    std::weak_ptr<Layer> layer = layer_;
    // Two weak pointers of which neither orders before the other share an owner, so this finds the
    // same layer without locking it.
    for (auto& change : *changes)
        if (change.key == key && !change.layer.owner_before(layer) && !layer.owner_before(change.layer))
            return;
    changes->push_back({layer, key, detail::BlockAnimations::value(*layer_, key, true)});
}

void View::animateWithDuration(double duration, double delay, unsigned options, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    MV_CHECK_MAIN_LOOP();
    runAnimations(duration, delay, options, animations, std::move(completion), nullptr);
}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    MV_CHECK_MAIN_LOOP();
    runAnimations(duration, 0, AnimationOptionNone, animations, std::move(completion), nullptr);
}

void View::transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                              const std::function<void()>& animations, std::function<void(bool)> completion) {
    MV_CHECK_MAIN_LOOP();
    runAnimations(duration, 0, options, animations, std::move(completion), view);
}

// Changes made in actions take hold directly, even inside an animations block. Both settings are
// put back afterwards, so a setAnimationsEnabled call within actions lasts only until they return.
void View::performWithoutAnimation(const std::function<void()>& actions) {
    MV_CHECK_MAIN_LOOP();
    auto& state = blockState();
    bool wasEnabled = state.enabled;
    auto saved = state.changes;
    state.enabled = false;
    state.changes = nullptr;
    if (actions)
        actions();
    state.enabled = wasEnabled;
    state.changes = saved;
}

void View::setAnimationsEnabled(bool enabled) {
    MV_CHECK_MAIN_LOOP();
    blockState().enabled = enabled;
}
bool View::areAnimationsEnabled() {
    MV_CHECK_MAIN_LOOP();
    return blockState().enabled;
}
// Expired entries are passed over here and cleared out when a later block is added. The done flag
// excludes blocks that have finished but are still referenced.
size_t View::runningAnimationCount() {
    MV_CHECK_MAIN_LOOP();
    size_t count = 0;
    for (auto& weak : blockState().blocks)
        if (auto block = weak.lock(); block && !block->done)
            ++count;
    return count;
}

} // namespace ui
