#pragma once

#include "Review/MVReviewMessageModel.h"

#include "Base/QBModel.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// The comment notices of one review type for one account, most recently arrived first, in the file
// "ReviewMessages_<type>_<account>" of the documents folder. Main run loop only.
class MVReviewMessageManager : public QBModelOf<MVReviewMessageManager, QBModel, "MVReviewMessageManager"> {
public:
    // Every read and write names the per-type path; the class has no file of its own.
    struct MetaHooks : QBModel::MetaHooks {
        using QBModel::MetaHooks::MetaHooks;
        std::optional<std::string> saveKey() const override { return std::nullopt; }
    };

    static constexpr size_t kMaxCount = 200;

    // Set when loaded, never saved.
    int64_t type = MVReviewMessageModel::kTypeNone;
    std::vector<std::shared_ptr<MVReviewMessageModel>> list;
    int64_t unReadCount = 0;

    static void describeProperties(QBPropertyTable<MVReviewMessageManager>& table);

    // The store of the type for the account signed in now. At launch (takeOverOlderFile) the account's older
    // audio-post file becomes the type-1 file first.
    static std::shared_ptr<MVReviewMessageManager> managerWithReviewType(int64_t type, bool takeOverOlderFile = true);
    static std::filesystem::path savePathWithType(int64_t type);
    // The account's older audio-post file.
    static std::filesystem::path olderPodcastPath();

    // Nothing when the notice is already here; otherwise the notice dropped at the cap, if any. Saves soon.
    std::optional<std::shared_ptr<MVReviewMessageModel>>
    addReviewMessage(const std::shared_ptr<MVReviewMessageModel>& notice, bool isRead, bool* added = nullptr);
    // Empties the list and the count and saves soon.
    void deleteAll();
    void clearUnReadCount();
    // Saves soon to the file of the account this store was loaded for.
    void saveToDisk();
    // A save still waiting is written now, to the file it was asked for.
    void flushPendingSave();

private:
    std::filesystem::path path_;
    bool savePending_ = false;
};
