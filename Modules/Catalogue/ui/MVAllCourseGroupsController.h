/*
 * Declares a collection page that is its own data source and tap handler over one vector of
 * groups. The vector is empty until the reply to the request made in viewDidLoad arrives, so the
 * grid starts with no items and fills on the reload that follows.
 */
#pragma once

#include "Course/MVCourseGroupModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"

#include <memory>
#include <vector>

// Every course group as a titled tile, two columns on every device; fetched once per opening.
class MVAllCourseGroupsController : public MVCustomCollectionViewController {
public:
    static constexpr const char* kClassName = "MVAllCourseGroupsController";

    void viewDidLoad() override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

    const std::vector<std::shared_ptr<MVCourseGroupModel>>& allGroups() const { return allGroups_; }

private:
    // Holds no null entries, and the position in it is the item index of the grid.
    std::vector<std::shared_ptr<MVCourseGroupModel>> allGroups_;
};
