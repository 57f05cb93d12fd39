#pragma once

#include "Discovery/MVHomeTeacherTabController.h"

#include "People/MVUserModel.h"

#include <memory>

// The teacher page of the kids home: the latest course purchase or else the banners, the bar with the sort
// menu and "帮我找老师", and the teachers recommended for children. Never filtered; the sort menu's positions
// are not the ranks it sends.
class MVRecommendTeacherForKidsViewController : public MVHomeTeacherTabController {
public:
    static constexpr const char* kClassName = "MVRecommendTeacherForKidsViewController";
    static constexpr long kSectionCount = 3;
    static constexpr long kTopSection = 0;
    static constexpr long kBarSection = 1;
    static constexpr long kTeacherSection = 2;

    // The rank sent for a menu position; a position past the menu sends the default.
    static int64_t mappingRankFromIndex(int64_t index);
    // The rank the tiles show for a menu position: the overall order shows hours taught.
    static int64_t cellRankFromIndex(int64_t index);

    void reloadDataAtFirst() override;
    void refreshServicer();
    void onServicer();

    const std::shared_ptr<MVUserModel>& servicer() const { return servicer_; }

    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, ui::IndexPath indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;

protected:
    long teacherSection() const override { return kTeacherSection; }
    long barSection() const override { return kBarSection; }
    int64_t listRankForIndex(int64_t index) const override { return mappingRankFromIndex(index); }
    int64_t cellRankForIndex(int64_t index) const override { return cellRankFromIndex(index); }
    std::optional<std::string> sortTagForIndex(int64_t index) const override;
    void buildModel() override;
    void buildCollectionView() override;
    void observeNotifications() override;
    void afterActivation() override { refreshServicer(); }
    void configureBar(MVTeacherHeaderCollectionViewCell& bar) override;

private:
    long topItems() const;

    std::shared_ptr<MVUserModel> servicer_;
};
