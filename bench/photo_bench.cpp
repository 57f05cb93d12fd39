// The photo library and the picture upload's preparation: listing a library of 5,000 photos (metadata only,
// cold and with the library's memory of unchanged files), and scaling and encoding one 4000 × 3000 photo for the
// upload beside bare libjpeg with the same scaling. Memory while listing is reported as the growth of the
// resident set: it stays flat because no picture is decoded for a listing.
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "ui/Image.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets how many files are written, how many assets a cold listing must return and how many items
// each pass counts.
constexpr int kLibraryPhotos = 5000;

// A sandbox, a main loop and granted photo access, as the application has them.
struct Environment {
    // The process id keeps runs at the same time out of each other's folders. The root is
    // initialised before the body hands it to the sandbox.
    Environment() : root(fs::temp_directory_path() / ("photo-bench-" + std::to_string(::getpid()))) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Sandbox::setRoot(root);
        platform::PermissionsStandIn::installed()->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary,
                                                                          platform::PermissionStatus::Authorized);
    }
    ~Environment() {
        // With an error_code, remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
};

Environment& environment() {
    // Made on the first call and kept until exit, so all callers share one root and its removal
    // waits for the end of the run.
    static Environment env;
    return env;
}

// A photo with EXIF: orientation and the date taken.
std::string smallPhoto(int index) {
    auto image = ui::Image::withColor(ui::Color{(index % 7) / 7.0, (index % 5) / 5.0, 0.5, 1}, {64, 48});
    std::string jpeg = *image->jpegData(0.8);
    // The format always gives 19 characters, and days stop at 28 so that each month is valid.
    // Index 100 gives "2020:05:17 04:40:01". Month, day, hour and minute repeat every 840 photos,
    // but the seconds have then moved on by 14, so no two of the 5,000 dates are equal.
    char date[32];
    std::snprintf(date, sizeof date, "2020:%02d:%02d %02d:%02d:%02d", 1 + index % 12, 1 + index % 28, index % 24,
                  index % 60, (index / 60) % 60);
    // The explicit lengths matter: these literals contain zero bytes, at which a plain conversion
    // to std::string would stop.
    std::string exif("Exif\0\0MM\0\x2a\0\0\0\x08\0\x02", 16);
    exif += std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12);
    exif += std::string("\x01\x32\0\x02\0\0\0\x14\0\0\0\x26", 12);
    exif += std::string(4, '\0');
    exif += std::string(date, 19) + '\0';
    // A JPEG segment's length includes its own two bytes, high byte first. Here 16 + 12 + 12 + 4 +
    // 20 = 64 bytes of EXIF give 66, written as 0x00 0x42. The segment goes right after the
    // two-byte marker that opens the file.
    const size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + exif + jpeg.substr(2);
}

const fs::path& libraryFolder() {
    // The files are written once per process, on the first call. Callers make that call before
    // their timed loop, so writing them is not measured.
    static const fs::path folder = [] {
        fs::path path = environment().root / "Library5000";
        fs::create_directories(path);
        for (int i = 0; i < kLibraryPhotos; ++i)
            std::ofstream(path / ("IMG_" + std::to_string(i) + ".jpg"), std::ios::binary) << smallPhoto(i);
        return path;
    }();
    return folder;
}

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // The second statm field counts pages: with 4,096-byte pages, 2,500 resident pages are 10,000
    // KB. If the file cannot be read the result is 0.
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

platform::PhotoFetchOptions imagesNewestFirst() {
    platform::PhotoFetchOptions options;
    options.mediaType = platform::PhotoMediaType::Image;
    options.sort = platform::PhotoFetchOptions::Sort::CreationDateDescending;
    return options;
}

// A library made afresh each time reads every file's header and EXIF.
void BM_ListLibraryCold(benchmark::State& state) {
    const fs::path& folder = libraryFolder();
    // Taken once the folder exists, so memory used to generate the photos is not counted as
    // growth.
    const long before = residentKilobytes();
    long peak = before;
    for (auto _ : state) {
        auto library = std::make_shared<platform::PhotoLibrary>(folder);
        auto assets = library->fetchAssets(imagesNewestFirst());
        if (assets.size() != size_t(kLibraryPhotos))
            state.SkipWithError("not every photo was listed");
        // Sampled while the library and its assets are still alive, so what they hold is counted;
        // a rise that ends within the listing is not seen. Starting the peak at the first reading
        // keeps the growth from going negative.
        peak = std::max(peak, residentKilobytes());
        benchmark::DoNotOptimize(assets);
    }
    state.counters["rss_growth_kb"] = double(peak - before);
    state.SetItemsProcessed(state.iterations() * kLibraryPhotos);
}
BENCHMARK(BM_ListLibraryCold)->Unit(benchmark::kMillisecond);

// The picker's second visit: files unchanged since the last listing are not read again.
void BM_ListLibraryAgain(benchmark::State& state) {
    auto library = std::make_shared<platform::PhotoLibrary>(libraryFolder());
    // This untimed listing fills the library's memory; the loop must reuse the same object to
    // measure the second visit.
    library->fetchAssets(imagesNewestFirst());
    for (auto _ : state)
        benchmark::DoNotOptimize(library->fetchAssets(imagesNewestFirst()));
    state.SetItemsProcessed(state.iterations() * kLibraryPhotos);
}
BENCHMARK(BM_ListLibraryAgain)->Unit(benchmark::kMillisecond);

// A camera-sized photo with detail, so the encoder has work.
const std::string& cameraPhoto() {
    static const std::string bytes = [] {
        auto image = ui::Image::draw({4000, 3000}, 1, true, [](cairo_t* cr) {
            for (int i = 0; i < 60; ++i) {
                // The discs' centres run down the diagonal, from (0, 0) to (3953, 2950), and their
                // radii of 300 to 380 make neighbours overlap, which leaves many coloured edges.
                cairo_set_source_rgb(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0);
                cairo_arc(cr, 67.0 * i, 50.0 * (i % 60), 300 + 10 * (i % 9), 0, 6.2832);
                cairo_fill(cr);
            }
        });
        return *image->jpegData(0.9);
    }();
    return bytes;
}

// The upload's own road: the library's decode, the narrow side to 800, JPEG at 0.5.
void BM_PreparePhotoForUpload(benchmark::State& state) {
    // Called for its effects alone: the main loop, sandbox and permission are set up before timing
    // starts.
    environment();
    const std::string& photo = cameraPhoto();
    for (auto _ : state) {
        auto image = platform::PhotoLibrary::imageFromData(photo, ui::ImageOrientation::Up);
        auto jpeg = MVUploadRequest::jpegDataForUpload(image);
        if (!jpeg)
            state.SkipWithError("no JPEG");
        benchmark::DoNotOptimize(jpeg);
    }
}
BENCHMARK(BM_PreparePhotoForUpload)->Unit(benchmark::kMillisecond);

// Bare libjpeg into a cairo surface, the same scaling, bare libjpeg out at quality 50.
void BM_PreparePhotoBareLibjpeg(benchmark::State& state) {
    const std::string& photo = cameraPhoto();
    for (auto _ : state) {
        jpeg_decompress_struct in{};
        jpeg_error_mgr inErrors{};
        // The standard error manager prints the message and exits the process on a fatal error,
        // which is why the libjpeg calls below have no result checks.
        in.err = jpeg_std_error(&inErrors);
        jpeg_create_decompress(&in);
        jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(photo.data()), photo.size());
        jpeg_read_header(&in, TRUE);
        // Must be set after the header is read, which fills in defaults, and before decompression
        // starts. This byte order matches cairo's ARGB32 on a little-endian machine, so rows
        // decode straight into the surface.
        in.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&in);
        const int width = int(in.output_width), height = int(in.output_height);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        unsigned char* pixels = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        while (in.output_scanline < in.output_height) {
            // Rows are found by the stride, since cairo may pad them beyond width * 4 bytes. Each
            // read advances output_scanline, which ends the loop.
            JSAMPROW row = pixels + size_t(in.output_scanline) * size_t(stride);
            jpeg_read_scanlines(&in, &row, 1);
        }
        jpeg_finish_decompress(&in);
        jpeg_destroy_decompress(&in);
        // The pixels were written behind cairo's back; this tells it to drop anything it cached
        // for the surface.
        cairo_surface_mark_dirty(surface);

        // The scaling the image class does: a GOOD-filtered, edge-padded paint under a scale.
        const double factor = 800.0 / std::min(width, height);
        // For 4000 × 3000 the factor is 800 / 3000, giving 1066.67 by 800, rounded to 1067 × 800.
        // The scale below is taken from the rounded sizes, so the picture fills the surface to its
        // last column.
        const int outWidth = int(std::round(width * factor)), outHeight = int(std::round(height * factor));
        cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight);
        cairo_t* cr = cairo_create(out);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_scale(cr, double(outWidth) / width, double(outHeight) / height);
        cairo_set_source_surface(cr, surface, 0, 0);
        // Without padding, the filter would blend transparent pixels from beyond the picture into
        // its edges.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, width, height);
        cairo_clip(cr);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        // Finishes pending drawing before the encoder reads the pixels directly.
        cairo_surface_flush(out);
        jpeg_compress_struct enc{};
        jpeg_error_mgr encErrors{};
        enc.err = jpeg_std_error(&encErrors);
        jpeg_create_compress(&enc);
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        // Given a null buffer, libjpeg allocates one itself and leaves it to the caller, hence the
        // free at the end of the pass. The pointer and length are final only after
        // jpeg_finish_compress.
        jpeg_mem_dest(&enc, &buffer, &length);
        enc.image_width = JDIMENSION(cairo_image_surface_get_width(out));
        enc.image_height = JDIMENSION(cairo_image_surface_get_height(out));
        enc.input_components = 4;
        // The fourth byte of each pixel is skipped, as JPEG has no alpha. The colour space must be
        // set before jpeg_set_defaults, which derives the file's own from it.
        enc.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&enc);
        jpeg_set_quality(&enc, 50, TRUE);
        jpeg_start_compress(&enc, TRUE);
        unsigned char* outPixels = cairo_image_surface_get_data(out);
        const int outStride = cairo_image_surface_get_stride(out);
        while (enc.next_scanline < enc.image_height) {
            JSAMPROW row = outPixels + size_t(enc.next_scanline) * size_t(outStride);
            jpeg_write_scanlines(&enc, &row, 1);
        }
        jpeg_finish_compress(&enc);
        jpeg_destroy_compress(&enc);
        cairo_surface_destroy(out);
        benchmark::DoNotOptimize(length);
        std::free(buffer);
    }
}
BENCHMARK(BM_PreparePhotoBareLibjpeg)->Unit(benchmark::kMillisecond);

} // namespace
