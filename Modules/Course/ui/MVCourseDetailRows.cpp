#include "CourseUI/MVCourseDetailController.h"

#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVCourseOwnerCell.h"
#include "CourseUI/MVCoursePhotosViewController.h"
#include "CourseUI/MVCourseRowsLayout.h"
#include "CourseUI/MVCourseStudentsController.h"

#include "AppConfig/MVAppConfigManager.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleTableViewCell.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

#include <algorithm>

// The course page's table: its sections, their rows' heights and cells, and where a tapped row leads.

using platform::localized;

namespace {

// The bottom section's height in each edition.
constexpr double kStudentBottomHeight = 70;
constexpr double kTeacherBottomHeight = 30;

} // namespace

long MVCourseDetailController::numberOfSectionsInTableView(ui::TableView& /*tableView*/) {
    return kSectionCount;
}

long MVCourseDetailController::numberOfRowsInSection(ui::TableView& /*tableView*/, long section) {
    switch (section) {
    case kSectionOwner:
    case kSectionDetail:
    case kSectionBottom:
        return 1;
    case kSectionPhotos:
        return course_->mvImages.empty() ? 0 : 1;
    case kSectionStudents:
        return courseStudentListModel_ && !courseStudentListModel_->list().empty() ? 1 : 0;
    case kSectionRatingsHeader:
        return evaluateListModel_ && evaluateListModel_->count() > 0 ? 1 : 0;
    case kSectionRatings:
        return evaluateListModel_ ? static_cast<long>(std::min(evaluateListModel_->count(), kRatingsShown)) : 0;
    case kSectionRatingsFooter:
        return evaluateListModel_ && evaluateListModel_->hasMore() ? 1 : 0;
    case kSectionRecommendedTitle:
        return course_->recommendedCourses.empty() ? 0 : 1;
    case kSectionRecommended:
        return static_cast<long>(course_->recommendedCourses.size());
    default:
        return 0;
    }
}

std::optional<double> MVCourseDetailController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                        ui::IndexPath indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    switch (indexPath.section) {
    case kSectionOwner:
        return MVCourseOwnerCell::cellHeight();
    case kSectionDetail: {
        const auto key = std::make_pair(indexPath.section, indexPath.row);
        if (auto it = heights_.find(key); it != heights_.end())
            return it->second;
        if (!templateDetailCell_)
            templateDetailCell_ = MVCourseDetailCell::cell();
        templateDetailCell_->setCellWithCourse(course_, referId_, isBriefShowAll_, nullptr);
        templateDetailCell_->heightToFitWithWidth(tableView.bounds().width());
        const double height = templateDetailCell_->cellHeight();
        heights_[key] = height;
        return height;
    }
    case kSectionPhotos:
        return MVCoursePhotoCell::cellHeight();
    case kSectionStudents:
        return MVCourseStudentsCell::cellHeight();
    case kSectionRatingsHeader:
        return evaluateListModel_ ? evaluateListModel_->summaryHeight() : 0;
    case kSectionRatings:
        return evaluateListModel_ ? evaluateListModel_->heightAt(row) : 0;
    case kSectionRatingsFooter:
        return evaluateListModel_ ? evaluateListModel_->showAllHeight() : 0;
    case kSectionRecommendedTitle:
        return MVHeaderTitleTableViewCell::classCellHeight();
    case kSectionRecommended:
        return MVCourseHasAvatarCell::cellHeight();
    case kSectionBottom:
        return MVAppConfigManager::isStudent() ? kStudentBottomHeight : kTeacherBottomHeight;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVCourseDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    auto self = shared_from_this();
    switch (indexPath.section) {
    case kSectionOwner: {
        auto cell = MVCourseOwnerCell::cell();
        cell->setCellWithTeacher(teacher());
        return cell;
    }
    case kSectionDetail: {
        auto cell = MVCourseDetailCell::cell();
        cell->setCellWithCourse(course_, referId_, isBriefShowAll_,
                                std::dynamic_pointer_cast<MVCourseDetailCellDelegate>(self));
        return cell;
    }
    case kSectionPhotos: {
        auto cell = MVCoursePhotoCell::cell();
        cell->setFrame({0, 0, tableView.bounds().width(), MVCoursePhotoCell::cellHeight()});
        cell->setCellWithPhotos(course_->mvImages, static_cast<int64_t>(course_->mvImages.size()),
                                std::dynamic_pointer_cast<MVCoursePhotoCellDelegate>(self));
        cell->setShowAllPhotos(showsAllPhotos());
        return cell;
    }
    case kSectionStudents: {
        auto cell = MVCourseStudentsCell::cell();
        cell->setFrame({0, 0, tableView.bounds().width(), MVCourseStudentsCell::cellHeight()});
        std::vector<std::shared_ptr<MVCourseDealInfoModel>> students;
        if (courseStudentListModel_)
            for (const auto& item : courseStudentListModel_->list())
                if (auto purchase = std::dynamic_pointer_cast<MVCourseDealInfoModel>(item))
                    students.push_back(purchase);
        cell->setCellWithStudents(students, course_->sellNum,
                                  std::dynamic_pointer_cast<MVCourseStudentsCellDelegate>(self));
        return cell;
    }
    case kSectionRatingsHeader:
        if (evaluateListModel_)
            return evaluateListModel_->summaryCellWithScore(averageScore(), course_->scoreNum);
        break;
    case kSectionRatings:
        if (evaluateListModel_)
            return evaluateListModel_->cellAt(tableView, row);
        break;
    case kSectionRatingsFooter:
        if (evaluateListModel_)
            return evaluateListModel_->showAllCellWithCount(
                course_->scoreNum, platform::weakCall(weakFrom(this), &MVCourseDetailController::onRateDetail));
        break;
    case kSectionRecommendedTitle: {
        auto cell = MVHeaderTitleTableViewCell::cell();
        cell->titleLabel()->setText(localized("你可能喜欢的课程"));
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
        return cell;
    }
    case kSectionRecommended: {
        auto cell = MVCourseHasAvatarCell::cell();
        if (row < course_->recommendedCourses.size())
            cell->setCellWithCourse(course_->recommendedCourses[row]);
        return cell;
    }
    case kSectionBottom: {
        auto cell = MVHeaderTableViewCell::cell();
        cell->setBackgroundColor(ui::Color::whiteColor());
        cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
        return cell;
    }
    default:
        break;
    }
    return std::make_shared<ui::TableViewCell>();
}

void MVCourseDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto row = static_cast<size_t>(indexPath.row);
    switch (indexPath.section) {
    case kSectionOwner:
        if (auto teacher = this->teacher())
            MVPageJumpHelper::pushDetailWithUser(teacher, navigationController());
        return;
    case kSectionPhotos:
        if (isOwner() || (courseDealInfo_ && courseDealInfo_->dealId > 0) || hasBought_) {
            auto photos = MVCoursePhotosViewController::initWithImages(course_->mvImages);
            photos->setHidesBottomBarWhenPushed(true);
            push(photos);
        } else {
            QBToast::showText(localized("购买后才能看到全部哦"));
        }
        return;
    case kSectionStudents:
        if (courseStudentListModel_)
            push(MVCourseStudentsController::initWithCourseStudentListModel(courseStudentListModel_, course_->sellNum));
        return;
    case kSectionRatingsHeader:
        if (course_->scoreNum > 3)
            onRateDetail();
        return;
    case kSectionRecommended: {
        if (row >= course_->recommendedCourses.size())
            return;
        const auto& recommended = course_->recommendedCourses[row];
        if (!recommended)
            return;
        if (recommended->type != MVCourseTypeTeacher) {
            pushRegistered("MVOfficialCourseDetailController",
                           {{"course_id", recommended->courseId}, {"channel", MVCourseEntryChannelRecommended}});
            return;
        }
        auto page = initWithCourseId(recommended->courseId);
        page->setChannel(MVCourseEntryChannelRecommended);
        push(page);
        return;
    }
    default:
        return;
    }
}
