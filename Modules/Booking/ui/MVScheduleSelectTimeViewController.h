#pragma once

#include "Booking/MVMyScheduleModel.h"
#include "Booking/MVReserveModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Every slot of one weekday of the teacher's own table, switched open or closed by a tap; "完成" sends the whole
// day's choice at once. Nothing is sent or changed in the table until then, and going back drops the choice.
// Main run loop only.
class MVScheduleSelectTimeViewController : public MVCustomCollectionViewController {
public:
    static constexpr const char* kEvent = "t_set_appointment_time_page";

    MVScheduleSelectTimeViewController(std::shared_ptr<MVMyScheduleModel> myScheduleModel, int64_t weekDay);

    void viewDidLoad() override;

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

    // Sends the whole day: the open stamps in "opened", every other stamp of the day in "closed".
    void onOk();

    const std::shared_ptr<MVMyScheduleModel>& myScheduleModel() const { return myScheduleModel_; }
    const std::vector<std::shared_ptr<MVReserveModel>>& dayTimes() const { return dayTimes_; }
    const std::vector<int64_t>& openArray() const { return openArray_; }
    const std::vector<int64_t>& closeArray() const { return closeArray_; }

private:
    std::shared_ptr<MVMyScheduleModel> myScheduleModel_;
    std::vector<std::shared_ptr<MVReserveModel>> dayTimes_;
    std::vector<int64_t> openArray_;
    std::vector<int64_t> closeArray_;
};
