#pragma once

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <memory>

#include <nlohmann/json.hpp>

// What the push core asks of the features above it, which install it. The pages a tapped notification opens
// and its analytics are a header table of their own (Push/Apns/MVPushPageServices.h), which the analytics
// implement without the connection.

// What the notice dispatcher needs of the teacher's own profile: the service's order to set the teacher's
// online status. The teacher profile manager implements it and installs itself at start-up.
class MVTeacherStatusHandler {
public:
    virtual ~MVTeacherStatusHandler() = default;

    // The notice's data; its integer "status" is 1 (online) or 3 (offline).
    virtual void handlePushMessageSetStatus(const nlohmann::json& data) = 0;

    // The installed handler; null until one is installed.
    static std::shared_ptr<MVTeacherStatusHandler> shared() {
        MV_CHECK_MAIN_LOOP();
        return platform::Shared<MVTeacherStatusHandler>::get([] { return std::shared_ptr<MVTeacherStatusHandler>(); });
    }
    static void install(std::shared_ptr<MVTeacherStatusHandler> handler) {
        platform::Shared<MVTeacherStatusHandler>::set(std::move(handler));
    }
};
