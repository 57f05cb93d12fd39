#pragma once

#include "People/MVUserFollowingListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>

// The grid of the teachers a user follows: loads its first page when built and more from the footer, keeps
// the teachers' status dots current, and opens a tapped teacher's page. No pull-to-refresh: it shows what it
// loaded until it closes.
class MVUserFavorTeackerController : public MVCustomCollectionViewController {
public:
    // The footer's visibility follows a reload after this long, so the grid has its new height first.
    static constexpr double kFooterDelay = 0.1;
    static constexpr double kItemAspectPhone = 288.0 / 210.0;
    static constexpr double kItemAspectPad = 288.0 / 240.0;
    static constexpr double kSpacing = 2.5;

    MVUserFavorTeackerController(int64_t userId, std::string customTitle);
    ~MVUserFavorTeackerController() override;

    void viewDidLoad() override;

    std::shared_ptr<ui::View> createNoDataView() override;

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

    // The tile of a screen this wide: three a row on a phone, four on a pad.
    static ui::Size itemSizeForScreenWidth(double width, bool pad);

    int64_t userId() const { return userId_; }
    const std::string& customTitle() const { return customTitle_; }
    const std::shared_ptr<MVUserFollowingListModel>& userFollowingListModel() const { return userFollowingListModel_; }

private:
    void loadFirstPage();
    void loadNextPage();
    void showFooterAfterDelay();
    void teacherStatusChanged(const platform::Notification& notification);

    int64_t userId_ = 0;
    std::string customTitle_;
    std::shared_ptr<MVUserFollowingListModel> userFollowingListModel_;
    platform::NotificationToken statusToken_;
};
