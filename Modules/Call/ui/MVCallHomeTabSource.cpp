/*
 * Answers three home tab calls from the call manager's shared instance, and checks in each that it
 * runs on the main loop.
 */
#include "CallUI/MVCallHomeTabSource.h"

#include "CallUI/MVCallScreens.h"

#include "Call/MVCallManager.h"

#include "platform/MainLoopChecker.h"

#include <utility>

MVCallHomeTabSource::MVCallHomeTabSource(std::shared_ptr<MVHomeTabSource> inner)
    : MVForwardingHomeTabSource(std::move(inner)) {}

void MVCallHomeTabSource::install() {
    MV_CHECK_MAIN_LOOP();
    auto current = MVHomeTabSource::shared();
    // Tests the outermost source only. If that is already this class, a second install leaves it
    // alone instead of stacking another layer on it.
    if (std::dynamic_pointer_cast<MVCallHomeTabSource>(current))
        return;
    // The previous source becomes the inner one, so it lives on inside the wrapper.
    MVHomeTabSource::setShared(std::make_shared<MVCallHomeTabSource>(std::move(current)));
}

int64_t MVCallHomeTabSource::callStatus() {
    MV_CHECK_MAIN_LOOP();
    return MVCallManager::sharedManager()->status();
}

void MVCallHomeTabSource::showCallPage() {
    MV_CHECK_MAIN_LOOP();
    MVCallManager::sharedManager()->showCallPage();
}

void MVCallHomeTabSource::startEvaluationCall(const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice) {
    MV_CHECK_MAIN_LOOP();
    MVCallManager::sharedManager()->startEvaluationCallToUser(teacher, dealPrice, nullptr);
}

void installCallHomeTabSource() {
    MVCallHomeTabSource::install();
}
