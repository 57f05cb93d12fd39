/*
 * Drives a form of table rows in which a teacher creates or edits an audio or video podcast, from
 * first input to leaving the screen. viewDidLoad builds the rows before filling them from the
 * given podcast, because the fields and pickers do not exist earlier. The recording lives in
 * audioPath_ and audioDuration_, while title, text, pictures and video are read back from their
 * views on publishing. onPublish validates, raises the overlay and hands everything to the podcast
 * manager, whose callbacks update the caption and finally close the editor. Callbacks hold the
 * editor weakly, so it may be gone when an upload ends.
 */
#include "PodcastUI/MVCreateOrEditPodcastController.h"

#include "PodcastUI/MVPodcastEditorStyle.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Alert/MVAlertViewHelper.h"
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
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

using platform::localized;

namespace {

// The title starts 15 from the left. The text view starts at 5 and insets its text by 10, so both
// line up at 15.
constexpr double kPodcastEditorFieldLeft = 15;
constexpr double kPodcastEditorTextSide = 5;
constexpr double kPodcastEditorTextTop = 6;
constexpr double kPodcastEditorVoiceWidth = 90;
constexpr double kPodcastEditorVoiceHeight = 30;

// Makes a row as wide as the screen. The height is set both on the frame and as the cell height,
// and the content view is framed at once so that subviews can be placed in it right away.
// Highlighting is off; a row that reacts to taps has to turn it back on.
std::shared_ptr<MVTableViewCell> podcastEditorRow(double height) {
    auto cell = std::make_shared<MVTableViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->contentView()->setFrame(cell->bounds());
    cell->setCellHeight(height);
    cell->setEnableHighlighted(false);
    return cell;
}

// Fills each place holder of the localized text in turn; the text is never used as a format itself.
std::string podcastEditorFill(const std::string& key, const std::string& place,
                              std::initializer_list<std::string> values) {
    std::string text = localized(key);
    size_t from = 0;
    for (const std::string& value : values) {
        // With fewer place holders than values, the values left over are dropped.
        const auto at = text.find(place, from);
        if (at == std::string::npos)
            break;
        text.replace(at, place.size(), value);
        // Continue behind the inserted value, so a value that itself contains the place holder is
        // not filled again.
        from = at + value.size();
    }
    return text;
}

// Two decimals for digits == 2, one for any other number. The longest finite float has 39 digits
// before the point, so 64 bytes hold sign, point and decimals as well.
std::string podcastEditorDecimals(float value, int digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, digits == 2 ? "%.2f" : "%.1f", static_cast<double>(value));
    return buffer;
}

// Every blank listed here fits in one UTF-16 unit and none is a surrogate, so trimming unit by
// unit cannot cut a surrogate pair in half. The default branch covers the range U+2000 to U+200A.
bool podcastEditorIsBlank(char16_t unit) {
    switch (unit) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\u0085':
    case u'\u00A0':
    case u'\u1680':
    case u'\u2028':
    case u'\u2029':
    case u'\u202F':
    case u'\u205F':
    case u'\u3000':
        return true;
    default:
        return unit >= u'\u2000' && unit <= u'\u200A';
    }
}

} // namespace

// ---- text

MVPodcastTextView::MVPodcastTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVPodcastEditorStyle::kPlaceholder);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(15));
    placeholderLabel_->setNumberOfLines(0);
    // The label lies over the text view; without this it could catch the touch meant to start
    // typing.
    placeholderLabel_->setUserInteractionEnabled(false);
    addSubview(placeholderLabel_);
}

void MVPodcastTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

// Hidden as soon as there is text, and also when no placeholder was set. Code that sets the text
// itself has to call this afterwards, as viewDidLoad does.
void MVPodcastTextView::updatePlaceholder() {
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVPodcastTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    // Where the first typed character stands: the text container's left inset.
    constexpr double kTextLeft = 10;
    // Keeps the same margin of 10 on both sides: a width of 365 leaves 345 for the label. Before
    // the first real layout the width may be 0, and the lower bound turns the resulting -20 into
    // 0.
    placeholderLabel_->setFrame({kTextLeft, 0, std::max(0.0, bounds().size.width - 2 * kTextLeft), 20});
    updatePlaceholder();
}

void MVPodcastTextView::textViewDidChange(ui::TextView&) {
    updatePlaceholder();
}

// ---- editor

std::shared_ptr<MVCreateOrEditPodcastController> MVCreateOrEditPodcastController::initCreateWithType(int64_t type) {
    auto screen = std::make_shared<MVCreateOrEditPodcastController>();
    screen->type_ = type == MVPodcastTypeVideo ? MVPodcastTypeVideo : MVPodcastTypeAudio;
    screen->manager_ = MVTeacherPodcastManager::sharedInstance();
    return screen;
}

std::shared_ptr<MVCreateOrEditPodcastController>
MVCreateOrEditPodcastController::initWithPodcast(std::shared_ptr<MVPodcastModel> podcast) {
    // Without a podcast there is nothing to edit, so the result is an editor for a new audio
    // podcast; isEdit() is then false and publishing creates.
    if (!podcast)
        return initCreateWithType(MVPodcastTypeAudio);
    auto screen = std::make_shared<MVCreateOrEditPodcastController>();
    // A podcast with neither address has no rows to publish from otherwise; as an audio podcast it asks for a
    // recording.
    screen->type_ = podcast->type() == MVPodcastTypeVideo ? MVPodcastTypeVideo : MVPodcastTypeAudio;
    // Only after type() was read above, since the move leaves the parameter empty. From here on
    // podcast_ being set is what makes publishing update instead of create.
    screen->podcast_ = std::move(podcast);
    screen->manager_ = MVTeacherPodcastManager::sharedInstance();
    return screen;
}

MVCreateOrEditPodcastController::~MVCreateOrEditPodcastController() = default;

// The order matters: buildTableView creates the views that the rest looks up, and the video
// callbacks must be in place before setVideoPath below, or a poster loaded from that call could go
// unnoticed and leave the row at its initial height.
void MVCreateOrEditPodcastController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    view()->setBackgroundColor(MVPodcastEditorStyle::kEditorBackground);
    buildTableView();
    buildVideoCallbacks();

    auto weak = weakFrom(this);
    // The button's action holds the editor weakly: the navigation item belongs to this screen, and
    // a strong reference would keep the screen alive through its own button.
    const auto publish = platform::weakCall(weak, [](MVCreateOrEditPodcastController& self) { self.onPublish(); });
    const auto color = QBSkin::sharedManager()->colorForKey("nav_item_black");
    // Null for a video podcast, which has no pictures row; hence the checks below.
    auto photos = photoPickerView();
    // Needs the editor to be owned by a shared_ptr already, which both factory methods see to.
    const auto delegate = std::static_pointer_cast<MVPohtoPickerViewDelegate>(sharedFrom(this));
    if (podcast_) {
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("编辑播客"));
        UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(*this, localized("完成"), color, publish);
        if (auto title = titleTextField())
            title->setText(podcast_->title.value_or(""));
        if (auto content = contentTextView()) {
            content->setText(podcast_->content.value_or(""));
            content->updatePlaceholder();
        }
        // Address and duration are taken together or not at all. A podcast with an address but a
        // duration of 0 counts as having no recording, and publishing it as an audio podcast asks
        // for one.
        if (podcast_->audioDuration > 0 && podcast_->audioUrl && !podcast_->audioUrl->empty()) {
            audioPath_ = podcast_->audioUrl;
            audioDuration_ = static_cast<double>(podcast_->audioDuration);
            showRecording();
        }
        if (photos)
            photos->setPickerViewWithMaxPhotoCount(kMaxPictures, podcast_->mvImages, delegate);
        if (auto video = videoPickerView(); video && podcast_->videoUrl && !podcast_->videoUrl->empty())
            video->setVideoPath(podcast_->videoUrl, podcast_->videoImageUrl);
    } else {
        UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("发播客_title"));
        UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(*this, localized("发布"), color, publish);
        if (photos)
            photos->setPickerViewWithMaxPhotoCount(kMaxPictures, std::nullopt, delegate);
    }
    tableView()->reloadData();
}

// Builds the rows for type_ and passes them to the base class. The editor owns the cells and the
// cells' content views own the fields, so the members for the fields are weak and their accessors
// return null for rows that this type does not have.
void MVCreateOrEditPodcastController::buildTableView() {
    const double width = ui::Screen::main().size().width;
    auto& table = *tableView();
    table.setBackgroundColor(MVPodcastEditorStyle::kEditorBackground);
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);

    titleCell_ = podcastEditorRow(kTitleRowHeight);
    auto title = ui::View::create<ui::TextField>();
    title->setPlaceholder(localized("标题(不超过20字)"));
    title->setFont(ui::Font::systemFontOfSize(16));
    title->setTextColor(MVPodcastEditorStyle::kTitle);
    title->setFrame({kPodcastEditorFieldLeft, 0, width - 2 * kPodcastEditorFieldLeft, kTitleRowHeight});
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    titleCell_->contentView()->addSubview(title);
    titleTextField_ = title;

    contentCell_ = podcastEditorRow(kTextRowHeight);
    contentCell_->setSeparatorMiddleHidden(true);
    auto content = ui::View::create<MVPodcastTextView>();
    content->setFont(ui::Font::systemFontOfSize(15));
    content->setTextColor(MVPodcastEditorStyle::kText);
    content->setTextContainerInset({0, 10, 0, 10});
    content->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);
    content->setPlaceholder(localized("添加文字内容"));
    // The text view is its own delegate, so its textViewDidChange hides or shows the placeholder
    // while the teacher types.
    content->setDelegate(content);
    // Height 110 - 2 * 6 = 98, which leaves 6 free above and below the text.
    content->setFrame({kPodcastEditorTextSide, kPodcastEditorTextTop, width - 2 * kPodcastEditorTextSide,
                       kTextRowHeight - 2 * kPodcastEditorTextTop});
    content->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    contentCell_->contentView()->addSubview(content);
    contentTextView_ = content;

    std::vector<std::shared_ptr<QBTableViewCell>> fields{titleCell_, contentCell_};
    // Header cells separate the groups. Audio gives header, {title, text, pictures}, header,
    // {recording}; video gives header, {title, text, video}, header. The fields vector is copied
    // into its section, so the last row must be added to it before that.
    std::vector<Section> sections{{MVHeaderTableViewCell::cell()}};
    if (type_ == MVPodcastTypeVideo) {
        videoCell_ = podcastEditorRow(kVideoRowHeight);
        videoCell_->setSeparatorTopHidden(true);
        auto video = MVVideoPickerView::make({0, 0, width, kVideoRowHeight});
        videoCell_->contentView()->addSubview(video);
        videoPickerView_ = video;
        fields.push_back(videoCell_);
        sections.push_back(fields);
        sections.push_back({MVHeaderTableViewCell::cell()});
    } else {
        photosCell_ = podcastEditorRow(kPhotosRowHeight);
        auto photos = MVPohtoPickerView::make({0, 0, width, kPhotosRowHeight});
        photosCell_->contentView()->addSubview(photos);
        photoPickerView_ = photos;
        fields.push_back(photosCell_);

        audioCell_ = podcastEditorRow(kAudioRowHeight);
        // The one row that answers a tap as a whole, so it undoes the default of podcastEditorRow.
        audioCell_->setEnableHighlighted(true);
        auto label = ui::View::create<ui::Label>();
        label->setText(localized("添加语音"));
        label->setFont(ui::Font::systemFontOfSize(15));
        label->setTextColor(MVPodcastEditorStyle::kAudioHint);
        label->setFrame({kPodcastEditorFieldLeft, 0, width - 2 * kPodcastEditorFieldLeft, kAudioRowHeight});
        audioCell_->contentView()->addSubview(label);
        audioTitleLabel_ = label;
        // Centred in the row: (44 - 30) / 2 = 7 from the top. It shares the row with the hint
        // label, and showRecording decides which of the two is visible.
        auto button = ui::View::create<MVVoiceButton>(ui::Rect{kPodcastEditorFieldLeft,
                                                               (kAudioRowHeight - kPodcastEditorVoiceHeight) / 2,
                                                               kPodcastEditorVoiceWidth, kPodcastEditorVoiceHeight});
        // Made in code: its look is set up as a layout would.
        button->awakeFromNib();
        button->setHidden(true);
        audioCell_->contentView()->addSubview(button);
        audioButton_ = button;
        // A strong reference would form a cycle, since the editor owns this cell.
        audioCell_->setCellClickedBlock(
            platform::weakCall(weakFrom(this), [](MVCreateOrEditPodcastController& self) { self.onRecord(); }));

        sections.push_back(fields);
        sections.push_back({MVHeaderTableViewCell::cell()});
        sections.push_back({audioCell_});
    }
    setSections(std::move(sections));
}

// Ties the height of the video row to the picker's content: a loaded poster sets the height
// preferred at screen width, and deleting the video goes back to kVideoRowHeight. Does nothing for
// an audio podcast. The picker is looked up again inside the block, because a captured one would
// be kept alive by its own callback.
void MVCreateOrEditPodcastController::buildVideoCallbacks() {
    auto video = videoPickerView();
    if (!video)
        return;
    auto weak = weakFrom(this);
    video->setPosterLoadedBlock([weak](const ui::ImageRef&) {
        auto self = weak.lock();
        auto picker = self ? self->videoPickerView() : nullptr;
        if (picker)
            self->setVideoRowHeight(picker->preferredLocationWithMaxWidth(ui::Screen::main().size().width).height());
    });
    video->setVideoDeletedBlock([weak] {
        if (auto self = weak.lock())
            self->setVideoRowHeight(kVideoRowHeight);
    });
}

// Cell height, cell frame, content view and picker all have to take the new height before the
// reload; otherwise the picker would be cut off or leave a gap in its row.
void MVCreateOrEditPodcastController::setVideoRowHeight(double height) {
    if (!videoCell_)
        return;
    videoCell_->setCellHeight(height);
    const double width = ui::Screen::main().size().width;
    videoCell_->setFrame({0, 0, width, height});
    videoCell_->contentView()->setFrame(videoCell_->bounds());
    if (auto video = videoPickerView())
        video->setFrame({0, 0, width, height});
    if (isViewLoaded())
        tableView()->reloadData();
}

// The recognizer belongs to the navigation controller and thus affects its other screens too,
// which is why viewDidDisappear switches it back on.
void MVCreateOrEditPodcastController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    // Leaving goes through popSelf, which asks about what was entered.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void MVCreateOrEditPodcastController::viewDidDisappear(bool animated) {
    MVStaticTableViewController::viewDidDisappear(animated);
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(true);
}

// ---- pictures and recording

void MVCreateOrEditPodcastController::pohtoPickerViewHeightDidChanged(MVPohtoPickerView&, double height) {
    // The picker's frame changes along with the row, keeping origin and width, so that the
    // pictures fill exactly the height the table reserves for them.
    if (photosCell_)
        photosCell_->setCellHeight(height);
    if (auto photos = photoPickerView()) {
        auto frame = photos->frame();
        photos->setFrame({frame.origin.x, frame.origin.y, frame.width(), height});
    }
    if (isViewLoaded())
        tableView()->reloadData();
}

void MVCreateOrEditPodcastController::photoChangedWithPohtoPickerView(MVPohtoPickerView&) {
    // Never reset: adding a picture and removing it again still counts as input in hasInput.
    isImageDirty_ = true;
}

// Hands the current text and recording to the recording screen. A saved recording comes back
// through recordSaveWithController; until then audioPath_ and audioDuration_ keep their old
// values.
void MVCreateOrEditPodcastController::onRecord() {
    view()->endEditing(true);
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto recorder = std::make_shared<MVRecordAudioController>(
        localized("添加语音"), enteredText(), audioPath_, audioDuration_,
        std::static_pointer_cast<MVRecordAudioControllerDelegate>(sharedFrom(this)));
    recorder->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(recorder, true);
}

void MVCreateOrEditPodcastController::recordSaveWithController(MVRecordAudioController& controller,
                                                               const std::string& path, double duration) {
    audioPath_ = path;
    // Infinite, NaN, negative and zero durations all become 0, which stands for "no recording"
    // everywhere in this class: showRecording shows the hint again and the check before publishing
    // refuses.
    audioDuration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
    showRecording();
    auto navigation = controller.navigationController();
    // Pop only while the recording screen is on top, as the call would otherwise remove whatever
    // screen is there instead.
    if (navigation && navigation->topViewController().get() == &controller)
        navigation->popViewControllerAnimated(true);
}

// Shows either the voice button or the hint, never both. The duration alone decides, and the
// button gets whole seconds: 12.7 is passed as 12. Call it after each change of audioPath_ or
// audioDuration_.
void MVCreateOrEditPodcastController::showRecording() {
    auto button = audioButton();
    auto label = audioTitleLabel();
    const bool has = audioDuration_ > 0;
    if (button) {
        if (has)
            button->setWithDuration(static_cast<int64_t>(audioDuration_), audioPath_);
        button->setHidden(!has);
    }
    if (label)
        label->setHidden(has);
}

// ---- input

std::string MVCreateOrEditPodcastController::trimmed(const std::string& text) {
    // Works on UTF-16 units, the form podcastEditorIsBlank tests. For two blanks, "ab" and a line
    // break, begin stops at 2 and end at 4, leaving "ab". If everything is blank, begin meets end
    // and the result is empty.
    const std::u16string units = platform::utf16::toUtf16(text);
    size_t begin = 0;
    size_t end = units.size();
    while (begin < end && podcastEditorIsBlank(units[begin]))
        ++begin;
    while (end > begin && podcastEditorIsBlank(units[end - 1]))
        --end;
    return platform::utf16::toUtf8(std::u16string_view(units).substr(begin, end - begin));
}

std::string MVCreateOrEditPodcastController::trimmedTitle() const {
    auto field = titleTextField();
    return trimmed(field ? field->text() : std::string());
}

std::string MVCreateOrEditPodcastController::enteredText() const {
    auto content = contentTextView();
    return content ? content->text() : std::string();
}

// Looks at the raw title, not the trimmed one, so even a single blank counts. Values filled in
// from an edited podcast count as well, not just changes to them.
bool MVCreateOrEditPodcastController::hasInput() const {
    auto field = titleTextField();
    if (field && !field->text().empty())
        return true;
    if (!enteredText().empty() || isImageDirty_ || audioDuration_ > 0)
        return true;
    // A picked video is input too: leaving would drop it without a word.
    auto video = videoPickerView();
    return video && !video->pickedVideoPath().empty();
}

// The checks run in the order of the rows and stop at the first failure, so one toast appears at a
// time. The title is measured after trimming: a count of 20 passes, 21 is refused. The refusal is
// kept as a localization key, and an empty one means that all checks passed.
bool MVCreateOrEditPodcastController::checkValidInputsAndPrompt() {
    const std::string title = trimmedTitle();
    std::string refusal;
    if (title.empty())
        refusal = "请添加标题";
    else if (countWord(title) > kMaxTitleLength)
        refusal = "标题最多20个字";
    else if (enteredText().empty())
        refusal = "请添加内容";
    else if (type_ == MVPodcastTypeAudio && audioDuration_ <= 0)
        refusal = "请添加语音";
    else if (type_ == MVPodcastTypeVideo && (!videoPickerView() || videoPickerView()->pickedVideoPath().empty()))
        refusal = "请添加视频";
    if (refusal.empty())
        return true;
    QBToast::showText(localized(refusal));
    return false;
}

// ---- captions

std::string MVCreateOrEditPodcastController::audioCaption() {
    return localized("上传音频");
}

std::string MVCreateOrEditPodcastController::imagesCaption(int64_t handled, size_t total) {
    // Counts from one for the reader: handled 0 of 3 reads "1/3".
    return platform::fillPlaceholders(localized("上传图片(%@/%@)"),
                                      {std::to_string(handled + 1), std::to_string(total)});
}

std::string MVCreateOrEditPodcastController::compressCaption(double fraction) {
    // An encoder's odd report (not a number, out of range) must not reach the conversion to an integer.
    const double percent = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) * 100 : 0;
    std::string text = podcastEditorFill("视频处理中(%ld%%)", "%ld", {std::to_string(static_cast<long>(percent))});
    // The text never goes through printf, so its escaped percent sign has to be reduced by hand:
    // "(50%%)" becomes "(50%)".
    if (const auto at = text.find("%%"); at != std::string::npos)
        text.replace(at, 2, "%");
    return text;
}

std::string MVCreateOrEditPodcastController::uploadVideoCaption(int64_t totalBytes, int64_t sentBytes) {
    // Mebibytes, in single precision as the uploader's amounts are shown everywhere.
    constexpr float kPerMebibyte = 1.0f / 1048576.0f;
    const float sent = static_cast<float>(sentBytes) * kPerMebibyte;
    const float total = static_cast<float>(totalBytes) * kPerMebibyte;
    // The total alone picks the format, so the number of decimals stays the same during one
    // upload. Half of 1048576 bytes reads "0.50Mb/1.00Mb", half of 3145728 reads "1.5Mb/3.0Mb".
    // The arguments arrive as total, sent but are shown as sent, total.
    if (totalBytes < kOneDecimalFromBytes)
        return podcastEditorFill("上传视频(%.2fMb/%.2fMb)", "%.2f",
                                 {podcastEditorDecimals(sent, 2), podcastEditorDecimals(total, 2)});
    return podcastEditorFill("上传视频(%.1fMb/%.1fMb)", "%.1f",
                             {podcastEditorDecimals(sent, 1), podcastEditorDecimals(total, 1)});
}

// ---- publishing

void MVCreateOrEditPodcastController::onPublish() {
    if (!checkValidInputsAndPrompt())
        return;
    view()->endEditing(true);
    // Raised only after the check, so a refused input leaves no overlay behind, and before the
    // upload starts, so that its captions have an overlay to appear on. The success and failure
    // callbacks are responsible for what happens to it next.
    QBHub::showHubOnWindow();
    if (type_ == MVPodcastTypeVideo)
        publishVideo();
    else
        publishAudio();
}

// Reads all input up front, so the upload works with the values as they were at the tap. Editing
// and creating share the captions and the failure handler and differ in what follows success: an
// edit writes the stored values back, a new podcast leads to the share sheet.
void MVCreateOrEditPodcastController::publishAudio() {
    const std::string title = trimmedTitle();
    const std::string text = enteredText();
    const std::string path = audioPath_.value_or("");
    const auto seconds = static_cast<int64_t>(audioDuration_);
    auto photos = photoPickerView();
    const MVImageModel::Models images = photos ? photos->mvImages() : MVImageModel::Models{};
    const size_t total = images.size();
    auto audioStart = [] { QBHub::setCaption(audioCaption()); };
    auto imagesProgress = [total](int64_t handled) { QBHub::setCaption(imagesCaption(handled, total)); };
    // The overlay goes whatever became of the editor meanwhile.
    auto failed = MVRequestWithHud::failure();
    auto weak = weakFrom(this);
    if (podcast_) {
        manager_->updatePodcastWithPodcastId(
            podcast_->podcastId, title, text, path, seconds, images, audioStart, imagesProgress,
            [weak, edited = podcast_, store = manager_] {
                QBHub::hideHud();
                takeEditedValues(*edited, store->podcastWithId(edited->podcastId));
                if (auto self = weak.lock())
                    self->popNow();
            },
            failed);
        return;
    }
    manager_->createPodcastWithTitle(
        title, text, path, seconds, images, audioStart, imagesProgress,
        [weak](const std::shared_ptr<MVPodcastModel>& podcast) {
            QBHub::hideHud();
            if (auto self = weak.lock())
                self->popNow();
            // Both events are sent even when the store returns no podcast; only the share sheet
            // needs one.
            MVAnalyticsHelper::teacherEvent(kHomeEvent, std::string("t_tag_发布播客成功"));
            MVAnalyticsHelper::teacherEvent(kSharePageEvent, std::string("t_tag_页面进入"));
            if (!podcast)
                return;
            MVShareViewHelper::showShareViewControllerWithPodcast(
                MVShareContentWith(podcast), [](bool success, MVSharePlatformType, const std::optional<std::string>&) {
                    if (success)
                        MVAnalyticsHelper::teacherEvent(kSharePageEvent, std::string("t_tag_点击所有分享渠道次数"));
                });
        },
        failed);
}

void MVCreateOrEditPodcastController::publishVideo() {
    const std::string title = trimmedTitle();
    const std::string text = enteredText();
    auto video = videoPickerView();
    const std::string path = video ? video->pickedVideoPath() : std::string();
    auto compress = [](float fraction) { QBHub::setCaption(compressCaption(fraction)); };
    auto upload = [](int64_t total, int64_t sent) { QBHub::setCaption(uploadVideoCaption(total, sent)); };
    auto weak = weakFrom(this);
    // Serves both creating and updating. When creating, edited is null and nothing is copied; when
    // updating, the store passes the podcast along, so no lookup is needed as in publishAudio.
    auto succeeded = [weak, edited = podcast_](const std::shared_ptr<MVPodcastModel>& podcast) {
        QBHub::hideHud();
        if (edited)
            takeEditedValues(*edited, podcast);
        if (auto self = weak.lock())
            self->popNow();
    };
    auto failed = MVRequestWithHud::failure();
    if (podcast_) {
        manager_->updateVideoPodcastWithPodcastId(podcast_->podcastId, title, text, path, podcast_->videoImageUrl,
                                                  compress, upload, succeeded, failed);
        return;
    }
    manager_->createVideoPodcastWithTitle(title, text, path, compress, upload, succeeded, failed);
}

void MVCreateOrEditPodcastController::takeEditedValues(MVPodcastModel& podcast,
                                                       const std::shared_ptr<MVPodcastModel>& stored) {
    // Nothing to do if the store has no such podcast or both are the same object. The comparison
    // of ids keeps the values of one podcast from overwriting another. Only what the editor can
    // change, and what follows from it, is copied; other fields keep their values.
    if (!stored || stored.get() == &podcast || stored->podcastId != podcast.podcastId)
        return;
    podcast.title = stored->title;
    podcast.content = stored->content;
    podcast.audioUrl = stored->audioUrl;
    podcast.audioDuration = stored->audioDuration;
    podcast.mvImages = stored->mvImages;
    podcast.videoUrl = stored->videoUrl;
    podcast.videoImageUrl = stored->videoImageUrl;
}

// ---- leaving

void MVCreateOrEditPodcastController::popNow() {
    // Leaves without asking, after a successful upload or a confirmed alert. Outside a navigation
    // controller it does nothing.
    auto navigation = navigationController();
    if (!navigation)
        return;
    const auto& stack = navigation->viewControllers();
    const auto at =
        std::find_if(stack.begin(), stack.end(), [this](const auto& screen) { return screen.get() == this; });
    // The recording screen may still lie above: close down to the screen that opened the editor.
    if (at != stack.end() && at != stack.begin() && std::next(at) != stack.end()) {
        navigation->popToViewController(*std::prev(at), true);
        return;
    }
    // Names the base class on purpose: the override below would find the input still there and ask
    // again instead of closing.
    MVStaticTableViewController::popSelf();
}

// The way out for the teacher, asking first if there is input to lose. Confirming runs popNow,
// which skips the question; cancelling has no handler, so the editor stays as it is. The alert
// holds the editor weakly and confirming does nothing once it is gone.
void MVCreateOrEditPodcastController::popSelf() {
    view()->endEditing(true);
    if (!hasInput()) {
        popNow();
        return;
    }
    MVAlertViewHelper::alertViewWithTitle(localized(podcast_ ? "确定放弃编辑？" : "确定放弃发布？"), "",
                                          localized("取消"), localized("确定"), nullptr,
                                          platform::weakCall(weakFrom(this), &MVCreateOrEditPodcastController::popNow));
}
