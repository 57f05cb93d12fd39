#include "platform/Md5.h"

#include "platform/Hex.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

namespace platform {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext startMd5() {
    DigestContext context(EVP_MD_CTX_new());
    if (context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        context.reset();
    return context;
}

std::optional<std::string> finishHex(EVP_MD_CTX* context) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &size) != 1)
        return std::nullopt;
    return hexEncode(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

} // namespace

std::string md5Hex(const void* data, size_t length) {
    DigestContext context = startMd5();
    if (!context)
        return {};
    // An empty input may come with a null pointer; EVP accepts a zero-length update either way.
    if (length > 0 && EVP_DigestUpdate(context.get(), data, length) != 1)
        return {};
    return finishHex(context.get()).value_or(std::string{});
}

std::string md5HexOfJoined(std::initializer_list<std::string_view> spans) {
    DigestContext context = startMd5();
    if (!context)
        return {};
    for (auto span : spans)
        if (!span.empty() && EVP_DigestUpdate(context.get(), span.data(), span.size()) != 1)
            return {};
    return finishHex(context.get()).value_or(std::string{});
}

std::optional<std::string> md5HexOfFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    DigestContext context = startMd5();
    if (!context)
        return std::nullopt;
    // Chunked so large recordings and packages never sit in memory whole.
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) != 1)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return finishHex(context.get());
}

} // namespace platform
