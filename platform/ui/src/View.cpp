/*
 * Implements the view tree: geometry, order of subviews, deferred layout, coordinate conversion,
 * hit testing and focus release. Parents own their children through shared pointers, while
 * children point back with raw pointers that must be cleared whenever the tie ends. A frame is not
 * stored but derived from center, bounds and transform, and applyGeometry is where setters of
 * center and bounds meet. Changes mark a view as needing layout, and layoutPass later works down
 * from the top. Since callbacks may alter the tree, loops that run them walk a copy of the
 * subviews.
 */
#include "ui/View.h"

#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <algorithm>

namespace ui {

namespace {
View::LayoutEngine& layoutEngine() {
    // One engine serves all views. It starts out empty, and layoutPass skips it until one is set.
    static View::LayoutEngine engine;
    return engine;
}

nlohmann::json rectJson(const Rect& r) {
    return {{"x", r.origin.x}, {"y", r.origin.y}, {"width", r.size.width}, {"height", r.size.height}};
}

// Springs and struts on one axis: the growth is shared among the flexible parts in proportion to their
// current lengths (equally when they are all zero).
void distribute(double& margin1, double& length, double& margin2, bool flex1, bool flexLength, bool flex2,
                double delta) {
    int count = int(flex1) + int(flexLength) + int(flex2);
    if (count == 0 || delta == 0)
        return;
    // Flexible margins of 10 and 30 with a growth of 20 receive 5 and 15. A negative delta shrinks
    // them in the same proportion.
    double total = (flex1 ? margin1 : 0) + (flexLength ? length : 0) + (flex2 ? margin2 : 0);
    auto share = [&](double part) { return total > 0 ? delta * part / total : delta / count; };
    double d1 = flex1 ? share(margin1) : 0;
    double dl = flexLength ? share(length) : 0;
    double d2 = flex2 ? share(margin2) : 0;
    margin1 += d1;
    length += dl;
    margin2 += d2;
}
} // namespace

View::View() : layer_(std::make_shared<Layer>()) {
    // A raw back pointer, since the view owns the layer; the destructor has to clear it because
    // others may still hold the layer.
    layer_->view_ = this;
}

View::View(const Rect& frame) : View() {
    // The fields are written directly because nobody can observe the view yet. A frame of {10, 20,
    // 100, 50} gives the center (60, 45) and bounds of {0, 0, 100, 50}.
    center_ = frame.center();
    bounds_ = {0, 0, frame.size.width, frame.size.height};
}

View::~View() {
    // Children held elsewhere survive their parent and must not keep a dangling pointer. The test
    // spares a child that now belongs to another view.
    for (auto& sub : subviews_)
        if (sub->superview_ == this)
            sub->superview_ = nullptr;
    for (auto& recognizer : gestureRecognizers_)
        if (recognizer->view_ == this)
            recognizer->view_ = nullptr;
    layer_->view_ = nullptr;
    // The layer may outlive the view through a running animation; keep its last model values.
    layer_->bounds_ = bounds_;
    layer_->position_ = center_;
}

// --- geometry ---

Rect View::frame() const {
    MV_CHECK_MAIN_LOOP();
    if (transform_.isIdentity())
        return {center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
                bounds_.size.height};
    // The transform works around the center, so the bounds are first placed around zero. A 100 by
    // 50 view centered at (60, 45) and scaled by 2 gets the frame {-40, -5, 200, 100}.
    Rect local{-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height};
    return transform_.apply(local).offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& frame) {
    MV_CHECK_MAIN_LOOP();
    Size size = frame.size;
    // Only a pure scale with no zero factor can be undone by division. With a rotation or skew,
    // the frame's size goes into the bounds as it is. Scaled by 2, a frame width of 200 gives a
    // bounds width of 100; the absolute value covers mirrored views.
    if (!transform_.isIdentity() && transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
        // A scaled view keeps its scale: the bounds take the frame's size before scaling.
        size = {size.width / std::abs(transform_.a), size.height / std::abs(transform_.d)};
    }
    // Announced before applyGeometry, while the fields still hold the old values.
    noteAnimatedChange("position");
    noteAnimatedChange("bounds");
    // The bounds origin is kept, so a scrolled view does not jump when its frame changes.
    applyGeometry(frame.center(), {bounds_.origin, size});
}

void View::setBounds(const Rect& bounds) {
    MV_CHECK_MAIN_LOOP();
    noteAnimatedChange("bounds");
    applyGeometry(center_, bounds);
}

void View::setCenter(Point center) {
    MV_CHECK_MAIN_LOOP();
    noteAnimatedChange("position");
    applyGeometry(center, bounds_);
}

void View::setTransform(const AffineTransform& transform) {
    MV_CHECK_MAIN_LOOP();
    noteAnimatedChange("transform");
    // Read once, so willChange and didChange stay paired even if an observer is added or removed
    // in between. The frame is reported because it depends on the transform.
    bool observed = observationCount() > 0;
    if (observed)
        willChange("frame");
    transform_ = transform;
    if (observed)
        didChange("frame");
}

void View::applyGeometry(Point center, const Rect& bounds) {
    bool centerChanged = center != center_;
    bool boundsChanged = bounds != bounds_;
    // Equal values end here: no notifications and no new layout.
    if (!centerChanged && !boundsChanged)
        return;
    bool observed = observationCount() > 0;
    if (observed) {
        // The frame follows from both values, so its change encloses theirs: first to open here,
        // last to close below.
        willChange("frame");
        if (centerChanged)
            willChange("center");
        if (boundsChanged)
            willChange("bounds");
    }
    Size oldSize = bounds_.size;
    center_ = center;
    bounds_ = bounds;
    if (boundsChanged) {
        // A change of origin alone, as in scrolling, moves no subviews but still requests layout.
        // Resizing happens before the didChange calls, so observers find the subviews already
        // adjusted.
        if (oldSize != bounds_.size && autoresizesSubviews_)
            resizeSubviews(oldSize);
        setNeedsLayout();
    }
    if (observed) {
        if (boundsChanged)
            didChange("bounds");
        if (centerChanged)
            didChange("center");
        didChange("frame");
    }
}

void View::resizeSubviews(Size oldSize) {
    // Resizing a child can run observers that change subviews_, hence the copy and the test that
    // the child still belongs here.
    auto subviews = subviews_;
    for (auto& sub : subviews)
        if (sub->superview_ == this && sub->autoresizingMask_ != AutoresizingNone)
            sub->autoresizeIn(oldSize, bounds_.size);
}

void View::autoresizeIn(Size oldSuper, Size newSuper) {
    Rect f = frame();
    // The far margins come from the old parent size. For a child at x 10 with width 50 in a parent
    // growing from 100 to 140, right is 40; if only the width is flexible, it becomes 90 and both
    // margins stay.
    double left = f.origin.x, width = f.size.width, right = oldSuper.width - f.origin.x - f.size.width;
    double top = f.origin.y, height = f.size.height, bottom = oldSuper.height - f.origin.y - f.size.height;
    unsigned m = autoresizingMask_;
    distribute(left, width, right, m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth,
               m & AutoresizingFlexibleRightMargin, newSuper.width - oldSuper.width);
    distribute(top, height, bottom, m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight,
               m & AutoresizingFlexibleBottomMargin, newSuper.height - oldSuper.height);
    setFrame({left, top, width, height});
}

std::optional<nlohmann::json> View::valueForKey(const std::string& key) const {
    MV_CHECK_MAIN_LOOP();
    if (key == "frame")
        return rectJson(frame());
    if (key == "bounds")
        return rectJson(bounds_);
    if (key == "center")
        return nlohmann::json{{"x", center_.x}, {"y", center_.y}};
    return KeyValueObservable::valueForKey(key);
}

// --- appearance ---

void View::setHidden(bool hidden) {
    MV_CHECK_MAIN_LOOP();
    hidden_ = hidden;
}

void View::setAlpha(double alpha) {
    MV_CHECK_MAIN_LOOP();
    noteAnimatedChange("opacity");
    alpha_ = alpha;
}

void View::setBackgroundColor(const Color& color) {
    MV_CHECK_MAIN_LOOP();
    noteAnimatedChange("backgroundColor");
    backgroundColor_ = color;
}

Color View::tintColor() const {
    MV_CHECK_MAIN_LOOP();
    // The nearest tint wins, beginning with the view's own; without one up to the root, the system
    // blue is used.
    for (const View* v = this; v; v = v->superview_)
        if (v->tintColor_)
            return *v->tintColor_;
    return Color::systemBlueColor();
}

void View::setTintColor(std::optional<Color> color) {
    MV_CHECK_MAIN_LOOP();
    if (color == tintColor_)
        return;
    tintColor_ = color;
    tintChanged();
}

void View::tintChanged() {
    tintColorDidChange();
    auto subviews = subviews_;
    // A child with its own tint is unaffected, and so is everything below it that inherits from
    // it, so the walk stops there.
    for (auto& sub : subviews)
        if (!sub->tintColor_)
            sub->tintChanged();
}

// --- identity ---

std::shared_ptr<View> View::viewWithTag(long tag) {
    MV_CHECK_MAIN_LOOP();
    // The view itself is tested first, then each subview's whole branch in order, so the first
    // match in depth wins.
    if (tag_ == tag)
        return weak_from_this().lock();
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag))
            return found;
    return nullptr;
}

// --- hierarchy ---

std::shared_ptr<View> View::superview() const {
    MV_CHECK_MAIN_LOOP();
    // Also null for a parent that no shared_ptr owns or that is being destroyed, although
    // superview_ is set.
    return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

View* View::root() const {
    const View* v = this;
    while (v->superview_)
        v = v->superview_;
    return const_cast<View*>(v);
}

Window* View::window() const {
    MV_CHECK_MAIN_LOOP();
    // A view is in a window only if its topmost ancestor is one; a detached tree gives null.
    return dynamic_cast<Window*>(root());
}

std::shared_ptr<Window> View::windowRef() const {
    MV_CHECK_MAIN_LOOP();
    Window* w = window();
    return w ? weakFrom(w).lock() : nullptr;
}

bool View::isDescendantOfView(const View* view) const {
    MV_CHECK_MAIN_LOOP();
    if (!view)
        return false;
    // The walk starts at the view itself, so a view counts as its own descendant.
    // insertSubviewImpl relies on this to refuse adding a view to itself.
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

void View::addSubview(const std::shared_ptr<View>& view) {
    MV_CHECK_MAIN_LOOP();
    insertSubviewAt(view, subviews_.size());
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, size_t index) {
    MV_CHECK_MAIN_LOOP();
    insertSubviewImpl(view, index);
}

namespace {
// Index of sibling among subviews once view is taken out of them; npos when absent.
size_t indexWithout(const std::vector<std::shared_ptr<View>>& subviews, const View* sibling, const View* view) {
    // Counting as if view were already gone matches the insertion, which erases it first. In [A,
    // B, C], moving A above C finds index 1 for C, and inserting at 2 gives [B, C, A].
    size_t index = 0;
    for (auto& sub : subviews) {
        if (sub.get() == view)
            continue;
        if (sub.get() == sibling)
            return index;
        ++index;
    }
    return std::string::npos;
}
} // namespace

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    MV_CHECK_MAIN_LOOP();
    size_t index = indexWithout(subviews_, sibling.get(), view.get());
    // An unknown or null sibling puts the view in front of all others.
    insertSubviewImpl(view, index == std::string::npos ? subviews_.size() : index + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    MV_CHECK_MAIN_LOOP();
    size_t index = indexWithout(subviews_, sibling.get(), view.get());
    insertSubviewImpl(view, index == std::string::npos ? subviews_.size() : index);
}

void View::insertSubviewImpl(const std::shared_ptr<View>& view, size_t index) {
    MV_CHECK_MAIN_LOOP();
    // A view cannot hold itself or one of its ancestors: that would make a cycle.
    if (!view || isDescendantOfView(view.get()))
        return;
    // A move within the same parent only changes the order, so no hierarchy or window callbacks
    // run.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        // The argument may refer to the very list element being erased, so a copy is needed for
        // the insertion.
        auto keep = view;
        subviews_.erase(it);
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), keep);
        setNeedsLayout();
        return;
    }
    auto keep = view;
    Window* oldWindow = view->window();
    Window* newWindow = window();
    // The "will" callbacks run while the view still has its old parent and window.
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow)
        view->propagateWindow(oldWindow, newWindow, true);
    // Read after the callbacks, since they may have changed the parent. The old parent is told
    // while the view is still in its list.
    if (View* old = view->superview_) {
        old->willRemoveSubview(view.get());
        auto it = std::find(old->subviews_.begin(), old->subviews_.end(), view);
        if (it != old->subviews_.end())
            old->subviews_.erase(it);
        old->setNeedsLayout();
    }
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    // Set before the second propagation, so window() already gives the new window inside
    // didMoveToWindow.
    view->superview_ = this;
    if (oldWindow != newWindow)
        view->propagateWindow(oldWindow, newWindow, false);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    // An inherited tint may differ under the new parent; a view with its own tint is not affected.
    if (!view->tintColor_)
        view->tintChanged();
    // Marks both sides again now that the view is attached, so a window can schedule the layout
    // even if the view was marked earlier while detached.
    setNeedsLayout();
    view->setNeedsLayout();
}

void View::propagateWindow(Window* oldWindow, Window* newWindow, bool will) {
    (void)oldWindow;
    // Runs once before and once after the move, each time parents before children. Moving straight
    // to another window does not give up the focus.
    if (will) {
        // Leaving a window gives up the keyboard focus held in the subtree.
        if (!newWindow && isFirstResponder())
            resignFirstResponder();
        willMoveToWindow(newWindow);
    } else {
        didMoveToWindow();
    }
    auto subviews = subviews_;
    for (auto& sub : subviews)
        sub->propagateWindow(oldWindow, newWindow, will);
}

void View::removeFromSuperview() {
    MV_CHECK_MAIN_LOOP();
    View* old = superview_;
    if (!old)
        return;
    auto self = weak_from_this().lock(); // the superview may hold the last reference
    Window* oldWindow = window();
    // The removal callbacks come before any change, so superview and window can still be read in
    // them.
    old->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow)
        propagateWindow(oldWindow, nullptr, true);
    // Searched only after the callbacks, as they may have reordered the list and made an earlier
    // iterator invalid.
    auto it = std::find_if(old->subviews_.begin(), old->subviews_.end(),
                           [this](const std::shared_ptr<View>& v) { return v.get() == this; });
    std::shared_ptr<View> held;
    if (it != old->subviews_.end()) {
        held = *it;
        old->subviews_.erase(it);
    }
    // Cleared before the second propagation, so window() is already null in didMoveToWindow unless
    // the view is itself a window.
    superview_ = nullptr;
    old->setNeedsLayout();
    if (oldWindow)
        propagateWindow(oldWindow, nullptr, false);
    didMoveToSuperview();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    MV_CHECK_MAIN_LOOP();
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end())
        return;
    // The last subview is the front one. Rotating keeps the order of the rest: bringing B forward
    // in [A, B, C, D] gives [A, C, D, B].
    std::rotate(it, it + 1, subviews_.end());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    MV_CHECK_MAIN_LOOP();
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end())
        return;
    // The reverse move: sending C back in [A, B, C, D] gives [C, A, B, D].
    std::rotate(subviews_.begin(), it, it + 1);
}

void View::exchangeSubviewAt(size_t index1, size_t index2) {
    MV_CHECK_MAIN_LOOP();
    if (index1 >= subviews_.size() || index2 >= subviews_.size())
        return;
    std::swap(subviews_[index1], subviews_[index2]);
}

// --- layout ---

void View::setLayoutEngine(LayoutEngine engine) {
    MV_CHECK_MAIN_LOOP();
    layoutEngine() = std::move(engine);
}

void View::setNeedsLayout() {
    MV_CHECK_MAIN_LOOP();
    needsLayout_ = true;
    // Outside a window only the flag is kept; insertSubviewImpl calls this again once the view is
    // attached.
    if (Window* w = window())
        w->scheduleLayout();
}

void View::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
}

void View::updateConstraintsIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    // Children first: a parent's constraints may read what its children settled.
    auto subviews = subviews_;
    for (auto& sub : subviews)
        sub->updateConstraintsIfNeeded();
    if (needsUpdateConstraints_) {
        // Cleared first, so a request made inside updateConstraints is kept for the next pass.
        needsUpdateConstraints_ = false;
        updateConstraints();
    }
}

void View::layoutIfNeeded() {
    MV_CHECK_MAIN_LOOP();
    auto self = weak_from_this().lock();
    View* top = this;
    // A parent waiting for layout may still move or resize this view, so the pass begins at the
    // top of the unbroken chain of waiting parents. It stops at the first parent that is not
    // marked, even if one further up is.
    while (top->superview_ && top->superview_->needsLayout_)
        top = top->superview_;
    auto keepTop = top->weak_from_this().lock();
    // Constraints are settled first because the layout engine runs inside layoutPass.
    top->updateConstraintsIfNeeded();
    top->layoutPass();
}

void View::layoutPass() {
    if (needsLayout_ && !inLayout_) {
        // Cleared before the work, so a request made during layout stays for a later pass.
        // inLayout_ keeps a nested layoutIfNeeded from laying out this same view again.
        needsLayout_ = false;
        inLayout_ = true;
        if (layoutObserver_)
            layoutObserver_->viewWillLayoutSubviewsOf(*this);
        // The engine runs before layoutSubviews, so frames set by hand there have the last word.
        if (auto& engine = layoutEngine())
            engine(*this);
        layoutSubviews();
        if (layoutObserver_)
            layoutObserver_->viewDidLayoutSubviewsOf(*this);
        inLayout_ = false;
    }
    // Copied after layout, so views added by it are included. Children are visited even if this
    // view was clean, as a view deeper down may be marked alone.
    auto subviews = subviews_;
    for (auto& sub : subviews)
        if (sub->superview_ == this)
            sub->layoutPass();
}

Size View::sizeThatFits(Size) const {
    MV_CHECK_MAIN_LOOP();
    return bounds_.size;
}

void View::sizeToFit() {
    MV_CHECK_MAIN_LOOP();
    Size size = sizeThatFits(bounds_.size);
    Rect f = frame();
    // The frame's origin is kept, so the view grows to the right and downward and its center
    // moves.
    setFrame({f.origin, size});
}

void View::invalidateIntrinsicContentSize() {
    MV_CHECK_MAIN_LOOP();
    setNeedsLayout();
    // A container sized by its constrained content changes with it, up to the first view with a fixed frame.
    for (View* s = superview_; s; s = s->superview_) {
        // The view that stops the climb is marked too, because its content has to be arranged
        // again.
        s->setNeedsLayout();
        if (s->translatesMask_)
            break;
    }
}

// --- coordinates ---

AffineTransform View::transformToSuperview() const {
    // Moves the middle of the bounds to zero, applies the transform, then moves to the center.
    // With bounds of {0, 100, 50, 50} and the center (25, 25), the point (0, 100) becomes (-25,
    // -25) and then (0, 0), which is how a bounds origin scrolls the content.
    return AffineTransform::makeTranslation(-bounds_.origin.x - bounds_.size.width / 2,
                                            -bounds_.origin.y - bounds_.size.height / 2)
        .concat(transform_)
        .concat(AffineTransform::makeTranslation(center_.x, center_.y));
}

AffineTransform View::transformToRoot() const {
    MV_CHECK_MAIN_LOOP();
    AffineTransform m;
    // The root's own position is left out, so the result is in the root's inner coordinates and is
    // the identity for the root itself.
    for (const View* v = this; v->superview_; v = v->superview_)
        m = m.concat(v->transformToSuperview());
    return m;
}

Point View::convertPointTo(Point point, const View* view) const {
    MV_CHECK_MAIN_LOOP();
    if (view == this)
        return point;
    Point inRoot = transformToRoot().apply(point);
    // Both views must share a root for the result to have meaning. Without a target view, the
    // point stays in root coordinates.
    return view ? view->transformToRoot().inverted().apply(inRoot) : inRoot;
}

Point View::convertPointFrom(Point point, const View* view) const {
    MV_CHECK_MAIN_LOOP();
    if (view == this)
        return point;
    Point inRoot = view ? view->transformToRoot().apply(point) : point;
    return transformToRoot().inverted().apply(inRoot);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const {
    MV_CHECK_MAIN_LOOP();
    if (view == this)
        return rect;
    // The steps are joined into one matrix and applied once. Converting the rectangle to the root
    // first would enlarge it to an upright box there, even where two rotations cancel out.
    AffineTransform m = transformToRoot();
    if (view)
        m = m.concat(view->transformToRoot().inverted());
    return m.apply(rect);
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const {
    MV_CHECK_MAIN_LOOP();
    if (view == this)
        return rect;
    AffineTransform m = view ? view->transformToRoot() : AffineTransform();
    return m.concat(transformToRoot().inverted()).apply(rect);
}

// --- touches ---

bool View::pointInside(Point point, const Event*) const {
    MV_CHECK_MAIN_LOOP();
    return bounds_.contains(point);
}

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
    MV_CHECK_MAIN_LOOP();
    // Refusing here hides the whole branch from touches, not just this view.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01)
        return nullptr;
    // A subview reaching beyond its parent's bounds gets no touches in the part outside.
    if (!pointInside(point, event))
        return nullptr;
    auto subviews = subviews_;
    // Walks from the front to the back, so the subview drawn on top wins where several overlap.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        Point local = (*it)->transformToSuperview().inverted().apply(point);
        if (auto hit = (*it)->hitTest(local, event))
            return hit;
    }
    // No subview took the point, so it belongs to this view.
    return weak_from_this().lock();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    MV_CHECK_MAIN_LOOP();
    if (!recognizer)
        return;
    if (recognizer->view_ == this)
        return;
    // A recognizer belongs to one view at a time. The old view must let go first, since removal
    // clears the pointer that is set below.
    if (View* old = recognizer->view_)
        old->removeGestureRecognizer(recognizer);
    recognizer->view_ = this;
    gestureRecognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    MV_CHECK_MAIN_LOOP();
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end())
        return;
    // The argument may refer to the erased element, and the list may hold the last reference, yet
    // view_ is still to be cleared.
    auto keep = *it;
    gestureRecognizers_.erase(it);
    keep->view_ = nullptr;
}

Responder* View::nextResponder() const {
    MV_CHECK_MAIN_LOOP();
    if (nextResponderOverride_)
        return nextResponderOverride_;
    return superview_;
}

bool View::endEditing(bool force) {
    MV_CHECK_MAIN_LOOP();
    auto* focused = dynamic_cast<View*>(Responder::current());
    // Focus elsewhere is left alone; a focused view that is this one counts as inside.
    if (!focused || !focused->isDescendantOfView(this))
        return false;
    if (focused->resignFirstResponder())
        return true;
    if (force) {
        // The focus must be cleared before the call below: TextView's override ends its session
        // only if it finds itself no longer first responder.
        setCurrent(nullptr);
        focused->focusTakenAway();
        return true;
    }
    return false;
}

} // namespace ui
