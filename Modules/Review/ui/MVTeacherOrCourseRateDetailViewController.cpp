/*
 * Two table screens for ratings: one lists just the categories of a rate detail, the other shows
 * the categories followed by every single rating of a teacher or course. In the second, a load
 * helper pages through the shared list model, and the table methods read their rows from that same
 * model through evaluateAtRow. Taps in a rating cell come back through the delegate methods, which
 * open the user's page or drive the shared audio player. viewDidLoad has to run before rows are
 * asked for, since it registers the cells and makes sure there is a list.
 */
#include "ReviewUI/MVTeacherOrCourseRateDetailViewController.h"

#include "ReviewUI/MVRateDetailCell.h"

#include "MediaUI/MVAudioPlayer.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "Base/QBHttpRequest/MVCommonRequest.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <utility>

using platform::localized;

namespace {

constexpr double kCategoriesTopInset = 84;
// Used for both spacer rows, through the default branch of heightForRowAtIndexPath.
constexpr double kSpacerHeight = 20;
constexpr double kAllTitleHeight = 35;
constexpr double kAllTitleBottomGap = 9;

// A spacer row is a header cell painted white. It is created anew and not dequeued, so its colours
// never end up on a reused cell.
std::shared_ptr<MVHeaderTableViewCell> blankHeader() {
    auto cell = MVHeaderTableViewCell::cell();
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->contentView()->setBackgroundColor(ui::Color::whiteColor());
    cell->titleLabel()->setText("");
    return cell;
}

// Without a user the person stays as default-constructed, so callers may pass null and still hand
// the player a value.
MVAudioPlayer::Person personOf(const std::shared_ptr<MVUserModel>& user) {
    MVAudioPlayer::Person person;
    if (user) {
        person.nickname = user->nickname();
        person.avatarThumbUrl = user->avatarThumbUrl;
    }
    return person;
}

// Takes a reference, so callers test their pointer for null first. The user in the item is the one
// who wrote the rating; the rated teacher goes to the player separately.
MVAudioPlayer::Evaluate playerItemOf(const MVEvaluateModel& evaluate) {
    MVAudioPlayer::Evaluate item;
    item.audioUrl = evaluate.audioUrl;
    item.duration = evaluate.duration;
    item.user = personOf(evaluate.user);
    return item;
}

} // namespace

// ---- categories

std::shared_ptr<MVRateDetailViewController>
MVRateDetailViewController::initWithRateDetail(std::shared_ptr<MVRateDetailModel> rateDetail, std::string title) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVRateDetailViewController>();
    // A null detail is replaced by a fresh model, because the table methods use rateDetail_
    // without a check. Create the screen through this factory, or that pointer stays null.
    screen->rateDetail_ = rateDetail ? std::move(rateDetail) : MVRateDetailModel::create();
    screen->customTitle_ = std::move(title);
    return screen;
}

void MVRateDetailViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(customTitle_);
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->registerNibForCellReuseIdentifier([] { return MVRateDetailCell::cell(); },
                                                   MVRateDetailCell::kClassName);
    // The inset is read, changed at the top and written back, which keeps the other three sides as
    // they were.
    auto inset = tableView()->contentInset();
    inset.top = kCategoriesTopInset;
    tableView()->setContentInset(inset);
}

long MVRateDetailViewController::numberOfRowsInSection(ui::TableView&, long) {
    MV_CHECK_MAIN_LOOP();
    return static_cast<long>(rateDetail_->count());
}

std::shared_ptr<ui::TableViewCell> MVRateDetailViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    // The cast gives null if the table returns another cell type; the cell is then left unfilled
    // and null is returned.
    auto cell = std::dynamic_pointer_cast<MVRateDetailCell>(
        tableView.dequeueReusableCellWithIdentifier(MVRateDetailCell::kClassName, indexPath));
    if (cell)
        cell->setCellWithRateDetail(rateDetail_, static_cast<size_t>(indexPath.row));
    return cell;
}

std::optional<double> MVRateDetailViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    MV_CHECK_MAIN_LOOP();
    return MVRateDetailCell::cellHeight();
}

// ---- every rating

std::shared_ptr<MVTeacherOrCourseRateDetailViewController>
MVTeacherOrCourseRateDetailViewController::initWithTeacher(std::shared_ptr<MVTeacherModel> teacher,
                                                           std::shared_ptr<MVEvaluateListModel> evaluateListModel) {
    // Sets teacher_ and leaves course_ null; initWithCourse does the reverse. The rest of the
    // class tells the two uses apart by testing teacher_ first. A null list is accepted here, as
    // viewDidLoad creates one.
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVTeacherOrCourseRateDetailViewController>();
    screen->teacher_ = std::move(teacher);
    screen->evaluateListModel_ = std::move(evaluateListModel);
    return screen;
}

std::shared_ptr<MVTeacherOrCourseRateDetailViewController>
MVTeacherOrCourseRateDetailViewController::initWithCourse(std::shared_ptr<MVCourseInfoModel> course,
                                                          std::shared_ptr<MVEvaluateListModel> evaluateListModel) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVTeacherOrCourseRateDetailViewController>();
    screen->course_ = std::move(course);
    screen->evaluateListModel_ = std::move(evaluateListModel);
    return screen;
}

void MVTeacherOrCourseRateDetailViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("详细评分"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->registerNibForCellReuseIdentifier([] { return MVRateDetailCell::cell(); },
                                                   MVRateDetailCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                                   MVHeaderTableViewCell::kClassName);
    tableView()->registerNibForCellReuseIdentifier([] { return MVUserEvaluateCell::cell(); },
                                                   MVUserEvaluateCell::kClassName);
    // The side that is not set is passed as 0: a course screen with courseId 42 asks for user 0
    // and course 42. This must come before the load helper, which is given the list.
    if (!evaluateListModel_)
        evaluateListModel_ =
            MVEvaluateListModel::initWithUserId(teacher_ ? teacher_->mid : 0, course_ ? course_->courseId : 0);
    // No delegate: the loader reloads the table and toasts a failure itself.
    loadHelper_ = MVLoadHelper::initWithDelegate(nullptr, evaluateListModel_);
    loadHelper_->addLoadMoreWithScrollView(tableView());
    loadHelper_->loadAtFirst();
}

// Returns a new model on each call when neither side has a detail, so the result is never null,
// but changes made to such a fallback are lost.
std::shared_ptr<MVRateDetailModel> MVTeacherOrCourseRateDetailViewController::rateDetail() const {
    MV_CHECK_MAIN_LOOP();
    std::shared_ptr<MVRateDetailModel> detail;
    if (teacher_)
        detail = teacher_->rateDetail;
    else if (course_)
        detail = course_->rateDetail;
    return detail ? detail : MVRateDetailModel::create();
}

// For a course screen this can be null, when the course has no teacher; personOf copes with that.
std::shared_ptr<MVUserModel> MVTeacherOrCourseRateDetailViewController::ratedTeacher() const {
    if (teacher_)
        return teacher_;
    return course_ ? course_->teacher : nullptr;
}

// Null for a row outside the list, such as row 20 of 20 ratings, and for an entry that is not an
// MVEvaluateModel. Callers have to expect it.
std::shared_ptr<MVEvaluateModel> MVTeacherOrCourseRateDetailViewController::evaluateAtRow(long row) const {
    MV_CHECK_MAIN_LOOP();
    if (!evaluateListModel_ || row < 0 || static_cast<size_t>(row) >= evaluateListModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVEvaluateModel>(evaluateListModel_->list()[static_cast<size_t>(row)]);
}

long MVTeacherOrCourseRateDetailViewController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    // kSectionCount stands last in the enum, so it equals the number of sections before it. A
    // section added ahead of it is counted automatically, but becomes a single blank spacer row
    // until the switches below get a case for it.
    return kSectionCount;
}

long MVTeacherOrCourseRateDetailViewController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    switch (section) {
    case kSectionCategories:
        return static_cast<long>(rateDetail()->count());
    case kSectionRatings:
        return evaluateListModel_ ? static_cast<long>(evaluateListModel_->list().size()) : 0;
    // Both spacers and the title have one row each. With 3 categories and 20 ratings the sections
    // hold 1, 3, 1, 1 and 20 rows.
    default:
        return 1;
    }
}

std::shared_ptr<ui::TableViewCell>
MVTeacherOrCourseRateDetailViewController::cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSectionCategories: {
        auto cell = std::dynamic_pointer_cast<MVRateDetailCell>(
            tableView.dequeueReusableCellWithIdentifier(MVRateDetailCell::kClassName, indexPath));
        if (cell)
            cell->setCellWithRateDetail(rateDetail(), static_cast<size_t>(indexPath.row));
        return cell;
    }
    // Created directly like the spacers, since the colours and the gap set here would otherwise
    // stay on a cell reused elsewhere.
    case kSectionAllTitle: {
        auto cell = MVHeaderTableViewCell::cell();
        cell->setBackgroundColor(MVPalette::kSectionBackground);
        cell->contentView()->setBackgroundColor(MVPalette::kSectionBackground);
        cell->titleLabel()->setText(localized("全部评价"));
        if (const auto& gap = cell->titleLabelBottomGapCt())
            gap->setConstant(kAllTitleBottomGap);
        return cell;
    }
    case kSectionRatings: {
        auto cell = std::dynamic_pointer_cast<MVUserEvaluateCell>(
            tableView.dequeueReusableCellWithIdentifier(MVUserEvaluateCell::kClassName, indexPath));
        // The cell gets this screen as its delegate. sharedFrom needs the screen to be owned by a
        // shared_ptr, which both factories ensure.
        if (cell)
            cell->setCellWithEvaluate(evaluateAtRow(indexPath.row),
                                      std::static_pointer_cast<MVUserEvaluateCellDelegate>(sharedFrom(this)));
        return cell;
    }
    default:
        return blankHeader();
    }
}

std::optional<double> MVTeacherOrCourseRateDetailViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                         ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case kSectionCategories:
        return MVRateDetailCell::cellHeight();
    case kSectionAllTitle:
        return kAllTitleHeight;
    // Measuring means filling a whole cell, so the height is kept per row along with the rating's
    // id. If row 3 was measured for rating 70 and now holds rating 88, the ids differ, the row is
    // measured again and its entry overwritten. A missing rating counts as id 0.
    case kSectionRatings: {
        auto evaluate = evaluateAtRow(indexPath.row);
        const int64_t id = evaluate ? evaluate->evaluateId : 0;
        auto cached = heights_.find(indexPath.row);
        if (cached != heights_.end() && cached->second.first == id)
            return cached->second.second;
        // One cell, kept off the table, serves all measurements. It gets no delegate because
        // nobody can tap it.
        if (!templateCell_)
            templateCell_ = MVUserEvaluateCell::cell();
        templateCell_->setCellWithEvaluate(evaluate, nullptr);
        const double height = templateCell_->heightWithWidth(ui::Screen::main().size().width);
        heights_[indexPath.row] = {id, height};
        return height;
    }
    default:
        return kSpacerHeight;
    }
}

void MVTeacherOrCourseRateDetailViewController::avatarClickedAtCell(MVUserEvaluateCell&,
                                                                    const std::shared_ptr<MVUserModel>& user) {
    MV_CHECK_MAIN_LOOP();
    if (user)
        MVPageJumpHelper::pushDetailWithUser(user, navigationController());
}

void MVTeacherOrCourseRateDetailViewController::audioClickedAtCell(MVUserEvaluateCell& cell,
                                                                   const std::shared_ptr<MVEvaluateModel>& evaluate) {
    MV_CHECK_MAIN_LOOP();
    if (!evaluate)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    // State and url are read before playOrPauseEvaluate runs. Afterwards they would show the
    // result of the tap, and a pause would look like a paused recording being started. Tapping
    // recording A while A plays skips the block; tapping B while A plays enters it because the
    // urls differ.
    const int64_t state = player->state();
    // A pause of the recording that plays is no new play; a start, a resume or a switch is.
    if (state == QBLAudioPlayerStateStopped || state == QBLAudioPlayerStatePaused ||
        player->audioUrl() != evaluate->audioUrl) {
        MVCommonRequest::reportPlayLessionRecordWithEvaluate(evaluate->roomId(), nullptr, nullptr);
        // The cell's count is raised at once, without waiting for the outcome of the report.
        cell.playTimesIncrease();
    }
    player->playOrPauseEvaluate(playerItemOf(*evaluate), personOf(ratedTeacher()));
}

// Moving the progress goes straight to playEvaluate with the new position. Unlike a tap it is
// neither reported nor added to the cell's play count.
void MVTeacherOrCourseRateDetailViewController::audioProgressChangedAtCell(
    MVUserEvaluateCell&, const std::shared_ptr<MVEvaluateModel>& evaluate, double progress) {
    MV_CHECK_MAIN_LOOP();
    if (!evaluate)
        return;
    MVAudioPlayer::sharedInstance()->playEvaluate(playerItemOf(*evaluate), personOf(ratedTeacher()), progress);
}
