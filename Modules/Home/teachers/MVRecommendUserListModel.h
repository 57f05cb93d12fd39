#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include "People/MVTeacherModel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class QBRequestHandle;

// The order the service sorts recommended teachers by, sent as "rank".
enum MVTeacherSortRank : int64_t {
    MVTeacherSortRankDefault = 0,
    MVTeacherSortRankPrice = 1,
    MVTeacherSortRankRating = 2,
    MVTeacherSortRankTeachingTime = 3,
};

// The teachers the service recommends to a student, a page at a time, filtered by tags and sorted by a rank.
// Remembers each account's last filter, and keeps the unfiltered default order on disk so that a grid has
// teachers to show before its first reply. The kids form has its own path and file and never filters.
//
// The file holds the list only as the last unfiltered, rank-0 pages left it: a filtered or re-sorted list in
// memory is never written, so a save scheduled by recording a filter cannot put it there. A model made for
// one screen (the tag grid) is told not to save at all, so it cannot overwrite the other accounts' filters.
//
// The file is written on a queue of its own, never on the main run loop. Each teacher's stored form is made once,
// when its page comes, so a page costs the main run loop that page's teachers whatever the length of the list; a
// teacher changed in memory after its page came is written as the page brought it. A write that a newer one for
// the same file overtakes before it starts is dropped.
class MVRecommendUserListModel : public QBModelOf<MVRecommendUserListModel, QBListModel, "MVRecommendUserListModel"> {
public:
    static constexpr const char* kPath = "recommend/filtlabels";
    static constexpr const char* kKidsPath = "recommend/filtlabels/junior";
    static constexpr const char* kEvaluationTeacherPath = "recommend/evalutea";
    static constexpr const char* kKidsSaveKey = "RecommendUsers_Kids";
    static constexpr int64_t kPageLimit = 24;

    using TeacherSuccess = std::function<void(std::shared_ptr<MVTeacherModel> teacher)>;

    static void describeProperties(QBPropertyTable<MVRecommendUserListModel>& table);

    // The kids form's file in the documents folder.
    static std::filesystem::path savePathForKids();
    // The general form from its file, or the kids form from its own.
    static std::shared_ptr<MVRecommendUserListModel> modelFromDiskForKids(bool kids);

    void setDefaultValues() override;
    // The stored list, paging state and filters are the last unfiltered rank-0 state, not the live list.
    std::optional<nlohmann::json> propertyJSONDictionary() const override;
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    const std::string& path() const { return path_; }
    bool kids() const { return kids_; }
    void setKids(bool kids);
    bool hasEvaluationChance() const { return hasEvaluationChance_; }
    const std::vector<std::string>& filterLabels() const { return filterLabels_; }
    void setFilterLabels(std::vector<std::string> labels) { filterLabels_ = std::move(labels); }
    int64_t sortRank() const { return sortRank_; }
    void setSortRank(int64_t rank) { sortRank_ = rank; }
    const std::map<std::string, std::vector<std::string>>& lastFilterLabelsDic() const { return lastFilterLabelsDic_; }
    // A model that lives for one screen and must leave the shared file alone.
    bool savesToDisk() const { return savesToDisk_; }
    void setSavesToDisk(bool saves) { savesToDisk_ = saves; }

    // The teachers of the list, in order.
    std::vector<std::shared_ptr<MVTeacherModel>> teachers() const;

    std::shared_ptr<QBRequestHandle> getListAtFirst(bool first, SuccessBlock successBlock,
                                                    FailureBlock failureBlock) override;
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    const QBModelClass* itemClass() const override { return &MVTeacherModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    // Tells the delegates, then writes the file at once when the list holds only unfiltered rank-0 pages.
    void handleListUpdate() override;
    bool listHasItem(const MVTeacherModel& teacher) const;

    // Records the labels for the signed-in account and schedules a save.
    void setLastFilterLabels(const std::vector<std::string>& labels);
    // The labels recorded for the signed-in account, none when there are none.
    std::optional<std::vector<std::string>> getLastFilterLabels() const;

    // Hands the file to the save queue now (the kids form to its own file).
    void saveListToDiskImmediately();
    // The bytes the file gets: those of the stored form (propertyJSONDataForSaving), from the teachers' stored
    // forms made as their pages came.
    std::string listFileText() const;
    // Waits until every list file handed to the save queue is on disk.
    static void waitForListSaves();
    // Called on the save queue just before a write; tests hold the queue there.
    static inline std::function<void()> saveQueueHook;

    // A teacher for the free evaluation call, with its deal price; a failure hands on the error.
    std::shared_ptr<QBRequestHandle> getEvaluationChanceTeacherWithSuccess(TeacherSuccess success,
                                                                           MVErrorFailure failure);

    static constexpr double kFilterSaveDelay = 1.0;

private:
    // The stored form without the list, split where the list's items go.
    std::pair<std::string, std::string> storedFormAroundList() const;
    // The saved list's stored forms follow savedList_, kept for the teachers that were first in `previous` too.
    void updateSavedTexts(const std::vector<std::shared_ptr<QBModel>>& previous);
    std::optional<std::filesystem::path> ownSavePath() const;

    std::string path_ = kPath;
    bool hasEvaluationChance_ = false;
    std::map<std::string, std::vector<std::string>> lastFilterLabelsDic_;
    std::vector<std::string> filterLabels_;
    int64_t sortRank_ = MVTeacherSortRankDefault;
    bool kids_ = false;
    bool savesToDisk_ = true;

    // The state the file keeps: the list as the last unfiltered rank-0 pages left it.
    std::vector<std::shared_ptr<QBModel>> savedList_;
    // Each saved teacher's stored form, made when its page came; none for a teacher without one.
    std::vector<std::shared_ptr<const std::string>> savedTexts_;
    bool savedHasMore_ = false;
    int64_t savedOffset_ = 0;

    // Set while a page request is built and while its reply is applied.
    bool requestIsFirst_ = false;
    int64_t offsetBeforeRequest_ = 0;
    bool replyIsFirst_ = false;
    bool replyUnfiltered_ = false;
    // Every page since the last first page came unfiltered at rank 0.
    bool listUnfiltered_ = false;
};
