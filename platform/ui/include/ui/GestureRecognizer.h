#pragma once

#include "ui/Geometry.h"
#include "ui/Touch.h"

#include "platform/MainLoopChecker.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Timer;
}

namespace ui {

class View;
class GestureRecognizer;

// Numbered as the platform numbers them; Recognized is Ended.
enum class GestureRecognizerState { Possible = 0, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// Every operation has the platform's default answer, so leaving one out changes nothing.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer& /*recognizer*/, const Touch& /*touch*/) {
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer& /*recognizer*/,
                                                                GestureRecognizer& /*other*/) {
        return false;
    }
};

// Turns touches into a gesture and calls its actions: discrete gestures once when recognized, continuous
// ones on began, changed, ended and cancelled. When one recognizes, the others on the same touches that are
// still possible fail, unless a delegate lets them recognize together. Main run loop only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action) { addAction(std::move(action)); }
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;
    virtual ~GestureRecognizer();

    // Returns an id for removeAction.
    size_t addAction(Action action);
    void removeAction(size_t id);
    // The target is held weakly; the action is skipped once it is gone.
    template <class T> size_t addTarget(const std::shared_ptr<T>& target, void (T::*method)(GestureRecognizer&)) {
        MV_CHECK_MAIN_LOOP();
        std::weak_ptr<T> weak = target;
        return addActionFor(target.get(), [weak, method](GestureRecognizer& g) {
            if (auto t = weak.lock())
                ((*t).*method)(g);
        });
    }
    void removeTarget(const void* target);

    GestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    // Turning a recognizer off during a gesture cancels it.
    void setEnabled(bool enabled);
    View* view() const { return view_; }

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // This recognizer waits to recognize until the other has failed, and fails if the other recognizes.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of its touches (the last ones, after they ended). A null view means window coordinates.
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }

    // Subclasses: touch handling, and reset() to clear their state when a gesture is over.
    virtual void touchesBegan(const std::vector<Touch*>& touches);
    virtual void touchesMoved(const std::vector<Touch*>& touches);
    virtual void touchesEnded(const std::vector<Touch*>& touches);
    virtual void touchesCancelled(const std::vector<Touch*>& touches);
    virtual void reset() {}
    virtual bool isContinuous() const { return false; }

protected:
    // Moves the state machine; actions, failure requirements and exclusion are handled here.
    void setState(GestureRecognizerState state);
    const std::vector<std::weak_ptr<Touch>>& touches() const { return touches_; }

private:
    friend class View;
    friend class Window;
    struct ActionEntry {
        size_t id;
        const void* target;
        Action action;
    };
    size_t addActionFor(const void* target, Action action);
    void fireActions();
    bool shouldBegin();
    void recognizeNow(GestureRecognizerState state);
    void becomeFinal(GestureRecognizerState state);
    void dependencyFinished(GestureRecognizer& other, bool failed);
    void resetIfIdle();
    void attach(const std::shared_ptr<Touch>& touch);
    void detach(const Touch* touch);
    // Possible and not waiting on another recognizer, or in the middle of a continuous gesture.
    bool acceptsTouches() const;
    bool tracks(const Touch* touch) const;
    bool blocksDependents() const;

    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    View* view_ = nullptr;
    std::weak_ptr<GestureRecognizerDelegate> delegate_;
    std::vector<ActionEntry> actions_;
    size_t nextActionId_ = 1;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    std::vector<std::weak_ptr<Touch>> touches_;
    Point lastLocation_;
    // Recognition held back until required recognizers fail.
    bool pending_ = false;
    bool inPlay_ = false; // has seen a touch since its last reset
    GestureRecognizerState pendingState_ = GestureRecognizerState::Possible;
};

// Recognized when the required number of taps end within the allowable movement, each next tap starting
// within kMaximumTapInterval of the last one ending.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;
    using GestureRecognizer::GestureRecognizer;

    unsigned numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(unsigned taps) { tapsRequired_ = taps < 1 ? 1 : taps; }
    unsigned numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(unsigned touches) { touchesRequired_ = touches < 1 ? 1 : touches; }

    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void touchesCancelled(const std::vector<Touch*>& touches) override;
    void reset() override;
    ~TapGestureRecognizer() override;

private:
    void stopTimer();
    unsigned tapsRequired_ = 1;
    unsigned touchesRequired_ = 1;
    unsigned taps_ = 0;
    Point start_;
    std::shared_ptr<platform::Timer> timer_;
};

// Began once the finger has stayed down minimumPressDuration (on the main run loop's clock) within the
// allowable movement; then changed on moves and ended when the finger lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    double allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    bool isContinuous() const override { return true; }

    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void touchesCancelled(const std::vector<Touch*>& touches) override;
    void reset() override;
    ~LongPressGestureRecognizer() override;

private:
    void stopTimer();
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10;
    Point start_;
    std::shared_ptr<platform::Timer> timer_;
};

// Began once the finger has moved kHysteresis points; translation is measured from where the finger went
// down.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 10;
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }

    // In the view's coordinates (null: window), through its transforms.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second over the last move.
    Point velocityInView(const View* view) const;

    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void touchesCancelled(const std::vector<Touch*>& touches) override;
    void reset() override;

private:
    Point start_;    // window coordinates
    Point current_;  // window coordinates
    Point velocity_; // window coordinates per second
    double lastTime_ = 0;
};

// Two fingers: began once the distance between them has changed by kHysteresis points; scale is the distance
// now over the distance when the second finger came down. Ends when either finger lifts.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kHysteresis = 8;
    using GestureRecognizer::GestureRecognizer;
    bool isContinuous() const override { return true; }

    double scale() const { return scale_; }
    void setScale(double scale);

    void touchesBegan(const std::vector<Touch*>& touches) override;
    void touchesMoved(const std::vector<Touch*>& touches) override;
    void touchesEnded(const std::vector<Touch*>& touches) override;
    void touchesCancelled(const std::vector<Touch*>& touches) override;
    void reset() override;

private:
    // The distance between the first two fingers; nothing with fewer than two.
    std::optional<double> spread() const;
    double startSpread_ = 0;
    double scale_ = 1;
};

} // namespace ui
