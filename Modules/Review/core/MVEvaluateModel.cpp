/*
 * Turns a rating's server dictionary into a model, with both persons built by one shared
 * transformer, and gives ratings an identity based on the order id.
 */
#include "Review/MVEvaluateModel.h"

#include <functional>

void MVEvaluateModel::describeProperties(QBPropertyTable<MVEvaluateModel>& table) {
    using M = MVEvaluateModel;
    // roomId_ is private, yet a static member may take its address, so the table fills it while
    // other code only reads it through roomId().
    table.property("evaluateId", &M::evaluateId, {.server = {"order_id"}})
        .property("time", &M::time, {.server = {"time"}})
        .property("text", &M::text, {.server = {"text"}})
        .property("score", &M::score, {.server = {"score"}})
        .property("duration", &M::duration, {.server = {"call_duration"}})
        // The service spells the key so.
        .property("receiveUserId", &M::receiveUserId, {.server = {"user_reciever"}})
        .property("user", &M::user, {.server = {"poster"}, .transformer = personJSONTransformer()})
        .property("teacher", &M::teacher, {.server = {"receiver"}, .transformer = personJSONTransformer()})
        .property("audioUrl", &M::audioUrl, {.server = {"audio"}})
        .property("roomId", &M::roomId_, {.server = {"roomid"}})
        .property("playTimes", &M::playTimes, {.server = {"cnplay"}})
        .property("isVip", &M::isVip, {.server = {"sign_group"}});
}

QBValueTransformer<std::shared_ptr<MVUserModel>> MVEvaluateModel::personJSONTransformer() {
    // The empty result is an optional that holds a null pointer, not nullopt, so readers of user
    // and teacher must expect null.
    return {.forward = [](const nlohmann::json& value) -> std::optional<std::shared_ptr<MVUserModel>> {
        // A broken person leaves the field empty instead of failing the whole rating.
        if (!value.is_object())
            return std::shared_ptr<MVUserModel>();
        return MVUserModel::modelFromResponseJSONDictionary(value);
    }};
}

// Minutes are not folded into hours: 3725 seconds read 62'5''.
std::string MVEvaluateModel::durationString() const {
    return std::to_string(duration / 60) + "'" + std::to_string(duration % 60) + "''";
}

bool MVEvaluateModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Class objects are compared by address, which rules out subclasses and makes the cast valid.
    return &other.objectClass() == &objectClass() &&
           static_cast<const MVEvaluateModel&>(other).evaluateId == evaluateId;
}

// Must stay based on the same field as isEqual, or equal ratings could land in different hash
// buckets.
size_t MVEvaluateModel::hash() const {
    return std::hash<int64_t>()(evaluateId);
}
