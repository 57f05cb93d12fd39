// The XML reader on any document and option bits: a tree or an error, never a crash, a hang or a file read.
#include "FuzzQuiet.h"

#include "Funtion/Xml/M80XMLReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

FUZZ_QUIET_LOGS()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint64_t options = data[0] & 0x0F;
    M80XMLError error;
    auto tree = M80XMLSerialization::xmlObjectWithData(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), options, &error);
    if (tree)
        (void)tree->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
