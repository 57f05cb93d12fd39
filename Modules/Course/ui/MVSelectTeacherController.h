#pragma once

#include "Course/MVCourseTeacherListModel.h"

#include "Interface/Base/MVCustomCollectionViewController.h"

#include "platform/NotificationCenter.h"

#include <cstddef>
#include <functional>
#include <memory>

// Picks one teacher of an official course from the course's paged teacher list. The list is the host's own
// object: the first page replaces what it held and later pages stay loaded for the host. The host presets its
// choice and closes the chooser itself in the callback; every choice runs the callback again.
class MVSelectTeacherController : public MVCustomCollectionViewController {
public:
    static constexpr const char* kClassName = "MVSelectTeacherController";
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    static constexpr double kSpacing = 2.5;
    static constexpr double kLoadMoreDelay = 0.1;

    using TeacherSelectBlock = std::function<void(const std::shared_ptr<MVTeacherModel>& teacher)>;

    static std::shared_ptr<MVSelectTeacherController>
    initWithCourseTeacherListModel(std::shared_ptr<MVCourseTeacherListModel> courseTeacherListModel);
    explicit MVSelectTeacherController(std::shared_ptr<MVCourseTeacherListModel> courseTeacherListModel);
    ~MVSelectTeacherController() override;

    // Four to a row on a pad, three elsewhere; the height comes from the width before it is floored.
    static ui::Size itemSizeForScreenWidth(double screenWidth, bool pad);

    void viewDidLoad() override;

    const std::shared_ptr<MVTeacherModel>& selectedTeacher() const { return selectedTeacher_; }
    // Reloads the grid.
    void setSelectedTeacher(std::shared_ptr<MVTeacherModel> teacher);
    void setTeacherSelectBlock(TeacherSelectBlock block) { teacherSelectBlock_ = std::move(block); }
    const std::shared_ptr<MVCourseTeacherListModel>& courseTeacherListModel() const { return courseTeacherListModel_; }
    // The loaded position of the teacher equal to the chosen one (same class and id), or kNotFound.
    size_t selectedIndex() const;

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

    void teacherStatusChanged(const platform::Notification& notification);

private:
    std::shared_ptr<MVTeacherModel> teacherAt(size_t index) const;
    void chooseTeacherAt(size_t index);
    void loadFirstPage();
    void loadMore();
    void updateLoadMoreLater();

    std::shared_ptr<MVTeacherModel> selectedTeacher_;
    TeacherSelectBlock teacherSelectBlock_;
    std::shared_ptr<MVCourseTeacherListModel> courseTeacherListModel_;
    platform::NotificationToken statusToken_;
};
