#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the owner of a record may do with its recording: show it on the teacher's page, hide it again, or delete
// it. The requests leave every record object alone; the caller updates its own copy on success. Callbacks run
// on the main run loop and may be empty; a failure hands on the error's message.
class MVTutoringRecordRequest {
public:
    MVTutoringRecordRequest() = delete;

    using Success = std::function<void()>;

    // "order/setrecordstatus" {"order_id", "openrecord": true}.
    static std::shared_ptr<QBRequestHandle> openRecordWithEvaluateId(int64_t evaluateId, Success success,
                                                                     MVErrorFailure failure);
    // "order/setrecordstatus" {"order_id", "openrecord": false}.
    static std::shared_ptr<QBRequestHandle> closeRecordWithEvaluateId(int64_t evaluateId, Success success,
                                                                      MVErrorFailure failure);
    // "order/audio/del" {"order_id"}.
    static std::shared_ptr<QBRequestHandle> deleteRecordWithEvaluateId(int64_t evaluateId, Success success,
                                                                       MVErrorFailure failure);
};
