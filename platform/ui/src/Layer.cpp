/*
 * Keeps a tree of layers with geometry, look and image contents, and works out what running
 * animations show at a given moment. Values come from the attached view when there is one,
 * otherwise from the layer's own fields. addAnimation() stores a copy with its start time and sets
 * timers that report start and end; the timers do not write property values. presentation() takes
 * the model values and runs the stored animations over them in the order they were added, so a
 * later one builds on or replaces what earlier ones gave. The model values stay untouched by this.
 */
#include "ui/Layer.h"

#include "platform/RunLoop.h"
#include "ui/View.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ui {

struct Layer::Running {
    std::string key;
    AnimationRef animation;
    // Tells this run apart from a later one under the same key, so that an old end timer cannot
    // finish its successor.
    uint64_t serial = 0;
    double beginAt = 0; // clock time its active part starts
    bool blockMade = false;
    // A newer block animation of the same property shows instead; this one still completes on time.
    bool superseded = false;
    platform::TimerRef startTimer;
    platform::TimerRef endTimer;
    // Set once by stopAnimation(), which then ignores further calls, so didStop is reported at
    // most once per run.
    bool stopped = false;
};

Layer::~Layer() {
    // Whoever waits for these hears that they did not finish.
    auto running = std::move(animations_);
    // The stop notices are posted with their own reference to the animation, so they can still run
    // after the layer is gone.
    for (auto& [key, entry] : running)
        stopAnimation(entry, false);
    for (auto& sub : sublayers_)
        sub->superlayer_.reset();
}

// --- contents ---

Rect Layer::contentsRect() const {
    Rect b = bounds();
    if (!contents_)
        return Rect::zero();
    // Pixels become layer units through the scale: 200 pixels at scale 2 are 100 units.
    // Orientations that swap the sides then exchange width and height.
    Size natural{contents_->pixelWidth() / contentsScale_, contents_->pixelHeight() / contentsScale_};
    if (Image::swapsSides(contents_->imageOrientation()))
        natural = {natural.height, natural.width};
    // fx and fy are the shares of the free space put before the image. An image 100 wide in bounds
    // 300 wide lands at x 0, 100 or 200 for 0, 0.5 and 1. When the image is larger the free space
    // is negative and it sticks out of the bounds.
    auto placed = [&](double fx, double fy) {
        return Rect{b.minX() + (b.width() - natural.width) * fx, b.minY() + (b.height() - natural.height) * fy,
                    natural.width, natural.height};
    };
    switch (contentsGravity_) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (natural.width <= 0 || natural.height <= 0)
            return b;
        double sx = b.width() / natural.width, sy = b.height() / natural.height;
        // The smaller factor fits the image inside, the larger covers the bounds. A 100 by 50
        // image in 200 by 200 has factors 2 and 4: aspect gives 200 by 100, aspect fill gives 400
        // by 200.
        double k = contentsGravity_ == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        Size size{natural.width * k, natural.height * k};
        return {b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height};
    }
    case ContentsGravity::Center:
        return placed(0.5, 0.5);
    case ContentsGravity::Top:
        return placed(0.5, 0);
    case ContentsGravity::Bottom:
        return placed(0.5, 1);
    case ContentsGravity::Left:
        return placed(0, 0.5);
    case ContentsGravity::Right:
        return placed(1, 0.5);
    case ContentsGravity::TopLeft:
        return placed(0, 0);
    case ContentsGravity::TopRight:
        return placed(1, 0);
    case ContentsGravity::BottomLeft:
        return placed(0, 1);
    case ContentsGravity::BottomRight:
        return placed(1, 1);
    }
    return b;
}

void Layer::drawContents(cairo_t* cr) const {
    if (!cr || !contents_)
        return;
    ImageRef image = contents_;
    Rect unit = contentsCenter_;
    if (contentsGravity_ == ContentsGravity::Resize && unit != Rect{0, 0, 1, 1}) {
        // The parts outside the centre rectangle become caps that keep their size.
        Size size = image->size();
        // The centre is given in fractions of the image, so the caps are its margins times the
        // size, in the order top, left, bottom, right. A centre of {0.25, 0.25, 0.5, 0.5} on a 40
        // by 40 image leaves caps of 10.
        image = image->resizableWithCapInsets({unit.minY() * size.height, unit.minX() * size.width,
                                               (1 - unit.maxY()) * size.height, (1 - unit.maxX()) * size.width});
    }
    cairo_save(cr);
    Rect b = bounds();
    // Clipping is needed because aspect fill and the unscaled placements can reach past the
    // bounds.
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_clip(cr);
    image->drawInRect(cr, contentsRect());
    cairo_restore(cr);
}

// --- geometry and look; a view's layer is a window onto its view ---

Rect Layer::frame() const {
    // With a view set, the accessors here return before touching the layer's own fields. Those
    // fields can then be out of date, so read values through the accessors or modelValues().
    if (view_)
        return view_->frame();
    // The rectangle is centred on the origin so that the transform turns and scales about the
    // layer's middle before the shift to position_. With no transform, a size of 100 by 50 at
    // position (200, 100) gives a frame from (150, 75).
    Rect local{-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height};
    return transform_.apply(local).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& frame) {
    if (view_)
        return view_->setFrame(frame);
    // The origin of bounds_ is left alone; a frame sets the size and the centre.
    position_ = frame.center();
    bounds_.size = frame.size;
}

Rect Layer::bounds() const {
    return view_ ? view_->bounds() : bounds_;
}
void Layer::setBounds(const Rect& bounds) {
    if (view_)
        return view_->setBounds(bounds);
    bounds_ = bounds;
}

Point Layer::position() const {
    return view_ ? view_->center() : position_;
}
void Layer::setPosition(Point position) {
    if (view_)
        return view_->setCenter(position);
    position_ = position;
}

AffineTransform Layer::affineTransform() const {
    return view_ ? view_->transform() : transform_;
}
void Layer::setAffineTransform(const AffineTransform& transform) {
    if (view_)
        return view_->setTransform(transform);
    transform_ = transform;
}

Color Layer::backgroundColor() const {
    return view_ ? view_->backgroundColor() : backgroundColor_;
}
void Layer::setBackgroundColor(const Color& color) {
    if (view_)
        return view_->setBackgroundColor(color);
    backgroundColor_ = color;
}

double Layer::opacity() const {
    return view_ ? view_->alpha() : opacity_;
}
void Layer::setOpacity(double opacity) {
    if (view_)
        return view_->setAlpha(opacity);
    opacity_ = opacity;
}

bool Layer::isHidden() const {
    return view_ ? view_->isHidden() : hidden_;
}
void Layer::setHidden(bool hidden) {
    if (view_)
        return view_->setHidden(hidden);
    hidden_ = hidden;
}

// --- sublayers ---

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    insertSublayer(layer, sublayers_.size());
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, size_t index) {
    if (!layer || layer.get() == this)
        return;
    // Walks up the ancestors, since adding one of them as a child would make the tree loop and the
    // shared pointers own each other.
    for (auto up = superlayer_.lock(); up; up = up->superlayer_.lock())
        if (up == layer)
            return; // would make a cycle
    // The argument may refer to an entry of a sublayer list that the removal below erases, so a
    // copy holds the layer through the move.
    auto keep = layer;
    keep->removeFromSuperlayer();
    // The index counts after the layer has left its old place: moving A to index 2 in A, B, C
    // gives B, C, A. Larger indexes append.
    sublayers_.insert(sublayers_.begin() + static_cast<long>(std::min(index, sublayers_.size())), keep);
    // The link upward is weak so that parent and child do not keep each other alive. It needs this
    // layer to be owned by a shared_ptr.
    keep->superlayer_ = weak_from_this();
}

void Layer::removeFromSuperlayer() {
    auto super = superlayer_.lock();
    if (!super)
        return;
    // The parent's list may hold the last owning reference, and superlayer_ is still written after
    // the erase.
    auto self = shared_from_this();
    auto& list = super->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superlayer_.reset();
}

// --- animations ---

void Layer::addAnimation(const AnimationRef& animation, const std::string& key) {
    if (!animation)
        return;
    // An empty key gets a name from the serial counter, so unnamed animations can run side by
    // side. A named one replaces the animation already under that key, which is told it did not
    // finish.
    std::string actualKey = key.empty() ? "animation-" + std::to_string(nextSerial_) : key;
    removeAnimationForKey(actualKey);

    auto running = std::make_shared<Running>();
    running->key = actualKey;
    // A copy is stored, so properties the caller sets on its own object afterwards do not alter
    // the running animation.
    running->animation = std::make_shared<Animation>(*animation);
    running->serial = ++nextSerial_;
    auto& loop = platform::RunLoop::main();
    running->beginAt = loop.now() + std::max(0.0, animation->beginTime);
    animations_.emplace_back(actualKey, running);

    // The timers hold weak references, so a pending one keeps neither the layer nor the running
    // record alive.
    std::weak_ptr<Layer> weak = weak_from_this();
    std::weak_ptr<Running> weakRunning = running;
    AnimationRef copy = running->animation;
    if (copy->didStart) {
        running->startTimer = loop.scheduleTimer(
            std::max(0.0, copy->beginTime), false,
            [weakRunning](platform::Timer&) {
                auto r = weakRunning.lock();
                // An animation stopped during its delay must not report a start.
                if (r && !r->stopped && r->animation->didStart)
                    r->animation->didStart();
            },
            platform::RunLoopMode::Common);
    }
    double active = copy->activeDuration();
    // An animation without a finite length gets no end timer and stays until it is removed.
    // Otherwise the timer covers delay plus active time: a delay of 1 and 0.5 active end after
    // 1.5.
    if (std::isfinite(active)) {
        uint64_t serial = running->serial;
        running->endTimer = loop.scheduleTimer(
            std::max(0.0, copy->beginTime) + active, false,
            [weak, actualKey, serial](platform::Timer&) {
                if (auto layer = weak.lock())
                    layer->finishAnimation(actualKey, serial);
            },
            platform::RunLoopMode::Common);
    }
}

void Layer::finishAnimation(const std::string& key, uint64_t serial) {
    // Both key and serial must match, because the key may by now belong to a newer animation.
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const auto& entry) { return entry.first == key && entry.second->serial == serial; });
    if (it == animations_.end())
        return;
    auto running = it->second;
    // The entry leaves the list before didStop runs, as the callback may add or remove animations
    // itself. One that is not removed on completion stays listed and can go on showing its value
    // through its fill mode.
    if (running->animation->removedOnCompletion)
        animations_.erase(it);
    stopAnimation(running, true);
}

// The record is taken by value so that it outlives changes to the list made by a callback.
void Layer::stopAnimation(std::shared_ptr<Running> running, bool finished) {
    if (running->stopped)
        return;
    // Set before the callback, so that a removal from inside didStop does not report a second
    // stop.
    running->stopped = true;
    if (running->startTimer)
        running->startTimer->invalidate();
    if (running->endTimer)
        running->endTimer->invalidate();
    auto animation = running->animation;
    if (!animation->didStop)
        return;
    if (finished) {
        animation->didStop(true);
    } else {
        // As on the platform, the stop of a removed animation is heard after the caller's turn.
        platform::RunLoop::main().post([animation] { animation->didStop(false); });
    }
}

// Returns the layer's own copy, so the pointer differs from the one given to addAnimation().
AnimationRef Layer::animationForKey(const std::string& key) const {
    for (auto& [k, running] : animations_)
        if (k == key)
            return running->animation;
    return nullptr;
}

// Keys come in the order of adding, which is also the order in which presentationAt() applies the
// animations.
std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, running] : animations_)
        keys.push_back(k);
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const auto& e) { return e.first == key; });
    if (it == animations_.end())
        return;
    auto running = it->second;
    animations_.erase(it);
    stopAnimation(running, false);
}

void Layer::removeAllAnimations() {
    auto running = std::move(animations_);
    // A moved-from container has no promised contents, so it is emptied explicitly.
    animations_.clear();
    for (auto& [key, entry] : running)
        stopAnimation(entry, false);
}

// --- presentation ---

namespace {

// A transform as scale, rotation, shear and translation, so that rotations interpolate as turns and not
// as shrinking matrices. Exact both ways: a = sx cos r, b = sx sin r, c = m cos r - sy sin r,
// d = m sin r + sy cos r.
struct TransformParts {
    double sx = 1, sy = 1, rotation = 0, shear = 0, tx = 0, ty = 0;
};

TransformParts decompose(const AffineTransform& t) {
    TransformParts p;
    p.tx = t.tx;
    p.ty = t.ty;
    p.sx = std::hypot(t.a, t.b);
    // Without a first column there is no angle to find and sx cannot be a divisor. Rotation stays
    // 0 and c and d are kept as shear and sy, which compose() returns unchanged.
    if (p.sx == 0) {
        p.shear = t.c;
        p.sy = t.d;
        return p;
    }
    p.rotation = std::atan2(t.b, t.a);
    double cosR = t.a / p.sx, sinR = t.b / p.sx;
    p.shear = t.c * cosR + t.d * sinR;
    // The determinant divided by sx carries the sign, so a mirrored transform gets a negative sy:
    // a = -1, d = 1 gives sx 1, half a turn and sy -1. Doubling with a quarter turn (a 0, b 2, c
    // -2, d 0) gives sx 2, sy 2 and no shear.
    p.sy = (t.a * t.d - t.b * t.c) / p.sx;
    return p;
}

AffineTransform compose(const TransformParts& p) {
    double cosR = std::cos(p.rotation), sinR = std::sin(p.rotation);
    return {p.sx * cosR, p.sx * sinR, p.shear * cosR - p.sy * sinR, p.shear * sinR + p.sy * cosR, p.tx, p.ty};
}

// An animated value: up to six components of one kind, so interpolation and sums are component-wise.
struct Value {
    enum class Kind { Number, Point, Size, Rect, Transform, Color } kind = Kind::Number;
    // The slot order is fixed by the helpers below, and keyPath() reads the slots back by the same
    // positions. Slots from n on stay zero.
    std::array<double, 6> c{};
    int n = 1;
};

Value number(double v) {
    return {Value::Kind::Number, {v}, 1};
}
Value pointValue(Point p) {
    return {Value::Kind::Point, {p.x, p.y}, 2};
}
Value sizeValue(Size s) {
    return {Value::Kind::Size, {s.width, s.height}, 2};
}
Value rectValue(const Rect& r) {
    return {Value::Kind::Rect, {r.origin.x, r.origin.y, r.size.width, r.size.height}, 4};
}
// The scales must stay in slots 0 and 1, where the additive step of applyProperty() multiplies
// them.
Value partsValue(const TransformParts& p) {
    return {Value::Kind::Transform, {p.sx, p.sy, p.rotation, p.shear, p.tx, p.ty}, 6};
}
Value colorValue(const Color& c) {
    return {Value::Kind::Color, {c.red, c.green, c.blue, c.alpha}, 4};
}

std::optional<Value> fromAny(const std::any& value) {
    if (!value.has_value())
        return std::nullopt;
    // The pointer form of any_cast matches the exact type and gives null otherwise. A number held
    // as, say, a long is therefore not recognised and ends as no value.
    if (auto* d = std::any_cast<double>(&value))
        return number(*d);
    if (auto* f = std::any_cast<float>(&value))
        return number(*f);
    if (auto* i = std::any_cast<int>(&value))
        return number(*i);
    if (auto* p = std::any_cast<Point>(&value))
        return pointValue(*p);
    if (auto* s = std::any_cast<Size>(&value))
        return sizeValue(*s);
    if (auto* r = std::any_cast<Rect>(&value))
        return rectValue(*r);
    if (auto* t = std::any_cast<AffineTransform>(&value))
        return partsValue(decompose(*t));
    if (auto* c = std::any_cast<Color>(&value))
        return colorValue(*c);
    return std::nullopt;
}

// Gives a + kb * b: kb 1 adds, -1 subtracts, and a cycle count adds that many steps. Both values
// must be of the same kind.
Value combine(const Value& a, const Value& b, double kb) {
    Value out = a;
    for (int i = 0; i < a.n; ++i)
        out.c[static_cast<size_t>(i)] += kb * b.c[static_cast<size_t>(i)];
    return out;
}

Value lerp(const Value& a, const Value& b, double t) {
    Value out = a;
    for (int i = 0; i < a.n; ++i) {
        auto k = static_cast<size_t>(i);
        out.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
    }
    return out;
}

// The presentation being built, with the transform kept in parts once an animation touches it.
struct PresentationState {
    LayerPresentation values;
    // Once set, these parts stand for the transform and values.transform is stale until
    // presentationAt() composes them again.
    std::optional<TransformParts> parts;

    TransformParts& transformParts() {
        // Split once and then shared, so several animations of the transform change the same
        // parts. An untouched transform is not split and keeps its exact numbers.
        if (!parts)
            parts = decompose(values.transform);
        return *parts;
    }
};

// Reads (value == nullptr) or writes one key path; false for a key path it does not know.
bool keyPath(PresentationState& state, const std::string& path, Value* read, const Value* write) {
    auto& v = state.values;
    // A write of the wrong kind leaves the field as it was but still returns true, because the
    // result tells whether the path is known.
    auto scalar = [&](double& field) {
        if (read)
            *read = number(field);
        else if (write->kind == Value::Kind::Number)
            field = write->c[0];
        return true;
    };
    if (path == "opacity")
        return scalar(v.opacity);
    if (path == "position") {
        if (read)
            *read = pointValue(v.position);
        else if (write->kind == Value::Kind::Point)
            v.position = {write->c[0], write->c[1]};
        return true;
    }
    if (path == "position.x")
        return scalar(v.position.x);
    if (path == "position.y")
        return scalar(v.position.y);
    if (path == "bounds") {
        if (read)
            *read = rectValue(v.bounds);
        else if (write->kind == Value::Kind::Rect)
            v.bounds = {write->c[0], write->c[1], write->c[2], write->c[3]};
        return true;
    }
    if (path == "bounds.origin") {
        if (read)
            *read = pointValue(v.bounds.origin);
        else if (write->kind == Value::Kind::Point)
            v.bounds.origin = {write->c[0], write->c[1]};
        return true;
    }
    if (path == "bounds.size") {
        if (read)
            *read = sizeValue(v.bounds.size);
        else if (write->kind == Value::Kind::Size)
            v.bounds.size = {write->c[0], write->c[1]};
        return true;
    }
    if (path == "bounds.size.width")
        return scalar(v.bounds.size.width);
    if (path == "bounds.size.height")
        return scalar(v.bounds.size.height);
    if (path == "backgroundColor") {
        if (read)
            *read = colorValue(v.backgroundColor);
        else if (write->kind == Value::Kind::Color)
            v.backgroundColor = {write->c[0], write->c[1], write->c[2], write->c[3]};
        return true;
    }
    if (path == "transform") {
        if (read) {
            *read = partsValue(state.transformParts());
        } else if (write->kind == Value::Kind::Transform) {
            // Replaces the whole set of parts, including what earlier animations wrote to the
            // scale, rotation or translation.
            state.parts = TransformParts{write->c[0], write->c[1], write->c[2], write->c[3], write->c[4], write->c[5]};
        }
        return true;
    }
    if (path.rfind("transform.", 0) != 0)
        return false;
    auto& p = state.transformParts();
    if (path == "transform.scale") {
        // One number has to stand for two scales, so reading gives their mean (1 and 3 read as 2)
        // and writing sets both.
        if (read)
            *read = number((p.sx + p.sy) / 2);
        else if (write->kind == Value::Kind::Number)
            p.sx = p.sy = write->c[0];
        return true;
    }
    if (path == "transform.scale.x")
        return scalar(p.sx);
    if (path == "transform.scale.y")
        return scalar(p.sy);
    if (path == "transform.rotation" || path == "transform.rotation.z")
        return scalar(p.rotation);
    // A translation is of kind Size, so an animation of it must give Size values; a Point is
    // turned down as the wrong kind.
    if (path == "transform.translation") {
        if (read)
            *read = sizeValue({p.tx, p.ty});
        else if (write->kind == Value::Kind::Size)
            p.tx = write->c[0], p.ty = write->c[1];
        return true;
    }
    if (path == "transform.translation.x")
        return scalar(p.tx);
    if (path == "transform.translation.y")
        return scalar(p.ty);
    return false;
}

// Where an animation stands at a local time: the eased fraction of its current cycle and how many cycles
// went before; none when it shows nothing then.
struct Sample {
    double progress = 0;
    double iteration = 0;
};

std::optional<Sample> sampleTiming(const Animation& a, double time, double defaultDuration) {
    // A duration that is not positive takes the caller's default: 0.25 from presentationAt(), or
    // the length of the enclosing group.
    double d = a.duration > 0 ? a.duration : defaultDuration;
    if (!(d > 0) || !std::isfinite(time))
        return std::nullopt;
    double tau = time * (a.speed > 0 ? a.speed : 1);
    // Playing back counts as part of the cycle: a duration of 1 with autoreverse has cycles of 2,
    // and a repeat count of 3 makes 6 active.
    double cycle = d * (a.autoreverses ? 2 : 1);
    double repeats = std::isinf(a.repeatCount) ? Animation::kRepeatForever : (a.repeatCount > 0 ? a.repeatCount : 1);
    double active = cycle * repeats;
    bool backwards = a.fillMode == FillMode::Backwards || a.fillMode == FillMode::Both;
    bool forwards = a.fillMode == FillMode::Forwards || a.fillMode == FillMode::Both;
    // Before the start there is nothing to show unless the fill reaches backwards, which holds the
    // first moment.
    if (tau < 0) {
        if (!backwards)
            return std::nullopt;
        tau = 0;
    }
    double iteration = 0, within = 0;
    if (tau >= active) {
        if (!forwards)
            return std::nullopt;
        iteration = std::floor(active / cycle);
        within = active - iteration * cycle;
        // A run that ends on a cycle boundary is held at the end of its last cycle, not at the
        // start of the next. Two cycles of 1 give iteration 2, within 0, which becomes iteration
        // 1, within 1. A count of 2.5 stays at iteration 2, within 0.5.
        if (within <= 0 && iteration > 0) {
            iteration -= 1;
            within = cycle;
        }
    } else {
        iteration = std::floor(tau / cycle);
        within = tau - iteration * cycle;
    }
    // The second half of an autoreversed cycle counts back down: with d 1 and cycle 2, within 1.5
    // gives 0.5.
    double fraction = a.autoreverses && within > d ? (cycle - within) / d : within / d;
    return Sample{timingFunctionValue(a.timingFunction, fraction), iteration};
}

void apply(const Animation& a, double time, double defaultDuration, PresentationState& state);

void applyProperty(const Animation& a, const Sample& s, PresentationState& state) {
    Value current;
    // The value read here includes what earlier animations did. It serves as the base for missing
    // ends and fixes the kind that the animation's own values must have.
    if (a.keyPath.empty() || !keyPath(state, a.keyPath, &current, nullptr))
        return;
    auto typed = [&](const std::any& any) -> std::optional<Value> {
        auto v = fromAny(any);
        if (v && v->kind != current.kind)
            return std::nullopt;
        return v;
    };
    Value start, end, value;
    if (a.kind == Animation::Kind::Keyframe) {
        std::vector<Value> values;
        // One unusable value drops the whole animation, since skipping it would shift the others
        // against their key times.
        for (const auto& any : a.values) {
            auto v = typed(any);
            if (!v)
                return;
            values.push_back(*v);
        }
        if (values.empty())
            return;
        start = values.front();
        end = values.back();
        size_t last = values.size() - 1;
        // Key times that fit (one per value, rising from 0 to 1), else evenly spread.
        bool timesFit = a.keyTimes.size() == values.size();
        for (size_t i = 0; timesFit && i < a.keyTimes.size(); ++i)
            timesFit = a.keyTimes[i] >= 0 && a.keyTimes[i] <= 1 && (i == 0 || a.keyTimes[i] >= a.keyTimes[i - 1]);
        // Evenly spread, three values fall at 0, 0.5 and 1. A single value gets time 0, which
        // avoids dividing by zero.
        auto timeOf = [&](size_t i) { return timesFit ? a.keyTimes[i] : last ? double(i) / double(last) : 0.0; };
        double p = s.progress;
        // This result stands when the progress lies past the last key time, for instance 0.9 with
        // times that end at 0.8.
        value = values.back();
        if (p <= timeOf(0)) {
            value = values.front();
        } else {
            for (size_t i = 0; i < last; ++i) {
                double t0 = timeOf(i), t1 = timeOf(i + 1);
                if (p <= t1) {
                    // With times 0, 0.5 and 1, progress 0.75 falls in the second span and gives
                    // the halfway point between the second and third values.
                    value = t1 > t0 ? lerp(values[i], values[i + 1], (p - t0) / (t1 - t0)) : values[i + 1];
                    break;
                }
            }
        }
    } else {
        auto from = typed(a.fromValue), to = typed(a.toValue), by = typed(a.byValue);
        // A value that is set but of the wrong kind cancels the animation; it is not treated as
        // left out.
        if ((a.fromValue.has_value() && !from) || (a.toValue.has_value() && !to) || (a.byValue.has_value() && !by))
            return;
        // Two given ends are used as they are, and a missing one comes from the offset or the
        // current value. An offset of 10 with an end of 50 starts at 40; an offset alone runs from
        // the current value to 10 above it. If both ends are given, the offset is ignored.
        if (from && to) {
            start = *from, end = *to;
        } else if (from && by) {
            start = *from, end = combine(*from, *by, 1);
        } else if (by && to) {
            start = combine(*to, *by, -1), end = *to;
        } else if (from) {
            start = *from, end = current;
        } else if (to) {
            start = current, end = *to;
        } else if (by) {
            start = current, end = combine(current, *by, 1);
        } else {
            return;
        }
        value = lerp(start, end, s.progress);
    }
    // Finished cycles add their full change: from 0 to 10, halfway through the third cycle, gives
    // 5 + 2 * 10 = 25.
    if (a.cumulative && s.iteration > 0)
        value = combine(value, combine(end, start, -1), s.iteration);
    if (a.additive) {
        Value sum = combine(current, value, 1);
        // A scale of 1 must leave the base as it is, so scales of 2 and 1.5 give 3, where a sum
        // would give 3.5. Rotation, shear and translation are added.
        if (current.kind == Value::Kind::Transform) { // scales multiply
            sum.c[0] = current.c[0] * value.c[0];
            sum.c[1] = current.c[1] * value.c[1];
        }
        value = sum;
    }
    // Written into the state and not the layer, so the next animation in the list reads this
    // result as its current value.
    keyPath(state, a.keyPath, nullptr, &value);
}

void apply(const Animation& a, double time, double defaultDuration, PresentationState& state) {
    // A transition changes no property value in this calculation.
    if (a.kind == Animation::Kind::Transition)
        return;
    auto sample = sampleTiming(a, time, defaultDuration);
    if (!sample)
        return;
    if (a.kind != Animation::Kind::Group) {
        applyProperty(a, *sample, state);
        return;
    }
    // Members run on the group's eased clock; one without a duration of its own lasts as long as the group.
    double d = a.duration > 0 ? a.duration : defaultDuration;
    // Easing, repeats and reversal of the group thus act on its members. Halfway through a group
    // of 2 the members' clock stands at 1, and one that begins at 0.25 is sampled at 0.75.
    double groupTime = sample->progress * d;
    for (const auto& member : a.animations)
        if (member && member.get() != &a)
            apply(*member, groupTime - std::max(0.0, member->beginTime), d, state);
}

} // namespace

// The result holds one of the types fromAny() reads, so it can serve as an end value of an
// animation. A key outside this list gives an empty result.
std::any detail::BlockAnimations::value(const Layer& layer, const std::string& key, bool presented) {
    LayerPresentation v = presented ? layer.presentation() : layer.modelValues();
    if (key == "position")
        return v.position;
    if (key == "bounds")
        return v.bounds;
    if (key == "transform")
        return v.transform;
    if (key == "opacity")
        return v.opacity;
    if (key == "backgroundColor")
        return v.backgroundColor;
    return {};
}

void detail::BlockAnimations::add(Layer& layer, const AnimationRef& animation, const std::string& key) {
    if (!animation)
        return;
    // Older ones are marked before the new one is added, so the new one is not marked as well.
    // They drop out of the presentation, but their end timers keep running.
    if (animation->kind == Animation::Kind::Basic)
        for (auto& [k, running] : layer.animations_)
            if (running->blockMade && running->animation->keyPath == animation->keyPath)
                running->superseded = true;
    layer.addAnimation(animation, key);
    // The flag is set by looking the key up again, so the key must not be empty: addAnimation()
    // would store the animation under a made-up name.
    for (auto& [k, running] : layer.animations_)
        if (k == key)
            running->blockMade = true;
}

// The same geometry as Layer::frame(), worked out from the values held here, so a frame in
// mid-animation can be asked for.
Rect LayerPresentation::frame() const {
    Rect local{-bounds.size.width / 2, -bounds.size.height / 2, bounds.size.width, bounds.size.height};
    if (transform.isIdentity())
        return local.offsetBy(position.x, position.y);
    return transform.apply(local).offsetBy(position.x, position.y);
}

LayerPresentation Layer::modelValues() const {
    if (view_)
        return {view_->bounds(), view_->center(), view_->transform(), view_->alpha(), view_->backgroundColor()};
    return {bounds_, position_, transform_, opacity_, backgroundColor_};
}

LayerPresentation Layer::presentation() const {
    // Without animations the model values are the answer and the clock is not needed.
    if (animations_.empty())
        return modelValues();
    return presentationAt(platform::RunLoop::main().now());
}

LayerPresentation Layer::presentationAt(double time) const {
    PresentationState state{modelValues(), std::nullopt};
    // The order matters: a plain animation overwrites what came before it on the same property,
    // while an additive one builds on it.
    for (const auto& [key, running] : animations_) {
        if (running->superseded)
            continue;
        apply(*running->animation, time - running->beginAt, 0.25, state);
    }
    // The parts are joined once, after the last animation has changed them.
    if (state.parts)
        state.values.transform = compose(*state.parts);
    // Additive or overshooting animations can leave the valid range: 0.8 plus 0.5 would be 1.3 and
    // is shown as 1.
    state.values.opacity = std::clamp(state.values.opacity, 0.0, 1.0);
    return state.values;
}

} // namespace ui
