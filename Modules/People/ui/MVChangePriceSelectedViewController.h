#pragma once

#include "Interface/Base/MVStaticTableViewController.h"
#include "Interface/Cell/MVRightDetailTableViewCell.h"

#include <memory>

// Which own price to change: the standard or the trial price, each row showing the own profile's value again
// whenever the screen shows.
class MVChangePriceSelectedViewController : public MVStaticTableViewController {
public:
    static constexpr double kRowHeight = 44;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadInfo();

    const std::shared_ptr<MVRightDetailTableViewCell>& standardCell() const { return standardCell_; }
    const std::shared_ptr<MVRightDetailTableViewCell>& firstCell() const { return firstCell_; }

private:
    void openEditor(int type);

    std::shared_ptr<MVRightDetailTableViewCell> standardCell_;
    std::shared_ptr<MVRightDetailTableViewCell> firstCell_;
};
