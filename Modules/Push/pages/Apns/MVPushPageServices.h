#pragma once

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <cstdint>
#include <memory>
#include <string>

// Pages a tapped remote notification opens. The shell's jump helper implements it and installs itself at
// start-up; each page refuses by itself when the edition or the sign-in state does not fit.
class MVJumpService {
public:
    virtual ~MVJumpService() = default;

    virtual void jumpTeacherDetailWithTeacherId(int64_t teacherId) = 0;
    virtual void jumpMyFollowersForTeacher() = 0;
    virtual void jumpPodcastDetailWithPodcastId(int64_t podcastId) = 0;

    // The installed helper; null until one is installed.
    static std::shared_ptr<MVJumpService> shared() {
        MV_CHECK_MAIN_LOOP();
        return platform::Shared<MVJumpService>::get([] { return std::shared_ptr<MVJumpService>(); });
    }
    static void install(std::shared_ptr<MVJumpService> service) {
        platform::Shared<MVJumpService>::set(std::move(service));
    }
};

// Analytics events. Each records only in its own edition (student events in the student editions, teacher
// events in the teacher edition).
class MVAnalyticsService {
public:
    virtual ~MVAnalyticsService() = default;

    virtual void studentEvent(const std::string& event, const std::string& tag) = 0;
    virtual void teacherEvent(const std::string& event, const std::string& tag) = 0;

    // The installed helper; null until one is installed.
    static std::shared_ptr<MVAnalyticsService> shared() {
        MV_CHECK_MAIN_LOOP();
        return platform::Shared<MVAnalyticsService>::get([] { return std::shared_ptr<MVAnalyticsService>(); });
    }
    static void install(std::shared_ptr<MVAnalyticsService> service) {
        platform::Shared<MVAnalyticsService>::set(std::move(service));
    }
};
