#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

// The transfer and security options of every libcurl client of the process, set in one place so the HTTP
// client and the kit's small client cannot drift apart: web schemes only, also after a redirect; redirects
// followed at most maxRedirects times and, from an https address, to https only unless plain HTTP is allowed
// (so a body with a token or password is never re-sent in clear); the peer and its host name always
// verified, against caFile when one is given; replies announced larger than maxBytes refused; and a
// whole-transfer time-out.
struct CurlTransferPolicy {
    bool allowPlainHttp = false;
    std::filesystem::path caFile; // empty: the system's trust store
    long maxRedirects = 10;
    int64_t maxBytes = 0;      // 0: no cap
    double timeoutSeconds = 0; // 0: no time-out

    // allow_plain_http and http_max_reply_bytes from the settings; read where the settings are (main run loop).
    static CurlTransferPolicy fromSettings();

    // Sets the options on a libcurl easy handle (a CURL*) for a transfer that starts at url.
    void apply(void* easy, std::string_view url) const;
};

// Caps of reply bodies when the settings name none.
inline constexpr int64_t kHttpDefaultMaxReplyBytes = 32LL << 20;
inline constexpr int64_t kHttpDefaultMaxDownloadBytes = 1LL << 30;

} // namespace platform
