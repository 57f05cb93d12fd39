#pragma once

#include <optional>
#include <string>
#include <string_view>

// Byte buffers are std::string. Texts use the same MD5: the digest of their UTF-8 bytes.

// MD5 as 32 lower-case hexadecimal characters.
std::string MD5(std::string_view bytes);

// The image MIME type by the first byte ("image/jpeg", "image/png", "image/gif", "image/tiff", "image/webp");
// nothing for other or empty data.
std::optional<std::string> qb_contentTypeForImageData(std::string_view bytes);
