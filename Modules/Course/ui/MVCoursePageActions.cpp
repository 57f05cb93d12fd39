/*
 * Holds the actions that the course pages share, as free functions without state of their own.
 * What must outlive a call, such as the course or the service account, is captured by the
 * callbacks as shared pointers, so a page may close while a request or an alert is still pending.
 * Missing arguments end a call quietly.
 */
#include "CourseUI/MVCoursePageActions.h"

#include "Course/MVCourseRequest.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatSessionSingle.h"
#include "Chat/MVChatShareContent.h"
#include "ChatUI/MVChatSingleController.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/NavigationController.h"

using platform::localized;

namespace MVCoursePageActions {

// A null course also returns false, without a request and without calling finished, so false alone
// does not tell that a favourite is being removed.
bool toggleFavorite(const std::shared_ptr<MVCourseInfoModel>& course, int64_t channel, std::function<void()> finished) {
    MV_CHECK_MAIN_LOOP();
    if (!course)
        return false;
    QBHub::showHubOnWindow();
    const bool favorite = !course->isFavorite;
    // Set before the request goes out, so whoever reads the shared model meanwhile sees the new
    // state. The failure callback writes the opposite value back before it calls finished.
    course->isFavorite = favorite;
    MVCourseRequest::favoriteCourseWithCourseId(
        course->courseId, favorite, 0, channel,
        [course, favorite, finished](const nlohmann::json&) {
            QBHub::hideHud();
            QBToast::showText(localized(favorite ? "收藏成功" : "取消收藏成功"));
            MVCourseRequest::postFavoriteChangedNotification(course, favorite);
            if (finished)
                finished();
        },
        MVRequestWithHud::failure([course, favorite, finished](const QBError&) {
            course->isFavorite = !favorite;
            if (finished)
                finished();
        }));
    return favorite;
}

void openServicerChat(const std::shared_ptr<ui::ViewController>& page, const std::shared_ptr<MVUserModel>& servicer,
                      const std::shared_ptr<MVCourseInfoModel>& course) {
    MV_CHECK_MAIN_LOOP();
    // Without a navigation controller there is nowhere to push, so the chat is not even created.
    auto navigation = page ? page->navigationController() : nullptr;
    if (!navigation || !servicer || !course)
        return;
    auto chat = std::make_shared<MVChatSingleController>(servicer);
    chat->setHidesBottomBarWhenPushed(true);
    // Set before the push, so it is in place when the session becomes ready. It captures the
    // account and the course but not the chat, which would otherwise hold a block that holds the
    // chat.
    chat->setChatSessionPreparedBlock([servicer, course](const std::shared_ptr<MVChatSessionBase>&) {
        MVAlertViewHelper::alertViewWithTitle(
            "", localized("发送课程信息"), localized("取消"), localized("发送"), {}, [servicer, course] {
                // The session is looked up again when the user confirms, not kept from the time
                // the alert appeared; if there is none by then, nothing is sent.
                auto session = MVChatManager::sharedManager()->sessionSingleWithUser(servicer);
                if (session)
                    session->sendShareContent(MVChatShareContentOf<MVCourseInfoModel>(*course));
            });
    });
    navigation->pushViewController(chat, true);
}

void shareCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    MV_CHECK_MAIN_LOOP();
    if (course)
        MVShareViewHelper::share(MVShareContentWith(course), nullptr);
}

} // namespace MVCoursePageActions
