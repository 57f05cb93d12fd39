// The reply envelope {"ret", "msg", "data"} from any reply text, and every typed getter on what it hands on.
// Nothing may throw; bad replies become errors.
#include "FuzzQuiet.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Runs arbitrary bytes through the bounded JSON parser and then the typed getters, first on the
// parsed reply itself and then on what the request class hands to its success or failure callback.
FUZZ_QUIET_LOGS()

namespace {

// Tries each getter on every key whatever the value's type, so a string also meets the number,
// date and container getters. Arrays, scalars and null have no keys and return at once.
void readEveryKind(const nlohmann::json& dict) {
    if (!dict.is_object())
        return;
    for (const auto& item : dict.items()) {
        const std::string& key = item.key();
        (void)stringValueForKey(dict, key);
        (void)numberValueForKey(dict, key);
        (void)dictionaryValueForKey(dict, key);
        (void)arrayValueForKey(dict, key);
        (void)dateValueForKey(dict, key);
        (void)integerValueForKey(dict, key);
        (void)int64ValueForKey(dict, key);
        (void)intValueForKey(dict, key);
        (void)doubleValueForKey(dict, key);
        (void)floatValueForKey(dict, key);
        (void)boolValueForKey(dict, key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = platform::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reply.is_discarded())
        return 0;
    // Must come before the request class, which is given the reply by move.
    readEveryKind(reply);
    QBHttpRequestClass requestClass;
    // An error without a response is read as null, which readEveryKind ignores.
    requestClass.processSuccessOperation(
        nullptr, std::move(reply),
        [](const nlohmann::json& body, const std::optional<std::string>&) { readEveryKind(body); },
        [](const QBError& error) { readEveryKind(error.response.value_or(nlohmann::json())); });
    return 0;
}
