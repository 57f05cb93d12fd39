/*
 * Runs a comment thread in the last sections of a table that belongs to a host screen, held
 * weakly. Enabling the header comes first, then its write button, then installation, which fixes
 * the section numbers and creates the compose bar and the loader; loading does nothing before
 * that. The table callbacks answer from the shared list model, while text and recordings from the
 * bar go through one posting method that takes along the current reply target. After a post or a
 * deletion the list is compared with a copy taken before the request, and the table is either
 * patched by one row or reloaded.
 */
#include "ReviewUI/MVReviewController.h"

#include "Interface/Base/MVCustomTableViewController.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/PageView/QBLTableViewOwner.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/WeakCall.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

using platform::localized;

// The controller has to live in a shared_ptr, because installing, filling cells and the callbacks
// use shared_from_this and weak_from_this. This factory provides that and registers the keyboard
// observer.
std::shared_ptr<MVReviewController>
MVReviewController::initWithReviewListModel(const std::shared_ptr<MVReviewListModel>& listModel,
                                            const std::shared_ptr<ui::ViewController>& viewController) {
    MV_CHECK_MAIN_LOOP();
    auto controller = std::make_shared<MVReviewController>();
    controller->listModel_ = listModel;
    controller->viewController_ = viewController;
    controller->observingKeyboard_ = true;
    std::weak_ptr<MVReviewController> weak = controller;
    // The observer is registered under the raw address, which the destructor uses to remove it.
    // The block holds a weak reference, so the registration does not keep the controller alive.
    platform::NotificationCenter::defaultCenter().addObserver(controller.get(), ui::kKeyboardWillHideNotification,
                                                              nullptr, [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock())
                                                                      self->systemKeyboardWillHide();
                                                              });
    return controller;
}

MVReviewController::~MVReviewController() {
    // A controller constructed without the factory never registered, so it has nothing to remove.
    if (observingKeyboard_)
        platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- settings

void MVReviewController::setEnableHeader(bool enable) {
    // Turning the header off drops the cell together with its tap block. A header made later
    // starts with the current count but no block, so the write button is set after the header is
    // enabled.
    MV_CHECK_MAIN_LOOP();
    enableHeader_ = enable;
    if (!enable) {
        reviewHeaderView_.reset();
        return;
    }
    // Enabling twice keeps the existing cell, and with it the tap block already set.
    if (!reviewHeaderView_) {
        reviewHeaderView_ = MVReviewHeaderTableViewCell::cell();
        reviewHeaderView_->setReviewCount(reviewCount_);
    }
}

void MVReviewController::setEnableHeaderPostReviewButton(bool enable) {
    MV_CHECK_MAIN_LOOP();
    enableHeaderPostReviewButton_ = enable;
    // The flag is stored even without a header cell.
    if (!reviewHeaderView_)
        return;
    if (!enable) {
        reviewHeaderView_->setPostReviewTappedBlock({});
        return;
    }
    // The controller owns the header cell, so a strong reference inside the cell's block would
    // form a cycle and neither would be freed.
    reviewHeaderView_->setPostReviewTappedBlock(platform::weakCall(weak_from_this(), &MVReviewController::startReview));
}

// The count is kept apart from the list's size: it is set from outside and moved by one after a
// post or a deletion.
void MVReviewController::setReviewCount(int64_t count) {
    MV_CHECK_MAIN_LOOP();
    reviewCount_ = count;
    if (reviewHeaderView_)
        reviewHeaderView_->setReviewCount(count);
}

// Items of another type are skipped, so an index into this result need not equal the table row,
// which counts every item of the list.
std::vector<std::shared_ptr<MVReviewModel>> MVReviewController::reviews() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVReviewModel>> reviews;
    if (!listModel_)
        return reviews;
    for (const auto& item : listModel_->list())
        if (auto review = std::dynamic_pointer_cast<MVReviewModel>(item))
            reviews.push_back(std::move(review));
    return reviews;
}

void MVReviewController::setReviewAddedBlock(ReviewBlock block) {
    MV_CHECK_MAIN_LOOP();
    reviewAddedBlock_ = std::move(block);
}

void MVReviewController::setReviewDeletedBlock(ReviewBlock block) {
    MV_CHECK_MAIN_LOOP();
    reviewDeletedBlock_ = std::move(block);
}

// ---- the host

std::shared_ptr<ui::View> MVReviewController::view() const {
    MV_CHECK_MAIN_LOOP();
    auto host = viewController_.lock();
    return host ? host->view() : nullptr;
}

std::shared_ptr<ui::TableView> MVReviewController::tableView() {
    MV_CHECK_MAIN_LOOP();
    // The table is cached weakly. Once it has gone, or if none was found, the next call searches
    // the host again.
    if (auto table = tableView_.lock())
        return table;
    auto host = viewController_.lock();
    std::shared_ptr<ui::TableView> table;
    // The first matching kind of host wins. A host that has gone makes each cast yield null, and
    // so the result is null too.
    if (auto* screen = dynamic_cast<MVCustomTableViewController*>(host.get()))
        table = screen->tableView();
    else if (auto* owner = dynamic_cast<QBLTableViewOwner*>(host.get()))
        table = owner->tableView();
    else if (auto* scroller = dynamic_cast<MVReviewScrollViewOwner*>(host.get()))
        table = std::dynamic_pointer_cast<ui::TableView>(scroller->scrollView());
    tableView_ = table;
    return table;
}

void MVReviewController::installReviewAtSection(long section) {
    MV_CHECK_MAIN_LOOP();
    installReviewWithPlaceHolderBar(nullptr, section);
}

void MVReviewController::installReviewWithPlaceHolderBar(const std::shared_ptr<ui::View>& placeHolderBar,
                                                         long section) {
    MV_CHECK_MAIN_LOOP();
    // A second installation is ignored, so the section numbers, bar and loader of the first stay
    // in force.
    if (installed_)
        return;
    installed_ = true;
    placeHolderBar_ = placeHolderBar;
    installedWithPlaceHolderBar_ = placeHolderBar != nullptr;
    // The header takes the given section and the comments the one after it: with section 2, the
    // header is section 2 and the comments are section 3. Without a header the comments are
    // section 2.
    section_ = reviewHeaderView_ ? section + 1 : section;

    // A host already gone gets no bar; everything that uses it asks first.
    if (auto hostView = view()) {
        composeReviewBar_ = MVReviewComposeBarView::viewFromXibWithSuperView(hostView);
        composeReviewBar_->setDelegate(shared_from_this());
        composeReviewBar_->setDisableTouchViewWhenAsFirstResponder(false);
        // With a placeholder bar the compose bar stays hidden until startReview swaps the two.
        composeReviewBar_->setHidden(installedWithPlaceHolderBar_);
    }
    auto table = tableView();
    // A compose bar that is visible from the start needs room below the last row at once. With a
    // placeholder bar the host's inset is left alone until composing starts.
    if (!installedWithPlaceHolderBar_ && table) {
        auto inset = table->contentInset();
        inset.bottom = kComposeInset;
        table->setContentInset(inset);
    }

    loadHelper_ = MVLoadHelper::initWithDelegate(nullptr, listModel_);
    // The controller owns the loader, so the block holds it weakly. A false result tells the
    // loader that the rows were not inserted.
    loadHelper_->setNextPageInserter([weak = weak_from_this()](size_t from, size_t to) {
        auto self = weak.lock();
        return self && self->insertNextPage(from, to);
    });
    // Without a table the loader still exists, so loadReviewList can fetch, but there is nothing
    // to scroll or to register cells with.
    if (!table)
        return;
    loadHelper_->addLoadMoreWithScrollView(table);
    table->registerNibForCellReuseIdentifier([] { return ui::View::create<MVReviewCell>(); }, kCellIdentifier);
}

void MVReviewController::loadReviewList() {
    MV_CHECK_MAIN_LOOP();
    if (loadHelper_)
        loadHelper_->loadAtFirst();
}

// ---- sections

bool MVReviewController::dropsHeaderWithComments() const {
    // Without the write button the header stands only above comments.
    return reviewHeaderView_ && !enableHeaderPostReviewButton_;
}

// Covers both sections of the thread, so a host can decide which of its table callbacks to pass on
// here.
bool MVReviewController::isReviewSection(long section) const {
    MV_CHECK_MAIN_LOOP();
    return section == section_ || (enableHeader_ && section == section_ - 1);
}

bool MVReviewController::isReviewHeaderSection(long section) const {
    MV_CHECK_MAIN_LOOP();
    return reviewHeaderView_ && section == section_ - 1;
}

// Counts the thread's own sections, not the host's. Comments under a header give 2; an empty list
// gives 1 when the header has its write button, else 0. applyCountChange repeats this rule for any
// row count, so the two must change together.
long MVReviewController::numberOfSectionsInTableView(ui::TableView& /*tableView*/) const {
    MV_CHECK_MAIN_LOOP();
    const bool comments = listModel_ && !listModel_->list().empty();
    if (!reviewHeaderView_)
        return comments ? 1 : 0;
    if (comments)
        return 2;
    return enableHeaderPostReviewButton_ ? 1 : 0;
}

// Any section other than the header's is taken for the comments, so callers pass only sections of
// the thread.
long MVReviewController::numberOfRowsInSection(ui::TableView& /*tableView*/, long section) const {
    MV_CHECK_MAIN_LOOP();
    if (isReviewHeaderSection(section))
        return 1;
    return listModel_ ? static_cast<long>(listModel_->list().size()) : 0;
}

// Null stands for a row outside the list as well as for an item that is not a comment. The sign is
// tested before the cast, which would turn a negative row into a huge index.
std::shared_ptr<MVReviewModel> MVReviewController::reviewAt(long row) const {
    if (!listModel_ || row < 0 || static_cast<size_t>(row) >= listModel_->list().size())
        return nullptr;
    return std::dynamic_pointer_cast<MVReviewModel>(listModel_->list()[static_cast<size_t>(row)]);
}

std::shared_ptr<ui::TableViewCell> MVReviewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                             ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (isReviewHeaderSection(indexPath.section)) {
        reviewHeaderView_->setReviewCount(reviewCount_);
        return reviewHeaderView_;
    }
    auto review = reviewAt(indexPath.row);
    // A row the list no longer has (it changed behind the table) stays empty until the next reload.
    if (!review)
        return nullptr;
    auto cell = std::dynamic_pointer_cast<MVReviewCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    // Covers both an empty reuse queue and a queued cell of another type.
    if (!cell)
        cell = ui::View::create<MVReviewCell>();
    cell->setCellWithReview(review, shared_from_this());
    return cell;
}

// Heights are cached by comment address and screen width. The cache changes inside this const
// method, which is one more reason to stay on the main loop.
double MVReviewController::heightForRowAtIndexPath(ui::TableView& /*tableView*/, ui::IndexPath indexPath) const {
    MV_CHECK_MAIN_LOOP();
    if (isReviewHeaderSection(indexPath.section))
        return MVReviewHeaderTableViewCell::cellHeight();
    // Asked for every row at each reload: looked up without touching the comments' reference counts.
    static const std::vector<std::shared_ptr<QBModel>> kNone;
    const auto& list = listModel_ ? listModel_->list() : kNone;
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= list.size())
        return 0;
    const auto& item = list[static_cast<size_t>(indexPath.row)];
    const auto* review = dynamic_cast<const MVReviewModel*>(item.get());
    if (!review)
        return 0;
    // The width is part of the match, so after a rotation each comment is measured again and its
    // entry overwritten.
    const double screenWidth = ui::Screen::main().size().width;
    auto found = measuredHeights_.find(review);
    // The address may be a deleted comment's, taken again by a new one: the weak reference keeps the old one's
    // owner, which tells them apart.
    if (found != measuredHeights_.end() && !found->second.review.owner_before(item) &&
        !item.owner_before(found->second.review) && found->second.screenWidth == screenWidth)
        return found->second.height;
    // Sweeps out entries of freed comments once the cache has outgrown the list: with 20 comments,
    // when it holds more than 104 entries (2 * 20 + 64). Entries of living comments stay.
    if (measuredHeights_.size() > 2 * list.size() + 64)
        std::erase_if(measuredHeights_, [](const auto& entry) { return entry.second.review.expired(); });
    const double height = MVReviewCell::cellHeightWithReview(*review);
    // The static cast is valid because the dynamic cast above succeeded. Assigning also replaces a
    // stale entry left at a reused address.
    measuredHeights_[review] = MeasuredHeight{std::static_pointer_cast<MVReviewModel>(item), screenWidth, height};
    return height;
}

void MVReviewController::didSelectRowAtIndexPath(ui::TableView& /*tableView*/, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    if (indexPath.section == section_) {
        auto review = reviewAt(indexPath.row);
        if (!review)
            return;
        // The target is set before the bar takes the focus, because frameChanged scrolls to the
        // selected row only when a target is present.
        setReplyUser(review->sendUser);
        startReview();
        return;
    }
    // A tap on the header closes a visible bar. A bar installed without a placeholder is never
    // hidden here, so for it this just gives up the focus.
    if (isReviewHeaderSection(indexPath.section) && composeReviewBar_ && !composeReviewBar_->isHidden())
        endReview();
}

// ---- composing

bool MVReviewController::isComposing() const {
    MV_CHECK_MAIN_LOOP();
    return composeReviewBar_ && !composeReviewBar_->isHidden() && composeReviewBar_->isFirstResponder();
}

void MVReviewController::startReview() {
    MV_CHECK_MAIN_LOOP();
    if (!composeReviewBar_)
        return;
    // A second start while composing keeps what the first remembered: the bar is hidden by then.
    if (installedWithPlaceHolderBar_ && !hasChangedPlaceHolder_) {
        hasChangedPlaceHolder_ = true;
        auto bar = placeHolderBar_.lock();
        // A placeholder bar that has gone counts as hidden; endReview then finds nothing to show
        // again.
        oldPlaceHolderHidden_ = bar ? bar->isHidden() : true;
        if (bar)
            bar->setHidden(true);
        // The inset is remembered, in whole points, before the compose inset replaces it. Doing
        // this twice would store the compose inset as the old one, which the flag above prevents.
        if (auto table = tableView()) {
            auto inset = table->contentInset();
            oldEdgeInsetBottom_ = static_cast<int64_t>(inset.bottom);
            inset.bottom = kComposeInset;
            table->setContentInset(inset);
        }
    }
    composeReviewBar_->setHidden(false);
    composeReviewBar_->becomeFirstResponder();
}

void MVReviewController::endReview() {
    MV_CHECK_MAIN_LOOP();
    if (!composeReviewBar_)
        return;
    // Restores only what startReview changed. Clearing the flag makes a repeated call harmless: it
    // just gives up the focus again.
    if (installedWithPlaceHolderBar_ && hasChangedPlaceHolder_) {
        hasChangedPlaceHolder_ = false;
        if (auto bar = placeHolderBar_.lock())
            bar->setHidden(oldPlaceHolderHidden_);
        composeReviewBar_->setHidden(true);
        if (auto table = tableView()) {
            auto inset = table->contentInset();
            inset.bottom = static_cast<double>(oldEdgeInsetBottom_);
            table->setContentInset(inset);
        }
    }
    // The keyboard going down clears the reply target when nothing was typed.
    composeReviewBar_->resignFirstResponder();
}

// Without a user the name is filled in as empty, and a comment posted then carries the reply id 0.
void MVReviewController::setReplyUser(const std::shared_ptr<MVUserModel>& user) {
    replyUser_ = user;
    if (composeReviewBar_)
        composeReviewBar_->setPlaceholder(
            platform::fillPlaceholders(localized("回复%@"), {user ? user->nickname() : std::string()}));
}

void MVReviewController::clearReplyUser() {
    replyUser_.reset();
    // The hint goes with the target, also in voice mode, where no keyboard hides after a post.
    if (composeReviewBar_)
        composeReviewBar_->setPlaceholder("");
}

// Typed text keeps its target, so lowering the keyboard halfway through a reply and coming back
// still answers the same person.
void MVReviewController::systemKeyboardWillHide() {
    if (composeReviewBar_ && composeReviewBar_->text().empty())
        clearReplyUser();
}

void MVReviewController::replayCancelled() {
    MV_CHECK_MAIN_LOOP();
    clearReplyUser();
}

void MVReviewController::frameChanged(const ui::Rect& frame) {
    MV_CHECK_MAIN_LOOP();
    // With a placeholder bar the insets belong to startReview and endReview; writing them here
    // would undo what those two set.
    if (installedWithPlaceHolderBar_)
        return;
    auto table = tableView();
    if (!table)
        return;
    // The part of the table covered from the bar's top edge down, which assumes that the table and
    // the bar share coordinates. A table 600 high with the bar's top at 250 gives 350; the content
    // gets kIndicatorGap on top of that.
    const double bottom = table->bounds().height() - frame.minY();
    table->setScrollIndicatorInsets({kTopInset, 0, bottom, 0});
    table->setContentInset({kTopInset, 0, bottom + kIndicatorGap, 0});
    // Keeps the comment being answered in view above the bar as the bar moves.
    if (replyUser_)
        table->scrollToNearestSelectedRow(ui::TableViewScrollPosition::Bottom, true);
}

// ---- posting and deleting

int64_t MVReviewController::wholeSeconds(double audioDuration) {
    // Fractions are cut off, so 3.9 becomes 3. Infinite, undefined, zero and negative lengths
    // become 0, since converting a non-finite double to an integer is undefined.
    if (!std::isfinite(audioDuration) || audioDuration <= 0)
        return 0;
    // Far beyond any recording; keeps the conversion defined.
    constexpr double kLongest = 1e15;
    return static_cast<int64_t>(std::trunc(std::min(audioDuration, kLongest)));
}

int64_t MVReviewController::countMovedBy(int64_t count, int step) {
    // Only the sign of the step matters: a step of 5 still adds 1. At either end of the range the
    // count stays put, because signed overflow is undefined.
    if (step > 0)
        return count == std::numeric_limits<int64_t>::max() ? count : count + 1;
    if (step < 0)
        return count == std::numeric_limits<int64_t>::min() ? count : count - 1;
    return count;
}

void MVReviewController::submitWithText(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    // Text and recordings share one posting path; the half that is not used goes in empty.
    creatReviewWithText(text, "", 0);
}

void MVReviewController::finishRecordWithAudioPath(const std::string& audioPath, double audioDuration) {
    MV_CHECK_MAIN_LOOP();
    creatReviewWithText("", audioPath, wholeSeconds(audioDuration));
}

// Called when the list already has its new content. The change is animated only if one row
// explains it and the table still shows the earlier state; otherwise a reload brings table and
// list together.
void MVReviewController::applyCountChange(long rowsBefore, long rowsAfter, long changedRow, bool onlyThatRow) {
    auto table = tableView();
    if (!table)
        return;
    auto sectionsFor = [this](long rows) -> long {
        if (!reviewHeaderView_)
            return rows > 0 ? 1 : 0;
        return rows > 0 ? 2 : (enableHeaderPostReviewButton_ ? 1 : 0);
    };
    // The thread's first section, which equals the number of host sections before it. With a
    // header and section_ 3 the base is 2, so a table of 4 sections shows 2 of the thread. This
    // relies on the thread coming last in the table.
    const long base = reviewHeaderView_ ? section_ - 1 : section_;
    const long shownSections = table->numberOfSections() - base;
    // With no rows before, the comments section did not exist, so its row count is not asked for.
    // The section count is compared first for the same reason.
    const bool explained = onlyThatRow && std::abs(rowsAfter - rowsBefore) == 1 &&
                           shownSections == sectionsFor(rowsBefore) &&
                           (rowsBefore == 0 || table->numberOfRowsInSection(section_) == rowsBefore);
    if (!explained) {
        table->reloadData();
        return;
    }
    std::set<long> sections{section_};
    // A header without the write button appears with the first comment and leaves with the last,
    // so its section moves together with that of the comments.
    if (dropsHeaderWithComments())
        sections.insert(section_ - 1);
    try {
        table->beginUpdates();
        if (rowsAfter > rowsBefore) {
            // The first comment brings its whole section, and the row comes with it; a row cannot
            // go into a section the table does not have yet.
            if (rowsAfter == 1)
                table->insertSections(sections, ui::TableViewRowAnimation::Fade);
            else
                table->insertRowsAtIndexPaths({{section_, 0}}, ui::TableViewRowAnimation::Fade);
        } else if (rowsAfter == 0) {
            // Likewise the last comment takes its section away instead of leaving an empty one.
            table->deleteSections(sections, ui::TableViewRowAnimation::Fade);
        } else {
            table->deleteRowsAtIndexPaths({{section_, changedRow}}, ui::TableViewRowAnimation::Fade);
        }
        table->endUpdates();
    } catch (const ui::TableViewInconsistencyError& error) {
        // The table has reloaded from the thread already.
        spdlog::warn("comment thread: {}", error.what());
    }
}

// Adds rows from up to but not including to, so a second page of 20 is 20 to 40. False means that
// nothing was inserted.
bool MVReviewController::insertNextPage(size_t from, size_t to) {
    auto table = tableView();
    // The first comments bring the thread's sections: the table reloads.
    if (!table || from == 0 || to <= from)
        return false;
    // The table must show exactly the rows before the page, or the new indexes would not fit. The
    // section is checked before its rows are counted.
    if (table->numberOfSections() <= section_ || table->numberOfRowsInSection(section_) != static_cast<long>(from))
        return false;
    std::vector<ui::IndexPath> rows;
    rows.reserve(to - from);
    for (size_t row = from; row < to; ++row)
        rows.push_back(ui::IndexPath::forRow(static_cast<long>(row), section_));
    try {
        table->insertRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
    } catch (const ui::TableViewInconsistencyError& error) {
        // The table has reloaded from the thread already.
        spdlog::warn("comment thread: {}", error.what());
    }
    // Also true after the caught error, because the table has then reloaded and shows the page
    // already.
    return true;
}

void MVReviewController::creatReviewWithText(const std::string& text, const std::string& audioPath,
                                             int64_t audioDuration) {
    if (!listModel_)
        return;
    // The target is fixed at the moment of posting. A tap on another comment during the request
    // changes replyUser_ but not whom this comment answers.
    auto replied = replyUser_;
    const int64_t replyUserId = replied ? replied->mid : 0;
    QBHub::showHubOnWindow();
    // What the table shows now; a page that lands before the answer changes it, and the table then reloads.
    auto shownBefore = listModel_->list();
    // The request does not keep the controller alive; both answers check whether it still exists.
    auto weak = weak_from_this();
    listModel_->createReviewWithReplyUserId(
        replyUserId, text, audioPath, audioDuration,
        [weak, shownBefore = std::move(shownBefore)] {
            // The overlay covers the window: it goes even when the host has gone meanwhile.
            QBHub::hideHud();
            auto self = weak.lock();
            if (!self)
                return;
            QBToast::showText(localized("评论成功"));
            const auto& list = self->listModel_->list();
            // The list puts the new comment first; a reply without the comment leaves the list to its next first
            // page.
            const bool added =
                !list.empty() && std::find(shownBefore.begin(), shownBefore.end(), list.front()) == shownBefore.end();
            // Null when the list did not take the comment in, so the added block has to cope with
            // null.
            auto review = added ? self->reviewAt(0) : nullptr;
            // True for C, B, A turning into D, C, B, A. The earlier tests protect the comparison:
            // added means the list is not empty, and the matching size keeps it from reading past
            // the old list.
            const bool onlyThat = added && list.size() == shownBefore.size() + 1 &&
                                  std::equal(list.begin() + 1, list.end(), shownBefore.begin());
            self->setReviewCount(countMovedBy(self->reviewCount_, 1));
            // The block is copied before the call, so it may replace itself while running. It runs
            // before the table is updated.
            if (auto block = self->reviewAddedBlock_)
                block(review);
            self->applyCountChange(static_cast<long>(shownBefore.size()), static_cast<long>(list.size()), 0, onlyThat);
            // The list fetches its first page again on its own; the loader's fetch reloads the table with it.
            if (!onlyThat)
                self->loadReviewList();
            // The comments section can be absent when the list took nothing in, so it is checked
            // before its rows are counted and the scroll is made.
            if (auto table = self->tableView();
                table && table->numberOfSections() > self->section_ && table->numberOfRowsInSection(self->section_) > 0)
                table->scrollToRowAtIndexPath({self->section_, 0}, ui::TableViewScrollPosition::Top, true);
            // Cleared outright, since the keyboard's hiding keeps the target if something was
            // typed during the request.
            self->clearReplyUser();
            self->endReview();
        },
        MVRequestWithHud::failure([weak, text, replied](const QBError&) {
            auto self = weak.lock();
            if (!self)
                return;
            auto bar = self->composeReviewBar_;
            // Nothing typed since: the comment and whom it answered come back, so nothing is lost.
            if (!bar || !bar->text().empty())
                return;
            // A failed recording has no text to put back; for it only the reply target returns.
            if (!text.empty()) {
                // If composing was ended during the request, the bar is hidden again and has to be
                // shown for the returned text to be seen.
                if (self->installedWithPlaceHolderBar_ && !self->hasChangedPlaceHolder_)
                    self->startReview();
                bar->setText(text);
            }
            // A target chosen during the request takes precedence over the earlier one.
            if (!self->replyUser_ && replied)
                self->setReplyUser(replied);
        }));
}

void MVReviewController::deleteAtReviewCell(MVReviewCell& cell) {
    MV_CHECK_MAIN_LOOP();
    auto table = tableView();
    auto review = cell.review();
    if (!table || !review || !listModel_)
        return;
    // A cell the table does not currently place has no index path, and then nothing is deleted.
    auto indexPath = table->indexPathForCell(cell);
    if (!indexPath || indexPath->section != section_)
        return;
    // The row must still hold the cell's comment; else the comment is looked up where the list has it now.
    long row = indexPath->row;
    // Comments are compared by identity, not by content, so two with the same text are never
    // confused.
    if (reviewAt(row) != review) {
        row = -1;
        const auto& list = listModel_->list();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == review)
                row = static_cast<long>(i);
        if (row < 0)
            return;
    }
    // Taken before the request so that the answer can tell whether anything besides this row has
    // changed.
    auto shownBefore = listModel_->list();
    auto weak = weak_from_this();
    MVRequestWithHud::run(
        [&](auto done, auto failed) { listModel_->deleteReviewAtIndex(static_cast<size_t>(row), done, failed); },
        [weak, review, shownBefore = std::move(shownBefore), row] {
            auto self = weak.lock();
            if (!self)
                return;
            QBToast::showText(localized("删除成功"));
            self->setReviewCount(countMovedBy(self->reviewCount_, -1));
            if (auto block = self->reviewDeletedBlock_)
                block(review);
            // Only the row that went, when nothing else changed since the table last showed the list.
            auto expected = shownBefore;
            // With C, B, A and row 1 the expected list is C, A. The row is in range because it was
            // found in the same list the copy was made from. Any other outcome makes
            // applyCountChange reload.
            expected.erase(expected.begin() + row);
            const auto& list = self->listModel_->list();
            self->applyCountChange(static_cast<long>(shownBefore.size()), static_cast<long>(list.size()), row,
                                   list == expected);
        });
}
