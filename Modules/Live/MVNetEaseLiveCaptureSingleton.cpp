/*
 * Makes the one shared capture object, whose serial dispatch queue is created with it, labelled by
 * kQueueLabel.
 */
#include "Live/MVNetEaseLiveCaptureSingleton.h"

#include "platform/SharedInstances.h"

MVNetEaseLiveCaptureSingleton::MVNetEaseLiveCaptureSingleton() : queue_(platform::DispatchQueue::serial(kQueueLabel)) {}

std::shared_ptr<MVNetEaseLiveCaptureSingleton> MVNetEaseLiveCaptureSingleton::sharedInstance() {
    return platform::Shared<MVNetEaseLiveCaptureSingleton>::get();
}
