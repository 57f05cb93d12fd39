#pragma once

#include "BookingUI/MVScheduleWeekView.h"

#include "Booking/MVMyScheduleModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The teacher's open slots of each weekday, Monday first and Sunday last, each day with the button that opens
// its slots for editing. The table is loaded once; an edit saved on the next screen changes it in place and
// shows on return. Main run loop only.
class MVScheduleSettingViewController : public MVCustomCollectionViewController, public MVScheduleWeekViewDelegate {
public:
    static constexpr const char* kClassName = "MVScheduleSettingViewController";
    static constexpr const char* kEvent = "t_set_schedule_page";
    static constexpr long kSections = 8;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The top header's text for the phone's zone.
    static std::string headerTitle();
    // Section 7 is Sunday (0), sections 1 to 6 Monday to Saturday.
    static int64_t weekDayAtSection(long section) { return section == 7 ? 0 : section; }

    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                                  const std::string& kind,
                                                                                  ui::IndexPath indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& /*collectionView*/, ui::IndexPath /*indexPath*/) override {}
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& collectionView, ui::CollectionViewLayout& layout,
                                                   ui::IndexPath indexPath) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView& collectionView,
                                                         ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                              ui::CollectionViewLayout& layout, long section) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(ui::CollectionView& collectionView,
                                                                   ui::CollectionViewLayout& layout,
                                                                   long section) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                            ui::CollectionViewLayout& layout, long section) override;

    void scheduleWeekView(MVScheduleWeekView& view, int64_t weekDay) override;

    const std::shared_ptr<MVMyScheduleModel>& myScheduleModel() const { return myScheduleModel_; }

private:
    void buildModel();
    MVMyScheduleModel::Reserves openSlotsOfSection(long section) const;

    std::shared_ptr<MVMyScheduleModel> myScheduleModel_;
};
