/*
 * Turns course data from the service into a course object and derives from it the price texts, the
 * chat card and the share content. List rows are decoded through the property table alone, while
 * the detail request also joins teacher, subject, ratings and recommendations. That request builds
 * a second course first and then merges its stored form into the existing one, so the property
 * table and the merge override have to agree on their keys. Texts and cards only read the fields,
 * and cope with a teacher or subject that has not been joined.
 */
#include "Course/MVCourseInfoModel.h"

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseReplyJoin.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

using nlohmann::json;

namespace {

using Images = std::vector<std::shared_ptr<MVImageModel>>;

// Course pictures come as {"tiny": address, "origin": address}; a value that is not text leaves its address out.
// They are written back in the same shape, so a course handed on in its server form keeps them.
QBValueTransformer<Images> coursePicturesTransformer() {
    // Anything but an array gives an empty list, and elements that are not objects are dropped, so
    // the result can be shorter than the array.
    return {.forward = [](const json& value) -> std::optional<Images> {
                Images images;
                if (!value.is_array())
                    return images;
                for (const auto& element : value) {
                    if (!element.is_object())
                        continue;
                    auto image = MVImageModel::create();
                    image->thumbUrl = stringValueForKey(element, "tiny");
                    image->oriUrl = stringValueForKey(element, "origin");
                    images.push_back(std::move(image));
                }
                return images;
            },
            .reverse = [](const Images& images) -> std::optional<json> {
                // Each image yields one object, an empty one when it is null or has no addresses,
                // so the number and order of the pictures survive.
                auto pictures = json::array();
                for (const auto& image : images) {
                    auto picture = json::object();
                    if (image && image->thumbUrl)
                        picture["tiny"] = *image->thumbUrl;
                    if (image && image->oriUrl)
                        picture["origin"] = *image->oriUrl;
                    pictures.push_back(std::move(picture));
                }
                return pictures;
            }};
}

using Levels = std::vector<std::shared_ptr<MVCourseLevelModel>>;

// Levels are read from their server form and written back in it.
QBValueTransformer<Levels> courseLevelsTransformer() {
    return {.forward = [](const json& value) -> std::optional<Levels> {
                Levels levels;
                if (!value.is_array())
                    return levels;
                for (const auto& element : value)
                    if (element.is_object())
                        if (auto level = MVCourseLevelModel::modelFromResponseJSONDictionary(element))
                            levels.push_back(std::move(level));
                return levels;
            },
            .reverse = [](const Levels& levels) -> std::optional<json> {
                // Null levels are left out here, whereas a level without a server form still takes
                // its place as an empty object.
                auto array = json::array();
                for (const auto& level : levels)
                    if (level)
                        array.push_back(level->responseJSONDictionary().value_or(json::object()));
                return array;
            }};
}

std::string teacherName(const std::shared_ptr<MVTeacherModel>& teacher) {
    return teacher ? teacher->realname() : std::string();
}

} // namespace

void MVCourseInfoModel::describeProperties(QBPropertyTable<MVCourseInfoModel>& table) {
    using M = MVCourseInfoModel;
    // The entries without a server key are filled by getCourseDetailWithChannel. They still need
    // their names here, because that method passes its result on through the property form; a
    // field missing from this table would be lost on the way.
    table.property("courseId", &M::courseId, {.server = {"kid"}})
        .property("userId", &M::userId, {.server = {"uid"}})
        .property("subjectId", &M::subjectId, {.server = {"category2"}})
        .property("subSubjectId", &M::subSubjectId, {.server = {"subCategory2"}})
        .property("createdTime", &M::createdTime, {.server = {"ct"}})
        .property("duration", &M::duration, {.server = {"duration"}})
        .property("price", &M::price, {.server = {"price"}})
        .property("normalPrice", &M::normalPrice, {.server = {"normalPrice"}})
        .property("period", &M::period, {.server = {"period"}})
        .property("scoreNum", &M::scoreNum, {.server = {"scorecn"}})
        .property("scoreTotal", &M::scoreTotal, {.server = {"score"}})
        .property("sellNum", &M::sellNum, {.server = {"sell"}})
        .property("status", &M::status, {.server = {"disp"}})
        .property("isShut", &M::isShut, {.server = {"shut"}})
        .property("isFull", &M::isFull, {.server = {"full"}})
        .property("banner", &M::banner, {.server = {"banner"}})
        .property("bannerImageUrl", &M::bannerImageUrl, {.server = {"bannerurl"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("text", &M::text, {.server = {"text"}})
        .property("mvImages", &M::mvImages, {.server = {"pictures"}, .transformer = coursePicturesTransformer()})
        .property("teacher", &M::teacher)
        .property("subject", &M::subject)
        .property("subSubject", &M::subSubject)
        .property("rateDetail", &M::rateDetail)
        .property("recommendedCourses", &M::recommendedCourses)
        .property("isFavorite", &M::isFavorite)
        .property("userIds", &M::userIds, {.server = {"uids"}})
        .property("type", &M::type, {.server = {"ctype"}})
        .property("levels", &M::levels, {.server = {"levels"}, .transformer = courseLevelsTransformer()})
        .property("introPics", &M::introPics, {.server = {"avatars"}, .transformer = coursePicturesTransformer()})
        .property("introImageUrls", &M::introImageUrls);
}

void MVCourseInfoModel::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    // The base merge comes first so that the assignments below have the last word on the nested
    // models and lists. They run whether or not the key is present: merging a dictionary that
    // holds only a title would also empty the pictures, levels and recommendations.
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    subject = MVCourseSubjectModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, "subject"));
    subSubject =
        MVCourseSubSubjectModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, "subSubject"));
    rateDetail = MVRateDetailModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(dictionary, "rateDetail"));
    mvImages = MVImageModel::modelsFromPropertyJSONArray(arrayValueForKey(dictionary, "mvImages"));
    introPics = MVImageModel::modelsFromPropertyJSONArray(arrayValueForKey(dictionary, "introPics"));
    levels = MVCourseLevelModel::modelsFromPropertyJSONArray(arrayValueForKey(dictionary, "levels"));
    recommendedCourses = modelsFromPropertyJSONArray(arrayValueForKey(dictionary, "recommendedCourses"));
}

bool MVCourseInfoModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // The class check has to precede the cast below. It compares class identity, so a subclass
    // instance with the same id is not equal.
    if (&other.objectClass() != &objectClass())
        return false;
    return courseId == static_cast<const MVCourseInfoModel&>(other).courseId;
}

size_t MVCourseInfoModel::hash() const {
    // Uses the same field as isEqual, which keeps equal courses in the same hash bucket.
    return std::hash<int64_t>{}(courseId);
}

std::shared_ptr<MVCourseInfoModel> MVCourseInfoModel::courseInfoWithId(int64_t courseId,
                                                                       const json& courseInfoJsonArray) {
    // 0 is also the id of a course decoded without one, so searching for it could return an
    // element that has no id at all.
    if (courseId == 0 || !courseInfoJsonArray.is_array())
        return nullptr;
    for (const auto& element : courseInfoJsonArray) {
        if (!element.is_object())
            continue;
        // Elements are decoded one at a time and the search stops at the first match, so of two
        // entries with the same id the earlier one wins.
        if (auto course = modelFromResponseJSONDictionary(element); course && course->courseId == courseId)
            return course;
    }
    return nullptr;
}

// ---- texts

std::string MVCourseInfoModel::durationByMinuteString() const {
    // A started minute does not count: 3599 seconds give "59".
    return std::to_string(duration / 60);
}

std::string MVCourseInfoModel::priceString() const {
    // Cents are cut off, not rounded: 1999 gives "19" and 99 gives "0".
    return std::to_string(price / 100);
}

std::string MVCourseInfoModel::chargePriceString() const {
    // The remainder takes the sign of the price. For -1999 it is -99 beside -19 yuan, and its sign
    // is dropped below to give "-19.99"; for -50 the yuan part is 0 and shows no sign, so the
    // separate "-" makes it "-0.50". The two-digit padding turns 5 cents into "0.05".
    const int64_t cents = price % 100;
    if (cents == 0)
        return std::to_string(price / 100);
    // The sign is written once, also for amounts below one yuan.
    const int64_t yuan = price / 100;
    const char* sign = price < 0 && yuan == 0 ? "-" : "";
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", sign, static_cast<long long>(yuan),
                  static_cast<long long>(cents < 0 ? -cents : cents));
    return text;
}

std::string MVCourseInfoModel::originalPriceString() const {
    // A given regular price is truncated like the other prices, while the one worked out below is
    // rounded.
    if (normalPrice >= 1)
        return std::to_string(normalPrice / 100);
    // Without a teacher the rate is 0 and the text becomes "0". With 250 cents per minute and 1500
    // seconds, 25 whole minutes cost 6250 cents, or 62.5 yuan, which is shown as "63".
    const double perMinute = teacher ? teacher->nominalPrice : 0;
    // Cents times whole minutes, then yuan: a half comes out exact and rounds away from zero.
    const double yuan = std::round(perMinute * static_cast<double>(duration / 60) / 100.0);
    // Comparing with 0 also catches negative zero, which would otherwise print as "-0".
    if (!std::isfinite(yuan) || yuan == 0)
        return "0";
    // The largest finite double has 309 digits before the point, so sign and terminator fit as
    // well.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", yuan);
    return text;
}

bool MVCourseInfoModel::hasDiscount() const {
    // A given regular price decides alone, and an equal price is no discount.
    if (normalPrice >= 1)
        return price < normalPrice;
    // Compares cents over the exact seconds, with no rounding: 90 seconds at 200 cents per minute
    // are worth 300 cents, so a price of 299 is a discount and 300 is not. Without a teacher the
    // bound is 0, so no price from 0 up counts as discounted.
    const double perMinute = teacher ? teacher->nominalPrice : 0;
    return static_cast<double>(price) < perMinute * static_cast<double>(duration) / 60.0;
}

std::string MVCourseInfoModel::periodString() const {
    if (period == 0)
        return platform::localized("永久有效");
    return platform::fillPlaceholders(platform::localized("%@天"), {std::to_string(period)});
}

std::shared_ptr<MVImageModel> MVCourseInfoModel::firstImage() const {
    return mvImages.empty() ? nullptr : mvImages.front();
}

std::optional<std::string> MVCourseInfoModel::largeCoverImageUrl() const {
    // Courses that are not official show their subject's cover, and nothing until a subject is
    // joined. Official ones try the banner, then the intro pictures, then the course pictures. The
    // first list with entries settles it: if its first picture has no original address, the result
    // is empty and the next list is not tried.
    if (type != MVCourseTypeOfficial)
        return subject ? subject->coverImageUrl : std::nullopt;
    if (bannerImageUrl && !bannerImageUrl->empty())
        return bannerImageUrl;
    if (!introPics.empty())
        return introPics.front() ? introPics.front()->oriUrl : std::nullopt;
    if (!mvImages.empty())
        return mvImages.front() ? mvImages.front()->oriUrl : std::nullopt;
    return std::nullopt;
}

// ---- chat card and share content

int64_t MVCourseInfoModel::chatMessageType() const {
    return type == MVCourseTypeOfficial ? kChatMessageTypeOfficialCourseShare : kChatMessageTypeCourseShare;
}

json MVCourseInfoModel::chatContent() const {
    // The course-page action in its wire form.
    const json action = {
        {"type", kCourseActionType},
        {"data", {{"course_id", courseId}, {"refer", QBAccountService::shared()->mid()}, {"course_type", type}}}};
    json content = json::object();
    // Leaves the key out for a missing value, so the card never carries a null for these fields.
    auto setIfPresent = [&](const char* key, const std::optional<std::string>& value) {
        if (value)
            content[key] = *value;
    };
    const std::string courseTitle = title.value_or("");
    if (type != MVCourseTypeTeacher) {
        content["title"] = platform::fillPlaceholders("官方课程: %@", {courseTitle});
        content["title_en"] = platform::fillPlaceholders("Official Course: %@", {courseTitle});
        // These addresses are collected by the detail load; while there are none, the card goes
        // without "image_url".
        setIfPresent("image_url",
                     introImageUrls.empty() ? std::nullopt : std::optional<std::string>(introImageUrls.front()));
    } else {
        content["title"] = platform::fillPlaceholders("%@的课程", {teacherName(teacher)});
        content["title_en"] = platform::fillPlaceholders("%@'s Lesson", {teacherName(teacher)});
        // The title goes unchanged into both language fields, unlike the card titles above, which
        // have a wording for each.
        setIfPresent("description", title);
        setIfPresent("description_en", title);
        setIfPresent("avatar", teacher ? teacher->avatarThumbUrl : std::nullopt);
    }
    content["action"] = action;
    return content;
}

std::string MVCourseInfoModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // The path starts with a slash, so `baseUrl` is expected without one at its end.
    return baseUrl + "/vosel/web/share/course_new/course.html?id=" + std::to_string(courseId);
}

std::string MVCourseInfoModel::shareTitle() const {
    if (type == MVCourseTypeOfficial)
        return platform::localized("禾鸥官方课程");
    return platform::fillPlaceholders(platform::localized("%@的禾鸥课程"), {teacherName(teacher)});
}

std::optional<std::string> MVCourseInfoModel::shareThumbnailUrl() const {
    if (type == MVCourseTypeOfficial)
        return introImageUrls.empty() ? std::nullopt : std::optional<std::string>(introImageUrls.front());
    return teacher ? teacher->avatarThumbUrl : std::nullopt;
}

// ---- the full course

std::shared_ptr<QBRequestHandle> MVCourseInfoModel::getCourseDetailWithChannel(int64_t channel, DetailSuccess success,
                                                                               DetailFailure failure) {
    // The callbacks hold the course weakly, so a pending request does not keep it alive. Once it
    // is destroyed, neither `success` nor `failure` is called, so a caller must not rely on one of
    // them to release something.
    std::weak_ptr<MVCourseInfoModel> weakSelf = weakFrom(this);
    return MVHttpRequest::postWithSuffix(
        "ugc/curriculum/detail", {{"kid", courseId}, {"channel", channel}},
        [weakSelf, success, failure](const json& data, const std::optional<std::string>&) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            const json entity = dictionaryValueForKey(data, "ent");
            auto info = dictionaryValueForKey(entity, "info", std::nullopt);
            // Everything is gathered in a separate course, and this one is touched only by the
            // merge near the end; a reply that cannot be used therefore leaves it as it was.
            auto fresh = info ? modelFromResponseJSONDictionary(*info) : nullptr;
            if (!fresh) {
                // A reply without the course would leave a blank course, its id gone: no success.
                if (failure)
                    failure(QBError());
                return;
            }
            const MVCourseReplyJoin join(dictionaryValueForKey(data, "ext", std::nullopt));
            // A course without an owner gets no teacher here, and the merge then keeps the teacher
            // this course already has. Status and per-minute price are set after the join because
            // they come from the entity, not from the joined data.
            if (fresh->userId != 0) {
                fresh->teacher = join.teacherWithId(fresh->userId);
                fresh->teacher->status = intValueForKey(entity, "status");
                fresh->teacher->nominalPrice = doubleValueForKey(entity, "price");
            }
            fresh->subject =
                MVCourseSubjectModel::modelFromResponseJSONDictionary(dictionaryValueForKey(entity, "category"));
            // The sub-subject is looked up inside the subject on the next step, so there has to be
            // a subject object even when the reply has no category.
            if (!fresh->subject)
                fresh->subject = MVCourseSubjectModel::create();
            fresh->subSubject = fresh->subject->subSubjectWithId(fresh->subSubjectId);
            fresh->rateDetail =
                MVRateDetailModel::initWithRates(arrayValueForKey(dictionaryValueForKey(entity, "score"), "sepscores"));
            fresh->isFavorite = boolValueForKey(entity, "collect");
            // Recommended courses take their teachers from the same reply; elements that are not
            // objects or cannot be decoded are passed over.
            for (const auto& element : arrayValueForKey(entity, "recinfo")) {
                if (!element.is_object())
                    continue;
                if (auto recommended = modelFromResponseJSONDictionary(element)) {
                    join.joinTeacherOfCourse(*recommended);
                    fresh->recommendedCourses.push_back(std::move(recommended));
                }
            }
            // Pictures without an original address are skipped, so positions here need not match
            // those in `introPics`.
            for (const auto& picture : fresh->introPics)
                if (picture && picture->oriUrl)
                    fresh->introImageUrls.push_back(*picture->oriUrl);
            // Merging into the existing object, instead of replacing it, lets everyone who holds
            // this course see the new values. The nested models and lists follow the rules of the
            // merge override above.
            self->mergeValuesFromPropertyJSONDictionary(fresh->propertyJSONDictionary().value_or(json::object()));

            // A missing "buyinfo" is passed on as a null value. A purchase whose deal id is 0
            // counts as none, so `success` receives null for a viewer who has not bought the
            // course.
            auto purchase = MVCourseDealInfoModel::modelFromResponseJSONDictionary(
                dictionaryValueForKey(entity, "buyinfo", std::nullopt).value_or(json()));
            if (purchase && purchase->dealId == 0)
                purchase = nullptr;
            // Called after the merge, so the handler can already read the full course.
            if (success)
                success(purchase);
        },
        [weakSelf, failure](const QBError& error) {
            if (!weakSelf.lock() || !failure)
                return;
            failure(error);
        });
}

bool MVCourseInfoModel::isCourseGone(const QBError& error) {
    return error.errorType == QBErrorTypeServer && error.errorCode == 2;
}
