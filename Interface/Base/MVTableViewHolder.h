#pragma once

#include "ui/TableView.h"

#include <memory>

// A table styled like the list screen's (inset 64 at the top, no lines, the skin background), for views that
// are not screens. The holder is the table's data source and delegate; subclasses give the rows.
class MVTableViewHolder : public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public std::enable_shared_from_this<MVTableViewHolder> {
public:
    static constexpr double kTopInset = 64;

    // The holder is made through create, which connects the table to it.
    template <class T = MVTableViewHolder, class... Args> static std::shared_ptr<T> create(Args&&... args) {
        auto holder = std::make_shared<T>(std::forward<Args>(args)...);
        holder->connectTableView();
        return holder;
    }

    MVTableViewHolder();
    ~MVTableViewHolder() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> tableView) { tableView_ = std::move(tableView); }

    long numberOfRowsInSection(ui::TableView& /*tableView*/, long /*section*/) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& /*tableView*/,
                                                             ui::IndexPath /*indexPath*/) override {
        return nullptr;
    }

private:
    void connectTableView();

    std::shared_ptr<ui::TableView> tableView_;
};
