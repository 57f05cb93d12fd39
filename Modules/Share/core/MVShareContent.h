#pragma once

#include "ui/Image.h"

#include <cstdint>
#include <optional>
#include <string>

// How a content is shared: as a link to its page, or as the audio or video the page plays.
enum MVShareContentType : int64_t {
    MVShareContentTypeLink = 0,
    MVShareContentTypeAudio = 1,
    MVShareContentTypeVideo = 2,
};

// What an object offers to be shared outside the application. The four texts are required; the optional
// operations answer nothing when the object does not offer them, which the share flow tells apart from an
// empty answer.
class MVShareContent {
public:
    virtual ~MVShareContent() = default;

    // The object's share page: the share base address with the object's own path and query appended.
    virtual std::string shareUrlWithBaseUrl(const std::string& baseUrl) const = 0;
    virtual std::string shareTitle() const = 0;
    virtual std::string shareDescription() const = 0;
    // Nothing or empty when the object has no thumbnail.
    virtual std::optional<std::string> shareThumbnailUrl() const = 0;

    virtual std::optional<int64_t> shareContentType() const { return std::nullopt; }
    // A ready thumbnail, used instead of the thumbnail address.
    virtual ui::ImageRef shareImage() const { return nullptr; }
    // Read for an audio content.
    virtual std::optional<std::string> shareAudioUrl() const { return std::nullopt; }
    virtual std::optional<std::string> shareVideoUrl() const { return std::nullopt; }
};

// The type the content is shared as: a link when it does not say.
int64_t MVShareContentTypeOf(const MVShareContent& content);
