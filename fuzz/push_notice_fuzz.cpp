// The notice path of the push connection from a business packet's payload on: inflate (when the first byte
// says so), the bounded JSON parse, the notice notification and the dispatcher's mapping and posting. Nothing
// may throw, crash or overflow, whatever the bytes.
#include "FuzzQuiet.h"

#include "Base/Services/QBAccountService.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVXpnsManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

class FuzzAccount : public QBAccountService {
public:
    int64_t mid() const override { return 42; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceLogs();
    QBAccountService::install(std::make_shared<FuzzAccount>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto dispatcher = MVXpnsManager::create();
    if (size == 0)
        return 0;
    // First byte: the zip type (0 or 1) and the data type (1 sync, 2 notice).
    const int32_t zipType = data[0] & 1;
    const int32_t dataType = (data[0] & 2) ? 1 : 2;
    std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    QBPushService::announceBusinessData(1, zipType, dataType, payload);
    return 0;
}
