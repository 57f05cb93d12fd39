#pragma once

#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

class QBRequestHandle;

// One comment under a note, an audio post, a program or a live: written or spoken, perhaps answering someone.
// The two persons come from the reply's "users", never from the comment itself. The requests run on the main
// run loop only.
class MVReviewModel : public QBModelOf<MVReviewModel, QBModel, "MVReviewModel"> {
public:
    using CreateSuccess = std::function<void(const std::shared_ptr<MVReviewModel>& review)>;

    int64_t reviewId = 0;
    int64_t targetId = 0;
    int64_t userId = 0;
    // 0: answers nobody.
    int64_t replyUserId = 0;
    std::string text;
    std::string audioUrl;
    // Seconds.
    int64_t audioDuration = 0;
    // Seconds since 1970.
    int64_t createdTime = 0;
    int64_t replyCount = 0;
    std::shared_ptr<MVUserModel> sendUser;
    std::shared_ptr<MVUserModel> replyUser;

    static void describeProperties(QBPropertyTable<MVReviewModel>& table);

    // Sets both persons from a reply's "users" array. Main run loop only.
    void setUsersFromJsonArray(const nlohmann::json& users);

    // A voice comment when the length is above 0 and the file address is not empty (the clip is uploaded first),
    // else a written one with the text as given. "replied" is always sent. The success callback gets nothing when
    // the reply carried no comment. Main run loop only.
    static void creatReviewWithTargetId(int64_t targetId, int64_t replyUserId, const std::string& path,
                                        const std::string& text, const std::string& audioPath, int64_t audioDuration,
                                        CreateSuccess success, MVErrorFailure failure);
    // Main run loop only.
    static std::shared_ptr<QBRequestHandle> deleteReviewWithTargetId(int64_t targetId, int64_t reviewId,
                                                                     const std::string& path,
                                                                     std::function<void()> success,
                                                                     MVErrorFailure failure);

    // The same object, or exactly this class with the same comment id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
