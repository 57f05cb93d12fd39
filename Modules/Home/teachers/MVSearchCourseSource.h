#pragma once

#include "Base/QBListModel.h"
#include "Base/QBModel.h"

#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What teacher search needs of the course catalogue: the course group of a combined reply, the paged course
// search, its row and the course page. The catalogue installs its own; until then the stand-in finds no
// courses, so the course group stays empty. Main run loop only.
class MVSearchCourseSource {
public:
    static constexpr double kCellHeight = 70;

    virtual ~MVSearchCourseSource() = default;

    // The courses of the combined reply's "curriculum" group: its list reply {"ent": {"items"}, "ext":
    // {"users", "durs"}}, in reply order.
    virtual std::vector<std::shared_ptr<QBModel>> coursesFromSearchGroup(const nlohmann::json& listReply) = 0;
    // The paged course search for a keyword; none when courses cannot be searched.
    virtual std::shared_ptr<QBListModel> makeListModel() = 0;
    virtual void setListKeyword(QBListModel& listModel, const std::string& keyword) = 0;
    // Registers the course row's layout with the table.
    virtual void registerCell(ui::TableView& tableView) = 0;
    // The course's row, filled, with the keyword marked.
    virtual std::shared_ptr<ui::TableViewCell> cellForCourse(ui::TableView& tableView, ui::IndexPath indexPath,
                                                             const std::shared_ptr<QBModel>& course,
                                                             const std::string& keyword) = 0;
    // Pushes the course's page, entered from search.
    virtual void openCourse(const std::shared_ptr<QBModel>& course,
                            const std::shared_ptr<ui::NavigationController>& navigationController) = 0;

    // The installed source, the stand-in until one is set.
    static std::shared_ptr<MVSearchCourseSource> shared();
    static void setShared(std::shared_ptr<MVSearchCourseSource> source);
};

// Finds no courses and opens nothing.
class MVSearchCourseStandIn : public MVSearchCourseSource {
public:
    std::vector<std::shared_ptr<QBModel>> coursesFromSearchGroup(const nlohmann::json&) override { return {}; }
    std::shared_ptr<QBListModel> makeListModel() override { return nullptr; }
    void setListKeyword(QBListModel&, const std::string&) override {}
    void registerCell(ui::TableView&) override {}
    std::shared_ptr<ui::TableViewCell> cellForCourse(ui::TableView&, ui::IndexPath, const std::shared_ptr<QBModel>&,
                                                     const std::string&) override;
    void openCourse(const std::shared_ptr<QBModel>&, const std::shared_ptr<ui::NavigationController>&) override {}
};
