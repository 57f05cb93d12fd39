// The bounded parser against the library's own parser on any text, and the text writer against the
// library's dump of whatever was parsed: the same verdict, the same values, the same bytes.
#include "platform/Json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.type() != b.type())
        return false;
    if (a.is_object() || a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if ((a.is_object() && ia.key() != ib.key()) || !sameValue(*ia, *ib))
                return false;
        return true;
    }
    if (a.is_number_float())
        return std::memcmp(&a.get_ref<const double&>(), &b.get_ref<const double&>(), sizeof(double)) == 0;
    return a.is_discarded() || a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ours = platform::parseJson(text);
    // The library recurses: only compare where the nesting is within the bound.
    if (platform::jsonNestingDepth(text) <= platform::kMaxJsonDepth) {
        const auto library = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        // The library takes a NUL byte for the end of the text and ignores what follows; here that is
        // text after the value, and refused.
        const bool nulEndsLibrarysText = ours.is_discarded() && text.find('\0') != std::string_view::npos;
        if (!sameValue(ours, library) && !nulEndsLibrarysText)
            std::abort();
    }
    if (!ours.is_discarded() &&
        platform::jsonText(ours) != ours.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        std::abort();
    // Text that is not UTF-8 goes through the writer as a string value too.
    const nlohmann::json asString = std::string(text);
    if (platform::jsonText(asString) != asString.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        std::abort();
    return 0;
}
