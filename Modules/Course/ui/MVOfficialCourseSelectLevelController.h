#pragma once

#include "Course/MVCourseLevelModel.h"

#include "Interface/Base/MVStaticTableViewController.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

// Picks one level of an official course. The host presets its current choice and closes the chooser itself in
// the callback; every tap runs the callback again.
class MVOfficialCourseSelectLevelController : public MVStaticTableViewController {
public:
    static constexpr const char* kClassName = "MVOfficialCourseSelectLevelController";
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    using SelectBlock = std::function<void(const std::shared_ptr<MVCourseLevelModel>& level)>;

    static std::shared_ptr<MVOfficialCourseSelectLevelController>
    initWithCourseLevels(std::vector<std::shared_ptr<MVCourseLevelModel>> courseLevels);
    explicit MVOfficialCourseSelectLevelController(std::vector<std::shared_ptr<MVCourseLevelModel>> courseLevels);

    void viewDidLoad() override;

    const std::shared_ptr<MVCourseLevelModel>& selectedLevel() const { return selectedLevel_; }
    // Marks the level (equal by id, so a level from another list is found); reloads the table.
    void setSelectedLevel(std::shared_ptr<MVCourseLevelModel> level);
    void setSelectBlock(SelectBlock block) { selectBlock_ = std::move(block); }
    const std::vector<std::shared_ptr<MVCourseLevelModel>>& courseLevels() const { return courseLevels_; }
    // The position of the chosen level, or kNotFound.
    size_t selectedIndex() const;

    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;

private:
    void chooseLevelAt(size_t index);

    std::shared_ptr<MVCourseLevelModel> selectedLevel_;
    SelectBlock selectBlock_;
    std::vector<std::shared_ptr<MVCourseLevelModel>> courseLevels_;
};
