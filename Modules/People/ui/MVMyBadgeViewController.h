/*
 * Declares a table screen with a fixed set of five sections that is also the delegate of its badge
 * cells. The check-in cell is owned here, while the control and the number labels are only
 * observed through weak pointers.
 */
#pragma once

#include "PeopleUI/MVUserBadgesCell.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "ui/Label.h"

#include <memory>

// The signed-in student's achievements: the check-in and practice figures of the own profile (read once, on
// opening) and the badge wall fetched from the service.
class MVMyBadgeViewController : public MVCustomTableViewController, public MVUserBadgesCellDelegate {
public:
    static constexpr double kCheckInHeight = 66;
    static constexpr double kTitleHeight = 44;
    static constexpr double kSpacerHeight = 10;
    static constexpr double kBadgeTitleHeight = 35;

    void viewDidLoad() override;

    // With the count fixed at 5, the row count, cell and height overrides have to agree on what
    // sections 0 to 4 hold; adding or moving a section means changing them together.
    long numberOfSectionsInTableView(ui::TableView& /*tableView*/) override { return 5; }
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    void badgeClicked() override;

    const MVUserBadgesCell::Badges& badges() const { return badges_; }
    const std::shared_ptr<MVTableViewCell>& checkInCell() const { return checkInCell_; }
    // This and the label accessors below lock a weak pointer, so they return null before the view
    // is set and again once its last owner has let go.
    std::shared_ptr<ui::Control> finishedTargetsView() const { return finishedTargetsView_.lock(); }
    std::shared_ptr<ui::Label> leftNumLabel() const { return leftNumLabel_.lock(); }
    std::shared_ptr<ui::Label> midNumLabel() const { return midNumLabel_.lock(); }
    std::shared_ptr<ui::Label> rightNumLabel() const { return rightNumLabel_.lock(); }
    std::shared_ptr<ui::Label> finishedTargetsNumLabel() const { return finishedTargetsNumLabel_.lock(); }

private:
    void buildCheckInCell();
    void onFinishedTargets(ui::Control& sender);

    MVUserBadgesCell::Badges badges_;
    // A strong reference, so the cell outlives its scrolling out of the table.
    std::shared_ptr<MVTableViewCell> checkInCell_;
    std::weak_ptr<ui::Control> finishedTargetsView_;
    std::weak_ptr<ui::Label> leftNumLabel_;
    std::weak_ptr<ui::Label> midNumLabel_;
    std::weak_ptr<ui::Label> rightNumLabel_;
    std::weak_ptr<ui::Label> finishedTargetsNumLabel_;
};
