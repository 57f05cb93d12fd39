#include "Base/QBHttpRequest/Upload/MVUploadVideoCache.h"

#include "Base/QBAdditions/QBFileAdditions.h"

#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <system_error>
#include <utility>

namespace {

constexpr char kInfoFileName[] = "info.dat";

std::optional<int64_t> integerAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int64_t>();
}

} // namespace

MVUploadRecord MVUploadRecord::forFile(const std::filesystem::path& file, int64_t current, int64_t uploadId,
                                       int64_t sectionSize) {
    MVUploadRecord record;
    record.current = current;
    record.uploadId = uploadId;
    record.sectionSize = sectionSize;
    record.sampleMd5 = QBFileAdditions::sampleMd5(file);
    if (record.sampleMd5)
        record.fileSize = QBFileAdditions::fileSize(file);
    return record;
}

bool MVUploadRecord::matchesFile(const std::filesystem::path& file) const {
    if (!fileSize || !sampleMd5)
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    if (QBFileAdditions::fileSize(file) != *fileSize)
        return false;
    auto sample = QBFileAdditions::sampleMd5(file);
    return sample && *sample == *sampleMd5;
}

nlohmann::json MVUploadRecord::toJson() const {
    nlohmann::json json = {{"current", current}, {"uploadId", uploadId}, {"sectionSize", sectionSize}};
    if (fileSize)
        json["fileSize"] = *fileSize;
    if (sampleMd5)
        json["sampleMd5"] = *sampleMd5;
    return json;
}

std::optional<MVUploadRecord> MVUploadRecord::fromJson(const nlohmann::json& value) {
    if (!value.is_object())
        return std::nullopt;
    auto current = integerAt(value, "current");
    auto uploadId = integerAt(value, "uploadId");
    auto sectionSize = integerAt(value, "sectionSize");
    if (!current || !uploadId || !sectionSize)
        return std::nullopt;
    MVUploadRecord record;
    record.current = *current;
    record.uploadId = *uploadId;
    record.sectionSize = *sectionSize;
    if (auto it = value.find("fileSize"); it != value.end() && it->is_number_unsigned())
        record.fileSize = it->get<uint64_t>();
    if (auto it = value.find("sampleMd5"); it != value.end() && it->is_string())
        record.sampleMd5 = it->get<std::string>();
    return record;
}

MVUploadVideoCache::MVUploadVideoCache() {
    auto folder = platform::Sandbox::libraryCaches();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        spdlog::warn("MVUploadVideoCache cannot make {}: {}", folder.string(), ec.message());
    infoFilePath_ = folder / kInfoFileName;
    load();
}

std::shared_ptr<MVUploadVideoCache> MVUploadVideoCache::sharedUploadVideoInfoCache() {
    return platform::Shared<MVUploadVideoCache>::get();
}

void MVUploadVideoCache::load() {
    infoDicts_.clear();
    auto bytes = platform::readFile(infoFilePath_);
    if (!bytes)
        return;
    auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (!parsed.is_object()) {
        spdlog::warn("MVUploadVideoCache ignores an unreadable {}", infoFilePath_.string());
        return;
    }
    // A damaged entry costs only its own upload a fresh start.
    for (const auto& [key, value] : parsed.items()) {
        if (auto record = MVUploadRecord::fromJson(value))
            infoDicts_.emplace(key, std::move(*record));
    }
}

void MVUploadVideoCache::write() const {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& [key, record] : infoDicts_)
        all[key] = record.toJson();
    platform::writeFileAtomically(infoFilePath_, all.dump());
}

std::optional<MVUploadRecord> MVUploadVideoCache::read(const std::string& key) const {
    auto it = infoDicts_.find(key);
    if (it == infoDicts_.end())
        return std::nullopt;
    return it->second;
}

void MVUploadVideoCache::saveWithKey(const std::string& key, const std::optional<MVUploadRecord>& info) {
    if (info)
        infoDicts_[key] = *info;
    else
        infoDicts_.erase(key);
    write();
}

void MVUploadVideoCache::deleteInfo(const std::string& key) {
    saveWithKey(key, std::nullopt);
}
