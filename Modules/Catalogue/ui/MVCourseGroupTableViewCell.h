#pragma once

#include "Course/MVCourseGroupModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/CollectionView.h"
#include "ui/IndexPath.h"

#include <memory>
#include <vector>

// The collection view inside a group row; remembers which table row holds it.
class MVCourseGroupCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;
    ui::IndexPath indexPath;
};

// A small grid of course group pictures inside one table row, two columns on a phone and three on a pad, with a
// more-tile last when the row is asked for one and has groups enough to cut short.
class MVCourseGroupTableViewCell : public MVTableViewCell,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegateFlowLayout {
public:
    static constexpr const char* kClassName = "MVCourseGroupTableViewCell";

    static std::shared_ptr<MVCourseGroupTableViewCell> cell();

    void setCellWithIndexPath(ui::IndexPath indexPath, const std::vector<std::shared_ptr<MVCourseGroupModel>>& groups,
                              bool showMore);
    double cellHeight() const;
    void layoutSubviews() override;

    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;

    const std::shared_ptr<MVCourseGroupCollectionView>& courseGroupCollectionView() const {
        return courseGroupCollectionView_;
    }
    const std::vector<std::shared_ptr<MVCourseGroupModel>>& courseGroups() const { return courseGroups_; }
    long itemsCount() const { return itemsCount_; }
    bool showMore() const { return showMore_; }

private:
    void build();

    std::shared_ptr<MVCourseGroupCollectionView> courseGroupCollectionView_;
    std::vector<std::shared_ptr<MVCourseGroupModel>> courseGroups_;
    long itemsCount_ = 0;
    bool showMore_ = false;
};
