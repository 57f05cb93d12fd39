/*
 * Fetches the list of calls awaiting evaluation and completes each one from the side tables of the
 * reply. postWithParameters sends the request; dealEntity then matches the received calls with
 * students by id and with recordings by room, and leaves out those already listed.
 * removeEvaluateWithOrderId takes a single call off the list.
 */
#include "Review/MVUnEvaluateRecordListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

std::shared_ptr<QBRequestHandle> MVUnEvaluateRecordListModel::postWithParameters(nlohmann::json parameters,
                                                                                 ResponseBlock successBlock,
                                                                                 FailureBlock failureBlock) {
    return MVHttpRequest::postWithSuffix(
        kListPath, parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVUnEvaluateRecordListModel::dealEntity(const std::optional<nlohmann::json>&,
                                        const std::optional<nlohmann::json>& extend,
                                        std::vector<std::shared_ptr<QBModel>> list) {
    // Without the extra part there are no recordings or users to match, but the calls themselves
    // are still kept.
    const nlohmann::json ext = extend.value_or(nlohmann::json::object());
    // A later recording of the same room replaces an earlier one.
    std::unordered_map<int64_t, nlohmann::json> recordings;
    for (const auto& entry : arrayValueForKey(ext, "audios"))
        if (entry.is_object())
            recordings[int64ValueForKey(entry, "roomid")] = entry;
    const nlohmann::json users = arrayValueForKey(ext, "users");

    // The ids held so far, collected once so that each received call needs one lookup instead of a
    // walk through list_.
    std::unordered_set<int64_t> listed;
    for (const auto& item : list_)
        if (auto call = std::dynamic_pointer_cast<MVEvaluateForStudentModel>(item))
            listed.insert(call->evaluateId);
    std::vector<std::shared_ptr<QBModel>> kept;
    kept.reserve(list.size());
    for (auto& item : list) {
        auto call = std::dynamic_pointer_cast<MVEvaluateForStudentModel>(item);
        // Drops items of another class as well as calls already listed, so the code below can rely
        // on a valid pointer.
        if (!call || listed.count(call->evaluateId))
            continue;
        call->student = MVUserModel::userWithId(call->studentId, users);
        if (auto found = recordings.find(call->roomId); found != recordings.end()) {
            call->duration = int64ValueForKey(found->second, "duration");
            call->audioUrl = stringValueForKey(found->second, "url");
            call->payment = doubleValueForKey(found->second, "payment");
        } else {
            // With no recording for the room, the three fields are cleared, so values the item
            // came with cannot pass for those of a recording.
            call->duration = 0;
            call->audioUrl.reset();
            call->payment = 0;
        }
        // Moving the item is fine at this point, as call holds its own reference and the item is
        // not used again.
        kept.push_back(std::move(item));
    }
    return kept;
}

// The order id is matched against evaluateId. The search stops at the first match, which also
// matters because a removal shifts the indexes after it; false means that nothing was removed.
bool MVUnEvaluateRecordListModel::removeEvaluateWithOrderId(int64_t orderId) {
    for (size_t i = 0; i < list_.size(); ++i) {
        auto evaluate = std::dynamic_pointer_cast<MVEvaluateForStudentModel>(list_[i]);
        if (evaluate && evaluate->evaluateId == orderId) {
            removeItemAtIndex(i);
            return true;
        }
    }
    return false;
}
