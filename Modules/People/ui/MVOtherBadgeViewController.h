/*
 * Declares a table screen built from badges that its opener already holds. It acts as its own
 * table's source of rows and as the delegate of the badge cell, so taps in that cell come back
 * here through badgeClicked.
 */
#pragma once

#include "PeopleUI/MVUserBadgesCell.h"

#include "Interface/Base/MVCustomTableViewController.h"

#include <cstdint>
#include <memory>

// All badges of another student, as given; nothing is fetched.
class MVOtherBadgeViewController : public MVCustomTableViewController, public MVUserBadgesCellDelegate {
public:
    MVOtherBadgeViewController(MVUserBadgesCell::Badges badges, int64_t count);
    static std::shared_ptr<MVOtherBadgeViewController> initWithBadges(MVUserBadgesCell::Badges badges, int64_t count);

    void viewDidLoad() override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void badgeClicked() override;

    const MVUserBadgesCell::Badges& badges() const { return badges_; }
    int64_t count() const { return count_; }

private:
    MVUserBadgesCell::Badges badges_;
    // Handed in beside the badges and not derived from them, so do not assume it equals the number
    // of entries in badges_.
    int64_t count_ = 0;
};
