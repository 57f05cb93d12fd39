#pragma once

#include "TargetUI/MVStudentTargetCell.h"

#include "Target/MVTargetListModels.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The students' targets a teacher sees ("学生目标"), as cards with gaps: n targets give 2n − 1 rows, the odd ones
// 3-point spacers. A tap on a card with a long explanation shows it whole or collapses it again; the state is
// kept by target id while the screen lives. A card's avatar opens the student's page and its chat button a chat
// with the student. Main run loop only.
class MVAllStudentTargetListViewController : public MVCustomTableViewController,
                                             public MVLoadAnimationHelperDelegate,
                                             public MVStudentTargetCellDelegate {
public:
    static constexpr const char* kClassName = "MVAllStudentTargetListViewController";
    static constexpr double kSpacerHeight = 3;
    static constexpr const char* kEvent = "t_student_target_page";

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    bool isShowAllBriefWithTargetId(int64_t targetId) const;
    void setShowAllBriefWithTargetId(int64_t targetId, bool isShowAll);

    // The row's target: even rows only, inside the list.
    std::shared_ptr<MVTargetModel> targetAtRow(long row) const;
    static long rowCountForTargets(long count) { return count > 0 ? 2 * count - 1 : 0; }

    void avatarClickedAtCell(MVStudentTargetCell& cell, const std::shared_ptr<MVTargetModel>& target) override;
    void chatClickedAtCell(MVStudentTargetCell& cell, const std::shared_ptr<MVTargetModel>& target) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVTargetStudentAllTargetListModel>& studentAllTargetListModel() const {
        return studentAllTargetListModel_;
    }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    std::shared_ptr<MVTargetStudentAllTargetListModel> studentAllTargetListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::vector<int64_t> showAllBriefTargetIds_;
};
