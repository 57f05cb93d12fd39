/*
 * Builds, reads and hands on the addresses that the kits exchange with other applications.
 * parseReturnAddress splits an address into scheme, host and decoded query for queryValue to
 * search, and returnToApplication gives one to the application through the main run loop. No state
 * is kept here: pageBase reads the shared settings and topMostController the current key window.
 */
#include "KitAddress.h"

#include "platform/Application.h"
#include "platform/Hex.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Utf8.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace platform::kit_address {

std::string lowercase(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // above 127 are where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string percentEncode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // One escape for each byte, high half first: a space, 0x20, becomes %20, and a
            // two-byte UTF-8 character becomes two escapes.
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

std::string bounded(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    // text[end] is the first byte to go. If it continues a UTF-8 character, the cut moves back to
    // that character's start: "aé" has 3 bytes, so a max of 2 leaves "a".
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::optional<ReturnAddress> parseReturnAddress(std::string_view url, size_t maxBytes, RepeatedKeys repeated) {
    if (url.size() > maxBytes || !utf8::isValid(url))
        return std::nullopt;
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    ReturnAddress address;
    address.scheme = lowercase(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    const size_t hostEnd = rest.find_first_of("/?");
    address.host = lowercase(rest.substr(0, hostEnd));
    if (hostEnd == std::string_view::npos)
        return address;
    rest.remove_prefix(hostEnd);
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    if (!rest.empty() && !rest.starts_with('?'))
        return std::nullopt; // a path: none of ours has one
    if (rest.starts_with('?'))
        rest.remove_prefix(1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty())
            continue;
        // Split before decoding, so an encoded %26 or %3D stays inside its key or value.
        const size_t equals = pair.find('=');
        auto key = utf8::percentDecode(pair.substr(0, equals));
        auto value =
            utf8::percentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        if (!key || !value)
            return std::nullopt;
        // emplace leaves an existing entry as it is, so with KeepFirst a=1&a=2 yields 1. Keys are
        // compared decoded, so a and %61 are the same key.
        if (!address.query.emplace(std::move(*key), std::move(*value)).second && repeated == RepeatedKeys::Refuse)
            return std::nullopt;
    }
    return address;
}

std::optional<std::string> queryValue(const ReturnAddress& address, const std::string& key) {
    auto it = address.query.find(key);
    return it == address.query.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string newRequestId() {
    std::random_device device;
    std::string bytes(8, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(device() & 0xFF);
    return hexEncode(bytes);
}

bool isWebAddress(std::string_view url) {
    const std::string lower = lowercase(url.substr(0, 8));
    return lower.starts_with("https://") || lower.starts_with("http://");
}

std::string pageBase(const char* setting) {
    auto& settings = Settings::shared();
    std::string base = settings.string(setting);
    if (base.empty())
        base = settings.string("api_scheme", "https") + "://" + settings.string("api_host");
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

void returnToApplication(const std::string& url, const std::string& sourceApplication) {
    // Posted, so the caller finishes before the application handles the address; the strings are
    // copied because the caller's may be gone by then.
    RunLoop::main().post([url, sourceApplication] {
        if (!Application::shared().openedFromApplication(url, sourceApplication))
            spdlog::info("the application did not take the address {} returned with", sourceApplication);
    });
}

std::shared_ptr<ui::ViewController> topMostController() {
    auto window = ui::Window::keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    // Ends at the controller that presents nothing further; without a key window or a root the
    // result is null.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

} // namespace platform::kit_address
