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

// Fetched once: EVP_md5() alone makes every initialisation look the method up among the providers again, which
// costs more than the digest of a usual request body.
const EVP_MD* md5Method() {
    static const EVP_MD* const method = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return method;
}

// One context a thread, reset for each digest instead of made and freed.
EVP_MD_CTX* startMd5() {
    thread_local DigestContext context(EVP_MD_CTX_new());
    const EVP_MD* method = md5Method();
    if (!context || !method || EVP_DigestInit_ex2(context.get(), method, nullptr) != 1)
        return nullptr;
    return context.get();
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
    EVP_MD_CTX* context = startMd5();
    if (!context)
        return {};
    // An empty input may come with a null pointer; EVP accepts a zero-length update either way.
    if (length > 0 && EVP_DigestUpdate(context, data, length) != 1)
        return {};
    return finishHex(context).value_or(std::string{});
}

std::string md5HexOfJoined(std::initializer_list<std::string_view> spans) {
    EVP_MD_CTX* context = startMd5();
    if (!context)
        return {};
    for (auto span : spans)
        if (!span.empty() && EVP_DigestUpdate(context, span.data(), span.size()) != 1)
            return {};
    return finishHex(context).value_or(std::string{});
}

std::optional<std::string> md5HexOfFile(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    EVP_MD_CTX* context = startMd5();
    if (!context)
        return std::nullopt;
    // Chunked so large recordings and packages never sit in memory whole.
    std::array<char, 64 * 1024> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(got)) != 1)
            return std::nullopt;
    }
    if (in.bad())
        return std::nullopt;
    return finishHex(context);
}

} // namespace platform
