/*
 * Turns PNG and JPEG bytes, raw pixels or drawing callbacks into Image objects, then draws,
 * derives, inspects and encodes them. An Image wraps one cairo ARGB32 surface of premultiplied
 * pixels, plus a scale in pixels per point and an orientation that is applied when drawing instead
 * of being baked into the pixels. Decoding picks a codec by signature and tests the claimed size
 * against the byte count before pixel memory is allocated. Copies made through withScale share the
 * surface by reference, so a change to its pixels would show in each of them. Code that touches
 * pixel bytes directly flushes the surface first and marks it dirty after writing.
 */
#include "ui/Image.h"

#include "ui/Exif.h"

#include "platform/Files.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace ui {

namespace {

// Cairo's own limit on image surfaces.
constexpr int kMaxSide = 32767;
// A flat picture compresses to some thousands of pixels a byte, never to tens of thousands.
constexpr uint64_t kMaxPixelsPerByte = 16384;

// Orientation as a transform from stored-bitmap pixels (W × H) to the shown image's pixels.
AffineTransform bitmapToShown(ImageOrientation orientation, double W, double H) {
    // The values are a, b, c, d, tx, ty with x' = a·x + c·y + tx and y' = b·x + d·y + ty. The
    // translation brings the turned or flipped bitmap back to start at (0, 0). For Right with W =
    // 4 and H = 3, the stored pixel centre (0.5, 0.5) lands on (2.5, 0.5), the top right of a 3 ×
    // 4 image.
    switch (orientation) {
    case ImageOrientation::Up:
        return {};
    case ImageOrientation::Down:
        return {-1, 0, 0, -1, W, H};
    case ImageOrientation::Left:
        return {0, -1, 1, 0, 0, W};
    case ImageOrientation::Right:
        return {0, 1, -1, 0, H, 0};
    case ImageOrientation::UpMirrored:
        return {-1, 0, 0, 1, W, 0};
    case ImageOrientation::DownMirrored:
        return {1, 0, 0, -1, 0, H};
    case ImageOrientation::LeftMirrored:
        return {0, 1, 1, 0, 0, 0};
    case ImageOrientation::RightMirrored:
        return {0, -1, -1, 0, H, W};
    }
    return {};
}

// Returns null for sides outside 1 to kMaxSide and when cairo cannot create the surface, so
// callers have one failure to test. A fresh surface starts out fully transparent.
CairoSurface newSurface(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports a failed creation through the status of the surface it returns, not through a
    // null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return surface;
}

// Adding 127 before the division rounds to nearest: c = 200 with a = 128 gives 25727 / 255 = 100.
uint8_t premultiply(uint8_t c, uint8_t a) {
    return static_cast<uint8_t>((c * a + 127) / 255);
}
// Undoes premultiply up to rounding: 100 with a = 128 gives 25564 / 128 = 199, not the original
// 200. Zero alpha has no colour to recover and yields 0, and the cap at 255 covers a colour byte
// larger than its alpha.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
    return a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Premultiplied ARGB32 words in memory are B, G, R, A on little-endian machines, as cairo stores them.
Rgba8 readPixel(const unsigned char* p) {
    uint32_t v;
    // Copying through memcpy puts no alignment or aliasing demands on the pixel pointer.
    std::memcpy(&v, p, 4);
    auto a = static_cast<uint8_t>(v >> 24);
    return {unpremultiply(static_cast<uint8_t>(v >> 16), a), unpremultiply(static_cast<uint8_t>(v >> 8), a),
            unpremultiply(static_cast<uint8_t>(v), a), a};
}

// Takes straight alpha and stores premultiplied, the reverse of readPixel; the alpha byte itself
// is written unchanged.
void writePixel(unsigned char* p, Rgba8 c) {
    uint32_t v = (uint32_t{c.a} << 24) | (uint32_t{premultiply(c.r, c.a)} << 16) |
                 (uint32_t{premultiply(c.g, c.a)} << 8) | premultiply(c.b, c.a);
    std::memcpy(p, &v, 4);
}

// The bytes 01 02 read as 513 when little is set and as 258 otherwise. The caller must have made
// sure that both bytes exist.
uint32_t readU16(const unsigned char* p, bool little) {
    return little ? uint32_t(p[0]) | uint32_t(p[1]) << 8 : uint32_t(p[0]) << 8 | uint32_t(p[1]);
}
// Built from two 16-bit halves, with the second half on top in little-endian order and the first
// half on top otherwise. Four bytes must be readable at p.
uint32_t readU32(const unsigned char* p, bool little) {
    return little ? readU16(p, true) | readU16(p + 2, true) << 16 : readU16(p, false) << 16 | readU16(p + 2, false);
}

// --- JPEG ---

struct JpegError {
    // Must stay the first member: the callbacks get only a pointer to the manager and cast it back
    // to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // Set by jpegMessage while decoding goes on, and looked at by decodeJpeg once the last row is
    // done.
    bool truncated;
};

// libjpeg requires that error_exit does not return. The jump goes to the setjmp of the function
// that prepared this error, and the decoder also calls this for its own rejections so that all of
// them share one cleanup path.
[[noreturn]] void jpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Quiet: bad input is an answer, not a log line. A premature end counts as a failure.
void jpegMessage(j_common_ptr cinfo, int level) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    // Negative levels are warnings. libjpeg carries on after running out of data and fills in the
    // rest, so the event has to be remembered here or a cut-off file would pass as a whole
    // picture.
    if (level < 0 && error->manager.msg_code == JWRN_JPEG_EOF)
        error->truncated = true;
}

// jpeg_std_error fills in the whole manager, so the two callbacks have to be replaced after it.
// The caller still has to call setjmp before any libjpeg call that can fail.
void prepareError(JpegError& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegMessage;
    error.truncated = false;
}

// Nothing on failure. Kept free of objects with destructors: libjpeg leaves through longjmp. Decoded at
// eighths/8 of the stored size (1 to 8).
cairo_surface_t* decodeJpeg(const unsigned char* data, size_t size, int* exif, unsigned eighths) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    prepareError(error);
    cinfo.err = &error.manager;
    // Volatile because it is assigned after setjmp and read after longjmp; a plain local would
    // have an indeterminate value there and the surface could leak.
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    // Markers are dropped unless asked for before the header is read. The 0xFFFF limit is large
    // enough to keep an APP1 segment whole.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
        jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    *exif = 1;
    // The first APP1 marker settles the orientation; later ones are not looked at. Without one,
    // the value stays 1, which means upright.
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) {
            *exif = readExif({reinterpret_cast<const char*>(marker->data), marker->data_length}).orientation;
            break;
        }
    // The test uses the full stored size, even when a reduced decode was asked for, and comes
    // before jpeg_start_decompress and the surface allocate memory for pixels.
    if (!Image::isBelievableSize(cinfo.image_width, cinfo.image_height, size))
        jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    // libjpeg does not convert CMYK or YCCK to RGB, so those files come out as CMYK and are
    // converted by hand below. Everything else is decoded as BGRA directly into cairo's rows; JPEG
    // is opaque, so no premultiplying is needed.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // libjpeg scales while it decodes, at a fraction of the cost of the whole bitmap.
    cinfo.scale_num = std::clamp(eighths, 1u, 8u);
    cinfo.scale_denom = 8;
    // This call settles output_width and output_height, so the surface can only be made after it.
    // With eighths = 4, a 4000 × 3000 file gives 2000 × 1500.
    jpeg_start_decompress(&cinfo);
    // Ownership is released to the raw pointer because a longjmp would skip the smart pointer's
    // destructor; from here on the setjmp branch destroys the surface.
    surface = newSurface(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height)).release();
    if (!surface)
        jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The scratch row comes from libjpeg's own pool, so it is released along with cinfo on success
    // and on failure alike.
    JSAMPARRAY scratch = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                           cinfo.output_width * 4, 1)
                              : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = pixels + static_cast<size_t>(cinfo.output_scanline) * stride;
        JSAMPROW target = cmyk ? scratch[0] : row;
        // Each call advances output_scanline, which drives the loop. A return other than 1 means
        // no progress, and without this exit the loop would never end.
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1)
            jpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
        if (cmyk) {
            // Photoshop writes inverted CMYK, which is what these files nearly always are.
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                // Inverted means that 255 stands for no ink, so each channel is just the product
                // with k: 255 and 255 give 255, while 128 and 128 give 16384 / 255 = 64. Yellow
                // supplies blue, magenta green and cyan red, in cairo's byte order.
                const unsigned char* s = scratch[0] + x * 4;
                auto k = s[3];
                row[x * 4 + 0] = static_cast<unsigned char>(s[2] * k / 255);
                row[x * 4 + 1] = static_cast<unsigned char>(s[1] * k / 255);
                row[x * 4 + 2] = static_cast<unsigned char>(s[0] * k / 255);
                row[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Checked only now because the warning can arrive during any of the reads above. The error
    // struct outlives cinfo, so reading the flag after the destroy is fine.
    if (error.truncated) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The pixels were written behind cairo's back, so cairo must be told to drop anything it has
    // cached for this surface.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Reads the header alone, without decoding pixels. The sides are those of the stored bitmap,
// before any Exif orientation, and are left untouched when libjpeg bails out through the jump.
bool jpegHeaderSize(const unsigned char* data, size_t size, int* width, int* height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    prepareError(error);
    cinfo.err = &error.manager;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    *width = static_cast<int>(cinfo.image_width);
    *height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// Rows of R, G, B from the premultiplied pixels: transparency reads as black, as the platform flattens it.
bool encodeJpeg(cairo_surface_t* surface, int quality, unsigned char** out, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JpegError error;
    prepareError(error);
    cinfo.err = &error.manager;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With a null *out and zero size, libjpeg allocates the buffer itself and the caller has to
    // release it with free. Both outputs are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(cairo_image_surface_get_width(surface));
    cinfo.image_height = static_cast<JDIMENSION>(cairo_image_surface_get_height(surface));
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that must be set first. They also reset the
    // quantisation tables, so the quality has to follow them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    JSAMPARRAY row =
        (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.image_width * 3, 1);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned char* source = pixels + static_cast<size_t>(cinfo.next_scanline) * stride;
        for (JDIMENSION x = 0; x < cinfo.image_width; ++x) {
            // Cairo keeps blue in byte 0 and red in byte 2, so the order is swapped here; the
            // alpha in byte 3 is skipped.
            row[0][x * 3 + 0] = source[x * 4 + 2];
            row[0][x * 3 + 1] = source[x * 4 + 1];
            row[0][x * 3 + 2] = source[x * 4 + 0];
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// --- PNG ---

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// Lets libpng convert whatever the file holds to 8-bit BGRA with straight alpha, written into the
// cairo surface itself, and then premultiplies in place.
CairoSurface decodePng(const unsigned char* data, size_t size) {
    png_image image;
    // libpng's simplified interface expects everything but the version to be zero at the start.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size))
        return nullptr;
    if (!Image::isBelievableSize(image.width, image.height, size)) {
        // Once the begin call has succeeded the struct owns libpng memory, so each early exit has
        // to free it.
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;
    CairoSurface surface = newSurface(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!surface) {
        png_image_free(&image);
        return nullptr;
    }
    cairo_surface_flush(surface.get());
    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    // For 8-bit formats the stride counts bytes, so cairo's value fits as it is. No background
    // colour is needed because the output keeps its alpha.
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    for (int y = 0; y < static_cast<int>(image.height); ++y) {
        unsigned char* row = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < static_cast<int>(image.width); ++x) {
            unsigned char* p = row + x * 4;
            // Alpha in p[3] is never changed, so the three channels can be done in any order.
            p[0] = premultiply(p[0], p[3]);
            p[1] = premultiply(p[1], p[3]);
            p[2] = premultiply(p[2], p[3]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The length is tested first, so memcmp never reads past the end of short or empty data.
bool hasPrefix(std::string_view data, const unsigned char* prefix, size_t n) {
    return data.size() >= n && std::memcmp(data.data(), prefix, n) == 0;
}

const unsigned char* bytes(std::string_view data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

} // namespace

// --- making images ---

Image::Image(CairoSurface surface, double scale, ImageOrientation orientation)
    : surface_(std::move(surface)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

Image::~Image() = default;

// A fraction of 1 means all eight eighths, which is full size.
std::shared_ptr<Image> Image::decode(std::string_view data, double scale) {
    return decodeAtLeast(data, 1, scale);
}

// Decodes a JPEG at the smallest number of eighths that is not below fraction: 0.3 gives ceil(2.4)
// = 3, so 3/8 of each side. Zero, negative and non-finite fractions give the full size, as do
// fractions above 1. PNG data ignores the fraction. The scale is not adjusted, so size() reports
// the reduced picture.
std::shared_ptr<Image> Image::decodeAtLeast(std::string_view data, double fraction, double scale) {
    unsigned eighths = 8;
    if (std::isfinite(fraction) && fraction > 0)
        eighths = static_cast<unsigned>(std::clamp(std::ceil(fraction * 8 - 1e-9), 1.0, 8.0));
    CairoSurface surface;
    // PNG data leaves this at 1, so it decodes as Up.
    int exif = 1;
    if (hasPrefix(data, kPngSignature, sizeof kPngSignature))
        surface = decodePng(bytes(data), data.size());
    else if (hasPrefix(data, kJpegSignature, sizeof kJpegSignature))
        surface.reset(decodeJpeg(bytes(data), data.size(), &exif, eighths));
    if (!surface)
        return nullptr;
    return std::shared_ptr<Image>(new Image(std::move(surface), scale, orientationFromExif(exif)));
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path) {
    auto data = platform::readFile(path);
    if (!data)
        return nullptr;
    std::string stem = path.stem().string();
    double scale = 1;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0)
        scale = 2;
    else if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0)
        scale = 3;
    return decode(*data, scale);
}

// Shares the caller's surface instead of copying it: the image takes its own reference and the
// caller keeps theirs. Only ARGB32 image surfaces are accepted because the pixel readers address
// four bytes per pixel directly.
std::shared_ptr<Image> Image::withSurface(cairo_surface_t* surface, double scale, ImageOrientation orientation) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(surface) <= 0 ||
        cairo_image_surface_get_height(surface) <= 0)
        return nullptr;
    return std::shared_ptr<Image>(new Image(CairoSurface(cairo_surface_reference(surface)), scale, orientation));
}

// Expects straight-alpha pixels row by row from the top, exactly width × height of them. The
// product is taken in size_t because it could overflow an int.
std::shared_ptr<Image> Image::fromPixels(int width, int height, const std::vector<Rgba8>& pixels, double scale) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    CairoSurface surface = newSurface(width, height);
    if (!surface)
        return nullptr;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            writePixel(data + static_cast<size_t>(y) * stride + x * 4, pixels[static_cast<size_t>(y) * width + x]);
    cairo_surface_mark_dirty(surface.get());
    return std::shared_ptr<Image>(new Image(std::move(surface), scale, ImageOrientation::Up));
}

// Runs the callback on a new bitmap with the context scaled so that it draws in points. The result
// is Up, and null when the size is empty or too large for a surface.
std::shared_ptr<Image> Image::draw(Size size, double scale, bool opaque, const DrawFunction& drawing) {
    if (scale <= 0)
        scale = 1;
    // Written as negated comparisons so that NaN is refused as well as zero and negative sizes.
    if (!(size.width > 0) || !(size.height > 0))
        return nullptr;
    // A hair of tolerance: sizes computed through rotations land a rounding error above whole pixels.
    auto side = [scale](double points) { return static_cast<int>(std::ceil(points * scale - 1e-9)); };
    CairoSurface surface = newSurface(side(size.width), side(size.height));
    if (!surface)
        return nullptr;
    {
        // The inner scope ends the context before the surface is flushed and handed to the Image.
        CairoContext context(cairo_create(surface.get()));
        cairo_t* cr = context.get();
        if (opaque) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
        }
        cairo_scale(cr, scale, scale);
        if (drawing) {
            cairo_save(cr);
            drawing(cr);
            cairo_restore(cr);
        }
    }
    cairo_surface_flush(surface.get());
    return std::shared_ptr<Image>(new Image(std::move(surface), scale, ImageOrientation::Up));
}

std::shared_ptr<Image> Image::withColor(const Color& color, Size size, double scale) {
    return draw(size, scale, false, [&](cairo_t* cr) {
        // SOURCE stores the colour and its alpha as they are, instead of blending them over what
        // is there.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_paint(cr);
    });
}

// Guards allocation against headers that promise more pixels than the data could hold. For 1000
// bytes, 4000 × 4000 passes (16000000 / 16384 = 976), while 5000 × 5000 does not (1525).
bool Image::isBelievableSize(int64_t width, int64_t height, uint64_t byteCount) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // The sides are already capped at 32767, so the product cannot overflow.
    const auto pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return pixels <= static_cast<uint64_t>(kMaxPixelCount) && pixels / kMaxPixelsPerByte <= byteCount;
}

// Reads the sides from the header without decoding. They are stored sides, with no orientation
// applied, and the limits of isBelievableSize are not checked, so a result here does not promise
// that decode will succeed.
std::optional<Size> Image::pixelSizeOfData(std::string_view data) {
    if (hasPrefix(data, kPngSignature, sizeof kPngSignature)) {
        // Width and height sit at offsets 16 and 20, big-endian, right after the IHDR tag at 12,
        // so 24 bytes are needed.
        if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
            return std::nullopt;
        uint32_t w = readU32(bytes(data) + 16, false);
        uint32_t h = readU32(bytes(data) + 20, false);
        if (w == 0 || h == 0)
            return std::nullopt;
        return Size{static_cast<double>(w), static_cast<double>(h)};
    }
    if (hasPrefix(data, kJpegSignature, sizeof kJpegSignature)) {
        int w = 0, h = 0;
        if (!jpegHeaderSize(bytes(data), data.size(), &w, &h) || w <= 0 || h <= 0)
            return std::nullopt;
        return Size{static_cast<double>(w), static_cast<double>(h)};
    }
    return std::nullopt;
}

// Exif 1 and any value outside 1 to 8 give Up, so a missing or damaged tag shows the bitmap as
// stored.
ImageOrientation Image::orientationFromExif(int exif) {
    switch (exif) {
    case 2:
        return ImageOrientation::UpMirrored;
    case 3:
        return ImageOrientation::Down;
    case 4:
        return ImageOrientation::DownMirrored;
    case 5:
        return ImageOrientation::LeftMirrored;
    case 6:
        return ImageOrientation::Right;
    case 7:
        return ImageOrientation::RightMirrored;
    case 8:
        return ImageOrientation::Left;
    default:
        return ImageOrientation::Up;
    }
}

// Searches orientationFromExif for the match, so the mapping lives in one place and the two
// directions cannot drift apart.
int Image::exifFromOrientation(ImageOrientation orientation) {
    for (int exif = 1; exif <= 8; ++exif)
        if (orientationFromExif(exif) == orientation)
            return exif;
    return 1;
}

// --- facts and pixels ---

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_.get());
}
int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_.get());
}

// In points, as shown: 200 × 100 stored pixels at scale 2 with orientation Right give 50 × 100.
Size Image::size() const {
    double w = pixelWidth() / scale_, h = pixelHeight() / scale_;
    return swapsSides(orientation_) ? Size{h, w} : Size{w, h};
}

// Looks at the alpha bytes and stops at the first one below 255, so a fully opaque image costs a
// pass over the whole bitmap.
bool Image::isOpaque() const {
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    int stride = cairo_image_surface_get_stride(surface_.get());
    for (int y = 0; y < pixelHeight(); ++y)
        for (int x = 0; x < pixelWidth(); ++x)
            if (data[static_cast<size_t>(y) * stride + x * 4 + 3] != 255)
                return false;
    return true;
}

// Coordinates are stored pixels, ignoring scale and orientation; the colour comes back with
// straight alpha. Outside the bitmap there is no value.
std::optional<Rgba8> Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return std::nullopt;
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    return readPixel(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_.get()) + x * 4);
}

// Takes shown coordinates and maps them back to the stored bitmap. For Right with a 4 × 3 bitmap,
// shown pixel (2, 0) has its centre at (2.5, 0.5), which maps back to (0.5, 0.5), stored pixel (0,
// 0).
std::optional<Rgba8> Image::orientedPixelAt(int x, int y) const {
    double W = pixelWidth(), H = pixelHeight();
    // Pixel centres map to pixel centres.
    Point p = bitmapToShown(orientation_, W, H).inverted().apply(Point{x + 0.5, y + 0.5});
    // Floor, not a plain cast: -0.5 must become -1 and be refused by pixelAt, where truncation
    // would turn it into 0 and return an edge pixel.
    return pixelAt(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
}

// --- derived images ---

std::shared_ptr<Image> Image::withScale(double scale, ImageOrientation orientation) const {
    // No pixels are copied; both images hold a reference to the same surface.
    auto copy =
        std::shared_ptr<Image>(new Image(CairoSurface(cairo_surface_reference(surface_.get())), scale, orientation));
    // The constructor does not take these, so they are carried over by hand. A new per-image
    // property has to be added here too, or the copies built on withScale lose it.
    copy->capInsets_ = capInsets_;
    copy->resizingMode_ = resizingMode_;
    copy->renderingMode_ = renderingMode_;
    return copy;
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
    auto copy = withScale(scale_, orientation_);
    copy->renderingMode_ = mode;
    return copy;
}

// Uses the image only as a stencil: its alpha decides where the tint goes and its own colours are
// lost. An image alpha of 0.5 with tint alpha 0.8 and alpha 0.5 puts down 0.2.
void Image::drawTintedInRect(cairo_t* cr, const Rect& rect, const Color& tint, double alpha) const {
    if (!cr || rect.isEmpty())
        return;
    cairo_save(cr);
    // The group catches the drawing off to the side, so nothing of the image itself reaches the
    // target; the pop turns it into the mask.
    cairo_push_group(cr);
    drawInRect(cr, rect);
    CairoPattern shape(cairo_pop_group(cr));
    cairo_set_source_rgba(cr, tint.red, tint.green, tint.blue, tint.alpha * alpha);
    cairo_mask(cr, shape.get());
    cairo_restore(cr);
}

std::shared_ptr<Image> Image::upright() const {
    // Nothing to turn, so the copy shares the surface and keeps its caps and modes.
    if (orientation_ == ImageOrientation::Up)
        return withScale(scale_, orientation_);
    Size shown = size();
    auto result = draw(shown, scale_, false, [&](cairo_t* cr) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        drawInRect(cr, {0, 0, shown.width, shown.height});
    });
    return result;
}

// Fills the given size exactly, without keeping the proportions. The new bitmap has size × scale
// pixels, rounded up to whole ones.
std::shared_ptr<Image> Image::scaledTo(Size size, double scale) const {
    return draw(size, scale, false, [&](cairo_t* cr) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        drawInRect(cr, {0, 0, size.width, size.height});
    });
}

// The rectangle is in stored pixels, not points, and is cut to the bitmap: {90, 70, 30, 30} on 100
// × 80 leaves 10 × 10. The result keeps the scale, is marked Up and starts without the caps and
// modes. Null when nothing overlaps.
std::shared_ptr<Image> Image::cropped(const Rect& pixelRect) const {
    Rect whole{0, 0, static_cast<double>(pixelWidth()), static_cast<double>(pixelHeight())};
    Rect cut = pixelRect.standardized().integral().intersection(whole);
    if (cut.isEmpty())
        return nullptr;
    CairoSurface surface = newSurface(static_cast<int>(cut.width()), static_cast<int>(cut.height()));
    if (!surface)
        return nullptr;
    {
        CairoContext cr(cairo_create(surface.get()));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        // The negative offset moves the corner of the cut to (0, 0) of the new surface.
        cairo_set_source_surface(cr.get(), surface_.get(), -cut.minX(), -cut.minY());
        cairo_paint(cr.get());
    }
    cairo_surface_flush(surface.get());
    return std::shared_ptr<Image>(new Image(std::move(surface), scale_, ImageOrientation::Up));
}

// Insets are in points. Negative ones become 0, since the nine-part drawing relies on caps that
// are not negative.
std::shared_ptr<Image> Image::resizableWithCapInsets(const EdgeInsets& insets, ImageResizingMode mode) const {
    auto copy = withScale(scale_, orientation_);
    copy->capInsets_ = {std::max(0.0, insets.top), std::max(0.0, insets.left), std::max(0.0, insets.bottom),
                        std::max(0.0, insets.right)};
    copy->resizingMode_ = mode;
    return copy;
}

// A cap of zero or less means the middle: for a width of 21, left is floor(10.5) = 10 and right is
// 21 - 10 - 1 = 10. A left cap wider than the image leaves a right cap of 0.
std::shared_ptr<Image> Image::stretchable(double leftCapWidth, double topCapHeight) const {
    Size s = size();
    double left = leftCapWidth > 0 ? leftCapWidth : std::floor(s.width / 2);
    double top = topCapHeight > 0 ? topCapHeight : std::floor(s.height / 2);
    // One point between the caps stretches.
    double right = std::max(0.0, s.width - left - 1);
    double bottom = std::max(0.0, s.height - top - 1);
    return resizableWithCapInsets({top, left, bottom, right}, ImageResizingMode::Stretch);
}

// --- drawing ---

void Image::drawBitmap(cairo_t* cr, const AffineTransform& bitmapToUser, double alpha) const {
    // A transform that cannot be inverted would put the cairo context into an error state, which
    // would spoil the caller's later drawing too.
    if (!cr || !bitmapToUser.isInvertible())
        return;
    cairo_save(cr);
    // Cairo's fields run xx, yx, xy, yy, x0, y0, which is the same order as a, b, c, d, tx, ty.
    cairo_matrix_t m{bitmapToUser.a, bitmapToUser.b, bitmapToUser.c, bitmapToUser.d, bitmapToUser.tx, bitmapToUser.ty};
    cairo_transform(cr, &m);
    // Extend and filter belong to the pattern created by this call, so they have to be set after
    // it.
    cairo_set_source_surface(cr, surface_.get(), 0, 0);
    // Padding keeps scaled edges crisp; the clip keeps the padding out.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // The transform is already in place, so the clip is given in bitmap pixels.
    cairo_rectangle(cr, 0, 0, pixelWidth(), pixelHeight());
    cairo_clip(cr);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, std::max(0.0, alpha));
    cairo_restore(cr);
}

// Without caps the bitmap goes out in one piece under a single transform; with them it is cut into
// nine parts that are placed one by one.
void Image::drawInRect(cairo_t* cr, const Rect& rect, double alpha) const {
    if (!cr || rect.isEmpty())
        return;
    double W = pixelWidth(), H = pixelHeight();
    if (!isResizable()) {
        Size shownPixels = swapsSides(orientation_) ? Size{H, W} : Size{W, H};
        // The order matters: turn into shown pixels, scale to the rectangle, then move. Moving
        // before scaling would scale the origin as well.
        AffineTransform toUser = bitmapToShown(orientation_, W, H)
                                     .concat(AffineTransform::makeScale(rect.size.width / shownPixels.width,
                                                                        rect.size.height / shownPixels.height))
                                     .concat(AffineTransform::makeTranslation(rect.origin.x, rect.origin.y));
        drawBitmap(cr, toUser, alpha);
        return;
    }
    // Nine parts of the upright bitmap: caps keep their size (shrunk together when the rectangle is smaller),
    // the edges and middle stretch or tile.
    auto up = orientation_ == ImageOrientation::Up ? nullptr : upright();
    cairo_surface_t* source = up ? up->surface_.get() : surface_.get();
    double sw = cairo_image_surface_get_width(source), sh = cairo_image_surface_get_height(source);
    Rect r = rect.standardized();
    // All in points. The left cap is limited to the image and the right one to what is left, so
    // the cuts never cross: 60 pixels at scale 2 are 30 points, and caps of 20 and 20 become 20
    // and 10.
    double left = std::min(capInsets_.left, sw / scale_), right = std::min(capInsets_.right, sw / scale_ - left);
    double top = std::min(capInsets_.top, sh / scale_), bottom = std::min(capInsets_.bottom, sh / scale_ - top);
    // Both caps shrink by the same factor when they do not fit: 20 and 10 in a width of 15 give
    // 0.5, hence 10 and 5, with nothing left for the middle.
    double kx = left + right > r.width() ? r.width() / (left + right) : 1;
    double ky = top + bottom > r.height() ? r.height() / (top + bottom) : 1;
    // Source cuts are in pixels and target cuts in points. In that example srcX is 0, 40, 40, 60
    // and, for a rectangle at 0, dstX is 0, 10, 10, 15.
    double srcX[4] = {0, left * scale_, sw - right * scale_, sw};
    double srcY[4] = {0, top * scale_, sh - bottom * scale_, sh};
    double dstX[4] = {r.minX(), r.minX() + left * kx, r.maxX() - right * kx, r.maxX()};
    double dstY[4] = {r.minY(), r.minY() + top * ky, r.maxY() - bottom * ky, r.maxY()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            double sx = srcX[col], sy = srcY[row], sWidth = srcX[col + 1] - sx, sHeight = srcY[row + 1] - sy;
            double dx = dstX[col], dy = dstY[row], dWidth = dstX[col + 1] - dx, dHeight = dstY[row + 1] - dy;
            // Absent caps and a vanished middle give empty parts. Skipping them also keeps the
            // scaling below from dividing by zero.
            if (sWidth <= 0 || sHeight <= 0 || dWidth <= 0 || dHeight <= 0)
                continue;
            // A sub-surface gives padding and repeating the edges of this part to work from, not
            // its neighbours in the bitmap.
            CairoSurface part(cairo_surface_create_for_rectangle(source, sx, sy, sWidth, sHeight));
            cairo_save(cr);
            cairo_rectangle(cr, dx, dy, dWidth, dHeight);
            cairo_clip(cr);
            cairo_translate(cr, dx, dy);
            // Corners have neither row 1 nor column 1 and are scaled to fit even in Tile mode.
            // Tiled parts keep their natural size: 20 pixels at scale 2 repeat every 10 points,
            // cut off by the clip.
            bool tile = resizingMode_ == ImageResizingMode::Tile && (row == 1 || col == 1);
            if (tile)
                cairo_scale(cr, 1 / scale_, 1 / scale_);
            else
                cairo_scale(cr, dWidth / sWidth, dHeight / sHeight);
            cairo_set_source_surface(cr, part.get(), 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr), tile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0, 1.0));
            cairo_restore(cr);
        }
}

// --- encoding ---

std::optional<std::string> Image::pngData() const {
    // The file written here carries no orientation mark, so the pixels have to be upright first.
    auto up = upright();
    if (!up)
        return std::nullopt;
    int w = up->pixelWidth(), h = up->pixelHeight();
    // libpng's BGRA format wants straight alpha where cairo stores premultiplied, so the pixels go
    // through readPixel into a packed buffer. Its rows have no padding, which is what the stride
    // of 0 below stands for.
    std::vector<unsigned char> straight(static_cast<size_t>(w) * h * 4);
    cairo_surface_flush(up->surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(up->surface_.get());
    int stride = cairo_image_surface_get_stride(up->surface_.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba8 p = readPixel(data + static_cast<size_t>(y) * stride + x * 4);
            unsigned char* o = straight.data() + (static_cast<size_t>(y) * w + x) * 4;
            o[0] = p.b, o[1] = p.g, o[2] = p.r, o[3] = p.a;
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no target buffer this call only works out how many bytes are needed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr) || size == 0)
        return std::nullopt;
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr))
        return std::nullopt;
    // The second call puts the number of bytes really written into size.
    out.resize(size);
    return out;
}

std::optional<std::string> Image::jpegData(double quality) const {
    auto up = upright();
    if (!up)
        return std::nullopt;
    cairo_surface_flush(up->surface_.get());
    // Maps 0 to 1 onto whole percents, so 0.8 becomes 80. NaN is replaced first because clamp
    // cannot order it, and the encoder is given at least 1.
    int q = static_cast<int>(std::lround(std::clamp(std::isnan(quality) ? 0.0 : quality, 0.0, 1.0) * 100));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool ok = encodeJpeg(up->surface_.get(), std::max(1, q), &buffer, &size);
    std::optional<std::string> out;
    // The bytes are copied into the string here, before the buffer is freed.
    if (ok && buffer && size > 0)
        out.emplace(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

} // namespace ui
