/*
 * Reads the signed-in teacher's tags and changes them, each call being one request to a "label/"
 * path. The two reading calls turn the reply's "ent" into tag models here; the three changing
 * calls go through MVUserActionRequest and tell the caller only that they succeeded. No tag is
 * kept between calls, so a screen has to update its own lists after a change or ask for them
 * again.
 */
#include "People/MVLabelRequest.h"

#include "People/MVUserActionRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

#include "platform/MainLoopChecker.h"

namespace {

// When no list of models can be made from the key, the result is an empty list, so callers need
// not tell the two apart.
MVLabelRequest::Labels labelsForKey(const nlohmann::json& ent, const std::string& key) {
    auto labels =
        MVUserLabelModel::modelsFromResponseJSONArray(arrayValueForKey(ent, key)).value_or(MVLabelRequest::Labels());
    // A list entry that is not an object is no tag.
    std::erase(labels, nullptr);
    return labels;
}

// Wraps the callback so that an empty one is skipped; calling an empty std::function would throw
// std::bad_function_call.
auto failureWith(MVErrorFailure failure) {
    return [failure = std::move(failure)](const QBError& error) {
        if (failure)
            failure(error);
    };
}

} // namespace

std::shared_ptr<QBRequestHandle> MVLabelRequest::getLabelsWithSuccess(LabelsSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVHttpRequest::postWithSuffix(
        "label/get", nlohmann::json::object(),
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            const auto ent = dictionaryValueForKey(data, "ent");
            // All three lists have the same type, so the compiler would not notice a swap: the
            // order must stay all, own, recommended, as LabelsSuccess declares it.
            if (success)
                success(labelsForKey(ent, "alllabels"), labelsForKey(ent, "ulabels"), labelsForKey(ent, "reclabels"));
        },
        failureWith(std::move(failure)));
}

std::shared_ptr<QBRequestHandle> MVLabelRequest::addLabelWithLabelId(const std::string& labelId, Success success,
                                                                     MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVUserActionRequest::postIgnoringData("label/add", {{"label", labelId}}, std::move(success),
                                                 std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLabelRequest::removeLabelWithLabelId(const std::string& labelId, Success success,
                                                                        MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVUserActionRequest::postIgnoringData("label/del", {{"label", labelId}}, std::move(success),
                                                 std::move(failure));
}

// Takes the tag by id like adding and removing do, but also sends "op", which is fixed at 1 here.
std::shared_ptr<QBRequestHandle> MVLabelRequest::setFirstLabelWithLabelId(const std::string& labelId, Success success,
                                                                          MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVUserActionRequest::postIgnoringData("label/firstlabels/set", {{"label", labelId}, {"op", 1}},
                                                 std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLabelRequest::getFirstLabelsuccess(LabelSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVHttpRequest::postWithSuffix(
        "label/firstlabels/get", nlohmann::json(),
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            auto label = MVUserLabelModel::modelFromResponseJSONDictionary(
                dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "label"));
            // Puts an empty tag in place of a missing one, so success gets an object to read; a
            // caller tells "no main tag" by its empty fields, not by null.
            if (!label)
                label = MVUserLabelModel::create();
            if (success)
                success(std::move(label));
        },
        failureWith(std::move(failure)));
}
