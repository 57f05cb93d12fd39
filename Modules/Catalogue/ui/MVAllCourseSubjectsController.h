/*
 * Declares a table page that works from a subject list fixed at construction, with no request and
 * no later change. It keeps two lists, the subjects as they were handed over and the entries the
 * cells are filled from.
 */
#pragma once

#include "CatalogueUI/MVCourseSubjectCell.h"

#include "Interface/Base/MVCustomTableViewController.h"

#include <memory>
#include <vector>

// Every subject in the four-per-row grid, from the subjects its opener hands over; fetches nothing.
class MVAllCourseSubjectsController : public MVCustomTableViewController {
public:
    static constexpr const char* kClassName = "MVAllCourseSubjectsController";

    explicit MVAllCourseSubjectsController(std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects);

    void viewDidLoad() override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             ui::IndexPath indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects() const { return subjects_; }

private:
    // As received, null pointers included, so it can be longer than entries_.
    std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects_;
    // Built from the non-null subjects in the same order; row counts must come from this list.
    std::vector<MVCourseSubjectEntry> entries_;
};
