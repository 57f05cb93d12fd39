#pragma once

#include "People/MVUserLabelModel.h"
#include "PeopleUI/MVUserLabelsView.h"

#include "Interface/Cell/QBTableViewCell.h"

#include <memory>
#include <vector>

class MVTeacherLabelsCell;

class MVTeacherLabelsCellDelegate {
public:
    virtual ~MVTeacherLabelsCellDelegate() = default;
    virtual void labelClickedAtCell(MVTeacherLabelsCell& cell,
                                    const std::shared_ptr<MVUserLabelModel>& teacherLable) = 0;
    virtual void showAllClickedAtCell(MVTeacherLabelsCell& cell) = 0;
};

// The teacher page's tags: two lines ended by the " ··· " marker until the page asks for all of them.
// Made with cell().
class MVTeacherLabelsCell : public MVTableViewCell, public MVUserLabelsViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "MVTeacherLabelsCell";
    static constexpr int kFoldedLines = 2;

    using Labels = MVUserLabelsView::Labels;

    static std::shared_ptr<MVTeacherLabelsCell> cell();
    MVTeacherLabelsCell();

    void setCellWithLabels(const Labels& labels, const std::shared_ptr<MVTeacherLabelsCellDelegate>& delegate,
                           bool isShowAll);
    static double cellHeightWithLabels(const Labels& labels, bool isShowAll);
    // All tags fit in fewer than 3 lines at the screen's width.
    static bool canShowAllWithLabels(const Labels& labels);
    static std::shared_ptr<MVUserLabelModel> moreLabel() { return MVUserLabelModel::moreLabel(); }
    // The tags shown: all, or the longest head that fits in two lines with the marker after it.
    static Labels shownLabels(const Labels& labels, bool isShowAll);

    void labelClickedAtView(MVUserLabelsView& view, const std::shared_ptr<MVUserLabelModel>& userLabel) override;
    void layoutSubviews() override;

    const std::shared_ptr<MVUserLabelsView>& labelsView() const { return labelsView_; }
    const Labels& labels() const { return labels_; }
    const Labels& currectLabels() const { return currectLabels_; }

private:
    void buildUI();

    std::shared_ptr<MVUserLabelsView> labelsView_;
    std::weak_ptr<MVTeacherLabelsCellDelegate> delegate_;
    Labels labels_;
    Labels currectLabels_;
};
