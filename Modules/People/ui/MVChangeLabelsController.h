#pragma once

#include "People/MVUserLabelModel.h"
#include "PeopleUI/MVMyLabelsCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/MVHeaderContentTableViewCell.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"

#include <memory>
#include <vector>

// The teacher's tag editor: the main tag (one of the own tags), up to five own tags, and the recommended tags
// to add. Every change shows at once and is undone by itself when the service refuses it.
class MVChangeLabelsController : public MVCustomTableViewController, public MVMyLabelsCellDelegate {
public:
    static constexpr size_t kMaxLabels = 5;
    static constexpr long kRows = 6;
    static constexpr double kHeaderHeight = 35;
    static constexpr const char* kEmptyTipText = "暂无标签，点击推荐标签添加…";
    static constexpr const char* kEvent = "t_change_tags_page";

    using Labels = MVUserLabelsView::Labels;

    MVChangeLabelsController();

    void viewDidLoad() override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void labelClickedAtCell(MVMyLabelsCell& cell, const std::shared_ptr<MVUserLabelModel>& userLabel) override;

    const Labels& firstLabels() const { return firstLabels_; }
    const std::shared_ptr<MVUserLabelModel>& firstLabel() const { return firstLabel_; }
    const Labels& userLabels() const { return userLabels_; }
    const Labels& recommendLabels() const { return recommendLabels_; }
    // The tag row on show at row 1, 3 or 5; none while that row shows the tip or is off screen.
    std::shared_ptr<MVMyLabelsCell> labelsCellAtRow(long row) const;
    std::shared_ptr<MVMyLabelsCell> firstLabelsCell() const { return labelsCellAtRow(1); }
    std::shared_ptr<MVMyLabelsCell> userLabelsCell() const { return labelsCellAtRow(3); }
    std::shared_ptr<MVMyLabelsCell> recommendLabelsCell() const { return labelsCellAtRow(5); }

private:
    void load();
    void loadFailed(const std::string& message);
    void chooseFirstLabel(const std::shared_ptr<MVUserLabelModel>& label);
    void removeLabel(const std::shared_ptr<MVUserLabelModel>& label);
    void addLabel(const std::shared_ptr<MVUserLabelModel>& label);
    std::shared_ptr<ui::TableViewCell> tipCell(ui::TableView& tableView);
    static double tipHeight();
    void reload();

    Labels firstLabels_;
    std::shared_ptr<MVUserLabelModel> firstLabel_;
    Labels userLabels_;
    Labels recommendLabels_;
};
