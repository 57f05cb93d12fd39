#include "ui/Layer.h"

#include "platform/RunLoop.h"
#include "ui/View.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

struct Layer::Running {
    std::string key;
    AnimationRef animation;
    uint64_t serial = 0;
    platform::TimerRef startTimer;
    platform::TimerRef endTimer;
    bool stopped = false;
};

Layer::~Layer() {
    // Whoever waits for these hears that they did not finish.
    auto running = std::move(animations_);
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
    Size natural{contents_->pixelWidth() / contentsScale_, contents_->pixelHeight() / contentsScale_};
    if (Image::swapsSides(contents_->imageOrientation()))
        natural = {natural.height, natural.width};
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
        image = image->resizableWithCapInsets(
            {unit.minY() * size.height, unit.minX() * size.width, (1 - unit.maxY()) * size.height,
             (1 - unit.maxX()) * size.width});
    }
    cairo_save(cr);
    Rect b = bounds();
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_clip(cr);
    image->drawInRect(cr, contentsRect());
    cairo_restore(cr);
}

// --- geometry and look; a view's layer is a window onto its view ---

Rect Layer::frame() const {
    if (view_)
        return view_->frame();
    Rect local{-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height};
    return transform_.apply(local).offsetBy(position_.x, position_.y);
}

void Layer::setFrame(const Rect& frame) {
    if (view_)
        return view_->setFrame(frame);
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
    for (auto up = superlayer_.lock(); up; up = up->superlayer_.lock())
        if (up == layer)
            return; // would make a cycle
    auto keep = layer;
    keep->removeFromSuperlayer();
    sublayers_.insert(sublayers_.begin() + static_cast<long>(std::min(index, sublayers_.size())), keep);
    keep->superlayer_ = weak_from_this();
}

void Layer::removeFromSuperlayer() {
    auto super = superlayer_.lock();
    if (!super)
        return;
    auto self = shared_from_this();
    auto& list = super->sublayers_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superlayer_.reset();
}

// --- animations ---

void Layer::addAnimation(const AnimationRef& animation, const std::string& key) {
    if (!animation)
        return;
    std::string actualKey = key.empty() ? "animation-" + std::to_string(nextSerial_) : key;
    removeAnimationForKey(actualKey);

    auto running = std::make_shared<Running>();
    running->key = actualKey;
    running->animation = std::make_shared<Animation>(*animation);
    running->serial = ++nextSerial_;
    animations_.emplace_back(actualKey, running);

    auto& loop = platform::RunLoop::main();
    std::weak_ptr<Layer> weak = weak_from_this();
    std::weak_ptr<Running> weakRunning = running;
    AnimationRef copy = running->animation;
    if (copy->didStart) {
        running->startTimer = loop.scheduleTimer(
            std::max(0.0, copy->beginTime), false,
            [weakRunning](platform::Timer&) {
                auto r = weakRunning.lock();
                if (r && !r->stopped && r->animation->didStart)
                    r->animation->didStart();
            },
            platform::RunLoopMode::Common);
    }
    double active = copy->activeDuration();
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
    auto it = std::find_if(animations_.begin(), animations_.end(),
                           [&](const auto& entry) { return entry.first == key && entry.second->serial == serial; });
    if (it == animations_.end())
        return;
    auto running = it->second;
    if (running->animation->removedOnCompletion)
        animations_.erase(it);
    stopAnimation(running, true);
}

void Layer::stopAnimation(std::shared_ptr<Running> running, bool finished) {
    if (running->stopped)
        return;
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

AnimationRef Layer::animationForKey(const std::string& key) const {
    for (auto& [k, running] : animations_)
        if (k == key)
            return running->animation;
    return nullptr;
}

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
    animations_.clear();
    for (auto& [key, entry] : running)
        stopAnimation(entry, false);
}

} // namespace ui
