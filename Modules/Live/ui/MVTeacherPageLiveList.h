#pragma once

#include "Live/MVLiveTeacherLiveListModel.h"

#include "PeopleUI/MVTeacherPageServices.h"

#include <cstdint>
#include <memory>

// The lives of a teacher page's home tab: the teacher's lives, whose first page shows as one row of live tiles
// (two, three on a pad) that open each live themselves. Main run loop only.
class MVTeacherPageLiveList : public MVTeacherPageList {
public:
    explicit MVTeacherPageLiveList(int64_t teacherId);

    // Serves the teacher pages' lives from now on; the other lists keep their makers.
    static void install();

    size_t count() const override;
    bool hasMore() const override;
    void load(bool firstPage, Done done) override;
    // The row of tiles over the lives loaded; any index gives it.
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) override;
    double heightAt(size_t index) override;
    nlohmann::json argumentsAt(size_t index) const override;

    const std::shared_ptr<MVLiveTeacherLiveListModel>& listModel() const { return listModel_; }

private:
    std::shared_ptr<MVLiveTeacherLiveListModel> listModel_;
};
