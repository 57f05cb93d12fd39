/*
 * Runs the page of one podcast: a table whose section 0 is the podcast's row and whose further
 * sections come from a review thread. The page starts from an id or from a podcast object;
 * viewDidLoad builds row and thread, and loadPodcast then fetches fresh data into the object the
 * page holds. A successful reply refills the row, puts up the right button, unlocks its action and
 * starts the reviews. Whether that button shares directly or opens a menu with edit and delete
 * depends on isAuthor. Callbacks that may run later take the page weakly, so a late answer finds
 * nothing to change once it is closed.
 */
#include "PodcastUI/MVPodcastDetailController.h"

#include "PodcastUI/MVCreateOrEditPodcastController.h"
#include "PodcastUI/MVPodcastPageStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Podcast/MVTeacherPodcastManager.h"
#include "Review/MVReviewListModel.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"

using platform::localized;

namespace {

// Every field, the author and the follow flag included, so an object the opener holds shows the new values too.
// The id stays the one the page asked for, whatever the reply names.
void copyPodcastInto(MVPodcastModel& to, const MVPodcastModel& from, int64_t podcastId) {
    // The fields are listed by hand, so a field added to the model has to be added here too or it
    // keeps its old value after a load. An empty value in the reply overwrites what was there.
    to.podcastId = podcastId;
    to.userId = from.userId;
    to.title = from.title;
    to.content = from.content;
    to.audioUrl = from.audioUrl;
    to.audioDuration = from.audioDuration;
    to.mvImages = from.mvImages;
    to.createdTime = from.createdTime;
    to.replayCount = from.replayCount;
    to.playCount = from.playCount;
    to.videoUrl = from.videoUrl;
    to.videoImageUrl = from.videoImageUrl;
    to.user = from.user;
    to.isFollow = from.isFollow;
}

} // namespace

// The podcast stays null until loadPodcast creates an empty one, so the row is first filled
// without a podcast.
std::shared_ptr<MVPodcastDetailController> MVPodcastDetailController::initWithPodcastId(int64_t podcastId) {
    auto page = std::make_shared<MVPodcastDetailController>();
    page->podcastId_ = podcastId;
    return page;
}

std::shared_ptr<MVPodcastDetailController>
MVPodcastDetailController::initWithPodcast(std::shared_ptr<MVPodcastModel> podcast) {
    auto page = std::make_shared<MVPodcastDetailController>();
    // The id is read before the pointer is moved away. A null podcast is accepted and makes the
    // page start like one without an object.
    if (podcast)
        page->podcastId_ = podcast->podcastId;
    page->podcast_ = std::move(podcast);
    return page;
}

MVPodcastDetailController::~MVPodcastDetailController() = default;

// The row keeps this only weakly, so page and row do not hold each other. It needs a page already
// owned by a shared_ptr, which both init functions provide.
std::shared_ptr<MVPodcastDetailCellDelegate> MVPodcastDetailController::cellDelegate() {
    return std::static_pointer_cast<MVPodcastDetailCellDelegate>(sharedFrom(this));
}

// The row and the review thread must exist before loadPodcast, because its success callback uses
// both without checking them.
void MVPodcastDetailController::viewDidLoad() {
    MVCustomTableViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView()->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    tableView()->setBackgroundColor(ui::Color::whiteColor());
    podcastDetailCell_ = MVPodcastDetailCell::cell();
    podcastDetailCell_->setEnableHighlighted(false);
    podcastDetailCell_->setCellWithPodcast(podcast_, cellDelegate());
    setUpReviewThread();
    loadPodcast();
    MVAnalyticsHelper::studentEvent("s_podcast_detail_page", "s_tag_页面进入");
    MVAnalyticsHelper::teacherEvent("t_podcast_detail_page", "t_tag_页面进入");
}

// The podcast object can change while another page covers this one, for example in the editor, so
// the row is filled again on each appearance. The reload comes after it, so the table asks for the
// new height.
void MVPodcastDetailController::viewWillAppear(bool animated) {
    MVCustomTableViewController::viewWillAppear(animated);
    if (podcastDetailCell_)
        podcastDetailCell_->setCellWithPodcast(podcast_, cellDelegate());
    tableView()->reloadData();
}

void MVPodcastDetailController::viewWillDisappear(bool animated) {
    MVCustomTableViewController::viewWillDisappear(animated);
    if (reviewController_)
        reviewController_->endReview();
}

// Builds the thread for podcastId_, which is why the id has to be set by an init function before
// the view loads.
void MVPodcastDetailController::setUpReviewThread() {
    reviewController_ = MVReviewController::initWithReviewListModel(
        MVPodcastReviewListModel::initWithPodcastId(podcastId_), shared_from_this());
    reviewController_->setEnableHeader(true);
    auto weak = weakFrom(this);
    // Added and deleted reviews move the podcast's own count by one through countMovedBy, so
    // whoever shares the object sees the new number without another load.
    reviewController_->setReviewAddedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->podcast_)
            self->podcast_->replayCount = MVReviewController::countMovedBy(self->podcast_->replayCount, 1);
    });
    reviewController_->setReviewDeletedBlock([weak](const auto&) {
        if (auto self = weak.lock(); self && self->podcast_)
            self->podcast_->replayCount = MVReviewController::countMovedBy(self->podcast_->replayCount, -1);
    });
    // Section 0 is the podcast's row, so the thread starts at 1; numberOfSectionsInTableView
    // counts on the same split.
    reviewController_->installReviewAtSection(1);
}

std::shared_ptr<ui::View> MVPodcastDetailController::createNoDataView() {
    // An empty plain view: the toast says what went wrong.
    return ui::View::create<ui::View>();
}

std::shared_ptr<ui::View>
MVPodcastDetailController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    return hitLabelWithText(message.value_or(""));
}

// A page that was given a podcast shows it at once and refreshes it without a loading hint. One
// with only an id gets an empty model and the hint. Either way podcast_ is not null when the reply
// arrives, and onMore does nothing until then.
void MVPodcastDetailController::loadPodcast() {
    moreEnabled_ = false;
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    if (podcast_) {
        podcastId_ = podcast_->podcastId;
    } else {
        podcast_ = MVPodcastModel::create();
        UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    }
    auto weak = weakFrom(this);
    MVPodcastModel::getPodcastWithPodcastId(
        podcastId_,
        [weak](const std::shared_ptr<MVPodcastModel>& loaded) {
            auto self = weak.lock();
            if (!self || !loaded)
                return;
            self->moreEnabled_ = true;
            UIViewControllerLoad::setHintType(*self, QBHintTypeNone);
            // The values are copied into the existing object and the pointer is kept, because the
            // opener may hold the same object and the row's callbacks compare podcasts by pointer.
            copyPodcastInto(*self->podcast_, *loaded, self->podcastId_);
            self->loaded_ = true;
            // The row is refilled before the reload, since heightForRowAtIndexPath returns the
            // height measured in that call.
            self->podcastDetailCell_->setCellWithPodcast(self->podcast_, self->cellDelegate());
            self->tableView()->reloadData();
            // Put up only now, because isAuthor needs the author that came with the reply.
            self->putRightButton();
            self->reviewController_->setReviewCount(self->podcast_->replayCount);
            self->reviewController_->loadReviewList();
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            const auto message = error.errMessage.value_or("");
            // A deleted podcast leaves its message standing on the page. Any other error shows the
            // empty view and a passing toast. In both cases moreEnabled_ stays false.
            if (MVPodcastModel::isPodcastDeleted(error)) {
                UIViewControllerLoad::changeHintTypeToShowMessage(*self, message);
                return;
            }
            UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
            QBToast::showText(message);
        });
}

bool MVPodcastDetailController::isAuthor() const {
    // Only a signed-in account that is the podcast's listed author: no author, no menu.
    const int64_t mid = QBAccountService::shared()->mid();
    // The test for a positive id keeps an account id of 0 from matching an author whose id is also
    // 0.
    return mid > 0 && podcast_ && podcast_->user && podcast_->user->mid == mid;
}

// The icon is chosen once per load, but both icons lead to onMore, which decides what the tap
// does.
void MVPodcastDetailController::putRightButton() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("播客详情"));
    const bool author = isAuthor();
    rightButton_ = author ? RightButton::More : RightButton::Share;
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey(author ? "nav_button_more" : "icon_share"),
        platform::weakCall(weakFrom(this), [](MVPodcastDetailController& self) { self.onMore(); }));
}

// Asks isAuthor again at the tap, so the action follows the account signed in at that moment and
// not the icon. Anyone but the author goes straight to sharing; the author gets the menu.
void MVPodcastDetailController::onMore() {
    if (!moreEnabled_ || !podcast_)
        return;
    if (!isAuthor()) {
        share();
        MVAnalyticsHelper::studentEvent("s_podcast_detail_page", "s_tag_点击分享");
        return;
    }
    auto weak = weakFrom(this);
    auto shareItem = QBActionSheetItem::itemNormalWithTitle(
        localized("分享"), platform::weakCall(weak, [](MVPodcastDetailController& self) {
            self.share();
            MVAnalyticsHelper::teacherEvent("t_podcast_detail_page", "t_tag_点击分享");
        }));
    auto editItem = QBActionSheetItem::itemNormalWithTitle(
        localized("编辑"), platform::weakCall(weak, [](MVPodcastDetailController& self) {
            self.edit();
            MVAnalyticsHelper::teacherEvent("t_podcast_detail_page", "t_tag_点击编辑");
        }));
    auto deleteItem = QBActionSheetItem::itemNormalWithTitle(
        localized("删除"), platform::weakCall(weak, [](MVPodcastDetailController& self) { self.confirmDelete(); }));
    deleteItem->setTextColor(MVPodcastPageStyle::kDestructive);
    QBActionSheetHelper::actionSheetWithTitle(
        "", {shareItem, editItem, deleteItem, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

void MVPodcastDetailController::share() {
    if (podcast_)
        MVShareViewHelper::share(MVShareContentWith(podcast_), nullptr);
}

// Only a podcast with a positive id can be edited, and the editor is pushed, so a navigation
// controller is needed; otherwise nothing happens.
void MVPodcastDetailController::edit() {
    auto navigation = navigationController();
    if (!podcast_ || podcast_->podcastId <= 0 || !navigation)
        return;
    // The page's own object, which the list it came from holds too: the edit shows on both.
    auto editor = MVCreateOrEditPodcastController::initWithPodcast(podcast_);
    // Has to be set before the push, which is when the navigation controller reads it.
    editor->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(editor, true);
}

// Nothing is deleted until the second sheet is confirmed. If the page has gone by then, the tap
// does nothing.
void MVPodcastDetailController::confirmDelete() {
    auto confirm = QBActionSheetItem::itemNormalWithTitle(localized("确认"), [weak = weakFrom(this)] {
        auto self = weak.lock();
        if (!self)
            return;
        MVRequestWithHud::run(
            [&](auto done, auto failed) {
                MVTeacherPodcastManager::sharedInstance()->deletePodcastWithPodcastId(self->podcastId_, done, failed);
            },
            [weak] {
                // The toast appears even if the page was closed while the request ran; only
                // closing the page needs it to be there still.
                QBToast::showText(localized("删除成功"));
                if (auto self = weak.lock())
                    self->closeAfterDelete();
            });
    });
    confirm->setTextColor(MVPodcastPageStyle::kDestructive);
    QBActionSheetHelper::actionSheetWithTitle(localized("确认删除？"),
                                              {confirm, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}

// The first page of a navigation stack cannot be popped, so there the page is dismissed; deeper in
// the stack it is popped back to the one before.
void MVPodcastDetailController::closeAfterDelete() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    if (!stack.empty() && stack.front().get() == this)
        dismissSelf();
    else
        popSelf();
}

// The row calls this and unFollowAction only from its success callback, so a refused request is
// not counted.
void MVPodcastDetailController::followAction() {
    MVAnalyticsHelper::studentEvent("s_podcast_detail_page", "s_tag_关注老师");
}

void MVPodcastDetailController::unFollowAction() {
    MVAnalyticsHelper::studentEvent("s_podcast_detail_page", "s_tag_取消关注老师");
}

// ---- table: the podcast's row, then the thread's sections

long MVPodcastDetailController::numberOfSectionsInTableView(ui::TableView& tableView) {
    // With a thread of 2 sections the table has 3. Before the thread exists only the podcast's row
    // counts.
    return 1 + (reviewController_ ? reviewController_->numberOfSectionsInTableView(tableView) : 0);
}

long MVPodcastDetailController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    if (section == 0)
        return 1;
    // Section numbers are passed on as the table gives them, because the thread was told its first
    // section when it was installed.
    if (reviewController_ && reviewController_->isReviewSection(section))
        return reviewController_->numberOfRowsInSection(tableView, section);
    return 0;
}

std::shared_ptr<ui::TableViewCell> MVPodcastDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    ui::IndexPath indexPath) {
    // The same cell object is returned each time and not a reused one, because it carries the
    // podcast's state and its player look.
    if (indexPath.section == 0)
        return podcastDetailCell_;
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->cellForRowAtIndexPath(tableView, indexPath);
    // A plain cell for a section that belongs to neither part; heightForRowAtIndexPath gives it a
    // height of 0.
    return std::make_shared<MVTableViewCell>();
}

std::optional<double> MVPodcastDetailController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                         ui::IndexPath indexPath) {
    // This height is the one from the last setCellWithPodcast, so the row has to be filled before
    // the table is reloaded.
    if (indexPath.section == 0)
        return podcastDetailCell_ ? podcastDetailCell_->cellHeight() : 0.0;
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section))
        return reviewController_->heightForRowAtIndexPath(tableView, indexPath);
    return 0.0;
}

void MVPodcastDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    if (reviewController_ && reviewController_->isReviewSection(indexPath.section)) {
        reviewController_->didSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    // A tap outside the reviews, such as on the podcast's row, only closes the keyboard.
    view()->endEditing(true);
}
