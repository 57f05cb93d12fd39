// Feeds arbitrary bytes to the push frame reader in chunks, as the socket hands them over: it must never read
// past its buffer, never loop, and always either cut, wait or report a corrupt stream.
#include "FuzzQuiet.h"
#include "Push/PushService/QBPushMessageBuildHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

FUZZ_QUIET_LOGS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, the rest is the stream.
    const size_t chunk = 1 + data[0] % 64;
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    // The batch reader the socket uses must cut exactly what the one-frame reader cuts.
    std::string batch;
    std::vector<int> batchTypes;
    bool batchCorrupt = false;
    for (size_t offset = 0; offset < stream.size() && !batchCorrupt; offset += chunk) {
        batch.append(stream, offset, chunk);
        batchCorrupt = QBPushMessageBuildHelper::extractMessagesFromReadBuffer(batch, [&](std::shared_ptr<Vaxo> p) {
                           batchTypes.push_back(p ? p->type() : 0);
                       }) == QBPushFrameStatus::Corrupt;
    }

    std::vector<int> types;
    std::string buffer;
    for (size_t offset = 0; offset < stream.size(); offset += chunk) {
        buffer.append(stream, offset, chunk);
        for (;;) {
            const size_t before = buffer.size();
            auto status =
                QBPushMessageBuildHelper::extractMessageFromReadBuffer(buffer, [&](bool, std::shared_ptr<Vaxo> p) {
                    if (buffer.size() < before)
                        types.push_back(p ? p->type() : 0);
                });
            if (status == QBPushFrameStatus::Corrupt) {
                if (!batchCorrupt || types != batchTypes)
                    std::abort();
                return 0; // the connection would end here
            }
            if (status == QBPushFrameStatus::Incomplete)
                break;
            if (buffer.size() >= before)
                std::abort(); // a cut that consumed nothing would spin forever
        }
    }
    if (batchCorrupt || types != batchTypes || buffer != batch)
        std::abort();
    return 0;
}
