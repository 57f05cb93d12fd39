#pragma once

#include "Review/MVReviewModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// The comments of one commented object, page by page, with the comments made on this phone at the head. It knows
// the object only by its id (sent as "lid") and its three paths; each kind of object has a subclass fixing them.
// Never saved.
// Main run loop only.
class MVReviewListModel : public QBModelOf<MVReviewListModel, QBListModel, "MVReviewListModel"> {
public:
    int64_t targetId = 0;
    std::string getListPath;
    std::string createPath;
    std::string deletePath;

    static std::shared_ptr<MVReviewListModel> initWithTargetId(int64_t targetId, std::string getListPath,
                                                               std::string createPath, std::string deletePath);

    const QBModelClass* itemClass() const override { return &MVReviewModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // Drops the page's comments the list already holds and joins the persons of "ext".
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    // Counts the page just applied among the held comments before the delegates hear of it.
    void handleListUpdate() override;
    void setDefaultValues() override;

    // On success the new comment is already the list's first entry. A reply without the comment still succeeds,
    // but the first page is fetched again instead of showing a blank comment.
    void createReviewWithReplyUserId(int64_t replyUserId, const std::string& text, const std::string& audioPath,
                                     int64_t audioDuration, std::function<void()> success, MVErrorFailure failure);
    // On success every entry equal to the comment is already gone. An index outside the list sends nothing and
    // fails with an empty message, so a caller waiting on it can finish.
    void deleteReviewAtIndex(size_t index, std::function<void()> success, MVErrorFailure failure);

protected:
    void setPaths(int64_t targetId, std::string getListPath, std::string createPath, std::string deletePath);

private:
    void hold(const std::shared_ptr<QBModel>& entry);
    void forgetHeld();
    // Counts the whole list again when the count of entries held no longer matches it.
    void checkHeld();

    // How many entries of the list carry each comment id, so that a page's repeats are found without walking
    // every comment above it. Kept with the list: a page appended (counted from pageStart_ once the base has
    // laid the local changes over it), a first page (the base empties the list before dealEntity), a comment
    // made or deleted here.
    std::unordered_map<int64_t, size_t> heldIds_;
    size_t heldEntries_ = 0;
    std::optional<size_t> pageStart_;
};

// The comments of a note.
class MVNoteReviewListModel : public QBModelOf<MVNoteReviewListModel, MVReviewListModel, "MVNoteReviewListModel"> {
public:
    static std::shared_ptr<MVNoteReviewListModel> initWithNoteId(int64_t noteId);
};

// The comments of an audio post (the service's "ugc/live/" family).
class MVPodcastReviewListModel
    : public QBModelOf<MVPodcastReviewListModel, MVReviewListModel, "MVPodcastReviewListModel"> {
public:
    static std::shared_ptr<MVPodcastReviewListModel> initWithPodcastId(int64_t podcastId);
};

// The comments of a program.
class MVProgramReviewListModel
    : public QBModelOf<MVProgramReviewListModel, MVReviewListModel, "MVProgramReviewListModel"> {
public:
    static std::shared_ptr<MVProgramReviewListModel> initWithProgramId(int64_t programId);
};

// The comments of a live broadcast (the service's "ugc/livecast/" family).
class MVLiveReviewListModel : public QBModelOf<MVLiveReviewListModel, MVReviewListModel, "MVLiveReviewListModel"> {
public:
    static std::shared_ptr<MVLiveReviewListModel> initWithLiveId(int64_t liveId);
};
