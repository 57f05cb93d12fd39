#pragma once

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveModel.h"

#include "Base/QBListModel.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/LoadHelper/MVLoadHelper.h"
#include "People/MVUserModel.h"

#include <memory>
#include <optional>
#include <string>

// A paged list of the people in a live room or of the people enrolled in a live. The live's owner makes a person
// an assistant, or takes the role back, from the list; everyone else opens a person's page.
//
// Opened from a room, the list reads the live through the room session each time: the session may have fetched
// the live again since, and the assistants changed here must reach the object the room's chat reads its marks
// from. Opened from the detail page, it keeps the live it was given.
class MVLiveBuyersOrInLiveUsersViewController : public MVCustomTableViewController,
                                                public MVLoadAnimationHelperDelegate {
public:
    static constexpr const char* kClassName = "MVLiveBuyersOrInLiveUsersViewController";

    static std::shared_ptr<MVLiveBuyersOrInLiveUsersViewController>
    initWithUserListModel(const std::shared_ptr<QBListModel>& userListModel, const std::shared_ptr<MVLiveModel>& live,
                          const std::string& title);
    static std::shared_ptr<MVLiveBuyersOrInLiveUsersViewController>
    initWithUserListModel(const std::shared_ptr<QBListModel>& userListModel,
                          const std::shared_ptr<MVLiveBaseSession>& liveSession, const std::string& title);

    void viewDidLoad() override;
    void loadAtFirstFinishWithHelper(MVLoadHelper& helper, bool isSuccess) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<QBListModel>& userListModel() const { return userListModel_; }
    // The room session's present live when opened from a room (none once the room has gone), else the live given.
    std::shared_ptr<MVLiveModel> live() const;
    const std::string& customTitle() const { return customTitle_; }
    const std::shared_ptr<MVLoadHelper>& loadHelper() const { return loadHelper_; }
    std::shared_ptr<MVUserModel> userAtRow(long row) const;

    // The owner's two actions on a person, after the sheet (and, to set, the confirmation).
    void setAssistant(const std::shared_ptr<MVUserModel>& user, bool isAssistant);

private:
    void showOwnerSheet(const std::shared_ptr<MVUserModel>& user);
    void confirmSetAssistant(const std::shared_ptr<MVUserModel>& user);
    void openUser(const std::shared_ptr<MVUserModel>& user);
    void reloadRowOfUser(int64_t mid);

    std::shared_ptr<QBListModel> userListModel_;
    std::shared_ptr<MVLiveModel> live_;
    std::weak_ptr<MVLiveBaseSession> liveSession_;
    bool fromSession_ = false;
    std::string customTitle_;
    std::shared_ptr<MVLoadHelper> loadHelper_;
};
