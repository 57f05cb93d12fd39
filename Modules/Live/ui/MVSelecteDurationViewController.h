/*
 * Declares a duration list screen and the interface through which it answers its opener. The
 * factory takes the starting value, the rows, the title and the delegate together, as the class
 * has no setters for them. The answer comes back through a single delegate call.
 */
#pragma once

#include "Interface/Base/MVCustomTableViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MVSelecteDurationViewController;

class MVSelecteDurationViewControllerDelegate {
public:
    virtual ~MVSelecteDurationViewControllerDelegate() = default;
    // Runs inside the tap, before the pop, with duration already stored in the controller. Tapping
    // the marked row calls it too. The list pops itself afterwards, so an implementation must not
    // pop it as well.
    virtual void controllerSelectWithDuration(MVSelecteDurationViewController& controller, int64_t duration) = 0;
};

// A pushed list of minute values; the current one carries the mark. A tap chooses, tells the delegate and pops.
class MVSelecteDurationViewController : public MVCustomTableViewController {
public:
    static constexpr const char* kClassName = "MVSelecteDurationViewController";
    static constexpr double kRowHeight = 44;

    static std::shared_ptr<MVSelecteDurationViewController>
    initWithDuration(int64_t duration, std::vector<int64_t> items, std::string title,
                     const std::shared_ptr<MVSelecteDurationViewControllerDelegate>& delegate);

    void viewDidLoad() override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    int64_t duration() const { return duration_; }
    const std::vector<int64_t>& array() const { return array_; }
    const std::string& customTitle() const { return customTitle_; }
    std::shared_ptr<MVSelecteDurationViewControllerDelegate> delegate() const { return delegate_.lock(); }

private:
    // Same unit as array_, since the mark depends on the two being equal.
    int64_t duration_ = 0;
    std::vector<int64_t> array_;
    std::string customTitle_;
    // Weak, so that the list does not keep its opener alive.
    std::weak_ptr<MVSelecteDurationViewControllerDelegate> delegate_;
};
