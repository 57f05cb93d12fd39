#pragma once

// Pictures for photo-library tests: JPEGs with a hand-made EXIF block, and a library folder installed as the
// shared library with access granted.

#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "ui/Image.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

inline const ui::Rgba8 kRed{255, 0, 0, 255};
inline const ui::Rgba8 kGreen{0, 255, 0, 255};
inline const ui::Rgba8 kBlue{0, 0, 255, 255};
inline const ui::Rgba8 kWhite{255, 255, 255, 255};

// Four solid quarters, red and green on top, blue and white below, so every orientation shows in the corners.
inline ui::ImageRef quarteredImage(int width, int height) {
    std::vector<ui::Rgba8> pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            pixels.push_back(bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed));
        }
    return ui::Image::fromPixels(width, height, pixels);
}

// The colour nearest to a pixel of a lossy picture.
inline ui::Rgba8 nearestQuarterColour(const ui::Rgba8& pixel) {
    const ui::Rgba8 colours[] = {kRed, kGreen, kBlue, kWhite};
    ui::Rgba8 best = colours[0];
    int bestDistance = 1 << 30;
    for (const auto& colour : colours) {
        const int dr = int(pixel.r) - colour.r, dg = int(pixel.g) - colour.g, db = int(pixel.b) - colour.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = colour;
        }
    }
    return best;
}

// A big-endian TIFF block as EXIF carries it: IFD0 with the orientation and the date (DateTime), when given.
// Offsets and counts can be overridden to make hostile blocks.
struct ExifBlock {
    std::optional<int> orientation;
    std::optional<std::string> dateTime; // "YYYY:MM:DD HH:MM:SS"
    std::optional<uint32_t> dateOffsetOverride;
    std::optional<uint16_t> entryCountOverride;

    std::string payload() const {
        std::string out("Exif\0\0MM\0\x2a\0\0\0\x08", 14);
        auto put16 = [&out](uint32_t v) {
            out += char(v >> 8 & 0xFF);
            out += char(v & 0xFF);
        };
        auto put32 = [&](uint32_t v) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        };
        const uint16_t entries = uint16_t((orientation ? 1 : 0) + (dateTime ? 1 : 0));
        put16(entryCountOverride.value_or(entries));
        const uint32_t dataOffset = 8 + 2 + entries * 12u + 4;
        if (orientation) {
            put16(0x0112), put16(3), put32(1), put16(uint32_t(*orientation)), put16(0);
        }
        if (dateTime) {
            put16(0x0132), put16(2), put32(20), put32(dateOffsetOverride.value_or(dataOffset));
        }
        put32(0);
        if (dateTime) {
            std::string text = *dateTime;
            text.resize(20, '\0');
            out += text;
        }
        return out;
    }
};

// The JPEG with an APP1 segment holding the payload right after its start marker.
inline std::string withApp1(const std::string& jpeg, const std::string& payload) {
    const size_t length = payload.size() + 2;
    std::string segment{"\xFF\xE1"};
    segment += char(length >> 8 & 0xFF);
    segment += char(length & 0xFF);
    return jpeg.substr(0, 2) + segment + payload + jpeg.substr(2);
}

inline std::string jpegWithExif(const ui::ImageRef& image, const ExifBlock& exif) {
    return withApp1(image->jpegData(0.9).value_or(""), exif.payload());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes,
                      std::optional<std::filesystem::file_time_type> modified = std::nullopt) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    if (modified)
        std::filesystem::last_write_time(path, *modified);
}

// The file time of a moment in seconds since 1970.
inline std::filesystem::file_time_type fileTimeAt(int64_t secondsSince1970) {
    using namespace std::chrono;
    return file_clock::from_sys(sys_seconds{seconds{secondsSince1970}});
}

// A library on the folder, installed as the shared one, with access granted (or not).
inline std::shared_ptr<platform::PhotoLibrary>
installPhotoLibrary(const std::filesystem::path& folder,
                    platform::PermissionStatus status = platform::PermissionStatus::Authorized) {
    std::filesystem::create_directories(folder);
    platform::PermissionsStandIn::installed()->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary, status);
    auto library = std::make_shared<platform::PhotoLibrary>(folder);
    platform::PhotoLibrary::setShared(library);
    return library;
}

} // namespace testing_support
