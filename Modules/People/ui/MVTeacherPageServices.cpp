/*
 * Answers the teacher page's questions through installable hooks, with a neutral answer where a
 * hook is empty: an empty list, call status 0, no new course tab. The hooks sit in one instance,
 * so what is installed through shared() is seen by every later caller. The list base class adds
 * default summary and show-all rows; its versions taking a teacher unpack the model and pass plain
 * values to the virtual ones, which are the ones to override.
 */
#include "PeopleUI/MVTeacherPageServices.h"

#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/StringTable.h"

MVTeacherPageServices& MVTeacherPageServices::shared() {
    MV_CHECK_MAIN_LOOP();
    static MVTeacherPageServices services;
    return services;
}

void MVTeacherPageServices::reset() {
    MV_CHECK_MAIN_LOOP();
    // Assigns over the static object, so references already taken from shared() stay valid and
    // find their hooks empty.
    shared() = MVTeacherPageServices();
}

std::shared_ptr<MVTeacherPageList> MVTeacherPageServices::makeList(MVTeacherPageListKind kind,
                                                                   int64_t teacherId) const {
    MV_CHECK_MAIN_LOOP();
    // A maker may return null for a kind it does not serve; the caller still gets a usable list.
    if (listMaker)
        if (auto list = listMaker(kind, teacherId))
            return list;
    return std::make_shared<MVEmptyTeacherPageList>();
}

int MVTeacherPageServices::currentCallStatus() const {
    MV_CHECK_MAIN_LOOP();
    return callStatus ? callStatus() : 0;
}

bool MVTeacherPageServices::isCourseTabNew() const {
    MV_CHECK_MAIN_LOOP();
    return courseTabNew ? courseTabNew() : false;
}

// The callback moves into the posted block, which holds nothing of the list, so it still runs if
// the list is gone by then.
void MVEmptyTeacherPageList::load(bool /*firstPage*/, Done done) {
    // Later, like a reply, so the caller never runs inside its own call.
    if (done)
        platform::RunLoop::main().post([done = std::move(done)] { done(true, {}); });
}

std::shared_ptr<ui::TableViewCell> MVEmptyTeacherPageList::cellAt(ui::TableView& /*tableView*/, size_t /*index*/) {
    return std::make_shared<ui::TableViewCell>();
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageList::summaryCell(const MVTeacherModel& teacher) {
    MV_CHECK_MAIN_LOOP();
    return summaryCellWithScore(teacher.score, teacher.evaluateCount);
}

// The score is ignored here; a count of 12 ends the title in "(12)".
std::shared_ptr<ui::TableViewCell> MVTeacherPageList::summaryCellWithScore(double /*score*/, int64_t evaluateCount) {
    MV_CHECK_MAIN_LOOP();
    auto cell = MVHeaderTitleTableViewCell::cell();
    cell->titleLabel()->setText(platform::StringTable::shared().localizedString("评价") + "(" +
                                std::to_string(evaluateCount) + ")");
    return cell;
}

double MVTeacherPageList::summaryHeight() const {
    MV_CHECK_MAIN_LOOP();
    return MVHeaderTitleTableViewCell::classCellHeight();
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageList::showAllCell(const MVTeacherModel& teacher,
                                                                  std::function<void()> showAll) {
    MV_CHECK_MAIN_LOOP();
    return showAllCellWithCount(teacher.evaluateCount, std::move(showAll));
}

std::shared_ptr<ui::ViewController>
MVTeacherPageList::allItemsScreen(const std::shared_ptr<MVTeacherModel>& /*teacher*/) {
    MV_CHECK_MAIN_LOOP();
    return nullptr;
}

std::shared_ptr<ui::TableViewCell> MVTeacherPageList::showAllCellWithCount(int64_t /*evaluateCount*/,
                                                                           std::function<void()> showAll) {
    MV_CHECK_MAIN_LOOP();
    auto cell = MVHeaderTitleWithButtonTableViewCell::cell();
    cell->titleLabel()->setText(platform::StringTable::shared().localizedString("查看全部评价"));
    cell->button()->addAction(
        [showAll = std::move(showAll)](ui::Control&, const ui::Event*) {
            // Tested at the tap, so an empty showAll gives a button that does nothing.
            if (showAll)
                showAll();
        },
        ui::ControlEventTouchUpInside);
    return cell;
}

double MVTeacherPageList::showAllHeight() const {
    MV_CHECK_MAIN_LOOP();
    return MVHeaderTitleWithButtonTableViewCell::classCellHeight();
}
