#pragma once

#include "Review/MVReviewMessageManagers.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <string>

// Every comment notice of the signed-in user, newest first; a row opens the commented audio post, note, program
// or live. Whatever the user saw here counts as read once the screen goes out of sight.
class MVReviewMessageController : public MVCustomTableViewController {
public:
    static constexpr const char* kClassName = "MVReviewMessageController";

    // What a row opens, by review type: a screen class and its arguments; no class for a type it cannot open.
    struct Target {
        std::string className;
        nlohmann::json arguments;
    };
    static Target targetForNotice(const MVReviewMessageModel& notice);

    MVReviewMessageController() = default;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVReviewMessageManagers>& manager() const { return manager_; }

private:
    std::shared_ptr<MVReviewMessageModel> noticeAtRow(long row) const;

    std::shared_ptr<MVReviewMessageManagers> manager_;
    platform::NotificationToken changedToken_;
};
