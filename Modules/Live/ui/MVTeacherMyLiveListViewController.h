/*
 * Declares a table screen that acts as its own delegate twice: for the load helper, which reports
 * the end of the first load, and for the create form, which hands over the new live. Both paths
 * and the three notification handlers work on the one liveListModel_ that the table methods read.
 */
#pragma once

#include "LiveUI/MVTeacherCreateLiveViewController.h"

#include "Live/MVLiveMyLiveListModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "platform/NotificationCenter.h"

#include <memory>

// The signed-in teacher's own lives ("我的直播"): pages by load-more only, follows edits, refetches and deletions
// made elsewhere, and creates lives through the form (the add button). A tapped card always opens the detail
// page, even for a live that broadcasts.
class MVTeacherMyLiveListViewController : public MVCustomTableViewController,
                                          public MVLoadAnimationHelperDelegate,
                                          public MVTeacherCreateLiveViewControllerDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherMyLiveListViewController";
    // Names the event for entering the page, tapping a live and the add button; the share step
    // after creation reports under another event name.
    static constexpr char kEvent[] = "t_live_my_page";

    void viewDidLoad() override;
    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void onAdd();
    // `controller` is the form itself, which the handler pops; `live` may be null.
    void controllerDidCreateLive(MVTeacherCreateLiveViewController& controller,
                                 const std::shared_ptr<MVLiveModel>& live) override;
    void liveLocalUpdate(const platform::Notification& notification);
    void liveAssistantsUpdate(const platform::Notification& notification);
    void liveDeleted(const platform::Notification& notification);

    const std::shared_ptr<MVLiveMyLiveListModel>& liveListModel() const { return liveListModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }

private:
    // Chooses between the no-data hint and none, after the first load and after a creation.
    void refreshHint();

    // Null until viewDidLoad, which is why the table methods and handlers check it first.
    std::shared_ptr<MVLiveMyLiveListModel> liveListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    // Set in viewDidLoad, one for each notification the list follows.
    platform::NotificationToken localUpdateToken_, assistantsUpdateToken_, deleteToken_;
};
