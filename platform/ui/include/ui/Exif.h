#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What the application reads of a picture's EXIF block: the orientation and the dates it was taken.
struct ExifFacts {
    // 1 to 8 as EXIF numbers them; 1 when absent or unreadable.
    int orientation = 1;
    struct Date {
        std::string text;                  // "YYYY:MM:DD HH:MM:SS" as written, unchecked
        std::optional<std::string> offset; // "+08:00" as written, when the block gives one
    };
    // When taken, when digitised, when last changed: those present, in that order.
    std::vector<Date> dates;
};

// Reads an APP1 payload ("Exif\0\0" first) with libexif, the one EXIF reader of the program. A block whose
// structure would cost libexif more than a bounded amount of work (directories that point at each other many
// times over, entries whose data overlap again and again) is read as no EXIF at all.
ExifFacts readExif(std::string_view payload);

} // namespace ui
