#pragma once

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseTeacherListModel.h"

#include "People/MVTeacherModel.h"
#include "People/MVUserModel.h"

#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>

// What a purchase row's call button does, for the screens that list purchases: with a call running, its screen
// comes back; a purchase of an official course that has no teacher yet opens the teacher chooser first, and the
// choice is kept on the purchase (and sent to the service in the background) before the call starts; otherwise
// the course call starts at once. The call manager makes every further check. Main run loop only.
class MVPurchaseCallFlow {
public:
    // The call manager as the flow uses it; tests install their own.
    class Calls {
    public:
        virtual ~Calls() = default;
        virtual int64_t status();
        virtual void showCallPage();
        virtual void startCourseCall(const std::shared_ptr<MVUserModel>& user,
                                     const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    };
    static std::shared_ptr<Calls> calls();
    // None puts the call manager back.
    static void setCalls(std::shared_ptr<Calls> calls);

    // The course teacher chooser over the list, running the block with each choice; it never closes itself. Until
    // a maker is installed the screen registry's "MVSelectTeacherController" (with the course id) stands in, which
    // can hand no choice back.
    using TeacherSelectBlock = std::function<void(const std::shared_ptr<MVTeacherModel>& teacher)>;
    using TeacherChooserMaker = std::function<std::shared_ptr<ui::ViewController>(
        const std::shared_ptr<MVCourseTeacherListModel>& list, TeacherSelectBlock block)>;
    static void setTeacherChooserMaker(TeacherChooserMaker maker);
    static std::shared_ptr<ui::ViewController> makeTeacherChooser(const std::shared_ptr<MVCourseTeacherListModel>& list,
                                                                  TeacherSelectBlock block);

    // What the host reports, each empty for nothing: before a call on a purchase as it stands, and before and
    // after a call on a teacher just chosen.
    struct Events {
        std::function<void()> beforeCall;
        std::function<void()> beforeCallWithChosenTeacher;
        std::function<void()> afterCallWithChosenTeacher;
    };

    // Runs the flow for the purchase from the host screen (held weakly by the chooser); reloadRows runs when the
    // purchase took the chosen teacher, while the host is still there.
    static void run(const std::shared_ptr<ui::ViewController>& host,
                    const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo, std::function<void()> reloadRows,
                    Events events);
};
