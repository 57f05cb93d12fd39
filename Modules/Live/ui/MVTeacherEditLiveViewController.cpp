/*
 * Runs the edit form for one live, from filling the rows to sending the update. viewDidLoad sets
 * up the bar and keyboard observers, then the table, whose fields are filled from live_. A picked
 * cover waits in coverImage_, and its being non-null is what marks a new cover. The back path
 * (popSelf) and the done button (onOk) both consult isUnchanged, and both end in popNow, which
 * really closes the screen.
 */
#include "LiveUI/MVTeacherEditLiveViewController.h"

#include "LiveUI/MVLiveTexts.h"
#include "LiveUI/MVTeacherCreateLiveViewController.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cmath>

namespace {

using live_ui::text;

// Picks between two fixed heights by device, so the title row gets 44 on a phone and 60 on a pad.
double editRowHeight(double phone, double pad) {
    return ui::Screen::main().isPad() ? pad : phone;
}

} // namespace

// A null live is accepted: the form then shows empty fields, popSelf closes without asking, and
// onOk does nothing beyond ending the editing.
std::shared_ptr<MVTeacherEditLiveViewController>
MVTeacherEditLiveViewController::initWithLive(const std::shared_ptr<MVLiveModel>& live) {
    auto screen = std::make_shared<MVTeacherEditLiveViewController>();
    screen->live_ = live;
    return screen;
}

// The title is checked first, so when both checks fail only the title's message is returned. A
// title that is empty after trimming fails; the brief is counted as typed.
std::optional<std::string> MVTeacherEditLiveViewController::firstFailure(const std::string& title,
                                                                         const std::string& brief) {
    if (live_ui::trimmedText(title).empty())
        return text("请添加标题");
    // The limit itself still fails: a brief must count more than kBriefTooShortUnits to pass.
    if (countWord(brief) <= MVTeacherCreateLiveViewController::kBriefTooShortUnits)
        return text("简介不能少于80字或160字母");
    return std::nullopt;
}

// A missing title or brief in the live counts as an empty string, so an untouched empty field is
// no change. The cover is judged by the flag alone, so picking the same picture again counts as a
// change.
bool MVTeacherEditLiveViewController::isUnchanged(const MVLiveModel& live, const std::string& title,
                                                  const std::string& brief, bool hasNewCover) {
    return live_ui::trimmedText(title) == live.title.value_or("") && brief == live.brief.value_or("") && !hasNewCover;
}

MVTeacherEditLiveViewController::~MVTeacherEditLiveViewController() = default;

void MVTeacherEditLiveViewController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    buildUI();
    buildTableView();
}

void MVTeacherEditLiveViewController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(text("编辑直播信息"));
    // The handler holds the form only weakly; a strong reference here would form a cycle, since
    // the form's own navigation item keeps the button.
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        *this, text("完成"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), [](MVTeacherEditLiveViewController& self) { self.onOk(); }));
    view()->setBackgroundColor(ui::Color::whiteColor());
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakFrom(this);
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVTeacherEditLiveViewController& self, const platform::Notification& note) {
            self.keyboardWillShow(note);
        }));
    keyboardHideToken_ =
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                           platform::weakCall(weak, [](MVTeacherEditLiveViewController& self,
                                                       const platform::Notification&) { self.keyboardWillHide(); }));
}

// The order matters: the cover button's frame needs titleWidth_, which can only be computed once
// all three rows exist, and the sections are set after the cells are stored and filled.
void MVTeacherEditLiveViewController::buildTableView() {
    auto& table = *tableView();
    table.setBackgroundColor(ui::Color::whiteColor());
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    auto titleRow = live_ui::makeFormRow(text("标题"), editRowHeight(44, 60));
    auto briefRow = live_ui::makeFormRow(text("简介_course_title"), editRowHeight(100, 140));
    auto coverRow = live_ui::makeFormRow(text("封面"), editRowHeight(108, 150));
    titleCellTextField_ = ui::View::create<ui::TextField>();
    titleCellTextField_->setPlaceholder(text("好标题可以吸引更多粉丝"));
    titleCellTextField_->setFont(ui::Font::systemFontOfSize(15));
    live_ui::addFormInput(titleRow, titleCellTextField_, 0);
    briefCellTextView_ = ui::View::create<MVLiveBriefTextView>();
    briefCellTextView_->setFont(ui::Font::systemFontOfSize(15));
    briefCellTextView_->setTextContainerInset({0, 0, 0, 0});
    briefCellTextView_->setPlaceholder(text("写点有吸引力的简介吧..."));
    briefCellTextView_->setDelegate(briefCellTextView_);
    live_ui::addFormInput(briefRow, briefCellTextView_, 12);

    // Leaves 12 points above and below the cover: a cell height of 108 gives 84, one of 150 gives
    // 126.
    const double coverHeight = coverRow.cell->cellHeight() - 24;
    bnCover_ = ui::View::create<ui::Button>();
    bnCover_->setBackgroundColor(MVPalette::kSectionBackground);
    bnCover_->addAction(platform::weakCall(weakFrom(this), [](MVTeacherEditLiveViewController& self, ui::Control&,
                                                              const ui::Event*) { self.onCover(); }),
                        ui::ControlEventTouchUpInside);
    // The width follows the 375:160 shape of the cover, rounded up: 84 * 375 / 160 = 196.875
    // becomes 197.
    coverImageView_ = ui::View::create<MVImageView>(ui::Rect{0, 0, std::ceil(coverHeight * 375 / 160), coverHeight});
    coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    coverImageView_->setClipsToBounds(true);
    // The image view covers the whole button, so it must not take touches or onCover would not be
    // reached.
    coverImageView_->setUserInteractionEnabled(false);
    bnCover_->addSubview(coverImageView_);
    coverRow.cell->contentView()->addSubview(bnCover_);
    titleWidth_ = live_ui::setFormTitleWidth({titleRow, briefRow, coverRow});
    // Starts where the inputs' column does, after the shared title width and gap, and has the
    // image view's size so that the picture fills the button.
    bnCover_->setFrame({live_ui::kFormTitleLeft + titleWidth_ + live_ui::kFormGap, 12,
                        std::ceil(coverHeight * 375 / 160), coverHeight});

    editTitleCell_ = titleRow.cell;
    editBriefCell_ = briefRow.cell;
    editCoverCell_ = coverRow.cell;
    if (live_) {
        titleCellTextField_->setText(live_->title.value_or(""));
        briefCellTextView_->setText(live_->brief.value_or(""));
        // The text was set from code rather than typed, so the placeholder is brought in line with
        // it explicitly.
        briefCellTextView_->updatePlaceholder();
        coverImageView_->setImageUrl(live_->coverURLString);
    }
    setSections(
        {{editTitleCell_}, {live_ui::formGapRow()}, {editBriefCell_}, {live_ui::formGapRow()}, {editCoverCell_}});
    table.reloadData();
}

// With the swipe-back gesture off, the form cannot be swiped away past the question that popSelf
// asks about unsaved edits.
void MVTeacherEditLiveViewController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void MVTeacherEditLiveViewController::viewWillDisappear(bool animated) {
    MVStaticTableViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

// The recognizer belongs to the navigation controller and not to this screen, so what
// viewDidAppear switched off is switched on again here while a navigation controller is still
// reachable.
void MVTeacherEditLiveViewController::viewDidDisappear(bool animated) {
    MVStaticTableViewController::viewDidDisappear(animated);
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(true);
}

// Calls the base class's popSelf by name; going through this class's override would ask the
// question again instead of closing.
void MVTeacherEditLiveViewController::popNow() {
    MVStaticTableViewController::popSelf();
}

void MVTeacherEditLiveViewController::popSelf() {
    view()->endEditing(true);
    if (!live_ ||
        isUnchanged(*live_, titleCellTextField_->text(), briefCellTextView_->text(), coverImage_ != nullptr)) {
        popNow();
        return;
    }
    auto weak = weakFrom(this);
    // Cancel has no handler, so the form stays with its edits; confirming runs popNow, if the form
    // still exists by then.
    MVAlertViewHelper::alertViewWithTitle(text("确定放弃编辑？"), "", text("取消"), text("确定"), nullptr,
                                          platform::weakCall(weak, &MVTeacherEditLiveViewController::popNow));
}

void MVTeacherEditLiveViewController::onCover() {
    view()->endEditing(true);
    const double width = ui::Screen::main().size().width;
    // The crop is as wide as the screen, and its height is that width times kCoverWidthRatio,
    // rounded up.
    MVUtilsScreen::pickPhotoWithCustomSize(
        {width, std::ceil(width * MVTeacherCreateLiveViewController::kCoverWidthRatio)},
        platform::weakCall(weakFrom(this), [](MVTeacherEditLiveViewController& self,
                                              const ui::ImageRef& image) { self.setCoverImage(image); }),
        nullptr);
}

// A null image is ignored, so an earlier pick survives. The image is stored even when the cover
// view has not been built yet.
void MVTeacherEditLiveViewController::setCoverImage(const ui::ImageRef& image) {
    if (!image)
        return;
    coverImage_ = image;
    if (coverImageView_)
        coverImageView_->setImage(image);
}

// Validation comes before the unchanged test, so an untouched live whose brief is too short shows
// the message instead of closing.
void MVTeacherEditLiveViewController::onOk() {
    view()->endEditing(true);
    if (!live_)
        return;
    const std::string title = live_ui::trimmedText(titleCellTextField_->text());
    const std::string brief = briefCellTextView_->text();
    if (auto failure = firstFailure(title, brief)) {
        QBToast::showText(*failure);
        return;
    }
    if (isUnchanged(*live_, title, brief, coverImage_ != nullptr)) {
        popNow();
        return;
    }
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            // The current cover URL goes along with coverImage_, which is null when no new cover
            // was picked. This lambda captures the local title and brief by reference, so it may
            // only run while onOk is still on the stack.
            MVLiveModel::updateLiveModelWithLiveId(live_->liveId, title, brief, coverImage_,
                                                   live_->coverURLString.value_or(""), done, failed);
        },
        [weak](const std::shared_ptr<MVLiveModel>& live) {
            // The lock keeps the form alive until the callback ends, even if the success block
            // drops the opener's last reference to it.
            auto self = weak.lock();
            if (!self)
                return;
            // The opener gets the updated live before the form closes.
            if (self->editLiveSuccessBlock_)
                self->editLiveSuccessBlock_(live);
            self->popNow();
        });
}

void MVTeacherEditLiveViewController::keyboardWillShow(const platform::Notification& notification) {
    // isViewLoaded is asked first, so a keyboard notification that arrives early does not touch a
    // view that is not there yet.
    if (isViewLoaded() && tableView())
        live_ui::formKeyboardWillShow(*view(), *tableView(), notification);
}

void MVTeacherEditLiveViewController::keyboardWillHide() {
    if (isViewLoaded() && tableView())
        live_ui::formKeyboardWillHide(*tableView());
}
