#pragma once

#include "BookingUI/MVBookingStyle.h"
#include "BookingUI/MVTutoringRecordCell.h"

#include "Booking/MVMyTutoringRecordListModel.h"
#include "Booking/MVTutoringRecordModel.h"

#include "MediaUI/MVPlayerView.h"

#include "Base/QBListModel.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The practice recordings ("练习录音"): the signed-in user's tutoring records, further pages as the user scrolls,
// and a record's recording played in place through the shared player, with the play bar at the bottom following
// whatever that player plays once the bar shows. The student editions rate unrated paid calls from here and have
// a menu per row (share, show on or hide from the teacher's page, delete); the teacher edition shows payments.
class MVMyTutoringTrackViewController : public MVCustomTableViewController,
                                        public MVTutoringRecordCellDelegate,
                                        public QBListModelDelegate,
                                        public MVPlayerViewDelegate {
public:
    static constexpr const char* kClassName = "MVMyTutoringTrackViewController";
    static constexpr double kPlayViewHeight = 65;
    static constexpr const char* kRateScreenClass = "MVStudentRateController";
    static constexpr ui::Color kDeleteColor = MVBookingStyle::kDeleteAction;

    // What the rating screen reports once the service took the rating: the score (0 to 10) and the comment.
    using EvaluateSuccessBlock = std::function<void(int64_t score, const std::string& text)>;

    MVMyTutoringTrackViewController() = default;
    ~MVMyTutoringTrackViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void loadMore() override;

    std::shared_ptr<ui::View> createNoDataView() override;

    // The list's pages.
    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) override;

    // The shared player.
    void audioPlayerStateChanged();
    void audioPlayerProgressChanged();
    void showPlayViewIfNeeded();

    // The play bar.
    void progressChanged(double progress) override;
    void playClicked() override;
    void stopClicked() override;

    // The rows.
    void avatarClickedAtCell(MVTutoringRecordCell& cell, const std::shared_ptr<MVUserModel>& user) override;
    void audioClickedAtCell(MVTutoringRecordCell& cell,
                            const std::shared_ptr<MVTutoringRecordModel>& orderTrack) override;
    void moreClickedAtCell(MVTutoringRecordCell& cell,
                           const std::shared_ptr<MVTutoringRecordModel>& orderTrack) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // The block the rating screen opened for the record calls on success: the record takes the score and the
    // comment and the rows show them, with no reload from the service.
    EvaluateSuccessBlock evaluateSuccessBlockForRecord(const std::shared_ptr<MVTutoringRecordModel>& record);
    // The block of the rating screen open now, with that screen (the rating screen's maker hands it on).
    const EvaluateSuccessBlock& pendingEvaluateSuccessBlock() const { return pendingEvaluateSuccess_; }

    const std::shared_ptr<MVMyTutoringRecordListModel>& myOrderTrackListModel() const { return myOrderTrackListModel_; }
    const std::shared_ptr<MVPlayerView>& playView() const { return playView_; }
    std::shared_ptr<MVTutoringRecordModel> recordAtRow(long row) const;

private:
    void reloadRows();
    void setOpenRecord(const std::shared_ptr<MVTutoringRecordModel>& record, bool open);
    void confirmDelete(const std::shared_ptr<MVTutoringRecordModel>& record);
    void deleteRecord(const std::shared_ptr<MVTutoringRecordModel>& record);
    void openRateScreen(const std::shared_ptr<MVTutoringRecordModel>& record);
    void share(const std::shared_ptr<MVTutoringRecordModel>& record);
    void push(const std::shared_ptr<ui::ViewController>& screen);

    std::shared_ptr<MVMyTutoringRecordListModel> myOrderTrackListModel_;
    std::shared_ptr<MVPlayerView> playView_;
    std::shared_ptr<MVTutoringRecordCell> templateCell_;
    // Row heights by row, for the rows as they were filled last; dropped at every reload.
    std::map<long, double> heights_;
    bool firstPageLoading_ = false;
    EvaluateSuccessBlock pendingEvaluateSuccess_;
    std::shared_ptr<QBActionSheetHelper> sheet_;
    platform::NotificationToken stateToken_;
    platform::NotificationToken progressToken_;
};
