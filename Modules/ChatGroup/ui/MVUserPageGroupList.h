#pragma once

#include "ChatGroup/MVChatGroupUserOwnerListModel.h"

#include "PeopleUI/MVStudentPageServices.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include <cstdint>
#include <memory>

// The groups a person created, under "创建的群" of the teacher and student pages: paged, one group row each, which
// opens the group's brief by its dialog id.
class MVUserPageGroupList : public MVTeacherPageList {
public:
    explicit MVUserPageGroupList(int64_t userId);

    // Serves both pages' group lists from now on; their other lists keep their makers.
    static void install();

    size_t count() const override;
    bool hasMore() const override;
    void load(bool firstPage, Done done) override;
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) override;
    double heightAt(size_t index) override;
    nlohmann::json argumentsAt(size_t index) const override;

    const std::shared_ptr<MVChatGroupUserOwnerListModel>& listModel() const { return listModel_; }

private:
    std::shared_ptr<MVChatGroupBriefModel> groupAt(size_t index) const;

    std::shared_ptr<MVChatGroupUserOwnerListModel> listModel_;
};
