/*
 * Keeps the resume records of uploads in a map and mirrors that map to one JSON file. The
 * constructor loads the file once; after that, reads come from memory, and each save or delete
 * changes the map first and then rewrites the whole file. A record carries the upload's progress
 * together with the size and sampled digest of its source file, so matchesFile can tell whether
 * that file is still the same. Map keys pass through encodeKey on the way out and decodeKey on the
 * way in, because a path may hold bytes that JSON text cannot.
 */
#include "Base/QBHttpRequest/Upload/MVUploadVideoCache.h"

#include "Base/QBAdditions/QBFileAdditions.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/Utf16.h"

#include <spdlog/spdlog.h>

#include <system_error>
#include <utility>

namespace {

constexpr char kInfoFileName[] = "info.dat";

// JSON keys must be UTF-8, paths need not be: a key that is not (or that starts with a NUL, which no path
// does) is stored as a NUL followed by its bytes in hexadecimal, so it reads back as it was.
constexpr char kEncodedKeyMark = '\0';

// Text counts as UTF-8 only if a trip through UTF-16 and back returns the same bytes.
bool isUtf8(const std::string& text) {
    return platform::utf16::toUtf8(platform::utf16::toUtf16(text)) == text;
}

// For example, the bytes 2f 61 ff are not UTF-8, so they are stored as a NUL followed by "2f61ff".
// Ordinary paths stay readable in the file.
std::string encodeKey(const std::string& key) {
    if (isUtf8(key) && (key.empty() || key.front() != kEncodedKeyMark))
        return key;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string encoded(1, kEncodedKeyMark);
    // The byte must be unsigned: a negative char would shift to a negative index into kHex.
    for (unsigned char byte : key) {
        encoded.push_back(kHex[byte >> 4]);
        encoded.push_back(kHex[byte & 0xF]);
    }
    return encoded;
}

// Accepts just the lowercase digits that encodeKey writes; -1 marks anything else.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> decodeKey(const std::string& stored) {
    if (stored.empty() || stored.front() != kEncodedKeyMark)
        return stored;
    // One mark plus two digits per byte makes an odd length. This check also keeps stored[i + 1]
    // inside the string in the loop below.
    if (stored.size() % 2 != 1)
        return std::nullopt;
    std::string key;
    for (size_t i = 1; i < stored.size(); i += 2) {
        int high = hexValue(stored[i]);
        int low = hexValue(stored[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        key.push_back(static_cast<char>(high * 16 + low));
    }
    return key;
}

// A number written with a fraction, such as 3.0, is refused too, not rounded.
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
    // The size is recorded only along with a digest, so a file that could not be sampled yields a
    // record with neither, which matchesFile rejects.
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
    // Comparing sizes first spares the digest work when the length alone shows a change.
    if (QBFileAdditions::fileSize(file) != *fileSize)
        return false;
    auto sample = QBFileAdditions::sampleMd5(file);
    return sample && *sample == *sampleMd5;
}

nlohmann::json MVUploadRecord::toJson() const {
    nlohmann::json json = {{"current", current}, {"uploadId", uploadId}, {"sectionSize", sectionSize}};
    // Absent values are left out instead of written as null, and fromJson reads a missing key back
    // as absent.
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
    // The three progress numbers are required, while a missing size or digest still gives a
    // record, though one that matches no file.
    if (!current || !uploadId || !sectionSize)
        return std::nullopt;
    MVUploadRecord record;
    record.current = *current;
    record.uploadId = *uploadId;
    record.sectionSize = *sectionSize;
    // The parser stores non-negative integers as unsigned, so a size of 1024 is taken and -5 is
    // ignored.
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
    // A failure here is only logged: the cache still works in memory.
    if (ec)
        spdlog::warn("MVUploadVideoCache cannot make {}: {}", folder.string(), ec.message());
    infoFilePath_ = folder / kInfoFileName;
    load();
}

std::shared_ptr<MVUploadVideoCache> MVUploadVideoCache::sharedUploadVideoInfoCache() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVUploadVideoCache>::get();
}

void MVUploadVideoCache::load() {
    // Clearing first means every early return below leaves an empty map, not stale records.
    infoDicts_.clear();
    auto bytes = platform::readFile(infoFilePath_);
    if (!bytes)
        return;
    auto parsed = platform::parseJson(*bytes);
    if (!parsed.is_object()) {
        spdlog::warn("MVUploadVideoCache ignores an unreadable {}", infoFilePath_.string());
        return;
    }
    // A damaged entry costs only its own upload a fresh start.
    for (const auto& [stored, value] : parsed.items()) {
        auto key = decodeKey(stored);
        auto record = MVUploadRecord::fromJson(value);
        // emplace keeps the first entry if two stored keys decode to the same path, as "a" and a
        // NUL followed by "61" would.
        if (key && record)
            infoDicts_.emplace(std::move(*key), std::move(*record));
    }
}

void MVUploadVideoCache::write() const {
    nlohmann::json all = nlohmann::json::object();
    for (const auto& [key, record] : infoDicts_)
        all[encodeKey(key)] = record.toJson();
    // Keys are UTF-8 by now; replacing stray bytes elsewhere keeps the writer from throwing.
    platform::writeFileAtomically(infoFilePath_, all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<MVUploadRecord> MVUploadVideoCache::read(const std::string& key) const {
    MV_CHECK_MAIN_LOOP();
    auto it = infoDicts_.find(key);
    if (it == infoDicts_.end())
        return std::nullopt;
    // The caller gets a copy, so changing it has no effect until it is passed to saveWithKey.
    return it->second;
}

void MVUploadVideoCache::saveWithKey(const std::string& key, const std::optional<MVUploadRecord>& info) {
    MV_CHECK_MAIN_LOOP();
    if (info)
        infoDicts_[key] = *info;
    else
        infoDicts_.erase(key);
    // Runs even when the erase found nothing, so each call costs a full rewrite of the file.
    write();
}

void MVUploadVideoCache::deleteInfo(const std::string& key) {
    MV_CHECK_MAIN_LOOP();
    // Saving an empty record is what removes the key, so deletion shares the same write to disk.
    saveWithKey(key, std::nullopt);
}
