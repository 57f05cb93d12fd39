/*
 * Reads a finished call from the service's reply and supplies its duration text, its identity and
 * the content for sharing its recording. The user and course are nested dictionaries, which
 * transformers turn into models of their own. Either may end up null, and the share methods allow
 * for a missing user.
 */
#include "Booking/MVTutoringRecordModel.h"

#include "Base/Services/QBAccountService.h"
#include "platform/Localized.h"
#include "platform/StringTable.h"

#include <functional>

namespace {

// One template serves both nested models. It sets just the forward direction, so these fields are
// read from the server form and not written back to it.
template <class M> QBValueTransformer<std::shared_ptr<M>> dictionaryTransformer() {
    return {.forward = [](const nlohmann::json& value) -> std::optional<std::shared_ptr<M>> {
        // A broken person or course leaves the field empty instead of failing the whole record.
        if (!value.is_object())
            return std::shared_ptr<M>();
        return M::modelFromResponseJSONDictionary(value);
    }};
}

} // namespace

void MVTutoringRecordModel::describeProperties(QBPropertyTable<MVTutoringRecordModel>& table) {
    using M = MVTutoringRecordModel;
    table.property("evaluateId", &M::evaluateId, {.server = {"order_id"}})
        .property("time", &M::time, {.server = {"time_start"}})
        .property("text", &M::text, {.server = {"comment"}})
        .property("score", &M::score, {.server = {"score"}})
        .property("receiveUserId", &M::receiveUserId, {.server = {"user_reciever"}})
        .property("payment", &M::payment, {.server = {"payment"}})
        .property("duration", &M::duration, {.server = {"duration"}})
        .property("audioUrl", &M::audioUrl, {.server = {"audio"}})
        .property("user", &M::user, {.server = {"user_info"}, .transformer = userJSONTransformer()})
        .property("course", &M::course, {.server = {"curriculum_info"}, .transformer = courseJSONTransformer()})
        .property("isVip", &M::isVip, {.server = {"sign_group"}})
        .property("isOpenRecord", &M::isOpenRecord, {.server = {"openrecord"}});
}

QBValueTransformer<std::shared_ptr<MVUserModel>> MVTutoringRecordModel::userJSONTransformer() {
    return dictionaryTransformer<MVUserModel>();
}

QBValueTransformer<std::shared_ptr<MVCourseInfoModel>> MVTutoringRecordModel::courseJSONTransformer() {
    return dictionaryTransformer<MVCourseInfoModel>();
}

std::string MVTutoringRecordModel::durationString() const {
    // Minutes are not carried into hours: 3725 seconds give 3725 / 60 = 62 and 3725 % 60 = 5, so
    // the text is 62'5''.
    return std::to_string(duration / 60) + "'" + std::to_string(duration % 60) + "''";
}

bool MVTutoringRecordModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // The class test must stay first, because it is what makes the cast valid. Other fields are
    // ignored: two copies of one order are equal even if their comments or scores differ.
    return &other.objectClass() == &objectClass() &&
           static_cast<const MVTutoringRecordModel&>(other).evaluateId == evaluateId;
}

size_t MVTutoringRecordModel::hash() const {
    // Uses the one field isEqual compares, so equal records hash alike. Changing evaluateId while
    // a record is in a hashed container would make it unfindable there.
    return std::hash<int64_t>()(evaluateId);
}

std::string MVTutoringRecordModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // The path brings its own leading slash, so the base should end without one. For account 7 and
    // order 42 the query is "uid=7&oid=42"; plain numbers need no escaping.
    return baseUrl + "/vosel/web/share/record/record.html?uid=" + std::to_string(QBAccountService::shared()->mid()) +
           "&oid=" + std::to_string(evaluateId);
}

std::string MVTutoringRecordModel::shareTitle() const {
    // Seconds are dropped, so 125 seconds count as 2 minutes and 59 as 0. A missing user leaves
    // the name blank.
    return platform::fillPlaceholders(
        platform::StringTable::shared().localizedString("我和%@练习了%@分钟，来听听我们的录音吧！"),
        {user ? user->realname() : std::string(), std::to_string(duration / 60)});
}

std::string MVTutoringRecordModel::shareDescription() const {
    return platform::StringTable::shared().localizedString("我在禾鸥的上课录音");
}

std::optional<std::string> MVTutoringRecordModel::shareThumbnailUrl() const {
    return user ? user->avatarThumbUrl : std::nullopt;
}
