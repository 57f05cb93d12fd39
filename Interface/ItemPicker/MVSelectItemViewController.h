#pragma once

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Cell/MVHeaderContentTableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A pushed list of texts with the current one marked; a tap marks the row, reports it and goes back. An
// optional explanation heads the list.
class MVSelectItemViewController : public MVCustomTableViewController {
public:
    using SelectItemSuccessBlock = std::function<void(long row)>;

    static constexpr long kHeaderSection = 0;
    static constexpr long kItemSection = 1;

    MVSelectItemViewController(long index, std::vector<std::string> items, std::string title, std::string message = "");

    void setSelectItemSuccessBlock(SelectItemSuccessBlock block) { selectItemSuccessBlock_ = std::move(block); }
    // The marked row; one outside the items marks none.
    long durationIndex() const { return durationIndex_; }
    void setDurationIndex(long index) { durationIndex_ = index; }
    const std::vector<std::string>& array() const { return array_; }
    const std::string& customTitle() const { return customTitle_; }
    const std::string& message() const { return message_; }
    // The row showing the message; none without one.
    const std::shared_ptr<MVHeaderContentTableViewCell>& headerCell() const { return headerCell_; }

    // Item rows: 44 points, 60 on a pad.
    static double itemRowHeight();
    // The header row is at least this high: 35, 45 on a pad.
    static double minimumHeaderHeight();

    void viewDidLoad() override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

protected:
    virtual void buildUI();

private:
    SelectItemSuccessBlock selectItemSuccessBlock_;
    long durationIndex_;
    std::vector<std::string> array_;
    std::string customTitle_;
    std::string message_;
    std::shared_ptr<MVHeaderContentTableViewCell> headerCell_;
};
