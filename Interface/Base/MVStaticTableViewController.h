#pragma once

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/QBTableViewCell.h"

#include <memory>
#include <vector>

// The form and settings screen: its rows are ready-made cells kept in sections, shown as they are (never
// dequeued), each as high as its cellHeight; a tap runs the cell's click block and leaves no selection mark.
// Subclasses fill sections after the view has loaded and reload the table.
class MVStaticTableViewController : public MVCustomTableViewController {
public:
    using Section = std::vector<std::shared_ptr<QBTableViewCell>>;

    void viewDidLoad() override;

    const std::vector<Section>& sections() const { return sections_; }
    std::vector<Section>& sections() { return sections_; }
    void setSections(std::vector<Section> sections) { sections_ = std::move(sections); }

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    // None for a place the sections do not hold (they changed without a reload).
    std::shared_ptr<QBTableViewCell> cellAt(ui::IndexPath indexPath) const;

    std::vector<Section> sections_;
};
