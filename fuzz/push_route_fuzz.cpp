// The route reply as the service may send it: any text, parsed with the bounded parser, read into a route,
// checked before use and described for the log. Nothing may throw; a route let through has a usable port.
#include "FuzzQuiet.h"

#include "Push/PushService/QBPushConfig.h"
#include "Push/PushService/QBPushService.h"

#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

FUZZ_QUIET_LOGS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reply.is_discarded())
        return 0;
    QBRouteResponsed route(reply);
    (void)route.description();
    (void)route.useTLS();
    if (!QBPushService::routeRefusal(route) && (route.serverPort() < 1 || route.serverPort() > 65535))
        std::abort();
    if (reply.is_object()) {
        for (const auto& item : reply.items())
            (void)QBRouteResponsed::integerReading(item.value());
    }
    return 0;
}
