#pragma once

#include "Course/MVCourseInfoModel.h"
#include "People/MVUserModel.h"

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One finished call of the signed-in user: the other party, when it started, how long it lasted, what it cost
// (0 for a free call), the course it ran on, the student's rating and comment, and the call's recording. Its
// identity is the call order's id. Never saved.
class MVTutoringRecordModel : public QBModelOf<MVTutoringRecordModel, QBModel, "MVTutoringRecordModel"> {
public:
    // Share content type of an audio share.
    static constexpr int64_t kShareContentTypeAudio = 1;

    int64_t evaluateId = 0;
    // Seconds since 1970.
    int64_t time = 0;
    std::optional<std::string> text;
    // 0 to 10, two points a star; below 1: not rated.
    int64_t score = 0;
    int64_t receiveUserId = 0;
    // Yuan.
    double payment = 0;
    // Seconds.
    int64_t duration = 0;
    std::optional<std::string> audioUrl;
    // The other party: the teacher in a student's list, the student in a teacher's.
    std::shared_ptr<MVUserModel> user;
    std::shared_ptr<MVCourseInfoModel> course;
    bool isVip = false;
    // Shown on the teacher's page.
    bool isOpenRecord = false;

    static void describeProperties(QBPropertyTable<MVTutoringRecordModel>& table);
    // Server form to model only; anything but a dictionary gives none.
    static QBValueTransformer<std::shared_ptr<MVUserModel>> userJSONTransformer();
    static QBValueTransformer<std::shared_ptr<MVCourseInfoModel>> courseJSONTransformer();

    // "M'S''", neither padded: 125 seconds read 2'5''.
    std::string durationString() const;
    bool hasAudio() const { return audioUrl && !audioUrl->empty(); }

    // The same object, or exactly this class with the same order id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // ---- share content (an audio share of the recording)

    // The base address followed by the record page of the signed-in account and this order.
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    std::string shareTitle() const;
    std::string shareDescription() const;
    // The other party's avatar.
    std::optional<std::string> shareThumbnailUrl() const;
    int64_t shareContentType() const { return kShareContentTypeAudio; }
    std::optional<std::string> shareAudioUrl() const { return audioUrl; }
};
