#pragma once

#include "Discovery/MVTeacherLabelListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"

#include "ui/Button.h"

#include <map>
#include <memory>
#include <string>

class MVHomeFilterTeacherController;

// Group name -> the chosen tag's id; a group without a key is "不限".
using MVSelectedLabels = std::map<std::string, std::string>;

class MVHomeFilterTeacherControllerDelegate {
public:
    virtual ~MVHomeFilterTeacherControllerDelegate() = default;
    // The screen does not close itself: the delegate dismisses it.
    virtual void okPressedWithSelectedLabels(MVHomeFilterTeacherController& controller,
                                             const MVSelectedLabels& selectedLabels) = 0;
};

// The filter screen: every tag group with its chips, at most one chosen per group, and a confirm button along
// the bottom. It works on its own copy of the selection; the host takes it only on confirm.
class MVHomeFilterTeacherController : public MVCustomCollectionViewController {
public:
    static constexpr double kButtonHeight = 48;
    static constexpr double kChipHeight = 35;
    static constexpr double kSideInset = 15;

    MVHomeFilterTeacherController(std::shared_ptr<MVTeacherLabelListModel> teacherLabelList,
                                  MVSelectedLabels selectedLabels,
                                  const std::shared_ptr<MVHomeFilterTeacherControllerDelegate>& delegate);

    // The width of the chip in that column for a screen width: the middle column takes what is left over.
    static double chipWidthForScreenWidth(double screenWidth, long index);

    void viewDidLoad() override;
    void onOk();
    // What a tap on the chip does: the group's entry becomes its id, or goes for "不限".
    void chooseLabelAtIndexPath(ui::IndexPath indexPath);
    // Whether the chip shows as chosen under the current selection.
    bool isLabelSelectedAtIndexPath(ui::IndexPath indexPath) const;

    const std::shared_ptr<MVTeacherLabelListModel>& teacherLabelList() const { return teacherLabelList_; }
    const MVSelectedLabels& selectedLabels() const { return selectedLabels_; }
    const std::shared_ptr<ui::Button>& bnOk() const { return bnOk_; }

    long numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    long numberOfItemsInSection(ui::CollectionView& collectionView, long section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   ui::IndexPath indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementaryElementOfKind(ui::CollectionView& collectionView,
                                                                                  const std::string& kind,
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
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                            ui::CollectionViewLayout& layout, long section) override;

private:
    std::shared_ptr<MVUserLabelModel> labelAtIndexPath(ui::IndexPath indexPath) const;

    std::shared_ptr<MVTeacherLabelListModel> teacherLabelList_;
    MVSelectedLabels selectedLabels_;
    std::weak_ptr<MVHomeFilterTeacherControllerDelegate> delegate_;
    std::shared_ptr<ui::Button> bnOk_;
};
