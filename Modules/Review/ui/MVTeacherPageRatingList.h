#pragma once

#include "ReviewUI/MVStarView.h"

#include "Review/MVEvaluateListModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "PeopleUI/MVTeacherPageServices.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>

// One rating on a teacher page: who rated, the stars of the score, the call's length and the comment.
// Main run loop only.
class MVTeacherPageRatingCell : public MVTableViewCell {
public:
    static constexpr double kMargin = 15;
    static constexpr double kStarWidth = 78;
    static constexpr double kStarHeight = 14;

    MVTeacherPageRatingCell();
    void setCellWithEvaluate(const std::shared_ptr<MVEvaluateModel>& evaluate);
    // The row's height at the width once filled.
    double heightWithWidth(double width) const;
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<MVStarView>& starView() const { return starView_; }

private:
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<MVStarView> starView_;
};

// The ratings of a teacher page: the preview (three) or every rating, from the service's ratings list. Its summary
// row reads the teacher's score and number of ratings. Main run loop only.
class MVTeacherPageRatingList : public MVTeacherPageList {
public:
    static constexpr int64_t kPreviewSize = 3;

    // A teacher's ratings (course 0) or one of the teacher's courses'.
    MVTeacherPageRatingList(int64_t teacherId, int64_t limit, int64_t courseId = 0);

    // Serves the teacher pages' ratings from now on; the other lists keep their makers.
    static void install();

    size_t count() const override;
    bool hasMore() const override;
    void load(bool firstPage, Done done) override;
    std::shared_ptr<ui::TableViewCell> cellAt(ui::TableView& tableView, size_t index) override;
    double heightAt(size_t index) override;
    nlohmann::json argumentsAt(size_t index) const override;
    // The summary rows: the score and count header, and the footer whose button opens every rating.
    std::shared_ptr<ui::TableViewCell> summaryCellWithScore(double score, int64_t evaluateCount) override;
    double summaryHeight() const override;
    std::shared_ptr<ui::TableViewCell> showAllCellWithCount(int64_t evaluateCount,
                                                            std::function<void()> showAll) override;
    double showAllHeight() const override;
    std::shared_ptr<ui::ViewController> allItemsScreen(const std::shared_ptr<MVTeacherModel>& teacher) override;

    const std::shared_ptr<MVEvaluateListModel>& listModel() const { return listModel_; }

private:
    std::shared_ptr<MVEvaluateModel> evaluateAt(size_t index) const;

    std::shared_ptr<MVEvaluateListModel> listModel_;
    std::shared_ptr<MVTeacherPageRatingCell> templateCell_;
};
