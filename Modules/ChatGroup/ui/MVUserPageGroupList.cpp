/*
 * Presents the groups owned by one user as a list that the teacher and student pages can show.
 * install() hooks it into both pages' list makers, and each list made there has its own listModel_
 * for the given user id. load() fills that model page by page; count, cells and arguments read
 * from it, so an index means the same group in each until the next load changes the list.
 */
#include "ChatGroupUI/MVUserPageGroupList.h"

#include "ChatGroupUI/MVChatGroupForUserDetailCell.h"

#include "ChatGroup/MVChatGroupBriefModel.h"

#include "Base/QBHttpRequest/QBError.h"

MVUserPageGroupList::MVUserPageGroupList(int64_t userId)
    : listModel_(MVChatGroupUserOwnerListModel::initWithUserId(userId)) {}

// Each new maker captures the one in place at the time and passes other kinds on to it, or returns
// null if there was none. A maker assigned directly afterwards would replace this one, so the
// order of installation matters.
void MVUserPageGroupList::install() {
    auto& teacher = MVTeacherPageServices::shared();
    auto previousTeacher = teacher.listMaker;
    teacher.listMaker = [previousTeacher](MVTeacherPageListKind kind,
                                          int64_t teacherId) -> std::shared_ptr<MVTeacherPageList> {
        if (kind == MVTeacherPageListKind::groups)
            return std::make_shared<MVUserPageGroupList>(teacherId);
        return previousTeacher ? previousTeacher(kind, teacherId) : nullptr;
    };
    auto& student = MVStudentPageServices::shared();
    auto previousStudent = student.listMaker;
    student.listMaker = [previousStudent](MVStudentPageListKind kind,
                                          int64_t studentId) -> std::shared_ptr<MVStudentPageList> {
        if (kind == MVStudentPageListKind::groups)
            return std::make_shared<MVUserPageGroupList>(studentId);
        return previousStudent ? previousStudent(kind, studentId) : nullptr;
    };
}

size_t MVUserPageGroupList::count() const {
    return listModel_->list().size();
}

bool MVUserPageGroupList::hasMore() const {
    return listModel_->hasMore();
}

// The callback may be empty, hence the checks. Success reports an empty message; a failure without
// a message does too, so tell them apart by the flag.
void MVUserPageGroupList::load(bool firstPage, Done done) {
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

std::shared_ptr<MVChatGroupBriefModel> MVUserPageGroupList::groupAt(size_t index) const {
    const auto& items = listModel_->list();
    return index < items.size() ? std::dynamic_pointer_cast<MVChatGroupBriefModel>(items[index]) : nullptr;
}

// Builds a new cell on each call instead of reusing one from the table. The owner carries just the
// user's id.
std::shared_ptr<ui::TableViewCell> MVUserPageGroupList::cellAt(ui::TableView&, size_t index) {
    auto cell = MVChatGroupForUserDetailCell::cell();
    auto owner = MVUserModel::create();
    owner->mid = listModel_->userId;
    cell->setCellWithChatGroupBrief(groupAt(index), owner, false);
    return cell;
}

double MVUserPageGroupList::heightAt(size_t) {
    return MVChatGroupForUserDetailCell::cellHeight();
}

// A group with dialog id 42 gives {"dialog_id": 42}; an index without a group gives an empty
// object, not null.
nlohmann::json MVUserPageGroupList::argumentsAt(size_t index) const {
    auto group = groupAt(index);
    if (!group)
        return nlohmann::json::object();
    return {{"dialog_id", group->dialogId}};
}
