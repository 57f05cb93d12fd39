/*
 * Draws the course rows and runs the screen over the shared MVTeacherCourseManager. The controller
 * keeps no list of its own: row counts, cells, taps and swipes read the store each time they are
 * asked. viewDidLoad joins the store as a delegate, asks for the first page and observes the
 * store's update notification; fetched pages then come back through the two getList callbacks. The
 * row works in two steps: filling it sets the texts and measures the struck-through price, and
 * layoutSubviews places the labels from those results.
 */
#include "CourseUI/MVTeacherMyCourseController.h"

#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseRowsLayout.h"
#include "CourseUI/MVCreateOrEditCourseController.h"
#include "CourseUI/MVOfficialCourseDetailController.h"

#include "Catalogue/MVTeacherCourseManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

#include <algorithm>
#include <cmath>

using platform::localized;

namespace {

constexpr double kRowMargin = 15;
constexpr char kHomeEvent[] = "t_home_page";

} // namespace

// ---- row

MVCourseForTeacherHomeCell::MVCourseForTeacherHomeCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : MVTableViewCell(style, std::move(reuseIdentifier)) {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    auto label = [this](double size, ui::Color color) {
        auto made = ui::View::create<ui::Label>();
        made->setFont(ui::Font::systemFontOfSize(size));
        made->setTextColor(color);
        contentView()->addSubview(made);
        return made;
    };
    courseNameLabel_ = label(16, MVPalette::kTextDark);
    checkLabel_ = label(13, MVPalette::kGreen);
    // Starts hidden, so a fresh row with an unknown review state shows no label, and
    // layoutSubviews gives it no width.
    checkLabel_->setHidden(true);
    priceLabel_ = label(15, MVPalette::kRed);
    originalPriceLabel_ = label(MVCourseRowsLayout::kOriginalPriceFontSize, MVCourseRowsLayout::kOriginalPriceColor);
    originalPriceLabel_->setHidden(true);
    timeLabel_ = label(13, MVPalette::kTextGray);
    tipLabel_ = label(13, MVPalette::kTextGray);
}

double MVCourseForTeacherHomeCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(70, 85);
}

// Sets the texts here and leaves the frames to layoutSubviews. A null course replaces the stored
// one, but the method returns before touching a label.
void MVCourseForTeacherHomeCell::setCellInTeacherHomeWithCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    course_ = course;
    if (!course)
        return;
    courseNameLabel_->setText(course->title.value_or(""));
    // Each known state sets the label's visibility outright, because a reused row still carries
    // the state of its former course.
    switch (course->status) {
    case MVCourseReviewStatusPending:
        checkLabel_->setText(localized("审核中"));
        checkLabel_->setTextColor(MVPalette::kGreen);
        checkLabel_->setHidden(false);
        break;
    case MVCourseReviewStatusRejected:
        checkLabel_->setText(localized("未通过"));
        checkLabel_->setTextColor(MVPalette::kRed);
        checkLabel_->setHidden(false);
        break;
    case MVCourseReviewStatusApproved:
        checkLabel_->setHidden(true);
        break;
    default:
        // A state this version does not know leaves the label as it was.
        break;
    }
    priceLabel_->setText(MVCourseRowsLayout::priceText(*course));
    timeLabel_->setText(MVCourseRowsLayout::minutesText(course->durationByMinuteString()));
    tipLabel_->setText(MVCourseRowsLayout::format("已售%@份", {std::to_string(course->sellNum)}));
    // Runs before the measuring below, since the width is taken from what the label then holds.
    MVCourseRowsLayout::fillOriginalPrice(*originalPriceLabel_, *course);
    // Both values are written in either case, or a reused row would keep the space of its former
    // course's discount.
    if (course->hasDiscount()) {
        originalPriceLeft_ = kOriginalPriceGap;
        // Rounded up to a whole point, so a fraction of a point does not cut the text short.
        originalPriceWidth_ = std::ceil(originalPriceLabel_->sizeThatFits({1000, 20}).width);
    } else {
        originalPriceLeft_ = 0;
        originalPriceWidth_ = 0;
    }
    // The frames depend on the text widths, so new texts need a new layout pass.
    setNeedsLayout();
}

// Places two lines around the middle of the row: name and review label above, price, time and
// copies sold below. With a content height of 70, half is 35, so the name runs from 7 to 31 and
// the price line from 39 to 61.
void MVCourseForTeacherHomeCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double width = bounds.width();
    const double half = bounds.height() / 2;
    auto fit = [](const std::shared_ptr<ui::Label>& label) { return std::ceil(label->sizeThatFits({1000, 30}).width); };
    // A hidden label still holds its old text, so it must count as 0 here for the name to get the
    // room.
    const double checkWidth = checkLabel_->isHidden() ? 0 : fit(checkLabel_);
    checkLabel_->setFrame({width - kRowMargin - checkWidth, half - 26, checkWidth, 22});
    // The three margins are the two edges and the gap before the review label. At width 375 with a
    // label 40 wide, the name gets 375 - 45 - 40 = 290 and ends at 305, and the label starts at
    // 320. The floor of 0 keeps a very narrow row from giving a negative width.
    courseNameLabel_->setFrame({kRowMargin, half - 28, std::max(0.0, width - 3 * kRowMargin - checkWidth), 24});
    const double priceWidth = fit(priceLabel_);
    priceLabel_->setFrame({kRowMargin, half + 4, priceWidth, 22});
    originalPriceLabel_->setFrame({kRowMargin + priceWidth + originalPriceLeft_, half + 4, originalPriceWidth_, 22});
    // The time follows whatever prices are shown. With a price 40 wide and no discount it starts
    // at 15 + 40 + 0 + 0 + 10 = 65; with a regular price 30 wide it starts at 15 + 40 + 10 + 30 +
    // 10 = 105.
    const double timeLeft = kRowMargin + priceWidth + originalPriceLeft_ + originalPriceWidth_ + kOriginalPriceGap;
    timeLabel_->setFrame({timeLeft, half + 4, fit(timeLabel_), 22});
    const double tipWidth = fit(tipLabel_);
    tipLabel_->setFrame({width - kRowMargin - tipWidth, half + 4, tipWidth, 22});
}

// ---- screen

void MVTeacherMyCourseController::registerScreen() {
    // The JSON arguments are ignored, as the screen takes its content from the shared store.
    // Hiding the bottom bar is set here because it has to be in place before the screen is pushed.
    MVScreenRegistry::registerScreen(kClassName, [](const nlohmann::json&) {
        auto screen = init();
        screen->setHidesBottomBarWhenPushed(true);
        return std::static_pointer_cast<ui::ViewController>(screen);
    });
}

// The store holds its delegates weakly and skips those that have gone.
MVTeacherMyCourseController::~MVTeacherMyCourseController() = default;

// The order matters: the row class has to be registered before the table dequeues it, and the
// delegate added before the first fetch so that its result reaches this screen.
void MVTeacherMyCourseController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    reloadInfo();
    // The button and the observer get a weak pointer, so neither keeps the screen alive.
    auto weak = weakFrom(this);
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_add"),
        platform::weakCall(weak, [](MVTeacherMyCourseController& self) { self.onAdd(); }));
    tableView()->registerClassForCellReuseIdentifier<MVCourseForTeacherHomeCell>(
        MVCourseForTeacherHomeCell::kReuseIdentifier);
    setEnableLoadMore(true);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // Comes after reloadInfo, which picks the no-data hint for an empty store; the loading hint
    // has to win while the first page is under way.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto store = MVTeacherCourseManager::sharedManager();
    store->addDelegate(std::static_pointer_cast<QBListModelDelegate>(sharedFrom(this)));
    // True asks for the first page. No callbacks are passed, because the results arrive through
    // the delegate methods.
    store->getListAtFirst(true, nullptr, nullptr);
    updatedToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVTeacherCourseManagerUpdatedNotification, nullptr,
        platform::weakCall(
            weak, [](MVTeacherMyCourseController& self, const platform::Notification&) { self.reloadData(); }));
}

// Reloads the rows on each appearance, so changes made to the courses on a page opened from here
// show on return. Title and hint are left to reloadInfo.
void MVTeacherMyCourseController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    if (isViewLoaded())
        tableView()->reloadData();
}

std::shared_ptr<ui::View> MVTeacherMyCourseController::createNoDataView() {
    return hitLabelWithText(localized("还没有课程，点右上角创建"));
}

// Brings the title and the hint in line with the store without touching the rows.
void MVTeacherMyCourseController::reloadInfo() {
    auto profile = MVTeacherProfileManager::sharedManager();
    // The list shown counts itself once fetched to its end; until then the profile's count.
    auto manager = MVTeacherCourseManager::sharedManager();
    // With 20 courses loaded, more to come and a profile count of 35, the title shows 35; once
    // hasMore is false it shows the list's own size. A store without a response also falls back to
    // the profile, and without a profile the count is 0.
    const int64_t count = manager && manager->response() && !manager->hasMore()
                              ? static_cast<int64_t>(manager->list().size())
                          : profile ? profile->courseCount()
                                    : 0;
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        MVCourseRowsLayout::format("%@(%@)", {localized("我的课程"), std::to_string(count)}));
    // The hint goes by the rows held, not by the count in the title, which may come from the
    // profile.
    const bool empty = !manager || manager->list().empty();
    UIViewControllerLoad::setHintType(*this, empty ? QBHintTypeNoData : QBHintTypeNone);
}

// Handles the store's update notification: the title and hint first, then the rows if there is a
// table to reload.
void MVTeacherMyCourseController::reloadData() {
    reloadInfo();
    if (isViewLoaded())
        tableView()->reloadData();
}

void MVTeacherMyCourseController::loadMore() {
    // False asks for a further page; the getList callbacks then end the load-more state.
    MVTeacherCourseManager::sharedManager()->getListAtFirst(false, nullptr, nullptr);
}

// The store may answer while the view is not loaded, in which case there is nothing to refresh. A
// null model counts as having no more pages.
void MVTeacherMyCourseController::getListSuccessWithListModel(const std::shared_ptr<QBListModel>& listModel) {
    if (!isViewLoaded())
        return;
    tableView()->reloadData();
    reloadInfo();
    loadMoreEndWithHasMore(listModel && listModel->hasMore());
}

void MVTeacherMyCourseController::getListFailureWithListModel(const std::shared_ptr<QBListModel>& listModel,
                                                              const QBError& error) {
    if (!isViewLoaded())
        return;
    // The rows stay as they are, but the load-more state must still end. Passing on hasMore keeps
    // further paging possible after a failed page.
    loadMoreEndWithHasMore(listModel && listModel->hasMore());
    QBToast::showText(error.errMessage.value_or(""));
}

// Gives null for a row outside the list or an entry that is not an MVCourseInfoModel. The store
// can change between a table reload and a tap, so callers that use the course check for null.
std::shared_ptr<MVCourseInfoModel> MVTeacherMyCourseController::courseAt(long row) const {
    const auto& list = MVTeacherCourseManager::sharedManager()->list();
    // The sign is tested before the cast, as a negative row would turn into a huge size_t.
    if (row < 0 || static_cast<size_t>(row) >= list.size())
        return nullptr;
    return std::dynamic_pointer_cast<MVCourseInfoModel>(list[static_cast<size_t>(row)]);
}

long MVTeacherMyCourseController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(MVTeacherCourseManager::sharedManager()->list().size());
}

std::optional<double> MVTeacherMyCourseController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return MVCourseForTeacherHomeCell::cellHeight();
}

std::shared_ptr<ui::TableViewCell> MVTeacherMyCourseController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                      ui::IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<MVCourseForTeacherHomeCell>(
        tableView.dequeueReusableCellWithIdentifier(MVCourseForTeacherHomeCell::kReuseIdentifier, indexPath));
    if (cell)
        cell->setCellInTeacherHomeWithCourse(courseAt(indexPath.row));
    return cell;
}

void MVTeacherMyCourseController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto course = courseAt(indexPath.row);
    auto navigation = navigationController();
    if (!course || !navigation)
        return;
    // Courses of the teacher type open the normal detail page and other types the official one.
    // Both are made by registered name and take the id under the same key.
    auto page =
        MVScreenRegistry::makeScreen(course->type != MVCourseTypeTeacher ? MVOfficialCourseDetailController::kClassName
                                                                         : MVCourseDetailController::kClassName,
                                     {{"courseId", course->courseId}});
    if (page)
        navigation->pushViewController(page, true);
}

// Decides whether the swipe is offered: not for a full or shut course, nor for a row without a
// course.
bool MVTeacherMyCourseController::canEditRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
    auto course = courseAt(indexPath.row);
    return course && !course->isFull && !course->isShut;
}

// Relabels the table's delete button as the pin action; committing it removes no row.
std::optional<std::string>
MVTeacherMyCourseController::titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
    return localized("置顶");
}

// The editing style is ignored, since pinning is the one action the swipe offers.
void MVTeacherMyCourseController::commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle,
                                                     ui::IndexPath indexPath) {
    auto course = courseAt(indexPath.row);
    if (!course)
        return;
    MVAnalyticsHelper::teacherEvent(kHomeEvent, std::string("t_tag_置顶课程"));
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            MVTeacherCourseManager::sharedManager()->setCourseUpWithCourseId(course->courseId, done, failed);
        },
        [weak] {
            // The toast appears even if the screen has gone by then; the reload needs the screen
            // alive with its view loaded.
            QBToast::showText(localized("置顶成功"));
            if (auto self = weak.lock(); self && self->isViewLoaded())
                self->tableView()->reloadData();
        });
}

// Opens an empty course form; without a navigation controller the form is simply dropped.
void MVTeacherMyCourseController::onAdd() {
    auto form = MVCreateOrEditCourseController::init();
    form->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(form, true);
}
