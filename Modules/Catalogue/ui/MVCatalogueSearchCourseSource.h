#pragma once

#include "Discovery/MVSearchCourseSource.h"

// Teacher search's course results from the catalogue: the course search list, its row with the keyword marked,
// and the course page entered with the search channel.
class MVCatalogueSearchCourseSource : public MVSearchCourseSource {
public:
    // The search entry of the course page's channels.
    static constexpr int64_t kCourseChannel = 4;

    static void install();

    std::vector<std::shared_ptr<QBModel>> coursesFromSearchGroup(const nlohmann::json& listReply) override;
    std::shared_ptr<QBListModel> makeListModel() override;
    void setListKeyword(QBListModel& listModel, const std::string& keyword) override;
    void registerCell(ui::TableView& tableView) override;
    std::shared_ptr<ui::TableViewCell> cellForCourse(ui::TableView& tableView, ui::IndexPath indexPath,
                                                     const std::shared_ptr<QBModel>& course,
                                                     const std::string& keyword) override;
    void openCourse(const std::shared_ptr<QBModel>& course,
                    const std::shared_ptr<ui::NavigationController>& navigationController) override;
};
