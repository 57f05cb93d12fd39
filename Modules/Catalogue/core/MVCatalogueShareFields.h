#pragma once

#include <optional>
#include <string>

// What a catalogue object offers to be shared outside, as plain values: a link with its texts and thumbnail.
struct MVCatalogueShareFields {
    std::string title;
    std::optional<std::string> description;
    std::string url;
    std::optional<std::string> thumbnailUrl;
};
