/*
 * Digests byte buffers as MD5 text and tells image types apart by their leading bytes.
 */
#include "Base/QBAdditions/QBDataAdditions.h"

#include "platform/Md5.h"

std::string MD5(std::string_view bytes) {
    return platform::md5Hex(bytes);
}

std::optional<std::string> qb_contentTypeForImageData(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    switch (static_cast<unsigned char>(bytes[0])) {
    case 0xFF:
        return "image/jpeg";
    case 0x89:
        return "image/png";
    case 0x47:
        return "image/gif";
    // TIFF data opens with "II" or "MM", depending on its byte order.
    case 0x49:
    case 0x4D:
        return "image/tiff";
    // The length test must come first, since substr(8, 4) throws when fewer than 8 bytes exist.
    case 0x52:
        // "RIFF" <size> "WEBP"
        if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
            return "image/webp";
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}
