#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"
#include "Interface/Base/MVCustomTableViewController.h"
#include "ui/TableView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the "all" screens of the course pages share: they show a list object their opener loaded and keeps, and
// page on into that same object from the load-more footer while it has more. They never load a first page
// themselves; pages anyone else adds to the object show too.
class MVCoursePagedListController : public MVCustomTableViewController, public QBListModelDelegate {
public:
    using RowBuilder = std::function<std::shared_ptr<ui::TableViewCell>()>;

    MVCoursePagedListController(std::shared_ptr<QBListModel> listModel, std::string rowClassName,
                                RowBuilder rowBuilder);
    ~MVCoursePagedListController() override;

    void viewDidLoad() override;
    void loadMore() override;

    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;

    const std::shared_ptr<QBListModel>& listModel() const { return listModel_; }

    // Loads the first page of a list an opener could not hand over (one made from ids by the screen registry);
    // a failure shows its message.
    static void loadFirstPageForRegistry(const std::shared_ptr<QBListModel>& listModel);

protected:
    // The bar's title, set when the view loads.
    virtual std::string screenTitle() const = 0;
    std::shared_ptr<QBModel> itemAt(long index) const;
    template <class T> std::shared_ptr<T> itemAt(long index) const {
        return std::dynamic_pointer_cast<T>(itemAt(index));
    }
    // Pushes the screen on this one's navigation controller, without the bottom bar.
    void push(const std::shared_ptr<ui::ViewController>& screen);
    // The course's page: the official one for a course of any type but 0. Without a channel the page keeps its
    // default.
    void openCourse(const MVCourseInfoModel& course, std::optional<int64_t> channel);

private:
    std::shared_ptr<QBListModel> listModel_;
    std::string rowClassName_;
    RowBuilder rowBuilder_;
};
