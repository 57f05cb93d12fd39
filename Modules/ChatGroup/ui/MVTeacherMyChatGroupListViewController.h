#pragma once

#include "Interface/Base/MVCustomTableViewController.h"
#include "platform/NotificationCenter.h"

#include "Base/QBListModel.h"

#include <memory>
#include <string>

class MVChatGroupMyOwnerManager;

// The teacher's own groups, from the owned groups' list of the account: a tap opens the group's chat, the add
// button the group creation. The title counts the groups the teacher's profile gives, not the rows. Main run
// loop only.
class MVTeacherMyChatGroupListViewController : public MVCustomTableViewController, public QBListModelDelegate {
public:
    static constexpr const char* kClassName = "MVTeacherMyChatGroupListViewController";

    ~MVTeacherMyChatGroupListViewController() override;

    void viewDidLoad() override;
    void reloadInfo();
    void reloadData();
    void onAdd();
    void loadMore() override;
    std::string title() const;

    std::shared_ptr<ui::View> createNoDataView() override;

    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) override;
    void getListFailureWithListModel(const std::shared_ptr<QBListModel>& listModel, const QBError& error) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    platform::NotificationToken updatedToken_;
    std::weak_ptr<MVChatGroupMyOwnerManager> manager_;
};
