/*
 * Runs the detail page of one live: a stretching header, rows for owner, details, buyers and
 * courses, a comment thread, and a main button to enter, enrol, buy or watch. load fetches the
 * live into live_, and reloadInfo redraws from it after loading, edits, purchases and on return to
 * the page. MVLiveDetailRules picks the button's action, which is kept in mainButton_ and carried
 * out by onEnter. Purchases change the shared live_ in place and pass through buying_, which
 * admits one at a time. Callbacks hold the page weakly and do nothing to it once it is gone.
 */
#include "LiveUI/MVLiveDetailViewController.h"

#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"
#include "LiveUI/MVLiveCell.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"
#include "LiveUI/MVTeacherEditLiveViewController.h"

#include "CourseUI/MVCourseNoAvatarCell.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/MVUtils.h"
#include "Call/MVCallManager.h"
#include "Course/MVCourseRequest.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/StretchHeader/UIScrollView+QBStretchHeaderView.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "Live/MVLiveBuyerListModel.h"
#include "People/MVProfileManager.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/GradientLayer.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

using nlohmann::json;
using platform::localized;

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

constexpr double kStatePlatePadding = 6;

// The state's tag takes the size its words give it; the picture's own size has no say.
class DetailStateTagView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;
    // Skips the image view's version and calls the base view's, so the image cannot compete with
    // the constraints that tie this view to the state label.
    ui::Size intrinsicContentSize() const override { return ui::View::intrinsicContentSize(); }
};

void detailEvent(const std::string& tag) {
    MVAnalyticsHelper::studentEvent("s_live_detail_page", "s_tag_" + tag);
}

// Sends the same tag under the student and the teacher page names, as this page serves both the
// owner of a live and its viewers.
void bothDetailEvents(const std::string& tag) {
    MVAnalyticsHelper::studentEvent("s_live_detail_page", "s_tag_" + tag);
    MVAnalyticsHelper::teacherEvent("t_live_detail_page", "t_tag_" + tag);
}

void playbackEvent(const std::string& tag) {
    MVAnalyticsHelper::studentEvent("s_target_play_back_related", "s_tag_" + tag);
}

// A missing profile manager counts as not being in a room.
bool inLiveRoom() {
    auto profile = MVProfileManager::sharedManager();
    return profile && profile->currentLive() != nullptr;
}

std::shared_ptr<ui::Label> headerLabel(const std::shared_ptr<ui::View>& root, double size, bool bold) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(bold ? ui::Font::boldSystemFontOfSize(size) : ui::Font::systemFontOfSize(size));
    label->setTextColor(ui::Color::whiteColor());
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(label);
    return label;
}

} // namespace

std::shared_ptr<MVLiveDetailViewController> MVLiveDetailViewController::initWithLiveId(int64_t liveId) {
    return initWithLiveIdReferId(liveId, 0);
}

std::shared_ptr<MVLiveDetailViewController> MVLiveDetailViewController::initWithLiveIdReferId(int64_t liveId,
                                                                                              int64_t referId) {
    // The page has to be owned by a shared_ptr before the observer below can capture it weakly, so
    // this setup is done in the factory and not in a constructor. Later steps such as
    // setUpReviewThread also call shared_from_this, which needs the same ownership.
    auto page = std::make_shared<MVLiveDetailViewController>();
    page->liveId_ = liveId;
    page->referId_ = referId;
    page->liveReviewList_ = MVLiveReviewListModel::initWithLiveId(liveId);
    std::weak_ptr<MVLiveDetailViewController> weak = page;
    // The observer exists from creation, before the view is loaded. An update that arrives early
    // still replaces live_, while reloadInfo returns at once; viewWillAppear then draws it. The
    // notification reaches pages of other lives too, hence the comparison of ids, and its payload
    // may be absent or hold a null live.
    page->liveUpdated_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationLiveAssistantsUpdate, nullptr, [weak](const platform::Notification& notification) {
            auto self = weak.lock();
            const auto* live = platform::userInfoValue<std::shared_ptr<MVLiveModel>>(notification.userInfo, "live");
            if (!self || !live || !*live || (*live)->liveId != self->liveId_)
                return;
            self->live_ = *live;
            self->reloadInfo();
        });
    return page;
}

MVLiveDetailViewController::~MVLiveDetailViewController() = default;

// The order matters. buildTableView hands headerView_ to the table, so buildViews comes first;
// setUpReviewThread needs bnEnter_ for its compose bar; and the success callback of load uses the
// cells and reviewController_ without testing them, so loading starts last.
void MVLiveDetailViewController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("直播详情"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    buildViews();
    buildTableView();
    setUpReviewThread();
    load();
    bothDetailEvents("页面进入");
}

void MVLiveDetailViewController::viewWillAppear(bool animated) {
    MVStaticTableViewController::viewWillAppear(animated);
    // Back from a room, a playback or the editor: show the live as it is now.
    reloadInfo();
}

void MVLiveDetailViewController::buildViews() {
    // The header keeps a 375 to 160 proportion at any screen width: 375 points give a height of
    // 160, and 750 give 320. It gets a real frame at once because buildHeaderCover sizes its
    // gradient from these bounds.
    const double width = ui::Screen::main().size().width;
    // The table takes the header into its top inset, where pulling down stretches it.
    headerView_ = ui::View::create<ui::View>(ui::Rect{0, 0, width, width * 160 / 375});
    headerView_->setBackgroundColor(MVPalette::kTextDark);
    headerView_->setClipsToBounds(true);

    // The header's parts are added from back to front, so the cover must come first or it would
    // hide the rest. The later builders also pin to views of the earlier ones: the count is
    // centred on stateImageView_, and the playback button sits above nameLabel_.
    buildHeaderCover();
    buildHeaderState();
    buildHeaderCount();
    buildPlaybackButton();
    buildEnterButton();
}

// The cover fills the header.
void MVLiveDetailViewController::buildHeaderCover() {
    coverImageView_ = ui::View::create<MVImageView>();
    coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    headerView_->addSubview(coverImageView_);
    MVLiveLayout::pinEdges(coverImageView_, headerView_);
    // The title is white over anyone's picture: the cover darkens towards its foot, where the title sits.
    auto fadeView = ui::View::create<ui::View>(headerView_->bounds());
    // The fade covers the whole header and is only decoration, so it must not take touches.
    fadeView->setUserInteractionEnabled(false);
    auto fade = ui::GradientLayer::create();
    // A layer takes no part in Auto Layout, so the gradient is given its frame by hand from the
    // bounds the header has at this moment.
    fade->setFrame(fadeView->bounds());
    fade->setColors({ui::Color::clearColor(), MVLiveStyle::kHeaderTitleFade});
    // Points are fractions of the layer's size. On a header 160 high the fade starts at 56, which
    // is 0.35 of the height, and reaches its full colour at the bottom edge.
    fade->setStartPoint({0.5, 0.35});
    fade->setEndPoint({0.5, 1.0});
    fadeView->layer().addSublayer(fade);
    headerView_->addSubview(fadeView);
}

// The state at the header's top left, and the name at its foot.
void MVLiveDetailViewController::buildHeaderState() {
    // The state's colours are fixed while the cover is anyone's picture: a dark plate keeps them readable.
    stateBackdrop_ = ui::View::create<ui::View>();
    // The plate, the tag picture and the text share one place, and later subviews lie on top, so
    // they are added in exactly that order.
    stateBackdrop_->setBackgroundColor(MVLiveStyle::kHeaderStatePlate);
    stateBackdrop_->layer().setCornerRadius(4);
    stateBackdrop_->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerView_->addSubview(stateBackdrop_);

    // The state's picture is the tag under its text, as on the live cards, not an icon beside it.
    stateImageView_ = ui::View::create<DetailStateTagView>();
    stateImageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerView_->addSubview(stateImageView_);
    stateLabel_ = headerLabel(headerView_, 13, false);
    // The label is inset by the margin plus the padding, so that the tag around it lands on the
    // margin: the text starts at 15 + 6 = 21 from the left, and the tag, 6 further out, at 15.
    // Vertically it is 15 + 3 = 18 for the text and 15 for the tag.
    pin(stateLabel_, A::Left, headerView_, A::Left, 15 + kStatePlatePadding);
    pin(stateLabel_, A::Top, headerView_, A::Top, 15 + kStatePlatePadding / 2);
    // The label is the only one of the three with a size of its own; tag and plate follow its
    // edges. A text of 40 by 16 gives both a size of 52 by 22, with 6 added at each side and 3
    // above and below.
    pin(stateImageView_, A::Left, stateLabel_, A::Left, -kStatePlatePadding);
    pin(stateImageView_, A::Right, stateLabel_, A::Right, kStatePlatePadding);
    pin(stateImageView_, A::Top, stateLabel_, A::Top, -kStatePlatePadding / 2);
    pin(stateImageView_, A::Bottom, stateLabel_, A::Bottom, kStatePlatePadding / 2);
    pin(stateBackdrop_, A::Left, stateLabel_, A::Left, -kStatePlatePadding);
    pin(stateBackdrop_, A::Right, stateLabel_, A::Right, kStatePlatePadding);
    pin(stateBackdrop_, A::Top, stateLabel_, A::Top, -kStatePlatePadding / 2);
    pin(stateBackdrop_, A::Bottom, stateLabel_, A::Bottom, kStatePlatePadding / 2);
    nameLabel_ = headerLabel(headerView_, 17, true);
    pin(nameLabel_, A::Left, headerView_, A::Left, 15);
    pin(nameLabel_, A::Right, headerView_, A::Right, -15);
    pin(nameLabel_, A::Bottom, headerView_, A::Bottom, -15);
}

void MVLiveDetailViewController::buildHeaderCount() {
    // The count is white over the same picture: it gets a plate of its own.
    countBackdrop_ = ui::View::create<ui::View>();
    countBackdrop_->setBackgroundColor(MVLiveStyle::kHeaderStatePlate);
    countBackdrop_->layer().setCornerRadius(4);
    countBackdrop_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Starts hidden, since there is no number to back until a live is loaded. From then on
    // reloadInfo shows and hides the plate together with its label; changing one without the other
    // would leave an empty plate or bare text.
    countBackdrop_->setHidden(true);
    headerView_->addSubview(countBackdrop_);
    countLabel_ = headerLabel(headerView_, 12, false);
    pin(countLabel_, A::Right, headerView_, A::Right, -15);
    pin(countLabel_, A::CenterY, stateImageView_, A::CenterY);
    pin(countBackdrop_, A::Left, countLabel_, A::Left, -kStatePlatePadding);
    pin(countBackdrop_, A::Right, countLabel_, A::Right, kStatePlatePadding);
    pin(countBackdrop_, A::Top, countLabel_, A::Top, -kStatePlatePadding / 2);
    pin(countBackdrop_, A::Bottom, countLabel_, A::Bottom, kStatePlatePadding / 2);
}

void MVLiveDetailViewController::buildPlaybackButton() {
    // The page owns the button and the button owns its action, so capturing the page strongly here
    // would keep both alive for good.
    auto weak = weakFrom(this);
    bnPlayback_ = ui::View::create<ui::Button>();
    bnPlayback_->setTitle(localized("观看回放"), ui::ControlStateNormal);
    bnPlayback_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    bnPlayback_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnPlayback_->setBackgroundColor(MVPalette::kOrange);
    bnPlayback_->layer().setCornerRadius(4);
    bnPlayback_->setTranslatesAutoresizingMaskIntoConstraints(false);
    headerView_->addSubview(bnPlayback_);
    pin(bnPlayback_, A::Right, headerView_, A::Right, -15);
    // Hung from the title's top edge, so a title that grows upwards pushes the button up with it.
    pin(bnPlayback_, A::Bottom, nameLabel_, A::Top, -10);
    ui::anchor(bnPlayback_, A::Width).equalToConstant(80)->setActive(true);
    ui::anchor(bnPlayback_, A::Height).equalToConstant(28)->setActive(true);
    bnPlayback_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onPlayBack();
        },
        ui::ControlEventTouchUpInside);
}

// The enter button along the screen's foot.
void MVLiveDetailViewController::buildEnterButton() {
    const auto root = view();
    auto weak = weakFrom(this);
    bnEnter_ = ui::View::create<ui::Button>();
    bnEnter_->titleLabel()->setFont(ui::Font::systemFontOfSize(17));
    bnEnter_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnEnter_->setBackgroundColor(MVPalette::kOrange);
    bnEnter_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(bnEnter_);
    pin(bnEnter_, A::Left, root, A::Left);
    pin(bnEnter_, A::Right, root, A::Right);
    pin(bnEnter_, A::Bottom, root, A::Bottom);
    // updateEnterButtonStatus uses the same constant as the table's bottom inset. The two must
    // stay equal, or the last rows would slip under the button or leave a gap above it.
    ui::anchor(bnEnter_, A::Height).equalToConstant(kEnterButtonHeight)->setActive(true);
    bnEnter_->addAction(
        [weak](auto&&...) {
            if (auto self = weak.lock())
                self->onEnter();
        },
        ui::ControlEventTouchUpInside);
}

// Builds the fixed rows once; later reloads refill these same cells. Their tap blocks are stored
// in cells that the page owns, so they capture the page weakly, and they test live_ because a tap
// can come before loading ends.
void MVLiveDetailViewController::buildTableView() {
    const auto& table = tableView();
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    UIScrollViewQBStretchHeaderView::qb_setStretchHeaderView(table, headerView_,
                                                             QBStretchHeaderViewObserver::TypeStretch);

    auto weak = weakFrom(this);
    ownerCell_ = MVLiveOwnerCell::cell();
    ownerCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        if (!self || !self->live_ || !self->live_->owner)
            return;
        detailEvent("点击老师信息");
        MVPageJumpHelper::pushDetailWithUser(self->live_->owner, self->navigationController());
    });
    detailCell_ = MVLiveDetailCell::cell();
    detailCell_->setDelegate(std::weak_ptr<MVLiveDetailCellDelegate>(sharedFrom(this)));
    buyersCell_ = MVLiveBuyersCell::cell();
    // The row takes no height until reloadInfo finds at least one buyer.
    buyersCell_->setCellHeight(0);
    buyersCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        if (!self || !self->live_)
            return;
        // The buyers screen gets a list model of its own, so it loads independently of this page.
        // Its title carries the count known now: a buyCount of 12 gives "报名(12)".
        auto screen = MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(
            MVLiveBuyerListModel::initWithLiveId(self->liveId_), self->live_,
            MVLiveLayout::format("%@(%@)", {localized("报名"), std::to_string(self->live_->buyCount)}));
        if (auto navigation = self->navigationController())
            navigation->pushViewController(screen, true);
    });
    courseTitleCell_ = MVHeaderTitleWithButtonTableViewCell::cell();
    courseTitleCell_->setCellHeight(MVHeaderTitleWithButtonTableViewCell::classCellHeight());
    courseTitleCell_->setCellClickedBlock([weak] {
        auto self = weak.lock();
        // The same limit decides in reloadCourseSection whether the title's button shows, so the
        // row reacts to a tap only while that button is visible.
        if (self && self->couseListModel_ && self->couseListModel_->list().size() > kShownCourses)
            self->onMoreCourse();
    });
    // The second section stays empty until reloadCourseSection puts the course rows there. It has
    // to exist from the start, because that method replaces a section by index and returns early
    // if there are too few.
    setSections({{ownerCell_, detailCell_, buyersCell_}, {}});
    // With live_ still null this hides the main button and clears the bottom inset, so no untitled
    // button shows during loading.
    updateEnterButtonStatus();
}

void MVLiveDetailViewController::setUpReviewThread() {
    // The thread controller works on the list model made in the factory and draws into this page's
    // table through the forwarding methods below.
    reviewController_ = MVReviewController::initWithReviewListModel(liveReviewList_, shared_from_this());
    reviewController_->setEnableHeader(true);
    reviewController_->setEnableHeaderPostReviewButton(true);
    auto weak = weakFrom(this);
    // Counted on the live only once it is loaded.
    reviewController_->setReviewAddedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->live_)
            self->live_->reviewCount = MVReviewController::countMovedBy(self->live_->reviewCount, 1);
    });
    reviewController_->setReviewDeletedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->live_)
            self->live_->reviewCount = MVReviewController::countMovedBy(self->live_->reviewCount, -1);
    });
    // The compose bar takes the main button's place while a comment is written.
    reviewController_->installReviewWithPlaceHolderBar(bnEnter_, kReviewSection);
}

// Needs the owner's id, so it runs from the success callback of load and not from viewDidLoad. It
// makes a fresh list model, and the rows appear only once the first page of that list has arrived.
void MVLiveDetailViewController::loadCourses() {
    if (!live_)
        return;
    couseListModel_ = MVCourseTeacherCourseListModel::initWithTeacherId(live_->ownerId);
    auto weak = weakFrom(this);
    // A failure leaves the section empty.
    loadingCourses_ = couseListModel_->getListAtFirst(
        true,
        [weak] {
            if (auto self = weak.lock()) {
                self->loadingCourses_.reset();
                self->reloadCourseSection();
            }
        },
        [weak](const QBError&) {
            if (auto self = weak.lock())
                self->loadingCourses_.reset();
        });
}

// Builds the section anew and swaps it in whole, so calling it again replaces the rows and never
// doubles them. With no courses loaded the section is empty, without even its title.
void MVLiveDetailViewController::reloadCourseSection() {
    if (sections().size() <= static_cast<size_t>(kCourseSection))
        return;
    Section rows;
    const auto& loaded = couseListModel_ ? couseListModel_->list() : std::vector<std::shared_ptr<QBModel>>{};
    if (!loaded.empty()) {
        // The title shows the owner's total from the live, not the number of loaded rows, so it
        // may name more courses than are listed below it.
        courseTitleCell_->titleLabel()->setText(
            MVLiveLayout::format("%@(%@)", {localized("课程"), std::to_string(live_ ? live_->hostCourseCount : 0)}));
        courseTitleCell_->button()->setHidden(loaded.size() <= kShownCourses);
        rows.push_back(courseTitleCell_);
        auto weak = weakFrom(this);
        // The limit counts list positions, not rows made: an entry that is not a course is skipped
        // and leaves one row fewer.
        for (size_t i = 0; i < std::min(loaded.size(), kShownCourses); ++i) {
            auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(loaded[i]);
            if (!course)
                continue;
            auto row = MVCourseNoAvatarCell::cell();
            row->setCellInUserDetailWithCourse(course);
            row->setCellHeight(MVCourseNoAvatarCell::cellHeight());
            // The block keeps its own course alive, so a tap still opens the right one even if the
            // list model has been replaced since.
            row->setCellClickedBlock([weak, course] {
                if (auto self = weak.lock())
                    self->openCourse(course);
            });
            rows.push_back(row);
        }
    }
    sections()[static_cast<size_t>(kCourseSection)] = std::move(rows);
    if (tableView())
        tableView()->reloadData();
}

void MVLiveDetailViewController::openCourse(const std::shared_ptr<MVCourseInfoModel>& course) {
    // A nonzero type selects the official course screen; both screens take the same arguments.
    pushScreen(course->type != 0 ? kOfficialCourseScreen : kCourseScreen,
               {{"course_id", course->courseId}, {"channel", kCourseChannel}});
}

void MVLiveDetailViewController::onMoreCourse() {
    if (!live_)
        return;
    // Through the registry the list screen loads a list of its own for the owner.
    pushScreen(
        kCourseListScreen,
        {{"teacherId", live_->ownerId}, {"customTitle", localized("全部课程")}, {"courseChannel", kCourseChannel}});
}

// The table is shared by two sources: the static sections of the base class and those of the
// comment thread. Here their counts are added; two static sections and, say, one of the thread
// make three. The methods below ask isReviewSection who owns a section, and all of them must split
// the table in the same way, or the table would ask one source for rows that the other counted.
long MVLiveDetailViewController::numberOfSectionsInTableView(ui::TableView& tableView) {
    const long thread = reviewController_ ? reviewController_->numberOfSectionsInTableView(tableView) : 0;
    return MVStaticTableViewController::numberOfSectionsInTableView(tableView) + thread;
}

long MVLiveDetailViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    // The section number is passed on unchanged, since the thread learned its position from
    // kReviewSection when it was installed.
    if (reviewController_ && reviewController_->isReviewSection(section))
        return reviewController_->numberOfRowsInSection(tableView, section);
    return MVStaticTableViewController::numberOfRowsInSection(tableView, section);
}

std::optional<double> MVLiveDetailViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                          ui::IndexPath indexPath) {
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->heightForRowAtIndexPath(tableView, indexPath);
    return MVStaticTableViewController::heightForRowAtIndexPath(tableView, indexPath);
}

std::shared_ptr<ui::TableViewCell> MVLiveDetailViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     ui::IndexPath indexPath) {
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->cellForRowAtIndexPath(tableView, indexPath);
    return MVStaticTableViewController::cellForRowAtIndexPath(tableView, indexPath);
}

void MVLiveDetailViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section)) {
        reviewController_->didSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    MVStaticTableViewController::didSelectRowAtIndexPath(tableView, indexPath);
}

// Dragging the list ends the writing of a comment, in step with the table's own dismissal of the
// keyboard on drag.
void MVLiveDetailViewController::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    MVStaticTableViewController::scrollViewWillBeginDragging(scrollView);
    if (reviewController_)
        reviewController_->endReview();
}

// Showing or folding the description changes the row's content, so the rows are refilled and the
// table is asked to lay them out again.
void MVLiveDetailViewController::showAllClickedAtCell(MVLiveDetailCell& /*cell*/) {
    reloadInfo();
}

void MVLiveDetailViewController::noticeClickedAtCell(MVLiveDetailCell& /*cell*/) {
    detailEvent("点击通知我");
}

// Switching the reminder off is not logged; the body is here because the delegate's method is pure
// virtual.
void MVLiveDetailViewController::unNoticeClickedAtCell(MVLiveDetailCell& /*cell*/) {}

// Fetches the live and fills the page. The loading hint is replaced in both outcomes: by nothing
// on success, by the no-data hint on failure, where the table keeps its empty rows and the error's
// message appears as a toast.
void MVLiveDetailViewController::load() {
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    loading_ = MVLiveModel::getLiveModelWithLiveId(
        liveId_,
        [weak](const std::shared_ptr<MVLiveModel>& live) {
            auto self = weak.lock();
            if (!self)
                return;
            self->loading_.reset();
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            // live_ is set before the calls that follow, because loadCourses, reloadInfo and
            // buildRightBarButtonItem read it and not the parameter. The live may be null even on
            // success, which is why those calls and the lines around them allow for it.
            self->live_ = live;
            self->loadCourses();
            // The owner's row is filled here and not in reloadInfo, which refreshes the other
            // rows.
            self->ownerCell_->setCellWithUser(live ? live->owner : nullptr);
            self->detailCell_->setCellWithLive(live);
            self->reloadInfo();
            // Built only now, because the choice between the owner's menu and the share icon
            // depends on the loaded live.
            self->buildRightBarButtonItem();
            if (live && live->canPlayback)
                playbackEvent("有回放的直播详情页面进入");
            // The count is set before the list is fetched, so the thread can show a total while
            // its comments are still on their way.
            self->reviewController_->setReviewCount(live ? live->reviewCount : 0);
            self->reviewController_->loadReviewList();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            self->loading_.reset();
            UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
            QBToast::showText(error.errMessage.value_or(""));
        });
}

// Redraws everything that depends on live_ and can be called at any time: before the view exists
// it does nothing, and without a live it hides the playback button and the count. It sends no
// request, so whoever changes live_ has to do so before calling it.
void MVLiveDetailViewController::reloadInfo() {
    if (!isViewLoaded())
        return;
    detailCell_->refreshBriefText();
    if (live_) {
        bnPlayback_->setHidden(!live_->canPlayback);
        countLabel_->setHidden(!live_->canPlayback);
        countBackdrop_->setHidden(!live_->canPlayback);
        // Viewers are the sum of three counters: 12 enrolled, 30 playback buyers and 8 from the
        // third counter give 50, which is then made readable.
        countLabel_->setText(MVLiveLayout::format(
            "%@人看过",
            {MVUtils::readableNumberWithNumber(live_->buyCount + live_->buyReplayCount + live_->thirdBuyReplayCount)}));
        coverImageView_->setImageWithURL(live_->coverURLString, nullptr);
        nameLabel_->setText(live_->title.value_or(""));
        detailCell_->setCellWithLive(live_);
        buyersCell_->setCellWithLive(live_);
        const auto state = MVLiveDetailRules::headerState(*live_);
        stateLabel_->setText(state.text);
        stateLabel_->setTextColor(state.color);
        stateImageView_->setImage(MVLiveCell::stateTagImage(state.icon));
    } else {
        bnPlayback_->setHidden(true);
        countLabel_->setHidden(true);
        countBackdrop_->setHidden(true);
    }
    // Height and hidden state change together, so that a hidden row leaves no blank strip.
    const bool hasBuyers = live_ && live_->buyCount >= 1;
    buyersCell_->setCellHeight(hasBuyers ? MVLiveBuyersCell::cellHeight() : 0);
    buyersCell_->setHidden(!hasBuyers);
    updateEnterButtonStatus();
    tableView()->reloadData();
}

// Chooses the main button's action and title in one step and stores them for onEnter. It has to
// run after a change to the enrolment, the status or the viewer's presence in a room, or a tap
// would carry out the earlier choice.
void MVLiveDetailViewController::updateEnterButtonStatus() {
    mainButton_ = MVLiveDetailRules::mainButton(live_.get(), inLiveRoom(), live_ && live_->isOwner());
    if (!bnEnter_)
        return;
    bnEnter_->setHidden(mainButton_.hidden());
    bnEnter_->setTitle(mainButton_.title, ui::ControlStateNormal);
    // The last rows stay above the button.
    if (const auto& table = tableView()) {
        const double bottom = mainButton_.hidden() ? 0 : kEnterButtonHeight;
        // Only the bottom is changed and the rest is written back as read, because the top inset
        // holds the stretching header; setting fresh insets would lose its place.
        auto inset = table->contentInset();
        inset.bottom = bottom;
        table->setContentInset(inset);
        auto indicator = table->scrollIndicatorInsets();
        indicator.bottom = bottom;
        table->setScrollIndicatorInsets(indicator);
    }
}

void MVLiveDetailViewController::onEnter() {
    // The action decided with the title, not the title's text: a translated title acts the same.
    switch (mainButton_.action) {
    case MVLiveDetailRules::MainAction::Enter:
        enter();
        break;
    case MVLiveDetailRules::MainAction::BuyPlayback:
        // The empty function means that nothing follows the payment: the button turns into the one
        // for watching, and the viewer taps again to start.
        buyPlayBackSuccessBlock({});
        break;
    case MVLiveDetailRules::MainAction::Enrol:
        enroll({});
        break;
    case MVLiveDetailRules::MainAction::WatchPlayback:
        onPlayBack();
        break;
    case MVLiveDetailRules::MainAction::None:
        break;
    }
}

// Screens are made by class name, which spares this page their headers. If the registry yields no
// screen, or the page is outside a navigation controller, nothing happens.
void MVLiveDetailViewController::pushScreen(const char* className, const json& arguments) {
    auto screen = MVScreenRegistry::makeScreen(className, arguments);
    if (auto navigation = navigationController(); navigation && screen)
        navigation->pushViewController(screen, true);
}

void MVLiveDetailViewController::enter() {
    if (!live_)
        return;
    // The live travels as JSON, since registry screens take only JSON arguments; a live without a
    // dictionary becomes an empty object. The room therefore works on its own copy of the data,
    // and its changes do not reach live_ directly.
    const json arguments = {{"live", live_->responseJSONDictionary().value_or(json::object())}, {"referId", referId_}};
    if (!live_->isOwner()) {
        pushScreen(kSpectatorScreen, arguments);
        return;
    }
    // The anchor room publishes the camera and microphone: both are asked for first.
    auto weak = weakFrom(this);
    // The requests are nested, so the microphone is asked for only after the camera's success
    // handler has run, and the room opens after both. The page is looked up again at the end,
    // because the user may leave while a system prompt is open.
    MVUtilsScreen::requestAccessForCameraWithSuccessHandler([weak, arguments] {
        MVUtilsScreen::requestAccessForMicrophoneWithSuccessHandler([weak, arguments] {
            if (auto self = weak.lock())
                self->pushScreen(kAnchorScreen, arguments);
        });
    });
}

// Too low a balance gets its own alert; other errors show their message, or an empty toast text if
// they carry none.
void MVLiveDetailViewController::showBuyFailure(const QBError& error) {
    if (MVLiveModel::isBalanceTooLow(error))
        MVPageJumpHelper::showNoEnoughMoneyAlert();
    else
        QBToast::showText(error.errMessage.value_or(""));
}

// Enrols the viewer, after a confirmation if the live costs money. The send block does the request
// for both paths, and `then` runs only after success, as the very last step.
void MVLiveDetailViewController::enroll(std::function<void()> then) {
    detailEvent("点击立即报名");
    if (!live_)
        return;
    auto weak = weakFrom(this);
    auto send = [weak, then] {
        auto self = weak.lock();
        // One enrolment at a time: a second confirmation while the first is on its way would charge twice.
        if (!self || !self->live_ || self->buying_)
            return;
        QBHub::showHubOnWindow();
        self->buying_ = MVLiveModel::buyLiveWithLiveId(
            self->live_->liveId, self->referId_,
            [weak, then](bool share, const std::string& pictureUrl, const std::string& rulesUrl) {
                // The hud lies on the window and not on the page, so it is removed before the test
                // for the page; otherwise it would stay up after the page had closed.
                QBHub::hideHud();
                auto self = weak.lock();
                if (!self)
                    return;
                self->buying_.reset();
                auto live = self->live_;
                // The server's answer does not bring a new live, so the local one is brought up to
                // date by hand. All of this comes before reloadInfo, which reads isEnroll for the
                // main button and buyCount for the buyers' row.
                live->isEnroll = true;
                live->isNotice = true;
                if (auto me = MVCourseRequest::signedInUser()) {
                    auto& buyers = live->buyers;
                    // The signed-in user is removed before being put in front, so a list that
                    // already holds them gets no duplicate: A, me, B becomes me, A, B. Null
                    // entries are skipped by the test and stay in the list.
                    buyers.erase(std::remove_if(buyers.begin(), buyers.end(),
                                                [&](const auto& user) { return user && user->mid == me->mid; }),
                                 buyers.end());
                    buyers.insert(buyers.begin(), me);
                }
                // For the first enrolment this moves the count from 0 to 1, which makes reloadInfo
                // reveal the buyers' row.
                live->buyCount += 1;
                self->reloadInfo();
                auto& center = platform::NotificationCenter::defaultCenter();
                // The first notification carries the live, so that listeners can update their own
                // entry; the second only says that a purchase took place. Both are posted after
                // the live is complete, since observers may read it at once.
                center.post(MVLiveDetailRules::kNotificationLiveLocalUpdate, nullptr, {{"live", live}});
                center.post(MVLiveDetailRules::kGlobalNotificationBuyLiveSuccess);
                detailEvent("报名成功");
                if (share) {
                    MVAnalyticsHelper::studentEvent("s_live_buy_share_page", "s_tag_页面进入");
                    // A price below 1 is logged as free, which for whole numbers is the same limit
                    // as isFree.
                    MVAnalyticsHelper::studentEvent(live->price < 1 ? "s_target_free_live_share_page"
                                                                    : "s_target_paid_live_share_page",
                                                    "s_tag_页面进入");
                    MVShareViewHelper::showShareViewControllerWithLive(MVShareContentWith(live), pictureUrl, rulesUrl,
                                                                       nullptr);
                } else {
                    QBToast::showText(localized("报名成功，直播开始前半小时会短信通知您"));
                }
                // onEnter passes an empty function, and calling one would throw
                // std::bad_function_call, hence the test.
                if (then)
                    then();
            },
            [weak](const QBError& error) {
                QBHub::hideHud();
                auto self = weak.lock();
                if (!self)
                    return;
                self->buying_.reset();
                self->showBuyFailure(error);
            });
    };
    // A free live is enrolled at once, as there is nothing to confirm. Otherwise send is handed to
    // the alert as the action of its confirm button, so cancelling sends no request.
    if (MVLiveDetailRules::isFree(*live_)) {
        send();
        return;
    }
    MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
        localized("付费报名"),
        MVLiveLayout::format("系统将从您的禾鸥余额中扣除￥%@购买直播课，确认支付？",
                             {MVUtils::priceStringWithCent(live_->price)}),
        true, localized("取消"), localized("确认支付"), {}, send);
}

// Makes sure that the viewer may watch, then calls `then`. For an enrolled viewer or a free live
// this happens at once, within the call; otherwise only after a confirmed and successful payment.
// On cancel or failure `then` is not called, so callers must not rely on it for cleanup.
void MVLiveDetailViewController::buyPlayBackSuccessBlock(std::function<void()> then) {
    if (!live_)
        return;
    // Free lives (a price of 0 or less) and enrolled viewers watch without paying.
    if (live_->isEnroll || MVLiveDetailRules::isFree(*live_)) {
        if (then)
            then();
        return;
    }
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
        localized("付费观看"),
        MVLiveLayout::format("系统将从您的禾鸥余额中扣除￥%@观看，确认支付？",
                             {MVUtils::priceStringWithCent(live_->price)}),
        true, localized("取消"), localized("确认支付"), {}, [weak, then] {
            auto self = weak.lock();
            // Tested again on confirmation and not when the alert opens, because the page or
            // another purchase may have changed while the alert was up.
            if (!self || !self->live_ || self->buying_)
                return;
            QBHub::showHubOnWindow();
            self->buying_ = MVLiveModel::buyPlaybackWithLiveId(
                self->live_->liveId, self->referId_,
                [weak, then] {
                    QBHub::hideHud();
                    auto self = weak.lock();
                    if (!self)
                        return;
                    self->buying_.reset();
                    QBToast::showText(localized("付费成功"));
                    // Payment for a playback counts as enrolment on the local live. For a live
                    // with price 500 and canPlayback set, the main button thereby moves from
                    // BuyPlayback to WatchPlayback, and a later call takes the free path above
                    // instead of charging again.
                    self->live_->isEnroll = true;
                    self->updateEnterButtonStatus();
                    if (then)
                        then();
                    playbackEvent("付费成功");
                },
                [weak](const QBError& error) {
                    QBHub::hideHud();
                    auto self = weak.lock();
                    if (!self)
                        return;
                    self->buying_.reset();
                    self->showBuyFailure(error);
                });
        });
    playbackEvent("付费弹窗弹出");
}

// Playback is refused while the user is in a live room or in a call. Both tests stand before the
// purchase, so on this path nobody is asked to pay for a playback that could not start now.
void MVLiveDetailViewController::onPlayBack() {
    if (inLiveRoom()) {
        QBToast::showText(localized("观看直播中不能观看回放"));
        return;
    }
    if (MVCallManager::sharedManager()->status() != 0) {
        QBToast::showText(localized("通话过程中不能观看回放"));
        return;
    }
    playbackEvent("点击观看回放");
    auto weak = weakFrom(this);
    buyPlayBackSuccessBlock([weak] {
        auto self = weak.lock();
        if (!self || !self->live_)
            return;
        // Refreshed before the playback screen is pushed, so the page already shows the new state
        // when the viewer comes back.
        self->reloadInfo();
        auto screen = MVScreenRegistry::makeScreen(
            kPlaybackScreen, {{"live", self->live_->responseJSONDictionary().value_or(json::object())}});
        if (!screen)
            return;
        screen->setHidesBottomBarWhenPushed(true);
        if (auto navigation = self->navigationController())
            navigation->pushViewController(screen, true);
    });
}

void MVLiveDetailViewController::buildRightBarButtonItem() {
    if (!live_)
        return;
    auto weak = weakFrom(this);
    // Ownership is read once and captured, so the icon and the action behind it always agree: the
    // menu for the owner, sharing for others.
    const bool owner = live_->isOwner();
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey(owner ? "nav_button_more" : "icon_share"), [weak, owner] {
            if (auto self = weak.lock())
                owner ? self->onMore() : self->onShare();
        });
}

// Opens the owner's menu: share, edit, delete and cancel. The items outlive this call, so they
// look the page up weakly when tapped.
void MVLiveDetailViewController::onMore() {
    auto edit = QBActionSheetItem::itemNormalWithTitle(localized("编辑"), [weak = weakFrom(this)] {
        auto self = weak.lock();
        if (!self || !self->live_)
            return;
        auto form = MVTeacherEditLiveViewController::initWithLive(self->live_);
        form->setEditLiveSuccessBlock([weak](const std::shared_ptr<MVLiveModel>& live) {
            auto self = weak.lock();
            if (!self || !live)
                return;
            // The form hands back the edited live, which takes the place of the old object. It
            // must be stored before reloadInfo, which draws from live_; the notification then
            // passes the same object on to other screens.
            self->live_ = live;
            self->reloadInfo();
            platform::NotificationCenter::defaultCenter().post(MVLiveDetailRules::kNotificationLiveLocalUpdate, nullptr,
                                                               {{"live", live}});
            MVAnalyticsHelper::teacherEvent("t_live_detail_page", "t_tag_编辑直播信息（完成才算）");
        });
        if (auto navigation = self->navigationController())
            navigation->pushViewController(form, true);
    });
    auto remove = QBActionSheetItem::itemNormalWithTitle(
        localized("删除"), platform::weakCall(weakFrom(this), &MVLiveDetailViewController::deleteLive));
    remove->setTextColor(MVPalette::kRed);
    QBActionSheetHelper::actionSheetWithTitle(
        "", {QBActionSheetItem::itemNormalWithTitle(
                 localized("分享"), platform::weakCall(weakFrom(this), &MVLiveDetailViewController::onShare)),
             edit, remove, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

// Asks a second time before deleting, since the menu item alone is easily hit by mistake. The
// request starts only from the confirm item.
void MVLiveDetailViewController::deleteLive() {
    auto confirm = QBActionSheetItem::itemNormalWithTitle(localized("确认"), [weak = weakFrom(this)] {
        auto self = weak.lock();
        if (!self)
            return;
        MVRequestWithHud::run(
            [&](auto done, auto failed) { MVLiveModel::deleteLiveWithLiveId(self->liveId_, done, failed); },
            [weak](const json&, const std::optional<std::string>&) {
                // The toast does not need the page and appears even if it has been closed
                // meanwhile; only the step back to the previous screen does.
                QBToast::showText(localized("删除成功"));
                if (auto self = weak.lock())
                    if (auto navigation = self->navigationController())
                        navigation->popViewControllerAnimated(true);
            });
    });
    confirm->setTextColor(MVPalette::kRed);
    QBActionSheetHelper::actionSheetWithTitle(localized("确认删除？"),
                                              {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

// The tap is logged even before the live is loaded, but the share view opens only when there is a
// live to describe.
void MVLiveDetailViewController::onShare() {
    bothDetailEvents("点击分享");
    if (!live_)
        return;
    MVShareViewHelper::share(MVShareContentWith(live_), nullptr);
}
