#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// How far one block upload has come. Stored as {"current", "uploadId", "sectionSize", "fileSize",
// "sampleMd5"}.
struct MVUploadRecord {
    // The block being sent when the record was written; a resumed upload sends it again.
    int64_t current = 0;
    int64_t uploadId = 0;
    int64_t sectionSize = 0;
    // The file the blocks are read from, as it was when the record was written; a resume is only safe
    // while the file is unchanged, else blocks of two different files would end up in one upload.
    std::optional<uint64_t> fileSize;
    std::optional<std::string> sampleMd5;

    bool operator==(const MVUploadRecord&) const = default;

    // A record that remembers the file's present size and sampled digest.
    static MVUploadRecord forFile(const std::filesystem::path& file, int64_t current, int64_t uploadId,
                                  int64_t sectionSize);
    // Whether the file still has the recorded size and sampled digest. A record without them, or a file
    // that cannot be read, never matches.
    bool matchesFile(const std::filesystem::path& file) const;

    nlohmann::json toJson() const;
    // Nothing when the value is not a record.
    static std::optional<MVUploadRecord> fromJson(const nlohmann::json& value);
};

// The resume records of the large-file uploader, keyed by the source path the caller gave, kept in memory
// and written whole to "info.dat" in the Library's Caches folder after every change. Main thread only.
class MVUploadVideoCache {
public:
    using Records = std::map<std::string, MVUploadRecord>;

    // Works out the file path, makes the folder and loads the records; a missing, unreadable or corrupt
    // file gives no records.
    MVUploadVideoCache();

    static std::shared_ptr<MVUploadVideoCache> sharedUploadVideoInfoCache();

    std::optional<MVUploadRecord> read(const std::string& key) const;
    // Stores the record under the key (nothing removes the key), then writes the file.
    void saveWithKey(const std::string& key, const std::optional<MVUploadRecord>& info);
    void deleteInfo(const std::string& key);

    const std::filesystem::path& infoFilePath() const { return infoFilePath_; }
    void setInfoFilePath(std::filesystem::path path) { infoFilePath_ = std::move(path); }
    const Records& infoDicts() const { return infoDicts_; }
    void setInfoDicts(Records records) { infoDicts_ = std::move(records); }

private:
    void load();
    // A failed write is ignored: the records in memory stay as they are.
    void write() const;

    std::filesystem::path infoFilePath_;
    Records infoDicts_;
};
