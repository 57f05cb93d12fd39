#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class ViewController;
}

// What the stand-ins of outside applications (payment and social kits) share: the addresses they send and
// take back, and handing a returning address to this application.
namespace platform::kit_address {

std::string lowercase(std::string_view text);
std::string percentEncode(std::string_view text);
// A text cut to at most max bytes at a character's start.
std::string bounded(std::string text, size_t max);

struct ReturnAddress {
    std::string scheme; // lower case
    std::string host;   // lower case
    std::map<std::string, std::string> query;
};

enum class RepeatedKeys { KeepFirst, Refuse };
// scheme://host/?query or scheme://host?query of at most maxBytes, split; nothing for anything else (a path, a
// query part that does not decode to UTF-8, and with Refuse a repeated key: which of two values would count is
// exactly what a forged address plays on).
std::optional<ReturnAddress> parseReturnAddress(std::string_view url, size_t maxBytes, RepeatedKeys repeated);
std::optional<std::string> queryValue(const ReturnAddress& address, const std::string& key);

// Sixteen hex digits from the system's random source.
std::string newRequestId();
bool isWebAddress(std::string_view url);
// Where a kit's pages are: the setting, else the API's own host; no trailing "/".
std::string pageBase(const char* setting);
// Hands a returning address to the application, as the phone does when another application opens this one.
void returnToApplication(const std::string& url, const std::string& sourceApplication);
std::shared_ptr<ui::ViewController> topMostController();

} // namespace platform::kit_address
