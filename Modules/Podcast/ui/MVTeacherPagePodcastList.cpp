/*
 * Adapts one teacher's paged podcasts to the list interface that a teacher page's tab works with.
 * install() puts a maker into the shared services; the object it makes answers load, count and the
 * per-index calls from one list model. An index past the loaded items gives a cell with no
 * podcast, or empty arguments.
 */
#include "PodcastUI/MVTeacherPagePodcastList.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "platform/MainLoopChecker.h"

#include <utility>

MVTeacherPagePodcastList::MVTeacherPagePodcastList(int64_t teacherId)
    : listModel_(MVMyPodcastListModel::initWithUserId(teacherId)) {}

void MVTeacherPagePodcastList::install() {
    MV_CHECK_MAIN_LOOP();
    auto& services = MVTeacherPageServices::shared();
    auto previous = services.listMaker;
    // The earlier maker is captured by value, so the other kinds still reach it after the
    // replacement; with no earlier maker they get nullptr.
    services.listMaker = [previous](MVTeacherPageListKind kind,
                                    int64_t teacherId) -> std::shared_ptr<MVTeacherPageList> {
        if (kind == MVTeacherPageListKind::podcasts)
            return std::make_shared<MVTeacherPagePodcastList>(teacherId);
        return previous ? previous(kind, teacherId) : nullptr;
    };
}

size_t MVTeacherPagePodcastList::count() const {
    MV_CHECK_MAIN_LOOP();
    return listModel_->list().size();
}

bool MVTeacherPagePodcastList::hasMore() const {
    MV_CHECK_MAIN_LOOP();
    return listModel_->hasMore();
}

void MVTeacherPagePodcastList::load(bool firstPage, Done done) {
    MV_CHECK_MAIN_LOOP();
    // Neither callback captures this, so a late reply touches only its own copy of done.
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

std::shared_ptr<MVPodcastModel> MVTeacherPagePodcastList::podcastAt(size_t index) const {
    const auto& items = listModel_->list();
    // An item of another type gives null, just as an index past the end does.
    return index < items.size() ? std::dynamic_pointer_cast<MVPodcastModel>(items[index]) : nullptr;
}

std::shared_ptr<ui::TableViewCell> MVTeacherPagePodcastList::cellAt(ui::TableView& /*tableView*/, size_t index) {
    MV_CHECK_MAIN_LOOP();
    auto cell = MVPodcastCell::cell();
    // weak_from_this() needs this object to be owned by a shared_ptr, as the maker in install()
    // sees to.
    if (auto podcast = podcastAt(index))
        cell->setCellWithPodcast(podcast, false, weak_from_this());
    return cell;
}

double MVTeacherPagePodcastList::heightAt(size_t /*index*/) {
    MV_CHECK_MAIN_LOOP();
    return MVPodcastCell::cellHeight();
}

nlohmann::json MVTeacherPagePodcastList::argumentsAt(size_t index) const {
    MV_CHECK_MAIN_LOOP();
    auto podcast = podcastAt(index);
    if (!podcast)
        return nlohmann::json::object();
    return {{"podcast_id", podcast->podcastId}};
}

void MVTeacherPagePodcastList::playClickedAtPodcastCell(MVPodcastCell& /*cell*/) {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsHelper::studentEvent("s_teacher_detail_page", "s_tag_点击播放按钮");
}
