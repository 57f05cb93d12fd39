/*
 * Builds a table of fixed sections from several lists that load independently of one another.
 * viewDidLoad creates the kept rows and the models, then starts fetchDataIfNeeded; as replies
 * arrive they reload the table, and the row counts hide sections whose list is still empty. The
 * subject grid is drawn from onDisplaySubjects_, a shortened copy made when the subject reply
 * lands, while the page behind its last entry gets the full list. Callbacks hold the screen
 * weakly, because requests, notifications and taps can come after it is gone. Taps on rows go
 * through didSelectRowAtIndexPath, whereas the subject slots handle their own.
 */
#include "CatalogueUI/MVRecommendCourseTabViewController.h"

#include "CatalogueUI/MVAllCourseGroupsController.h"
#include "CatalogueUI/MVAllCourseSubjectsController.h"
#include "CatalogueUI/MVCatalogueServicerButton.h"
#include "CatalogueUI/MVCatalogueStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "ChatUI/MVChatSingleController.h"
#include "Course/MVCourseRequest.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "MainStores/MVUserParameterManager.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVHeaderTitleWithButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpacerTopHeight = 10;
constexpr double kSpacerBottomHeight = 5;
constexpr double kFlagNewSide = 8;
constexpr double kHeaderMargin = 15;

bool courseTabOnPad() {
    return ui::Screen::main().isPad();
}

// Shared by the header cells, the label layout and heightForRowAtIndexPath, so the three agree and
// the titles stay centred in their rows.
double headerRowHeight() {
    return courseTabOnPad() ? 45 : 35;
}

} // namespace

// Makes the screen available by name through the registry. The JSON parameters are ignored, so the
// screen takes no input when opened this way.
void MVRecommendCourseTabViewController::registerScreen() {
    MVScreenRegistry::registerScreen(
        kClassName, [](const nlohmann::json&) { return std::make_shared<MVRecommendCourseTabViewController>(); });
}

// Fits the subjects into kGridRows rows of four. The list is cut only when it is longer than the
// slots, and then the last slot is given up for the more-entry. With 8 slots, 8 subjects are all
// shown, while 9 become 7 subjects and the more-entry, again 8 in total.
std::vector<MVCourseSubjectEntry> MVRecommendCourseTabViewController::displaySubjects(
    const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects) {
    std::vector<MVCourseSubjectEntry> entries;
    const auto slots = static_cast<size_t>(kGridRows * MVCourseSubjectCell::kSlots);
    const bool cut = subjects.size() > slots;
    for (const auto& subject : subjects) {
        if (cut && entries.size() == slots - 1)
            break;
        entries.emplace_back(subject);
    }
    if (cut)
        entries.emplace_back(MVCourseSubjectMoreEntry{
            platform::localized("更多"), QBSkin::sharedManager()->imageForKey("icon_course_subjects_more")});
    return entries;
}

MVRecommendCourseTabViewController::~MVRecommendCourseTabViewController() = default;

// The order matters: cell kinds are registered and the kept rows and models created before
// fetchDataIfNeeded, which uses the models, the load helper, the hint view and the new-content
// mark straight away.
void MVRecommendCourseTabViewController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
    auto table = tableView();
    table->registerNibForCellReuseIdentifier([] { return MVCourseSubjectCell::cell(); },
                                             MVCourseSubjectCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVCourseHasAvatarCell::cell(); },
                                             MVCourseHasAvatarCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                             MVHeaderTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTitleWithButtonTableViewCell::cell(); },
                                             MVHeaderTitleWithButtonTableViewCell::kClassName);
    buildHeaderCells();
    bannerTableViewCell_ = std::make_shared<MVBannerTableViewCell>();
    courseGroupTableViewCell1_ = MVCourseGroupTableViewCell::cell();
    courseGroupTableViewCell2_ = MVCourseGroupTableViewCell::cell();

    auto weak = weakFrom(this);
    bnServicer_ =
        MVCatalogueServicerButton::create(platform::weakCall(weak, &MVRecommendCourseTabViewController::onServicer));
    // Hidden until a servicer has been fetched, since onServicer can do nothing without one.
    bnServicer_->setHidden(true);
    view()->addSubview(bnServicer_);

    needsFetchData_ = true;
    subjectAndGroupModel_ = MVCourseSubjectAndGroupModel::create();
    specialListModel_ = MVCourseSpecialListModel::create();
    featuredListModel_ = MVCourseFeaturedListModel::create();
    officialCourseListModel_ = MVCourseFeaturedListModel::create();
    // The same list class serves both the featured rows and the banner; the course type set here
    // makes this one the banner's source.
    officialCourseListModel_->setCourseType(MVCourseTypeOfficial);
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The helper is tied to the featured list, so loading more on scroll extends that list, which
    // is the last section with course rows in this screen's handling.
    loadHelper_ = MVLoadHelper::initWithDelegate(
        std::static_pointer_cast<MVLoadAnimationHelperDelegate>(sharedFrom(this)), featuredListModel_);
    loadHelper_->addLoadMoreWithScrollView(table);
    fetchDataIfNeeded();

    // Registered after the mark exists. The notification's content is not read; the handler asks
    // the parameter manager for the current state instead.
    statusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kRecommendCourseStatusChangedNotification, nullptr,
        platform::weakCall(weak, [](MVRecommendCourseTabViewController& self, const platform::Notification&) {
            self.checkRecommendCourseHasNew();
        }));
}

// The two header rows and the new-content mark: the interface file's part of the screen.
void MVRecommendCourseTabViewController::buildHeaderCells() {
    // Makes a header row and also fills the label member passed by reference, because the titles
    // are set and laid out later, outside the cell.
    auto header = [](std::shared_ptr<ui::Label>& label) {
        auto cell = ui::View::create<MVTableViewCell>();
        cell->setSeparatorTopHidden(true);
        cell->setSeparatorBottomHidden(true);
        cell->setContentViewNormalColor(ui::Color::whiteColor());
        cell->setContentViewHighlightedColor(ui::Color::whiteColor());
        cell->setEnableHighlighted(false);
        cell->setCellHeight(headerRowHeight());
        label = ui::View::create<ui::Label>();
        label->setFont(ui::Font::boldSystemFontOfSize(courseTabOnPad() ? 17 : 15));
        label->setTextColor(MVPalette::kTextDark);
        cell->contentView()->addSubview(label);
        return cell;
    };
    courseSpecialHeaderCell_ = header(courseSpecialLabel_);
    courseFeaturedHeaderCell_ = header(courseFeaturedLabel_);
    flagNewLabel_ = ui::View::create<ui::Label>();
    flagNewLabel_->setBackgroundColor(MVPalette::kRed);
    flagNewLabel_->setFrame({0, 0, kFlagNewSide, kFlagNewSide});
    // Reads the frame set just above, so the size must come first: half of 8 gives a radius of 4,
    // a round dot.
    flagNewLabel_->layer().setCornerRadius(flagNewLabel_->frame().size.height / 2);
    flagNewLabel_->setClipsToBounds(true);
    flagNewLabel_->setHidden(true);
    courseSpecialHeaderCell_->contentView()->addSubview(flagNewLabel_);
}

// The header labels and the dot are placed here and not by their cells, so a changed title needs a
// new layout pass of the screen's view. cellForRowAtIndexPath asks for one whenever it sets such a
// title.
void MVRecommendCourseTabViewController::viewDidLayoutSubviews() {
    MVCustomTableViewController::viewDidLayoutSubviews();
    bnServicer_->setFrame(MVCatalogueServicerButton::frameInBounds(view()->bounds()));
    // The hint view is added to the same view after this button, so the button is lifted to the
    // front again on each layout.
    view()->bringSubviewToFront(bnServicer_);
    const double width = view()->bounds().size.width;
    const double height = headerRowHeight();
    for (const auto& label : {courseSpecialLabel_, courseFeaturedLabel_}) {
        // Three margins are held back: one on the left and two on the right, which leave room for
        // the dot. At width 320 a title gets at most 320 - 45 = 275. Rounding up avoids cutting
        // off a fraction of the text, and the clamp below covers a view that has no width yet.
        const double textWidth =
            std::min(width - 3 * kHeaderMargin, std::ceil(label->sizeThatFits({width, height}).width));
        label->setFrame({kHeaderMargin, 0, std::max(0.0, textWidth), height});
    }
    // The dot follows the special title: a title 80 wide ends at 95, so the dot starts at 99. In a
    // phone row of 35 its top is (35 - 8) / 2 = 13.5.
    const auto title = courseSpecialLabel_->frame();
    flagNewLabel_->setFrame(
        {title.origin.x + title.size.width + 4, (height - kFlagNewSide) / 2, kFlagNewSide, kFlagNewSide});
}

// Gives the no-data hint a way to retry. The label ends up holding the recogniser, so the closure
// keeps just a weak reference to the screen.
std::shared_ptr<ui::View> MVRecommendCourseTabViewController::createNoDataView() {
    auto label = hitLabelWithText(platform::localized("点击屏幕刷新"));
    // The whole tab takes the tap, not only the words.
    label->setFrame(view()->bounds());
    label->setUserInteractionEnabled(true);
    auto weak = weakFrom(this);
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock())
            self->refreshData();
    }));
    return label;
}

// The flag has to be raised first: fetchDataIfNeeded clears it on each run and returns at once
// while it is down.
void MVRecommendCourseTabViewController::refreshData() {
    setNeedsFetchData();
    fetchDataIfNeeded();
}

// Starts all the requests of the screen at once, at most one round per raised flag. The flag is
// cleared before the requests go out, so a repeated call while they are running does not send them
// again. A failure does not raise it either; a retry goes through refreshData. If the view is not
// loaded, the flag is left as it is for a later call.
void MVRecommendCourseTabViewController::fetchDataIfNeeded() {
    if (!needsFetchData_ || !isViewLoaded())
        return;
    needsFetchData_ = false;
    tableView()->setContentOffset({0, -kTopInset}, false);
    // The loading hint is for a first load; a refresh with subjects already present keeps them in
    // view.
    if (subjectAndGroupModel_->subjects.empty())
        UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);

    auto weak = weakFrom(this);
    subjectAndGroupModel_->getCourseSubjectAndGroupWithSuccess(
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            // The shortened copy is renewed before the reload, because the subject row count and
            // the cells both read it. The groups arrive in the same reply and are read straight
            // from the model.
            self->onDisplaySubjects_ = displaySubjects(self->subjectAndGroupModel_->subjects);
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            self->reloadTable();
        },
        [weak](const QBError&) {
            if (auto self = weak.lock())
                UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
        });
    // Weak: each list keeps its callbacks while its request is out.
    auto redraw = platform::weakCall(weak, &MVRecommendCourseTabViewController::reloadTable);
    specialListModel_->getListAtFirst(true, redraw, nullptr);
    officialCourseListModel_->getListAtFirst(true, redraw, nullptr);
    loadHelper_->loadAtFirst();
    checkRecommendCourseHasNew();
    MVCourseRequest::getServicerSuccessBlock(
        [weak](const std::shared_ptr<MVUserModel>& servicer) {
            auto self = weak.lock();
            if (!self)
                return;
            // A success can also bring no servicer, and the button is then hidden just as on
            // failure. The servicer is stored before the button shows, so a tap finds it.
            self->servicer_ = servicer;
            self->bnServicer_->setHidden(!servicer);
        },
        [weak](const QBError&) {
            if (auto self = weak.lock())
                self->bnServicer_->setHidden(true);
        });
    spdlog::info("fetchDataIfNeeded");
}

// Runs on each fetch, on the status notification and when the special header row is drawn. The
// null check covers a call before buildHeaderCells has made the label.
void MVRecommendCourseTabViewController::checkRecommendCourseHasNew() {
    if (flagNewLabel_)
        flagNewLabel_->setHidden(!MVUserParameterManager::sharedManager()->courseCellHasNew());
}

void MVRecommendCourseTabViewController::reloadTable() {
    if (isViewLoaded())
        tableView()->reloadData();
}

void MVRecommendCourseTabViewController::onServicer() {
    auto navigation = navigationController();
    // After a failed refresh servicer_ keeps its earlier value, but the button is hidden, so the
    // chat is not reached from it.
    if (!navigation || !servicer_)
        return;
    auto chat = std::make_shared<MVChatSingleController>(servicer_);
    chat->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(chat, true);
}

// Gives the course of a row, or nullptr when the list is missing, the row is out of range or the
// item is not a course. Both course sections use it for drawing and for taps, so an outdated row
// number ends in nullptr and not in a read past the list.
std::shared_ptr<MVCourseInfoModel>
MVRecommendCourseTabViewController::courseIn(const std::shared_ptr<QBListModel>& list, long row) const {
    if (!list || row < 0 || static_cast<size_t>(row) >= list->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVCourseInfoModel>(list->list()[static_cast<size_t>(row)]);
}

long MVRecommendCourseTabViewController::numberOfSectionsInTableView(ui::TableView&) {
    return kSections;
}

// Decides what is visible: a header has one row exactly when its list has content, so no title
// stands over an empty section. The two spacers are always there. A list not created yet counts as
// empty, which lets the table ask before viewDidLoad has finished.
long MVRecommendCourseTabViewController::numberOfRowsInSection(ui::TableView&, long section) {
    auto count = [](const std::shared_ptr<QBListModel>& list) {
        return list ? static_cast<long>(list->list().size()) : 0L;
    };
    const bool groups = subjectAndGroupModel_ && !subjectAndGroupModel_->group1.empty();
    switch (section) {
    case kSectionBanner:
        return count(officialCourseListModel_) > 0 ? 1 : 0;
    case kSectionSpacerTop:
    case kSectionSpacerBottom:
        return 1;
    case kSectionSubjects:
        // Counts entries including the more-entry: 7 subjects and the more-entry make 8, so two
        // rows, while 5 entries also take two rows with three slots hidden.
        return MVCourseSubjectCell::cellCountWithSubjectCount(static_cast<long>(onDisplaySubjects_.size()));
    case kSectionSpecialHeader:
        return count(specialListModel_) > 0 ? 1 : 0;
    case kSectionSpecial:
        return count(specialListModel_);
    case kSectionGroupHeader:
    case kSectionGroups:
        return groups ? 1 : 0;
    case kSectionFeaturedHeader:
        return count(featuredListModel_) > 0 ? 1 : 0;
    case kSectionFeatured:
        return count(featuredListModel_);
    default:
        return 0;
    }
}

// Runs for both the height and the cell of the group row, so both see the same content. It needs
// the subject model, which the row count ensures by giving no row without groups.
void MVRecommendCourseTabViewController::fillGroupRow() {
    const auto& groups = subjectAndGroupModel_->group1;
    const ui::IndexPath path{kSectionGroups, 0};
    if (courseTabOnPad()) {
        // A pad row gets the first two groups at most. The minimum keeps the end iterator inside
        // the list: one group copies one, five copy two.
        const std::vector<std::shared_ptr<MVCourseGroupModel>> shown(
            groups.begin(), groups.begin() + std::min<size_t>(2, groups.size()));
        courseGroupTableViewCell1_->setCellWithIndexPath(path, shown, true);
    } else {
        courseGroupTableViewCell1_->setCellWithIndexPath(path, groups, false);
    }
}

// Serves both spacer sections, which differ only in the height given by heightForRowAtIndexPath.
// Look and text are set again on each use, because the row may be a reused one.
std::shared_ptr<MVTableViewCell> MVRecommendCourseTabViewController::spacerCell() const {
    auto cell = std::dynamic_pointer_cast<MVHeaderTableViewCell>(
        tableView()->dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName));
    if (!cell)
        cell = MVHeaderTableViewCell::cell();
    cell->setContentViewNormalColor(ui::Color::whiteColor());
    cell->setContentViewHighlightedColor(ui::Color::whiteColor());
    cell->setEnableHighlighted(false);
    cell->setSeparatorsHidden(true);
    cell->titleLabel()->setText("");
    return cell;
}

std::shared_ptr<ui::TableViewCell> MVRecommendCourseTabViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                             ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case kSectionBanner: {
        // The banner's courses are collected anew each time the row is drawn. Items that are not
        // courses are skipped, and a missing banner picture becomes an empty address.
        std::vector<MVBannerCourse> courses;
        for (const auto& item : officialCourseListModel_->list())
            if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item))
                courses.push_back({course->courseId, course->bannerImageUrl.value_or("")});
        bannerTableViewCell_->setCourses(courses);
        return bannerTableViewCell_;
    }
    case kSectionSpacerTop:
    case kSectionSpacerBottom:
        return spacerCell();
    case kSectionSubjects: {
        auto cell = std::dynamic_pointer_cast<MVCourseSubjectCell>(
            tableView.dequeueReusableCellWithIdentifier(MVCourseSubjectCell::kClassName, indexPath));
        if (!cell)
            return MVCourseSubjectCell::cell();
        cell->setCellWithSubjects(onDisplaySubjects_, indexPath.row);
        const bool endsWithMore =
            !onDisplaySubjects_.empty() && std::holds_alternative<MVCourseSubjectMoreEntry>(onDisplaySubjects_.back());
        // The block goes to each subject row of a list that ends with the more-entry, though just
        // the last row holds that entry; in the other rows onClicked has no more-entry to run it
        // for.
        if (endsWithMore) {
            auto weak = weakFrom(this);
            cell->setMoreButtonClickedBlock([weak] {
                auto self = weak.lock();
                auto navigation = self ? self->navigationController() : nullptr;
                if (!navigation)
                    return;
                // Reads the model at the time of the tap, so the page gets the full, latest list
                // and not the shortened one on screen.
                auto all = std::make_shared<MVAllCourseSubjectsController>(self->subjectAndGroupModel_->subjects);
                all->setHidesBottomBarWhenPushed(true);
                navigation->pushViewController(all, true);
                MVAnalyticsHelper::studentEvent(MVCourseSubjectCell::kEvent, "s_tag_点击更多");
            });
        } else {
            // A reused row may still carry the block from an earlier, longer list, so it is
            // cleared.
            cell->setMoreButtonClickedBlock(nullptr);
        }
        return cell;
    }
    case kSectionSpecialHeader:
        courseSpecialLabel_->setText(specialListModel_->title().value_or(""));
        checkRecommendCourseHasNew();
        // The new title can have another width, and the label and the dot are sized in
        // viewDidLayoutSubviews, so the screen's view needs a layout pass as well as the cell.
        courseSpecialHeaderCell_->setNeedsLayout();
        view()->setNeedsLayout();
        return courseSpecialHeaderCell_;
    case kSectionFeaturedHeader:
        courseFeaturedLabel_->setText(featuredListModel_->title().value_or(""));
        view()->setNeedsLayout();
        return courseFeaturedHeaderCell_;
    case kSectionGroupHeader: {
        auto cell = std::dynamic_pointer_cast<MVHeaderTitleWithButtonTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVHeaderTitleWithButtonTableViewCell::kClassName, indexPath));
        if (!cell)
            return MVHeaderTitleWithButtonTableViewCell::cell();
        cell->setContentViewNormalColor(ui::Color::whiteColor());
        cell->titleLabel()->setText(platform::localized("专辑"));
        return cell;
    }
    case kSectionGroups:
        fillGroupRow();
        return courseGroupTableViewCell1_;
    case kSectionSpecial:
    case kSectionFeatured: {
        auto cell = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(
            tableView.dequeueReusableCellWithIdentifier(MVCourseHasAvatarCell::kClassName, indexPath));
        if (!cell)
            return MVCourseHasAvatarCell::cell();
        cell->setSeparatorTopHidden(true);
        cell->setSeparatorBottomHidden(true);
        // The casts bring two different list classes to their common base, which the conditional
        // expression needs to have a single type.
        cell->setCellWithCourse(courseIn(indexPath.section == kSectionSpecial
                                             ? std::static_pointer_cast<QBListModel>(specialListModel_)
                                             : std::static_pointer_cast<QBListModel>(featuredListModel_),
                                         indexPath.row));
        return cell;
    }
    default:
        return ui::View::create<MVTableViewCell>();
    }
}

std::optional<double> MVRecommendCourseTabViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                  ui::IndexPath indexPath) {
    switch (indexPath.section) {
    case kSectionBanner:
        return MVBannerTableViewCell::cellHeight();
    case kSectionSpacerTop:
        return kSpacerTopHeight;
    case kSectionSpacerBottom:
        return kSpacerBottomHeight;
    case kSectionSubjects:
        return MVCourseSubjectCell::cellHeight();
    case kSectionSpecialHeader:
    case kSectionGroupHeader:
    case kSectionFeaturedHeader:
        return headerRowHeight();
    case kSectionGroups:
        // The table asks for heights before rows: the row's height comes from what it will show.
        fillGroupRow();
        return courseGroupTableViewCell1_->cellHeight();
    case kSectionSpecial:
    case kSectionFeatured:
        return MVCourseHasAvatarCell::cellHeight();
    default:
        return 0.0;
    }
}

// The row is deselected first, so no highlight remains when the user comes back. The default
// branch ignores the remaining sections, among them the subject grid, whose slots have their own
// tap recognisers.
void MVRecommendCourseTabViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.section) {
    case kSectionSpecial:
        openCourse(courseIn(specialListModel_, indexPath.row), "s_tag_点进今日特价课程列表");
        break;
    case kSectionFeatured:
        openCourse(courseIn(featuredListModel_, indexPath.row), "s_tag_点击精选课程课程列表");
        break;
    case kSectionGroupHeader: {
        // Prefers the navigation controller of the screen now on top and falls back to this
        // screen's own. With neither, nothing opens and no event is sent.
        auto top = QBViewControllerUtils::currentViewController();
        auto navigation = top ? top->navigationController() : nullptr;
        if (!navigation)
            navigation = navigationController();
        if (!navigation)
            return;
        auto all = std::make_shared<MVAllCourseGroupsController>();
        all->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(all, true);
        MVAnalyticsHelper::studentEvent(kEvent, "s_tag_点击更多专题");
        break;
    }
    default:
        break;
    }
}

// Opens the detail page for a tapped course row; the tag tells the analytics which list it came
// from. The event is sent last, so a missing course, navigation controller or page leaves no
// record of a visit.
void MVRecommendCourseTabViewController::openCourse(const std::shared_ptr<MVCourseInfoModel>& course, const char* tag) {
    auto navigation = navigationController();
    if (!course || !navigation)
        return;
    auto page = MVScreenRegistry::makeScreen(
        course->type != MVCourseTypeTeacher ? "MVOfficialCourseDetailController" : "MVCourseDetailController",
        {{"course_id", course->courseId}, {"channel", kCourseChannel}}, course->title.value_or(""));
    if (!page)
        return;
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
    MVAnalyticsHelper::studentEvent(kEvent, tag);
}
