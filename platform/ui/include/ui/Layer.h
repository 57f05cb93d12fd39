#pragma once

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <any>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;

namespace ui {

class View;
class Layer;

namespace detail {
// What View's block animations need of a layer beyond its public face.
struct BlockAnimations {
    // A property a view animates ("position", "bounds", "transform", "opacity", "backgroundColor"), as drawn
    // now or as the model holds it; nothing for another key.
    static std::any value(const Layer& layer, const std::string& key, bool presented);
    // Adds the animation; earlier block animations of the same property stop showing, since the new one
    // starts from what they showed, but still complete on time.
    static void add(Layer& layer, const AnimationRef& animation, const std::string& key);
};
} // namespace detail

// What is drawn of a layer at a moment: its model values with the running animations applied.
struct LayerPresentation {
    Rect bounds;
    Point position;
    AffineTransform transform;
    double opacity = 1;
    Color backgroundColor;

    // Derived as a view derives its frame.
    Rect frame() const;
};

// Where a layer's contents image goes in its bounds.
enum class ContentsGravity {
    Resize,
    ResizeAspect,
    ResizeAspectFill,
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

// The drawing side of a view, or a free layer added to one (a colour overlay, a line, a mask).
// A view's own layer reads and writes geometry, colour, opacity and visibility through its view; a free
// layer keeps them itself, in the coordinates of its superlayer's bounds.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer();

    // The view this layer belongs to, or none for a free layer.
    View* view() const { return view_; }

    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const;
    void setBounds(const Rect& bounds);
    Point position() const;
    void setPosition(Point position);
    AffineTransform affineTransform() const;
    void setAffineTransform(const AffineTransform& transform);
    Color backgroundColor() const;
    void setBackgroundColor(const Color& color);
    double opacity() const;
    void setOpacity(double opacity);
    bool isHidden() const;
    void setHidden(bool hidden);

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) { borderColor_ = color; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) { masksToBounds_ = masks; }

    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color) { shadowColor_ = color; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) { shadowRadius_ = radius; }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity) { shadowOpacity_ = opacity; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Free sublayers, drawn above the view's own content and below its subviews, in order.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void removeFromSuperlayer();

    // Only the mask's opaque parts of this layer show.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask) { mask_ = std::move(mask); }

    // An image shown as the layer's content, after the background and before custom drawing; as a mask, its
    // alpha is the shape that shows. With the resize gravity a stretchable image keeps its caps, and so does
    // any image when contentsCenter (unit coordinates of the image; whole image by default) marks a middle
    // part: only that part stretches.
    const ImageRef& contents() const { return contents_; }
    void setContents(ImageRef image) { contents_ = std::move(image); }
    ContentsGravity contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(ContentsGravity gravity) { contentsGravity_ = gravity; }
    Rect contentsCenter() const { return contentsCenter_; }
    void setContentsCenter(const Rect& unitRect) { contentsCenter_ = unitRect; }
    // Pixels of the contents per point, for the gravities that keep its size.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale > 0 ? scale : 1; }
    // Where the contents image lies in the bounds.
    Rect contentsRect() const;
    void drawContents(cairo_t* cr) const;

    // Custom content, drawn in bounds coordinates after the background. The view's own layer draws through
    // View::drawRect instead.
    virtual void drawInContext(cairo_t* /*cr*/) {}
    void setNeedsDisplay() { ++displayRequests_; }
    unsigned displayRequests() const { return displayRequests_; }

    // Keyed animations, kept on the main run loop's clock. Adding under a key in use stops the old one
    // (finished false); an empty key gets a fresh private one. The animation is copied, as the platform does.
    void addAnimation(const AnimationRef& animation, const std::string& key);
    AnimationRef animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    bool hasAnimations() const { return !animations_.empty(); }

    // The model values, and what the screen shows at the main run loop's time (or the given one): each running
    // animation, in the order added, interpolated on its curve over what the ones before it left.
    LayerPresentation modelValues() const;
    LayerPresentation presentation() const;
    LayerPresentation presentationAt(double time) const;

private:
    friend class View;
    friend struct detail::BlockAnimations;
    struct Running;
    void finishAnimation(const std::string& key, uint64_t serial);
    void stopAnimation(std::shared_ptr<Running> running, bool finished);

    View* view_ = nullptr;
    Rect bounds_;
    Point position_;
    AffineTransform transform_;
    Color backgroundColor_ = Color::clearColor();
    double opacity_ = 1;
    bool hidden_ = false;

    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    bool masksToBounds_ = false;
    Color shadowColor_ = Color::blackColor();
    Size shadowOffset_{0, -3};
    double shadowRadius_ = 3;
    double shadowOpacity_ = 0;
    std::string name_;

    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    std::shared_ptr<Layer> mask_;
    unsigned displayRequests_ = 0;
    ImageRef contents_;
    ContentsGravity contentsGravity_ = ContentsGravity::Resize;
    Rect contentsCenter_{0, 0, 1, 1};
    double contentsScale_ = 1;

    std::vector<std::pair<std::string, std::shared_ptr<Running>>> animations_;
    uint64_t nextSerial_ = 0;
};

using LayerRef = std::shared_ptr<Layer>;

} // namespace ui
