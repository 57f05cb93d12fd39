/*
 * Decides whether a tap returns to a running call, starts a course call or asks for a teacher
 * first. run() checks the call status, then the purchase's owner and course type; the chooser path
 * goes on later, inside the block that receives the choice. The Calls object and the chooser maker
 * are shared by all hosts, and the setters replace them for every later use.
 */
#include "CourseUI/MVPurchaseCallFlow.h"

#include "Call/MVCallManager.h"
#include "Call/MVCallStatus.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/NavigationController.h"

#include "platform/MainLoopChecker.h"

namespace {

// The static is created on first use, so it does not depend on the order in which other globals
// are set up. The reference lets setCalls replace the stored object.
std::shared_ptr<MVPurchaseCallFlow::Calls>& installedCalls() {
    static std::shared_ptr<MVPurchaseCallFlow::Calls> calls;
    return calls;
}

MVPurchaseCallFlow::TeacherChooserMaker& installedChooserMaker() {
    static MVPurchaseCallFlow::TeacherChooserMaker maker;
    return maker;
}

// Calling an empty std::function throws, so an event the host left out is skipped here.
void runEvent(const std::function<void()>& event) {
    if (event)
        event();
}

} // namespace

int64_t MVPurchaseCallFlow::Calls::status() {
    return MVCallManager::sharedManager()->status();
}

void MVPurchaseCallFlow::Calls::showCallPage() {
    MVCallManager::sharedManager()->showCallPage();
}

void MVPurchaseCallFlow::Calls::startCourseCall(const std::shared_ptr<MVUserModel>& user,
                                                const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    MVCallManager::sharedManager()->startCourseCallToUser(user, courseDealInfo, nullptr);
}

std::shared_ptr<MVPurchaseCallFlow::Calls> MVPurchaseCallFlow::calls() {
    MV_CHECK_MAIN_LOOP();
    auto& calls = installedCalls();
    // After setCalls was given null, the next use lands here again and makes a default object that
    // forwards to the call manager.
    if (!calls)
        calls = std::make_shared<Calls>();
    return calls;
}

void MVPurchaseCallFlow::setCalls(std::shared_ptr<Calls> calls) {
    MV_CHECK_MAIN_LOOP();
    installedCalls() = std::move(calls);
}

void MVPurchaseCallFlow::setTeacherChooserMaker(TeacherChooserMaker maker) {
    MV_CHECK_MAIN_LOOP();
    installedChooserMaker() = std::move(maker);
}

std::shared_ptr<ui::ViewController>
MVPurchaseCallFlow::makeTeacherChooser(const std::shared_ptr<MVCourseTeacherListModel>& list,
                                       TeacherSelectBlock block) {
    MV_CHECK_MAIN_LOOP();
    if (const auto& maker = installedChooserMaker())
        return maker(list, std::move(block));
    return MVScreenRegistry::makeScreen("MVSelectTeacherController", {{"course_id", list ? list->courseId : 0}});
}

void MVPurchaseCallFlow::run(const std::shared_ptr<ui::ViewController>& host,
                             const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                             std::function<void()> reloadRows, Events events) {
    MV_CHECK_MAIN_LOOP();
    auto calls = MVPurchaseCallFlow::calls();
    // One call at a time: the running one comes back, whichever purchase was tapped.
    if (calls->status() != MVCallStatusIdle) {
        calls->showCallPage();
        return;
    }
    if (!courseDealInfo)
        return;
    const auto& course = courseDealInfo->courseInfo;
    // Only an official course without an owner goes on to the chooser. Otherwise the call starts
    // with the owner as it stands, which may be null when the course is absent or of another type.
    if (courseDealInfo->ownerUser || !course || course->type != MVCourseTypeOfficial) {
        runEvent(events.beforeCall);
        calls->startCourseCall(courseDealInfo->ownerUser, courseDealInfo);
        return;
    }

    auto navigation = host ? host->navigationController() : nullptr;
    if (!navigation)
        return;
    // The chooser keeps the block, so the block knows the chooser only weakly.
    auto chooserSlot = std::make_shared<std::weak_ptr<ui::ViewController>>();
    // An open chooser does not keep the host alive. Once the host is gone, a choice changes
    // nothing and starts no call.
    std::weak_ptr<ui::ViewController> weakHost = host;
    auto block = [weakHost, courseDealInfo, chooserSlot, reloadRows = std::move(reloadRows),
                  events = std::move(events)](const std::shared_ptr<MVTeacherModel>& teacher) {
        auto host = weakHost.lock();
        if (!host || !teacher)
            return;
        // The purchase takes the teacher before the rows reload, so they are drawn from the new
        // owner, and a later tap finds an owner and calls without the chooser.
        courseDealInfo->ownerId = teacher->mid;
        courseDealInfo->ownerUser = teacher;
        if (reloadRows)
            reloadRows();
        auto navigation = host->navigationController();
        auto chooser = chooserSlot->lock();
        // Pops only while the chooser is on top; with another screen above it, or the chooser
        // already closed, a pop would remove the wrong screen.
        if (navigation && chooser && navigation->topViewController() == chooser)
            navigation->popViewControllerAnimated(true);
        // Saved on the service in the background: the call does not wait for it, nor stop when it fails.
        courseDealInfo->updateCourseDealInfoWithLevel(courseDealInfo->levelId, teacher->mid, nullptr, nullptr);
        runEvent(events.beforeCallWithChosenTeacher);
        MVPurchaseCallFlow::calls()->startCourseCall(teacher, courseDealInfo);
        runEvent(events.afterCallWithChosenTeacher);
    };
    // The block has to exist before the chooser it will close, so it reads the chooser from a
    // shared slot that is filled only after this call returns.
    auto chooser = makeTeacherChooser(MVCourseTeacherListModel::initWithCourseId(courseDealInfo->courseId), block);
    if (!chooser)
        return;
    *chooserSlot = chooser;
    chooser->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chooser, true);
}
