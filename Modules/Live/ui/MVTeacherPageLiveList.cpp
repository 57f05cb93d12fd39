/*
 * Adapts a teacher's live list model to the list interface of the teacher pages. install puts a
 * maker in front of the existing one, and each list made then passes loading and counting on to
 * its model.
 */
#include "LiveUI/MVTeacherPageLiveList.h"

#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLiveTableViewCell.h"

#include "platform/MainLoopChecker.h"

#include <utility>
#include <vector>

MVTeacherPageLiveList::MVTeacherPageLiveList(int64_t teacherId)
    : listModel_(MVLiveTeacherLiveListModel::initWithTeacherId(teacherId)) {}

// The earlier maker is captured by value, so requests for other kinds still reach it; with none
// set they get null.
void MVTeacherPageLiveList::install() {
    MV_CHECK_MAIN_LOOP();
    auto& services = MVTeacherPageServices::shared();
    auto previous = services.listMaker;
    services.listMaker = [previous](MVTeacherPageListKind kind,
                                    int64_t teacherId) -> std::shared_ptr<MVTeacherPageList> {
        if (kind == MVTeacherPageListKind::lives)
            return std::make_shared<MVTeacherPageLiveList>(teacherId);
        return previous ? previous(kind, teacherId) : nullptr;
    };
}

size_t MVTeacherPageLiveList::count() const {
    MV_CHECK_MAIN_LOOP();
    return listModel_->list().size();
}

bool MVTeacherPageLiveList::hasMore() const {
    MV_CHECK_MAIN_LOOP();
    return listModel_->hasMore();
}

// An empty `done` is allowed. A failure without a message is reported with an empty string.
void MVTeacherPageLiveList::load(bool firstPage, Done done) {
    MV_CHECK_MAIN_LOOP();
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

std::shared_ptr<ui::TableViewCell> MVTeacherPageLiveList::cellAt(ui::TableView& /*tableView*/, size_t /*index*/) {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVLiveModel>> lives;
    // Items that are not lives are skipped, so there may be fewer tiles than count() says.
    for (const auto& item : listModel_->list())
        if (auto live = std::dynamic_pointer_cast<MVLiveModel>(item))
            lives.push_back(std::move(live));
    auto cell = MVLiveTableViewCell::initWithLives(std::move(lives));
    cell->setLiveTableViewCellWithIndexPath({0, 0});
    return cell;
}

double MVTeacherPageLiveList::heightAt(size_t /*index*/) {
    MV_CHECK_MAIN_LOOP();
    return MVLiveCollectionViewCell::cellSize().height;
}

// The index refers to the unfiltered model list. Past the end, or at an item that is not a live,
// the result is an empty object.
nlohmann::json MVTeacherPageLiveList::argumentsAt(size_t index) const {
    MV_CHECK_MAIN_LOOP();
    const auto& items = listModel_->list();
    auto live = index < items.size() ? std::dynamic_pointer_cast<MVLiveModel>(items[index]) : nullptr;
    if (!live)
        return nlohmann::json::object();
    return {{"liveId", live->liveId}};
}
