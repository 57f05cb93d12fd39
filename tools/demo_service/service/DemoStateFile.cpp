/*
 * Keeps one area's state as a single JSON object in a file: load() tells a file that does not
 * exist yet from one that is damaged, and save() replaces the file whole.
 */
#include "DemoStateFile.h"

#include "DemoMoneyStore.h"

#include "platform/Files.h"
#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace demo {

DemoStateFile::DemoStateFile(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<nlohmann::json> DemoStateFile::load() const {
    std::error_code error;
    if (file_.empty() || !std::filesystem::exists(file_, error))
        return std::nullopt;
    auto bytes = platform::readFile(file_);
    // A failed read becomes a discarded value, which is no object, so the check below refuses it
    // just as it refuses an array.
    auto state = bytes ? platform::parseJson(*bytes) : nlohmann::json(nlohmann::json::value_t::discarded);
    if (!state.is_object())
        throw std::runtime_error("state file " + file_.string() +
                                 " cannot be read; put back a readable copy of it (it is left as it is)");
    return state;
}

void DemoStateFile::save(const nlohmann::json& state) const {
    if (file_.empty())
        return;
    // Invalid UTF-8 in a string is written as U+FFFD; the default handler would make dump() throw.
    if (!platform::writeFileAtomically(file_, state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                       0600))
        spdlog::warn("demo service: cannot write {}", file_.string());
    passWritePoint();
}

} // namespace demo
