/*
 * Adapts a teacher's course list model to the list interface of the teacher page. install puts a
 * maker into the shared page services, and each list it makes then answers for counts, paging,
 * cells and page arguments from its own model.
 */
#include "CourseUI/MVTeacherPageCourseList.h"

#include "CourseUI/MVCourseNoAvatarCell.h"

#include <utility>

MVTeacherPageCourseList::MVTeacherPageCourseList(int64_t teacherId)
    : listModel_(MVCourseTeacherCourseListModel::initWithTeacherId(teacherId)) {}

void MVTeacherPageCourseList::install() {
    auto& services = MVTeacherPageServices::shared();
    auto previous = services.listMaker;
    // The former maker is captured by value, so it stays callable after being replaced. Kinds
    // other than courses go to it, or yield null if there was none.
    services.listMaker = [previous](MVTeacherPageListKind kind,
                                    int64_t teacherId) -> std::shared_ptr<MVTeacherPageList> {
        if (kind == MVTeacherPageListKind::courses)
            return std::make_shared<MVTeacherPageCourseList>(teacherId);
        return previous ? previous(kind, teacherId) : nullptr;
    };
}

size_t MVTeacherPageCourseList::count() const {
    return listModel_->list().size();
}

bool MVTeacherPageCourseList::hasMore() const {
    return listModel_->hasMore();
}

// Turns the model's two callbacks into one done call, with an empty message on success. done may
// be empty.
void MVTeacherPageCourseList::load(bool firstPage, Done done) {
    listModel_->getListAtFirst(
        firstPage,
        [done] {
            if (done)
                done(true, "");
        },
        [done](const QBError& error) {
            if (done)
                done(false, error.errMessage.value_or(""));
        });
}

std::shared_ptr<MVCourseInfoModel> MVTeacherPageCourseList::courseAt(size_t index) const {
    const auto& items = listModel_->list();
    return index < items.size() ? std::dynamic_pointer_cast<MVCourseInfoModel>(items[index]) : nullptr;
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageCourseList::cellAt(ui::TableView& /*tableView*/, size_t index) {
    // Builds a new cell per call instead of dequeuing one; an index without a course gives an
    // unfilled cell.
    auto cell = MVCourseNoAvatarCell::cell();
    if (auto course = courseAt(index))
        cell->setCellInUserDetailWithCourse(course);
    return cell;
}

double MVTeacherPageCourseList::heightAt(size_t /*index*/) {
    return MVCourseNoAvatarCell::cellHeight();
}

// An index without a course gives an empty object, so callers must not count on the keys.
nlohmann::json MVTeacherPageCourseList::argumentsAt(size_t index) const {
    auto course = courseAt(index);
    if (!course)
        return nlohmann::json::object();
    return {{"course_id", course->courseId}, {"type", course->type}};
}
