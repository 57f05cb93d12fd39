#pragma once

#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <memory>

// The handle of every request. It owns the operation that carries the request; a re-send replaces the
// operation, so a cancel always reaches the send in flight.
class QBHTTPRequestOperationHandle : public QBRequestHandle {
public:
    QBHTTPRequestOperationHandle() = default;
    explicit QBHTTPRequestOperationHandle(std::shared_ptr<QBHttpRequestOperation> operation);

    std::shared_ptr<QBHttpRequestOperation> operation() const override { return operation_; }
    void setOperation(std::shared_ptr<QBHttpRequestOperation> operation) override;
    // Does nothing once the request has ended.
    void cancel() override;

private:
    std::shared_ptr<QBHttpRequestOperation> operation_;
};
