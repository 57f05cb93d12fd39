#pragma once

#include "platform/Dispatch.h"

#include <memory>

// The owner of the one serial queue on which every capture adapter of the process does its engine work, in the
// order asked for: a stop and its wait hold back whatever any adapter queued after it.
class MVNetEaseLiveCaptureSingleton {
public:
    static constexpr const char* kQueueLabel = "MVNetEaseLiveCaptureSingleton.queue";

    static std::shared_ptr<MVNetEaseLiveCaptureSingleton> sharedInstance();
    MVNetEaseLiveCaptureSingleton();

    const platform::DispatchQueueRef& queue() const { return queue_; }

private:
    platform::DispatchQueueRef queue_;
};
