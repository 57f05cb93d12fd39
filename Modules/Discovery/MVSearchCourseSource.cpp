#include "Discovery/MVSearchCourseSource.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVSearchCourseSource> MVSearchCourseSource::shared() {
    return platform::Shared<MVSearchCourseSource>::get([] { return std::make_shared<MVSearchCourseStandIn>(); });
}

void MVSearchCourseSource::setShared(std::shared_ptr<MVSearchCourseSource> source) {
    platform::Shared<MVSearchCourseSource>::set(std::move(source));
}

// Ignores the course and the reuse identifier and creates a new blank cell per call.
std::shared_ptr<ui::TableViewCell> MVSearchCourseStandIn::cellForCourse(ui::TableView&, ui::IndexPath,
                                                                        const std::shared_ptr<QBModel>&,
                                                                        const std::string&) {
    // A table must get a row for every index it asked for.
    return ui::View::create<MVTableViewCell>();
}
