#pragma once

#include "People/MVUserLabelModel.h"
#include "PeopleUI/MVUserLabelsView.h"

#include "Interface/Cell/QBTableViewCell.h"

#include <memory>
#include <vector>

class MVMyLabelsCell;

class MVMyLabelsCellDelegate {
public:
    virtual ~MVMyLabelsCellDelegate() = default;
    virtual void labelClickedAtCell(MVMyLabelsCell& cell, const std::shared_ptr<MVUserLabelModel>& userLabel) = 0;
};

// A row of the tag editor: the tags at the screen's width, the disabled ones greyed and deaf to taps, and
// optionally a delete button on each tag's corner. Made with cell().
class MVMyLabelsCell : public MVTableViewCell, public MVUserLabelsViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "MVMyLabelsCell";
    static constexpr long kDeleteTagOffset = 1000;
    static constexpr double kDeleteSide = 15;

    using Labels = MVUserLabelsView::Labels;

    static std::shared_ptr<MVMyLabelsCell> cell();
    MVMyLabelsCell();

    void setCellWithLabels(const Labels& labels, const Labels& disableLabels, bool showDeleteButton,
                           const std::shared_ptr<MVMyLabelsCellDelegate>& delegate);
    static double cellHeightWithLabels(const Labels& labels);

    void labelClickedAtView(MVUserLabelsView& view, const std::shared_ptr<MVUserLabelModel>& userLabel) override;
    void onDelete(ui::Control& sender);
    void layoutSubviews() override;

    // The delete button of the tag at a position, once the row has made one.
    std::shared_ptr<ui::Button> deleteButtonWithIndex(size_t index) const;
    const std::shared_ptr<MVUserLabelsView>& labelView() const { return labelView_; }
    const Labels& labels() const { return labels_; }
    const Labels& disableLabels() const { return disableLabels_; }

private:
    void buildUI();
    bool isDisabled(const std::shared_ptr<MVUserLabelModel>& label) const;
    void report(const std::shared_ptr<MVUserLabelModel>& label);

    std::shared_ptr<MVUserLabelsView> labelView_;
    std::weak_ptr<MVMyLabelsCellDelegate> delegate_;
    Labels labels_;
    Labels disableLabels_;
    // By position, one per tag button ever shown; a tag search could meet a tag button of a long list.
    std::vector<std::shared_ptr<ui::Button>> deleteButtons_;
};
