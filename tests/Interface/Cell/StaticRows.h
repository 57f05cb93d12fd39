/*
 * Serves a table from a nested vector of cells: a test fills sections and reloads the table, and
 * the cell, height and tap callbacks then find their cell through row.
 */
#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/TableView.h"

#include <memory>
#include <vector>

namespace testing_support {

// A table source of kept rows, as the static screens hold them: heights from the rows, taps run their blocks.
class StaticRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using Section = std::vector<std::shared_ptr<QBTableViewCell>>;

    long numberOfSectionsInTableView(ui::TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRowsInSection(ui::TableView&, long section) override {
        return static_cast<long>(sections[static_cast<size_t>(section)].size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override {
        return row(indexPath);
    }
    std::optional<double> heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override {
        double height = row(indexPath)->cellHeight();
        // A cell whose height was never set reports 0 and gets 44 instead.
        return height > 0 ? height : 44;
    }
    void didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override {
        // An empty block is skipped, so a row may go without one.
        if (auto& block = row(indexPath)->cellClickedBlock())
            block();
    }

    // Does no range check: the path must lie within sections. The reference holds until sections
    // is changed.
    const std::shared_ptr<QBTableViewCell>& row(ui::IndexPath indexPath) const {
        return sections[static_cast<size_t>(indexPath.section)][static_cast<size_t>(indexPath.row)];
    }

    std::vector<Section> sections;
};

} // namespace testing_support
