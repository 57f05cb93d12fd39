#pragma once

#include "ReviewUI/MVTeacherUnEvaluateCell.h"

#include "Review/MVUnEvaluateRecordListModel.h"

#include "MediaUI/MVPlayerView.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>

// The teacher's calls still waiting for an evaluation ("未完成的评测(n)", n from the own profile): a row per call
// with its recording played in place through the shared player and the play bar at the bottom, which a later
// visit finds again while that recording still plays. A row opens the evaluation screen; once the service took
// the evaluation the row goes and the count drops by one. Main run loop only.
class MVTeacherUnEvaluateListViewController : public MVCustomTableViewController,
                                              public MVLoadAnimationHelperDelegate,
                                              public MVTeacherUnEvaluateCellDelegate,
                                              public MVPlayerViewDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherUnEvaluateListViewController";
    static constexpr double kPlayViewHeight = 65;
    static constexpr const char* kEvent = "t_evaluation_chance";
    static constexpr const char* kTagShown = "t_tag_\"未完成评测\"页面进入";
    static constexpr const char* kTagOpened = "t_tag_\"未完成评测\"页面点击进入评测页面";

    MVTeacherUnEvaluateListViewController() = default;
    ~MVTeacherUnEvaluateListViewController() override;

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;

    // The loader.
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    // The shared player and the bar.
    void audioPlayerStateChanged();
    void audioPlayerProgressChanged();
    void showPlayViewIfNeeded();
    void progressChanged(double progress) override;
    void playClicked() override;
    void stopClicked() override;

    // The rows.
    void avatarClickedAtCell(MVTeacherUnEvaluateCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void audioClickedAtCell(MVTeacherUnEvaluateCell& cell,
                            const std::shared_ptr<MVEvaluateForStudentModel>& evaluate) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // What the evaluation screen calls once the service took the evaluation of that order.
    void evaluateSucceededWithOrderId(int64_t orderId);

    const std::shared_ptr<MVUnEvaluateRecordListModel>& unEvaluateRecordListModel() const {
        return unEvaluateRecordListModel_;
    }
    const std::shared_ptr<MVPlayerView>& playView() const { return playView_; }
    int64_t unEvaluateCount() const { return unEvaluateCount_; }
    std::shared_ptr<MVEvaluateForStudentModel> evaluateAtRow(long row) const;

private:
    void reloadScreen();
    void updateTitle();

    std::shared_ptr<MVUnEvaluateRecordListModel> unEvaluateRecordListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    std::shared_ptr<MVPlayerView> playView_;
    int64_t unEvaluateCount_ = 0;
    platform::NotificationToken stateToken_;
    platform::NotificationToken progressToken_;
};
