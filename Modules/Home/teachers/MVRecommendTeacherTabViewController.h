/*
 * Fixes the section order and the refresh intervals of the page and fills in the hooks through
 * which the base class learns where the teachers and the bar sit and which rank a menu position
 * stands for. The two delegate roles bring in the rest: the filter screen hands back a selection,
 * and the timer asks for new lives. Timer and reload both go through
 * fetchRecommendListImmediately, which alone keeps the time of the last fetch.
 */
#pragma once

#include "Discovery/MVHomeTeacherTabController.h"

#include "Funtion/Kit/M80TimerHolder.h"

#include <memory>

// The teacher page of the general student home: the learning target card, the recommended lives, a band, the
// filter and sort bar and the recommended teachers. The lives refresh at most once a minute on a 5-second
// timer and with every pull-to-refresh.
class MVRecommendTeacherTabViewController : public MVHomeTeacherTabController,
                                            public MVHomeFilterTeacherControllerDelegate,
                                            public M80TimerHolderDelegate {
public:
    static constexpr const char* kClassName = "MVRecommendTeacherTabViewController";
    // Sections run from 0 to 7. Numbers 1 and 4 have no name: they are the spacers before and
    // after the lives, and the code uses them as bare numbers, so renumbering means checking each
    // switch.
    static constexpr long kSectionCount = 8;
    static constexpr long kTargetSection = 0;
    static constexpr long kLivesTitleSection = 2;
    static constexpr long kLivesSection = 3;
    static constexpr long kBandSection = 5;
    static constexpr long kBarSection = 6;
    static constexpr long kTeacherSection = 7;
    static constexpr double kTimerInterval = 5;
    // Tested only on a tick, so the timer alone can come a little later: after a forced fetch at
    // second 3, the tick at 60 is 57 seconds on and refused, and the one at 65 fetches.
    static constexpr double kLivesInterval = 60;
    static constexpr double kSpacerHeight = 5;
    // Seconds between a call turning idle and the new fetch of the target.
    static constexpr double kTargetRefreshDelay = 2;

    ~MVRecommendTeacherTabViewController() override;

    void viewWillAppear(bool animated) override;
    void reloadDataAtFirst() override;
    // With force the interval is ignored but still restarted.
    void fetchRecommendListImmediately(bool force);
    void onM80TimerFired(M80TimerHolder& holder) override;
    void onFilter();
    void okPressedWithSelectedLabels(MVHomeFilterTeacherController& controller,
                                     const MVSelectedLabels& selectedLabels) override;
    // Has no interval of its own: each call sends a fetch.
    void targetUpdate();
    void callStatusChanged();
    void addTarget();

    double lastFetchLiveRecommend() const { return lastFetchLiveRecommend_; }
    const M80TimerHolder& timeHolder() const { return timeHolder_; }
    // The lives shown: at most two on a phone, three on a pad.
    static long shownLives(long loaded, bool pad);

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
    // This menu's positions are the ranks themselves, so position 2 is sent as 2 and the tiles are
    // given 2 as well.
    int64_t listRankForIndex(int64_t index) const override { return index; }
    int64_t cellRankForIndex(int64_t index) const override { return index; }
    std::optional<std::string> sortTagForIndex(int64_t index) const override;
    void buildModel() override;
    void buildCollectionView() override;
    void observeNotifications() override;
    void configureBar(MVTeacherHeaderCollectionViewCell& bar) override;

private:
    bool hasLives() const;

    M80TimerHolder timeHolder_;
    // Run loop time at which the last fetch of the lives was sent; zero until the first one.
    double lastFetchLiveRecommend_ = 0;
};
