#pragma once

#include "Live/MVLiveBaseListModel.h"
#include "Live/MVLiveModel.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"

#include <memory>
#include <optional>
#include <string>

// Posted by the detail page after an edit or an enrolment: no object, userInfo {"live": shared_ptr<MVLiveModel>}.
inline constexpr char kNotificationLiveLocalUpdate[] = "NotificationLiveLocalUpdate";
// Posted after an enrolment or a pay-to-continue purchase, without object or userInfo.
inline constexpr char kGlobalNotificationBuyLiveSuccess[] = "GlobalNotificationBuyLiveSuccess";

// A vertical list of live cards over one live list, a 10-point gap row between cards. A tapped card opens the
// owner's anchor room or a viewer's room for a broadcasting live, the detail page for any other. Coming back
// after more than a minute away loads the first page again.
class MVLiveListViewController : public MVCustomTableViewController, public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVLiveListViewController";
    static constexpr double kGapHeight = 10;
    static constexpr double kRefreshAfterSeconds = 60;

    static std::shared_ptr<MVLiveListViewController>
    initWithLiveListModel(const std::shared_ptr<MVLiveBaseListModel>& liveListModel,
                          std::optional<std::string> title = std::nullopt);
    MVLiveListViewController(std::shared_ptr<MVLiveBaseListModel> liveListModel, std::optional<std::string> title);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    virtual void buyLiveSuccess() {}

    std::shared_ptr<ui::View> createNoDataView() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::optional<std::string>& customTitle() const { return customTitle_; }
    const std::shared_ptr<MVLiveBaseListModel>& liveListModel() const { return liveListModel_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    double lastDisappearTime() const { return lastDisappearTime_; }

    // The 2n − 1 rows of n lives, and the live of a card row (none for a gap row or a row past the list).
    static long rowCountForLiveCount(size_t count);
    static std::shared_ptr<MVLiveModel> liveAtRow(const QBListModel* list, long row);
    // Registers the card and gap rows on the table.
    static void registerRows(ui::TableView& tableView);
    // A card (or gap) row for the list.
    static std::shared_ptr<ui::TableViewCell> rowForList(const QBListModel* list, ui::TableView& tableView,
                                                         ui::IndexPath indexPath);
    static double heightForRow(long row);
    // Merges the notified live into the first listed live of its id, or puts it in that live's place.
    static bool mergeLive(MVLiveBaseListModel& list, const std::shared_ptr<MVLiveModel>& live);
    static bool replaceLive(MVLiveBaseListModel& list, const std::shared_ptr<MVLiveModel>& live);

protected:
    void refreshHint();
    void setLastDisappearTime(double time) { lastDisappearTime_ = time; }

private:
    std::optional<std::string> customTitle_;
    std::shared_ptr<MVLiveBaseListModel> liveListModel_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
    double lastDisappearTime_ = 0;
};
