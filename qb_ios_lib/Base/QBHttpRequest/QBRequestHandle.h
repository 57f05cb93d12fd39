#pragma once

#include <memory>

class QBHttpRequestOperation;

// A running request as its caller sees it: the operation that now carries it, and a way to cancel it.
class QBRequestHandle {
public:
    virtual ~QBRequestHandle() = default;

    virtual std::shared_ptr<QBHttpRequestOperation> operation() const = 0;
    virtual void setOperation(std::shared_ptr<QBHttpRequestOperation> operation) = 0;
    // Optional: a handle that cannot cancel ignores the call.
    virtual void cancel() {}
};
