#pragma once

#include "Course/MVCourseLevelModel.h"
#include "Course/MVCourseSubSubjectModel.h"
#include "Course/MVCourseSubjectModel.h"

#include "People/MVRateDetailModel.h"
#include "People/MVTeacherModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class MVCourseDealInfoModel;

enum MVCourseType : int64_t {
    MVCourseTypeTeacher = 0,
    MVCourseTypeOfficial = 1,
    // Only sent by list requests, for courses of every type; no course has it.
    MVCourseTypeAll = 100,
};

enum MVCourseReviewStatus : int64_t {
    MVCourseReviewStatusPending = 0,
    MVCourseReviewStatusRejected = 1,
    MVCourseReviewStatusApproved = 2,
};

// Where the user came to a course page from, sent as "channel" with the page's detail, buy, free-trial and
// favourite requests.
enum MVCourseEntryChannel : int64_t {
    MVCourseEntryChannelNone = 0,
    MVCourseEntryChannelStudentPage = 1,
    MVCourseEntryChannelBanner = 2,
    MVCourseEntryChannelAction = 3,
    MVCourseEntryChannelSearch = 4,
    MVCourseEntryChannelCourseTab = 5,
    MVCourseEntryChannelFavorites = 6,
    MVCourseEntryChannelRecommended = 7,
    MVCourseEntryChannelTarget = 8,
    MVCourseEntryChannelPurchased = 9,
    // The pages' default, and every reload of a page's detail.
    MVCourseEntryChannelDefault = 10,
    MVCourseEntryChannelTeacherPage = 11,
    MVCourseEntryChannelLivePage = 12,
    MVCourseEntryChannelKidsHome = 13,
};

// A course: made and sold by a teacher (type 0) or an official course of the service (type 1) with levels and a
// teacher the student chooses. Prices are cents, class time seconds.
//
// The teacher joined by the course replies carries its list price as cents per minute in `nominalPrice` (elsewhere
// a teacher's per-minute prices are yuan); only the discount and the regular price below read it.
class MVCourseInfoModel : public QBModelOf<MVCourseInfoModel, QBModel, "MVCourseInfoModel"> {
public:
    // Message types of the course cards sent into a chat.
    static constexpr int64_t kChatMessageTypeCourseShare = 13;
    static constexpr int64_t kChatMessageTypeOfficialCourseShare = 23;
    // The chat card's action opens a course page.
    static constexpr int64_t kCourseActionType = 6;

    int64_t courseId = 0;
    // The teacher who owns a teacher-made course.
    int64_t userId = 0;
    int64_t subjectId = 0;
    int64_t subSubjectId = 0;
    int64_t createdTime = 0;
    // Class time one purchase buys, in seconds.
    int64_t duration = 0;
    int64_t price = 0;
    // 0 or less: none given.
    int64_t normalPrice = 0;
    // Days valid after a purchase; 0 is unlimited.
    int64_t period = 0;
    int64_t scoreNum = 0;
    int64_t scoreTotal = 0;
    int64_t sellNum = 0;
    // MVCourseReviewStatus.
    int64_t status = 0;
    bool isShut = false;
    bool isFull = false;
    int64_t banner = 0;
    std::optional<std::string> bannerImageUrl;
    std::optional<std::string> title;
    std::optional<std::string> text;
    std::vector<std::shared_ptr<MVImageModel>> mvImages;
    std::shared_ptr<MVTeacherModel> teacher;
    std::shared_ptr<MVCourseSubjectModel> subject;
    std::shared_ptr<MVCourseSubSubjectModel> subSubject;
    std::shared_ptr<MVRateDetailModel> rateDetail;
    std::vector<std::shared_ptr<MVCourseInfoModel>> recommendedCourses;
    bool isFavorite = false;
    std::vector<int64_t> userIds;
    // MVCourseType.
    int64_t type = 0;
    std::vector<std::shared_ptr<MVCourseLevelModel>> levels;
    std::vector<std::shared_ptr<MVImageModel>> introPics;
    std::vector<std::string> introImageUrls;

    static void describeProperties(QBPropertyTable<MVCourseInfoModel>& table);
    // Merges a stored form by the kind of each key: plain values and the id lists keep what the form lacks, the
    // teacher is replaced only by one the form holds, the subject, sub-subject and rating detail are rebuilt
    // (bare when missing), and the picture, level and recommendation lists are replaced (empty when missing).
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // Exactly this class and the same course id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // The first course of the server-form array with the id; nothing for id 0 or no match.
    static std::shared_ptr<MVCourseInfoModel> courseInfoWithId(int64_t courseId,
                                                               const nlohmann::json& courseInfoJsonArray);

    // ---- texts; every division truncates toward zero

    // Whole minutes of class time.
    std::string durationByMinuteString() const;
    // Whole yuan, as rows show it.
    std::string priceString() const;
    // The exact amount a purchase charges, as a payment confirmation shows it: whole yuan alone, otherwise with
    // two decimals (1999 cents: "19.99").
    std::string chargePriceString() const;
    // The regular price in whole yuan: the given regular price, else the teacher's list price of the same time.
    std::string originalPriceString() const;
    bool hasDiscount() const;
    // The validity after a purchase: "永久有效" when unlimited, else the days.
    std::string periodString() const;

    std::shared_ptr<MVImageModel> firstImage() const;
    std::optional<std::string> largeCoverImageUrl() const;

    // ---- the card sent into a chat

    int64_t chatMessageType() const;
    // Opens this course's page for whoever taps it, with the sender as the referrer.
    nlohmann::json chatContent() const;

    // ---- share content (always a link)

    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    std::string shareTitle() const;
    std::optional<std::string> shareDescription() const { return title; }
    std::optional<std::string> shareThumbnailUrl() const;

    // ---- the full course

    // The viewer's purchase of this course, or nothing.
    using DetailSuccess = std::function<void(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo)>;
    // A course gone is told by isCourseGone; the message to show is the error's.
    using DetailFailure = MVErrorFailure;
    // "ugc/curriculum/detail": loads the whole course into this one, which needs only its id, with its teacher,
    // subject, ratings, favourite flag and recommendations joined. Unchanged on failure.
    std::shared_ptr<QBRequestHandle> getCourseDetailWithChannel(int64_t channel, DetailSuccess success,
                                                                DetailFailure failure);
    // The service's refusal with code 2; a transport code says nothing of the course.
    static bool isCourseGone(const QBError& error);
};
