/*
 * Builds the shared object together with its serial queue and hands it out on the main thread, so
 * callers share one queue.
 */
#include "Live/MVNetEaseLiveCaptureSingleton.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

MVNetEaseLiveCaptureSingleton::MVNetEaseLiveCaptureSingleton() : queue_(platform::DispatchQueue::serial(kQueueLabel)) {}

std::shared_ptr<MVNetEaseLiveCaptureSingleton> MVNetEaseLiveCaptureSingleton::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVNetEaseLiveCaptureSingleton>::get();
}
