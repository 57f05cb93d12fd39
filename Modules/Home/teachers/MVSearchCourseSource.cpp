#include "Discovery/MVSearchCourseSource.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVSearchCourseSource> MVSearchCourseSource::shared() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVSearchCourseSource>::get([] { return std::make_shared<MVSearchCourseStandIn>(); });
}

void MVSearchCourseSource::setShared(std::shared_ptr<MVSearchCourseSource> source) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<MVSearchCourseSource>::set(std::move(source));
}

std::shared_ptr<ui::TableViewCell> MVSearchCourseStandIn::cellForCourse(ui::TableView&, ui::IndexPath,
                                                                        const std::shared_ptr<QBModel>&,
                                                                        const std::string&) {
    // A table must get a row for every index it asked for.
    return ui::View::create<MVTableViewCell>();
}
