#pragma once

#include "Interface/Base/MVCustomTableViewController.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>

// Told the dial code (without the plus sign) of the country the person chose.
class MVSelectRegionControllerDelegate {
public:
    virtual ~MVSelectRegionControllerDelegate() = default;
    virtual void selectedRegion(const std::string& region) = 0;
};

// The region picker: the country table by name, one row per country. The opener presents it as the root of a
// new MVNavigationController and sets itself as delegate; choosing a row hands the dial code back and
// dismisses, the left button dismisses without telling anyone.
class MVSelectRegionController : public MVCustomTableViewController {
public:
    static constexpr double kRowHeight = 44;
    static constexpr double kPadRowHeight = 60;

    MVSelectRegionController() = default;
    ~MVSelectRegionController() override;

    std::shared_ptr<MVSelectRegionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVSelectRegionControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void viewDidLoad() override;

    void onBack();
    void reloadData();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

private:
    std::weak_ptr<MVSelectRegionControllerDelegate> delegate_;
    platform::NotificationToken countryToken_;
};
