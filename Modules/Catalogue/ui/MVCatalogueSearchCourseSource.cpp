/*
 * Plugs catalogue courses into teacher search, which deals in plain QBModel and QBListModel and so
 * need not know the course types. install shares one instance; from then on it parses the course
 * part of a search reply, makes the paged list, fills the rows and opens the tapped course. Each
 * method that takes a general model casts it back to the catalogue's type first and copes with
 * another type.
 */
#include "CatalogueUI/MVCatalogueSearchCourseSource.h"

#include "CatalogueUI/MVSearchCourseNameCell.h"

#include "Catalogue/MVSearchCourseNameListModel.h"
#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseReplyJoin.h"

#include "Interface/Screens/MVScreenRegistry.h"

void MVCatalogueSearchCourseSource::install() {
    MVSearchCourseSource::setShared(std::make_shared<MVCatalogueSearchCourseSource>());
}

std::vector<std::shared_ptr<QBModel>>
MVCatalogueSearchCourseSource::coursesFromSearchGroup(const nlohmann::json& listReply) {
    // Each level is checked before it is entered, so a reply of another shape gives no courses
    // instead of a JSON exception.
    if (!listReply.is_object())
        return {};
    auto ent = listReply.find("ent");
    if (ent == listReply.end() || !ent->is_object())
        return {};
    auto items = ent->find("items");
    if (items == ent->end() || !items->is_array())
        return {};
    std::vector<std::shared_ptr<QBModel>> courses;
    // Items that are not objects or give no model are left out, and the rest keep the reply's
    // order.
    for (const auto& item : *items)
        if (item.is_object())
            if (auto course = MVCourseInfoModel::modelFromResponseJSONDictionary(item))
                courses.push_back(course);
    // Stays empty when "ext" is missing or not an object; the courses are joined and returned all
    // the same.
    std::optional<nlohmann::json> extend;
    if (auto ext = listReply.find("ext"); ext != listReply.end() && ext->is_object())
        extend = *ext;
    return joinCoursesOfPage({}, std::move(courses), extend);
}

std::shared_ptr<QBListModel> MVCatalogueSearchCourseSource::makeListModel() {
    return MVSearchCourseNameListModel::create();
}

void MVCatalogueSearchCourseSource::setListKeyword(QBListModel& listModel, const std::string& keyword) {
    // A list of another type is left as it is. Setting the keyword starts no load here.
    if (auto* search = dynamic_cast<MVSearchCourseNameListModel*>(&listModel))
        search->setKeyword(keyword);
}

void MVCatalogueSearchCourseSource::registerCell(ui::TableView& tableView) {
    tableView.registerNibForCellReuseIdentifier([] { return MVSearchCourseNameCell::cell(); },
                                                MVSearchCourseNameCell::kClassName);
}

std::shared_ptr<ui::TableViewCell> MVCatalogueSearchCourseSource::cellForCourse(ui::TableView& tableView,
                                                                                ui::IndexPath indexPath,
                                                                                const std::shared_ptr<QBModel>& course,
                                                                                const std::string& keyword) {
    auto cell = std::dynamic_pointer_cast<MVSearchCourseNameCell>(
        tableView.dequeueReusableCellWithIdentifier(MVSearchCourseNameCell::kClassName, indexPath));
    // Covers a dequeued cell that is missing or of another type, so the line below has a row to
    // fill.
    if (!cell)
        cell = MVSearchCourseNameCell::cell();
    // The cast gives null for a model that is not a course, and the cell is handed that null.
    cell->setCellWithCourse(std::dynamic_pointer_cast<MVCourseInfoModel>(course), keyword);
    return cell;
}

void MVCatalogueSearchCourseSource::openCourse(const std::shared_ptr<QBModel>& item,
                                               const std::shared_ptr<ui::NavigationController>& navigationController) {
    auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item);
    if (!course || !navigationController)
        return;
    // The course's own type picks the page: anything but a teacher course opens the official one.
    // Both take the same arguments, with channel 4 marking the way in from search.
    auto page = MVScreenRegistry::makeScreen(
        course->type != MVCourseTypeTeacher ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
        {{"course_id", course->courseId}, {"channel", kCourseChannel}}, course->title.value_or(""));
    // No page comes back when the name has no screen to give; the tap then does nothing.
    if (!page)
        return;
    page->setHidesBottomBarWhenPushed(true);
    navigationController->pushViewController(page, true);
}
