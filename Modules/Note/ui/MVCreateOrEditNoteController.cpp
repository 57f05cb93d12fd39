/*
 * Lets the user write a new note, edit a draft or change a published note. The note held by the
 * screen decides which of these it is, and with it the title, the bar button and the request sent.
 * Input lives in the title, text and photo views and is read back from them when needed, so the
 * note itself is not written to here. Sending and saving pass through checkedTitle to
 * MVMyNoteManager. popSelf asks about unsaved input, while popNow leaves at once and is used after
 * a finished save or a deliberate discard.
 */
#include "NoteUI/MVCreateOrEditNoteController.h"

#include "NoteUI/MVNoteStyle.h"
#include "NoteUI/MVNoteTexts.h"

#include "Note/MVMyNoteManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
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
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>

using platform::localized;

namespace {

constexpr double kNoteFieldLeft = 15;
// Height of the photo row until the picker reports its own through
// pohtoPickerViewHeightDidChanged.
constexpr double kNotePhotosStart = 100;

bool noteEditorOnPad() {
    return ui::Screen::main().isPad();
}

// Cuts ASCII blanks from both ends and keeps those inside: for " a b " first is 1 and last is 3,
// so 3 characters remain, "a b". The early return is needed because substr throws when it starts
// at npos. Other blanks, such as the full-width space, count as text.
std::string noteTrimmed(const std::string& text) {
    constexpr const char* kBlank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// The cell gets its frame before the content view copies the bounds. buildRows reads the height
// set here again to size the field inside the row.
std::shared_ptr<MVTableViewCell> noteEditorRow(double height) {
    auto cell = std::make_shared<MVTableViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->contentView()->setFrame(cell->bounds());
    cell->setCellHeight(height);
    cell->setEnableHighlighted(false);
    return cell;
}

void editEvent(const char* tag) {
    MVAnalyticsHelper::studentEvent(MVCreateOrEditNoteController::kEditEvent, std::string(tag));
}

} // namespace

// ---- text area

MVNoteTextView::MVNoteTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVNoteStyle::kPlaceholder);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(15));
    placeholderLabel_->setNumberOfLines(0);
    // The label lies on top of the text area, so it must let touches through or a tap on it would
    // not start typing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
}

void MVNoteTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

void MVNoteTextView::updatePlaceholder() {
    // Shown only while there is no text and a placeholder has been set. Call it after setting the
    // text from code, as buildRows does.
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVNoteTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    // Where the first typed character would stand.
    constexpr double kTextPadding = 5;
    // Leaves 5 points on each side, so a width of 345 gives 335. The lower bound matters before
    // layout: a width of 0 would otherwise give -10.
    placeholderLabel_->setFrame({kTextPadding, 0, std::max(0.0, bounds().size.width - 2 * kTextPadding), 20});
    updatePlaceholder();
}

void MVNoteTextView::textViewDidChange(ui::TextView&) {
    // Reached because buildRows makes the view its own delegate; giving it another delegate would
    // stop the placeholder from following the typing.
    updatePlaceholder();
}

// ---- editor

std::shared_ptr<MVCreateOrEditNoteController>
MVCreateOrEditNoteController::initWithNote(std::shared_ptr<MVNoteModel> note) {
    auto screen = std::make_shared<MVCreateOrEditNoteController>();
    // A null note means a new one. The note is shared, not copied, so hasChanges compares the
    // input with the values it holds at that moment.
    screen->note_ = std::move(note);
    return screen;
}

MVCreateOrEditNoteController::~MVCreateOrEditNoteController() = default;

void MVCreateOrEditNoteController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    view()->setBackgroundColor(MVNoteStyle::kEditorBackground);
    // The rows must exist before the reload at the end, which shows them.
    buildRows();

    std::string title = "写笔记";
    if (note_)
        title = isPublished() ? "编辑笔记" : "编辑草稿";
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized(title));
    // The bar button's handlers hold the screen weakly, so the screen's own button does not keep
    // it alive.
    auto weak = weakFrom(this);
    if (isPublished())
        UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
            *this, localized("保存"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
            platform::weakCall(weak, [](MVCreateOrEditNoteController& self) { self.onUpdate(); }));
    else
        UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
            *this, localized("发布"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
            platform::weakCall(weak, [](MVCreateOrEditNoteController& self) { self.onCreate(); }));
    // Recorded for an existing draft only, neither for a new note nor for a published one.
    if (note_ && !isPublished())
        editEvent("s_tag_页面进入");
    tableView()->reloadData();
}

void MVCreateOrEditNoteController::buildRows() {
    const double width = ui::Screen::main().size().width;
    auto& table = *tableView();
    table.setBackgroundColor(MVNoteStyle::kEditorBackground);
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);

    titleCell_ = noteEditorRow(noteEditorOnPad() ? 60 : 44);
    auto title = ui::View::create<ui::TextField>();
    title->setPlaceholder(localized("标题"));
    title->setFont(ui::Font::systemFontOfSize(16));
    title->setTextColor(MVNoteStyle::kTitle);
    // The frame starts from the screen's width; the flexible width mask lets the field follow its
    // row when that changes.
    title->setFrame({kNoteFieldLeft, 0, width - 2 * kNoteFieldLeft, titleCell_->cellHeight()});
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    titleCell_->contentView()->addSubview(title);
    titleTextField_ = title;

    contentCell_ = noteEditorRow(noteEditorOnPad() ? 176 : 156);
    contentCell_->setSeparatorMiddleHidden(true);
    auto content = ui::View::create<MVNoteTextView>();
    content->setFont(ui::Font::systemFontOfSize(15));
    content->setTextColor(MVNoteStyle::kText);
    // Without insets the text starts at the top edge, where the placeholder label also stands.
    content->setTextContainerInset({0, 0, 0, 0});
    content->setPlaceholder(localized("添加文字内容"));
    content->setDelegate(content);
    // 12 points stay free above and below: the text area is 156 - 24 = 132 high, or 176 - 24 = 152
    // on a pad.
    content->setFrame({kNoteFieldLeft, 12, width - 2 * kNoteFieldLeft, contentCell_->cellHeight() - 24});
    content->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    contentCell_->contentView()->addSubview(content);
    contentTextView_ = content;

    photosCell_ = noteEditorRow(kNotePhotosStart);
    auto photos = MVPohtoPickerView::make({0, 0, width, kNotePhotosStart});
    photosCell_->contentView()->addSubview(photos);
    photoPickerView_ = photos;

    if (note_) {
        title->setText(note_->title);
        content->setText(note_->content);
        // The placeholder was set while the text was still empty, so it has to be checked again
        // after filling in the note.
        content->updatePlaceholder();
    }
    // The row and the picker are already stored, so a height reported to this delegate from here
    // on finds both to resize. A new note passes no list at all instead of an empty one.
    photos->setPickerViewWithMaxPhotoCount(MVNoteModel::kMaxImages,
                                           note_ ? std::optional<MVImageModel::Models>(note_->mvImages) : std::nullopt,
                                           std::static_pointer_cast<MVPohtoPickerViewDelegate>(sharedFrom(this)));

    setSections({{MVHeaderTableViewCell::cell()}, {titleCell_, contentCell_, photosCell_}});
}

void MVCreateOrEditNoteController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    // Leaving always goes through popSelf, which asks about unsaved input.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void MVCreateOrEditNoteController::viewDidDisappear(bool animated) {
    // The gesture belongs to the navigation controller and not to this screen, so the change made
    // in viewDidAppear is undone here when a controller is at hand.
    MVStaticTableViewController::viewDidDisappear(animated);
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(true);
}

void MVCreateOrEditNoteController::pohtoPickerViewHeightDidChanged(MVPohtoPickerView&, double height) {
    // Row and picker have to take the same height, or the pictures would be cut off or leave a
    // gap. The reload then lets the table read the new row height.
    if (photosCell_)
        photosCell_->setCellHeight(height);
    if (auto photos = photoPickerView()) {
        auto frame = photos->frame();
        photos->setFrame({frame.origin.x, frame.origin.y, frame.width(), height});
    }
    if (isViewLoaded())
        tableView()->reloadData();
}

void MVCreateOrEditNoteController::photoChangedWithPohtoPickerView(MVPohtoPickerView&) {
    // The mark is not taken back: a picture changed and then changed back still counts as unsaved
    // input in hasChanges.
    isImageDirty_ = true;
}

// ---- input

std::string MVCreateOrEditNoteController::enteredText() const {
    auto content = contentTextView();
    return content ? content->text() : std::string();
}

MVImageModel::Models MVCreateOrEditNoteController::enteredImages() const {
    auto photos = photoPickerView();
    return photos ? photos->mvImages() : MVImageModel::Models{};
}

// Decides only whether the usage events for drafts are recorded. A new note has no draft id yet
// and so records none of them.
bool MVCreateOrEditNoteController::isDraftWithId() const {
    return note_ && note_->noteId == 0 && note_->draftId > 0;
}

std::optional<std::string> MVCreateOrEditNoteController::checkedTitle() {
    // Gives the trimmed title when the input can be sent or saved; otherwise it shows what is
    // missing and returns nothing, and callers must stop there.
    auto field = titleTextField();
    const std::string title = noteTrimmed(field ? field->text() : std::string());
    if (title.empty()) {
        QBToast::showText(localized("请添加标题"));
        return std::nullopt;
    }
    // The text counts as it stands: blanks alone are a text.
    if (enteredText().empty()) {
        QBToast::showText(localized("请添加内容"));
        return std::nullopt;
    }
    // Reached only when both checks passed, so after a refusal the keyboard stays up for the user
    // to go on typing.
    view()->endEditing(true);
    return title;
}

bool MVCreateOrEditNoteController::hasChanges() const {
    auto field = titleTextField();
    const std::string title = field ? field->text() : std::string();
    const std::string text = enteredText();
    // Compares the title as typed, not trimmed: " A" against a stored "A" is a change, although
    // saving would store "A" again. Without a note, anything entered counts, even a single blank.
    if (note_)
        return title != note_->title || text != note_->content || isImageDirty_;
    return !title.empty() || !text.empty() || isImageDirty_;
}

// ---- publishing and saving

void MVCreateOrEditNoteController::onCreate() {
    // The tap is recorded afterwards whether or not the input passed the checks.
    onCreateOrUpdate();
    if (isDraftWithId())
        editEvent("s_tag_点击发布");
}

void MVCreateOrEditNoteController::onUpdate() {
    onCreateOrUpdate();
}

void MVCreateOrEditNoteController::onCreateOrUpdate() {
    const auto title = checkedTitle();
    if (!title)
        return;
    const std::string text = enteredText();
    const auto images = enteredImages();
    // Shown only after the checks, because from here on it is up to the reply handlers to take it
    // down again.
    QBHub::showHubOnWindow();
    const std::string total = std::to_string(images.size());
    // The caption names the picture in progress and not the number finished: with 3 pictures and
    // done = 0 it reads 1/3. The total is copied in because the callback outlives this method.
    auto progress = [total](int64_t done) {
        QBHub::setCaption(MVNoteTexts::format("上传图片(%@/%@)", {std::to_string(done + 1), total}));
    };
    auto failed = MVRequestWithHud::failure();
    auto weak = weakFrom(this);
    auto manager = MVMyNoteManager::sharedManager();
    if (isPublished()) {
        manager->updateNoteWithNoteId(
            note_->noteId, *title, text, images, progress,
            [weak](const std::shared_ptr<MVNoteModel>& changed) {
                // The hud stands on the window and not on this screen, so it is hidden before
                // checking whether the screen still exists.
                QBHub::hideHud();
                auto self = weak.lock();
                if (!self)
                    return;
                // The delegate hears of the change before the screen leaves. A success without a
                // note skips the delegate but still closes the screen.
                if (auto delegate = self->delegate_.lock(); delegate && changed)
                    delegate->createOrEditNoteController(*self, changed);
                // popSelf would not do here: the input may still differ from note_, so it would
                // ask about changes that have just been sent.
                self->popNow();
            },
            [weak](const QBError& error) {
                const std::string message = error.errMessage.value_or("");
                // While the screen exists the hud stays up, because changeFailed sends a second
                // request and hides it when that ends. Otherwise the message is shown right away.
                if (auto self = weak.lock()) {
                    self->changeFailed(message);
                    return;
                }
                QBHub::hideHud();
                QBToast::showText(message);
            });
        return;
    }
    // note_ is null for a new note and the draft being published otherwise.
    manager->createNoteWithDraftNote(
        note_, *title, text, images, progress,
        [weak](const std::shared_ptr<MVNoteModel>& published) {
            QBHub::hideHud();
            auto self = weak.lock();
            if (!self)
                return;
            // The screen leaves first, so the share view does not open over an editor about to
            // close. The local strong pointer keeps the screen alive through the call.
            self->popNow();
            MVAnalyticsHelper::studentEvent(kShareEvent, std::string("s_tag_页面进入"));
            MVShareViewHelper::showShareViewControllerWithNote(
                MVShareContentWith(published),
                [](bool success, MVSharePlatformType, const std::optional<std::string>&) {
                    if (success)
                        MVAnalyticsHelper::studentEvent(kShareEvent, std::string("s_tag_点击所有分享渠道次数"));
                });
        },
        failed);
}

void MVCreateOrEditNoteController::changeFailed(const std::string& message) {
    auto weak = weakFrom(this);
    // The failed change is not examined for a deleted note; fetching the note settles that. If it
    // arrives, the note still exists, and the first error's message is shown while the input stays
    // for another try.
    MVNoteModel::getNoteWithNoteId(
        note_->noteId,
        [message](const std::shared_ptr<MVNoteModel>&) {
            QBHub::hideHud();
            QBToast::showText(message);
        },
        [weak, message](const QBError& error) {
            QBHub::hideHud();
            auto self = weak.lock();
            // Another failure of the second request, such as a lost connection, says nothing about
            // the note, so the message of the failed change is shown and not this one. The same
            // holds when the screen has closed meanwhile.
            if (!MVNoteModel::isNoteDeleted(error) || !self) {
                QBToast::showText(message);
                return;
            }
            // Trying again could never succeed: say so and leave, as the note's page does.
            const auto goneMessage = error.errMessage.value_or("");
            // The service's own words are preferred, with the first message to fall back on. The
            // delegate gets goneMessage as it came, so it has to expect an empty one.
            QBToast::showText(goneMessage.empty() ? message : goneMessage);
            if (auto delegate = self->delegate_.lock())
                delegate->createOrEditNoteControllerNoteDeleted(*self, goneMessage);
            self->popNow();
        });
}

void MVCreateOrEditNoteController::onSaveDraft() {
    const auto title = checkedTitle();
    // Refused input keeps the screen open with nothing saved.
    if (!title)
        return;
    auto manager = MVMyNoteManager::sharedManager();
    // A draft deleted meanwhile (from a list on another screen) is kept as a new one rather than lost.
    if (note_ && manager->draftNoteWithDraftId(note_->draftId))
        manager->updateDraftNoteWithDraftId(note_->draftId, *title, enteredText(), enteredImages());
    else
        manager->createDraftNoteWithTitle(*title, enteredText(), enteredImages());
    // Leaves without asking, as the input has just been stored.
    popNow();
}

// ---- leaving

void MVCreateOrEditNoteController::popNow() {
    // Names the base class on purpose: a plain popSelf() would come back to the override below and
    // ask about unsaved input again.
    MVStaticTableViewController::popSelf();
}

void MVCreateOrEditNoteController::popSelf() {
    view()->endEditing(true);
    // Without changes there is nothing to ask, so the screen closes directly.
    if (!hasChanges()) {
        popNow();
        return;
    }
    auto weak = weakFrom(this);
    auto save = QBActionSheetItem::itemNormalWithTitle(localized("保存"),
                                                       platform::weakCall(weak, [](MVCreateOrEditNoteController& self) {
                                                           // A published note is sent to the service and the
                                                           // screen closes only once the reply is in; a draft
                                                           // is stored on this phone and closes at once.
                                                           if (self.isPublished()) {
                                                               self.onUpdate();
                                                               return;
                                                           }
                                                           self.onSaveDraft();
                                                           // Still answered correctly after the screen was
                                                           // popped, since leaving does not clear note_.
                                                           if (self.isDraftWithId())
                                                               editEvent("s_tag_点击保存");
                                                       }));
    auto discard = QBActionSheetItem::itemNormalWithTitle(
        localized("不保存"), platform::weakCall(weak, [](MVCreateOrEditNoteController& self) {
            // Dropping the input needs no undoing: it was held by the views only, so an existing
            // draft or published note keeps its earlier values.
            self.popNow();
            if (self.isDraftWithId())
                editEvent("s_tag_点击不保存");
        }));
    discard->setTextColor(MVNoteStyle::kDestructive);
    // The cancel item has no handler, so choosing it leaves the editor open with the input as it
    // was.
    QBActionSheetHelper::actionSheetWithTitle(
        "", {save, discard, QBActionSheetItem::itemCancelWithTitle(localized("取消"))})
        ->show();
}
