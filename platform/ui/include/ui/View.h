#pragma once

#include "platform/KeyValueObserving.h"
#include "ui/AssociatedValues.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Layer.h"
#include "ui/Responder.h"

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class Window;
class GestureRecognizer;
class Event;

// Numbered as the platform numbers them.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Numbered as the platform numbers them.
enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionLayoutSubviews = 1 << 0,
    AnimationOptionAllowUserInteraction = 1 << 1,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionRepeat = 1 << 3,
    AnimationOptionAutoreverse = 1 << 4,
    AnimationOptionCurveEaseInOut = 0 << 16,
    AnimationOptionCurveEaseIn = 1 << 16,
    AnimationOptionCurveEaseOut = 2 << 16,
    AnimationOptionCurveLinear = 3 << 16,
    AnimationOptionTransitionNone = 0 << 20,
    AnimationOptionTransitionFlipFromLeft = 1 << 20,
    AnimationOptionTransitionFlipFromRight = 2 << 20,
    AnimationOptionTransitionCurlUp = 3 << 20,
    AnimationOptionTransitionCurlDown = 4 << 20,
    AnimationOptionTransitionCrossDissolve = 5 << 20,
    AnimationOptionTransitionFlipFromTop = 6 << 20,
    AnimationOptionTransitionFlipFromBottom = 7 << 20,
};

// Hears of each layout of one view's subviews (the controller whose root view it is).
class ViewLayoutObserver {
public:
    virtual ~ViewLayoutObserver() = default;
    virtual void viewWillLayoutSubviewsOf(View& /*view*/) {}
    virtual void viewDidLayoutSubviewsOf(View& /*view*/) {}
};

// Intrinsic sizes use this for a dimension the view has no opinion about.
inline constexpr double kViewNoIntrinsicMetric = -1;

// A node of the headless view tree. Always held by std::shared_ptr (use View::create or std::make_shared);
// a view owns its subviews and knows its superview without owning it. Main run loop only.
//
// Geometry is kept as the platform keeps it: centre (in the superview's bounds coordinates), bounds and a
// transform about the centre; frame is derived. Observable keys: "frame", "center", "bounds" (JSON objects
// {x, y, width, height} / {x, y}).
class View : public Responder,
             public platform::KeyValueObservable,
             public AssociatedValues,
             public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;

    template <class T = View, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // --- geometry ---
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    virtual void setCenter(Point center);
    const AffineTransform& transform() const { return transform_; }
    virtual void setTransform(const AffineTransform& transform);

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Off for views placed by constraints; the constraint solver reads it.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on) { translatesMask_ = on; }

    // --- appearance ---
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    virtual void setAlpha(double alpha);
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    virtual void setContentMode(ContentMode mode) { contentMode_ = mode; }
    // Its own tint, else the nearest ancestor's, else the system blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    virtual void tintColorDidChange() {}

    Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& layerRef() const { return layer_; }

    // --- identity and interaction ---
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    std::shared_ptr<View> viewWithTag(long tag);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    virtual void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

    // --- hierarchy ---
    // None while the superview is still inside its own constructor.
    std::shared_ptr<View> superview() const;
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window the view is in, or none.
    Window* window() const;
    std::shared_ptr<Window> windowRef() const;

    // Adding a view that already has a superview moves it.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    void exchangeSubviewAt(size_t index1, size_t index2);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // Hooks; the pointers are valid for the call only.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // Runs once after a registered layout has built the view and connected its outlets.
    virtual void awakeFromNib() {}

    // --- layout ---
    // Marks the view; a view in a window is laid out on the next turn of the main run loop.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out, before returning, the highest ancestor chain that needs it and then this subtree, parents
    // before children.
    void layoutIfNeeded();
    virtual void layoutSubviews();
    void setNeedsUpdateConstraints() { needsUpdateConstraints_ = true; }
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    void updateConstraintsIfNeeded();
    virtual void updateConstraints() {}

    // Default: the current bounds size.
    virtual Size sizeThatFits(Size size) const;
    // Resizes to sizeThatFits(bounds size), keeping the origin.
    virtual void sizeToFit();
    virtual Size intrinsicContentSize() const { return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();

    // A hook the constraint solver installs: it runs for each view during a layout pass, before the view's
    // layoutSubviews. One per process.
    using LayoutEngine = std::function<void(View&)>;
    static void setLayoutEngine(LayoutEngine engine);

    // --- coordinates ---
    // A null view means the coordinates of this view's window (its topmost ancestor).
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;
    // From this view's bounds coordinates to its topmost ancestor's.
    AffineTransform transformToRoot() const;

    // --- touches ---
    // The deepest visible, interactive view containing the point (in this view's coordinates). Views that are
    // hidden, below 0.01 alpha, or have interaction off are skipped with their subtrees.
    virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
    // Asked before a recognizer that the touch reached (on this view or an ancestor) begins. Controls say no
    // to recognizers of their ancestors that would steal their own taps.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& /*recognizer*/) { return true; }

    Responder* nextResponder() const override;
    // The controller whose root view this is takes the place of the superview as next responder; it sets
    // itself here and clears it when it goes.
    void setNextResponderOverride(Responder* responder) { nextResponderOverride_ = responder; }
    // Told before and after each layout of this view's subviews; not owned, cleared by its owner.
    void setLayoutObserver(ViewLayoutObserver* observer) { layoutObserver_ = observer; }
    ViewLayoutObserver* layoutObserver() const { return layoutObserver_; }
    // Resigns the focus held in this subtree; force resigns even when the responder would refuse.
    bool endEditing(bool force);

    // --- drawing ---
    // Custom content in bounds coordinates, drawn after the background and before the subviews.
    virtual void drawRect(cairo_t* /*cr*/, const Rect& /*rect*/) {}
    // Drawn in bounds coordinates above the subviews, inside the view's clip (scroll indicators).
    virtual void drawOverSubviews(cairo_t* /*cr*/, const Rect& /*rect*/) {}
    void setNeedsDisplay() { layer_->setNeedsDisplay(); }

    // --- animations ---
    // Model values change at once; completion(finished) runs on the main run loop when the clock reaches
    // delay + duration, or with false as soon as the animation is removed from a view it changed. With
    // animations off (or a duration of zero) the completion runs on the next turn of the loop with true.
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});
    static void transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                                   const std::function<void()>& animations,
                                   std::function<void(bool finished)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& actions);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Block animations started and not yet over; for tests and the drawing host.
    static size_t runningAnimationCount();

    // --- observation ---
    std::optional<nlohmann::json> valueForKey(const std::string& key) const override;

protected:
    // For subclasses whose geometry setters do more: update the stored values and run the usual
    // consequences (autoresizing, layout marks, observation notices).
    void applyGeometry(Point center, const Rect& bounds);

private:
    friend class Window;
    friend class Layer;
    void insertSubviewImpl(const std::shared_ptr<View>& view, size_t index);
    void detachFromSuperview(bool notify);
    void propagateWindow(Window* oldWindow, Window* newWindow, bool will);
    void resizeSubviews(Size oldSize);
    void autoresizeIn(Size oldSuperSize, Size newSuperSize);
    void layoutPass();
    void noteAnimatedChange(const char* key);
    void tintChanged();
    AffineTransform transformToSuperview() const;
    View* root() const;

    Point center_;
    Rect bounds_;
    AffineTransform transform_;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool translatesMask_ = true;

    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clearColor();
    bool opaque_ = true;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tintColor_;

    long tag_ = 0;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;

    View* superview_ = nullptr; // the superview owns this view; cleared when it lets go
    Responder* nextResponderOverride_ = nullptr;
    ViewLayoutObserver* layoutObserver_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::shared_ptr<Layer> layer_;

    bool needsLayout_ = true;
    bool needsUpdateConstraints_ = false;
    bool inLayout_ = false;
};

using ViewRef = std::shared_ptr<View>;

} // namespace ui
