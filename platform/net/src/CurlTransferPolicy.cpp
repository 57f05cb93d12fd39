#include "platform/net/CurlTransferPolicy.h"

#include "platform/Settings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool startsWithHttps(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size())
        return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
}

} // namespace

CurlTransferPolicy CurlTransferPolicy::fromSettings() {
    const auto& settings = Settings::shared();
    CurlTransferPolicy policy;
    policy.allowPlainHttp = settings.boolean("allow_plain_http", false);
    policy.maxBytes = std::max<int64_t>(1, settings.integer("http_max_reply_bytes", kHttpDefaultMaxReplyBytes));
    return policy;
}

void CurlTransferPolicy::apply(void* handle, std::string_view url) const {
    CURL* easy = handle;
    // Addresses may come from replies (downloads, redirects): nothing but the web.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     startsWithHttps(url) && !allowPlainHttp ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, std::max(0L, maxRedirects));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    // Refused early when the reply announces more; body callbacks enforce the cap on what really arrives.
    if (maxBytes > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    // Under a millisecond would read as "no time-out".
    if (timeoutSeconds > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeoutSeconds * 1000.0)));
}

} // namespace platform
