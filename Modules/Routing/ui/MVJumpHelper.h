#pragma once

#include "Push/Apns/MVPushPageServices.h"

#include <cstdint>
#include <memory>

// Screens a link or a tapped remote notification asks for, each presented in a new navigation controller from
// the top-most screen, and only when its edition and the sign-in state allow; otherwise nothing happens.
class MVJumpHelper {
public:
    // A student edition, a user signed in: the person is fetched first; a failed fetch opens nothing.
    static void jumpTeacherDetailWithTeacherId(int64_t teacherId);
    // A student edition, a user signed in: the official course page for a course type other than 0, else the
    // teacher's course page.
    static void jumpCourseDetailWithCourseId(int64_t courseId, int64_t courseType);
    // The teacher edition, a user signed in.
    static void jumpMyFollowersForTeacher();
    // Any edition, a user signed in.
    static void jumpChatGroupBriefWithDialogId(int64_t dialogId);
    static void jumpPodcastDetailWithPodcastId(int64_t podcastId);

    // Hands the remote-notification manager these jumps.
    static void installForRemoteNotifications();
};

// The jump helper as the remote-notification manager sees it.
class MVJumpHelperService : public MVJumpService {
public:
    void jumpTeacherDetailWithTeacherId(int64_t teacherId) override;
    void jumpMyFollowersForTeacher() override;
    void jumpPodcastDetailWithPodcastId(int64_t podcastId) override;
};
