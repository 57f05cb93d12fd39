/*
 * Keeps the operation a handle stands for and passes a cancel on to the one set last; without an
 * operation, a cancel does nothing.
 */
#include "Base/QBHttpRequest/QBHTTPRequestOperationHandle.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include <utility>

QBHTTPRequestOperationHandle::QBHTTPRequestOperationHandle(std::shared_ptr<QBHttpRequestOperation> operation)
    : operation_(std::move(operation)) {}

void QBHTTPRequestOperationHandle::setOperation(std::shared_ptr<QBHttpRequestOperation> operation) {
    operation_ = std::move(operation);
}

void QBHTTPRequestOperationHandle::cancel() {
    if (operation_)
        operation_->cancel();
}
