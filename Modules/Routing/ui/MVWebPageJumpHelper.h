#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The service's numbered static pages (types 1 to 16) and arbitrary addresses in action web pages.
class MVWebPageJumpHelper {
public:
    struct StaticPage {
        std::string suffix;
        // Localized; none for pages that show their own.
        std::optional<std::string> title;
    };

    // By the edition and the interface language; none for an unknown type.
    static std::optional<StaticPage> getWithType(int64_t type);
    static void pushStaticWebPageWithType(int64_t type);
    // Pushed on the visible screen's navigation controller, bottom bar hidden.
    static void pushWebPageWithURLString(const std::string& urlString, const std::optional<std::string>& title,
                                         bool addMoravin = true);
    // In a new navigation controller from the top-most screen.
    static void presentWebPageWithURLString(const std::string& urlString, const std::optional<std::string>& title,
                                            bool addMoravin = true);
};
