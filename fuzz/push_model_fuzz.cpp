// Model mapping from outside JSON: the push notice model (typed properties, a key path into "alert", a nested
// model through a transformer, a dictionary property), built from any parsed text and written back.
#include "FuzzQuiet.h"

#include "Push/Xpns/MVPushMessage.h"

#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

FUZZ_QUIET_LOGS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto json = platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (json.is_discarded())
        return 0;
    if (auto message = MVPushMessage::modelFromResponseJSONDictionary(json)) {
        if (auto written = message->responseJSONDictionary())
            (void)MVPushMessage::modelFromResponseJSONDictionary(*written);
    }
    if (auto aps = MVApsMessage::modelFromResponseJSONDictionary(json))
        (void)aps->responseJSONDictionary();
    return 0;
}
