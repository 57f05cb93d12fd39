#pragma once

#include "ui/CairoHandles.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// Numbered as the platform numbers them. A mirrored form flips the bitmap horizontally before the rotation.
enum class ImageOrientation {
    Up = 0,
    Down,
    Left,  // shown turned a quarter counter-clockwise
    Right, // shown turned a quarter clockwise
    UpMirrored,
    DownMirrored,
    LeftMirrored,
    RightMirrored,
};

enum class ImageResizingMode { Tile = 0, Stretch };

// Numbered as the platform numbers them. A template image is drawn as a shape in the tint colour: only its
// alpha counts. Automatic draws as the original in image views.
enum class ImageRenderingMode { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

// One pixel, not premultiplied.
struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
};

// An immutable bitmap with a scale (pixels per point) and an orientation, backed by a cairo ARGB32
// (premultiplied) image surface that the renderer can paint. Copies made by the operations below share the
// bitmap where they only change the scale, the orientation or the cap insets.
class Image {
public:
    using DrawFunction = std::function<void(cairo_t*)>;

    // The most pixels a decoded picture may have (a 48-megapixel camera fits).
    static constexpr int64_t kMaxPixelCount = 80'000'000;

    // PNG or JPEG bytes; nothing for anything else, truncated or broken data included, and nothing for a
    // picture of more pixels than kMaxPixelCount or than its bytes could carry. A JPEG's EXIF orientation
    // becomes the image's orientation; the bitmap stays as stored.
    static std::shared_ptr<Image> decode(std::string_view data, double scale = 1);
    // As decode, but a JPEG comes out at the smallest of libjpeg's scales (1/8, 2/8 … 1) that keeps at least
    // this fraction of its stored size along both sides: what a thumbnail needs, at a fraction of the cost.
    static std::shared_ptr<Image> decodeAtLeast(std::string_view data, double fraction, double scale = 1);
    // Reads "name@2x.png" / "name@3x.png" at scale 2 / 3, others at 1. Nothing when unreadable.
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path);
    // Takes a reference of its own on an ARGB32 image surface; nothing for any other surface.
    static std::shared_ptr<Image> withSurface(cairo_surface_t* surface, double scale = 1,
                                              ImageOrientation orientation = ImageOrientation::Up);
    // A bitmap of width × height pixels, row by row; nothing when the count does not match.
    static std::shared_ptr<Image> fromPixels(int width, int height, const std::vector<Rgba8>& pixels, double scale = 1);
    // An image of the size in points at the scale, filled with the colour.
    static std::shared_ptr<Image> withColor(const Color& color, Size size = {1, 1}, double scale = 1);
    // An image context: a transparent (or black, when opaque) bitmap of ceil(size × scale) pixels whose user
    // space is in points, origin top left. Nothing for an empty size.
    static std::shared_ptr<Image> draw(Size size, double scale, bool opaque, const DrawFunction& drawing);

    // Whether a picture of the size could be what `byteCount` bytes of PNG or JPEG hold: within the cairo's
    // sides and kMaxPixelCount, and not more pixels than its bytes could ever have carried (a bomb).
    static bool isBelievableSize(int64_t width, int64_t height, uint64_t byteCount);
    // The size of the first image in PNG or JPEG data, in stored pixels, read from its header only.
    static std::optional<Size> pixelSizeOfData(std::string_view data);
    // EXIF orientation values 1 to 8; any other value is up.
    static ImageOrientation orientationFromExif(int exif);
    static int exifFromOrientation(ImageOrientation orientation);
    static bool swapsSides(ImageOrientation orientation) {
        return orientation == ImageOrientation::Left || orientation == ImageOrientation::Right ||
               orientation == ImageOrientation::LeftMirrored || orientation == ImageOrientation::RightMirrored;
    }

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // In points, as shown: the sides are exchanged for the left and right orientations.
    Size size() const;
    double scale() const { return scale_; }
    ImageOrientation imageOrientation() const { return orientation_; }
    // The stored bitmap, before orientation.
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_.get(); }
    // Every pixel fully opaque.
    bool isOpaque() const;

    // In stored-bitmap coordinates; nothing outside the bitmap.
    std::optional<Rgba8> pixelAt(int x, int y) const;
    // As shown, after orientation, in pixels.
    std::optional<Rgba8> orientedPixelAt(int x, int y) const;

    // The same bitmap under another scale or orientation.
    std::shared_ptr<Image> withScale(double scale, ImageOrientation orientation) const;
    // The pixels redrawn upright; the image itself when already up.
    std::shared_ptr<Image> upright() const;
    // The oriented image redrawn into the size (points) at the scale.
    std::shared_ptr<Image> scaledTo(Size size, double scale = 1) const;
    // A rectangle of the stored bitmap, in pixels, clipped to it; the result is up-oriented at the same
    // scale. Nothing when nothing of the bitmap is left.
    std::shared_ptr<Image> cropped(const Rect& pixelRect) const;

    // Stretchable images: the caps (points) keep their size when drawn larger; the middle stretches or tiles.
    std::shared_ptr<Image> resizableWithCapInsets(const EdgeInsets& insets,
                                                  ImageResizingMode mode = ImageResizingMode::Stretch) const;
    // The older form: one stretchable column and row after the caps (zero: the middle of that side).
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    bool isResizable() const { return capInsets_ != EdgeInsets::zero(); }

    // The same bitmap drawn in another mode.
    std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;
    ImageRenderingMode renderingMode() const { return renderingMode_; }
    bool isTemplate() const { return renderingMode_ == ImageRenderingMode::AlwaysTemplate; }

    // Draws the oriented image into the rectangle (user space of the context), honouring cap insets.
    void drawInRect(cairo_t* cr, const Rect& rect, double alpha = 1) const;
    // The image's shape (its alpha, cap insets honoured) filled with the colour, as a template is drawn.
    void drawTintedInRect(cairo_t* cr, const Rect& rect, const Color& tint, double alpha = 1) const;
    void drawAtPoint(cairo_t* cr, Point point, double alpha = 1) const { drawInRect(cr, {point, size()}, alpha); }
    // Paints the stored bitmap (orientation ignored) through a transform from bitmap pixels to user space.
    void drawBitmap(cairo_t* cr, const AffineTransform& bitmapToUser, double alpha = 1) const;

    // The oriented pixels; nothing when encoding fails. Quality runs from 0 to 1.
    std::optional<std::string> pngData() const;
    std::optional<std::string> jpegData(double quality) const;

private:
    Image(CairoSurface surface, double scale, ImageOrientation orientation);

    CairoSurface surface_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    EdgeInsets capInsets_;
    ImageResizingMode resizingMode_ = ImageResizingMode::Stretch;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
};

using ImageRef = std::shared_ptr<Image>;

} // namespace ui
