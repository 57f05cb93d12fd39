#pragma once

#include <string>
#include <string_view>

// Links from outside into the application: its own URL scheme (from other applications and web pages) and
// universal links to the service's application-link page. Links that do not match are ignored; nothing is
// kept for a later sign-in. Main run loop only.
class MVSchemeHelper {
public:
    static constexpr std::string_view kJumpRoute = "://jump/";
    static constexpr std::string_view kAppLinksPath = "/vosel/web/share/applinks.html";

    // The edition's URL scheme, fixed with the edition.
    static std::string applicationScheme();
    // The host of the application-link page: the "app_link_host" setting, else the web host.
    static std::string appLinkHost();

    // True when the address is of the edition's scheme; such an address is then routed.
    static bool handleOpenURL(std::string_view url);
    // "<scheme>://jump/?teacher_id=..|course_id=..&course_type=..|dialog_id=..": the first id of at least 1
    // in that order opens its screen.
    static void handleQuery(std::string_view query);
    // Only for a signed-in user: the application-link page's "type" 2 (person), 5 (audio post), 6 (course)
    // or 11 (live) with "id", "refer" and "course_type".
    static void handleUniversalLinks(std::string_view webpageURL);
};
