/*
 * Runs the form that creates a course or edits one. viewDidLoad builds the rows and fills them
 * from the course, then loads the subjects; the save button appears only once these have arrived.
 * Typed values stay in their fields until saving, while choices are kept as indexes, ids and a
 * duration in seconds. onOk checks the fields in order and sends them to the course store. Leaving
 * through popSelf asks first unless an edited course is unchanged, and popNow leaves without
 * asking.
 */
#include "CourseUI/MVCreateOrEditCourseController.h"

#include "Catalogue/MVTeacherCourseManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/ItemPicker/MVSelectItemViewController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>

using platform::localized;

namespace {

constexpr double kCaptionLeft = 15;
constexpr double kCaptionGap = 10;
// The table runs beneath the custom navigation bar, so this height is its top inset wherever the
// insets are set.
constexpr double kBarHeight = UIViewControllerCustomNavigationBar::kBarHeight;
constexpr double kKeyboardGap = 15;
constexpr double kPhotoCaptionHeight = 44;
constexpr double kPhotoBottom = 12;
// Only the starting height of the photo row; the picker's height callback replaces it.
constexpr double kPhotoRowStart = 200;
constexpr char kPageEvent[] = "t_edit_course_page";
constexpr long kBriefHelpPage = 10;

bool isPad() {
    return ui::Screen::main().isPad();
}

double rowHeight(double phone, double pad) {
    return isPad() ? pad : phone;
}

// For "  Piano \n" the first kept byte is 2 and the last is 6, which gives 5 bytes, "Piano". A
// text of blanks alone becomes empty. Only the ASCII blanks listed are cut, so a full-width space
// stays.
std::string trimmed(const std::string& text) {
    constexpr const char* kBlank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// Whole minutes, rounded down: 5400 seconds show as 90 and 90 seconds as 1.
std::string minutesText(int64_t seconds) {
    return platform::fillPlaceholders(localized("%@分钟"), {std::to_string(seconds / 60)});
}

std::string progressText(uint64_t current, size_t total) {
    return platform::fillPlaceholders(localized("上传图片(%@/%@)"), {std::to_string(current), std::to_string(total)});
}

struct Row {
    std::shared_ptr<QBTableViewCell> cell;
    std::shared_ptr<ui::Label> caption;
};

// The caption starts with no width: alignChoiceRows or the photo row sets it later. Its height is
// capped at one line, so in the 200 high photo row it would be 44 on a phone and not centred over
// the whole row.
Row makeRow(const std::string& caption, double height) {
    auto cell = std::make_shared<MVTableViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->contentView()->setFrame(cell->bounds());
    cell->setCellHeight(height);
    auto label = ui::View::create<ui::Label>();
    label->setText(caption);
    label->setFont(ui::Font::systemFontOfSize(16));
    label->setTextColor(MVPalette::kTextDark);
    label->setFrame({kCaptionLeft, 0, 0, std::min(height, rowHeight(44, 60))});
    cell->contentView()->addSubview(label);
    return {cell, label};
}

// One of the course input rows at the form's height.
template <class Cell> std::shared_ptr<Cell> formRow(double height) {
    auto cell = Cell::cell();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->setCellHeight(height);
    // Laid out at once, so the row's subviews match the form's height before the form works with
    // them.
    cell->layoutIfNeeded();
    return cell;
}

// The field is given its real left edge and width by alignChoiceRows. With editable false it takes
// no touches, so a tap on it counts as a tap on the row.
std::shared_ptr<ui::TextField> addField(const Row& row, const std::string& placeholder, bool editable) {
    auto field = ui::View::create<ui::TextField>();
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::systemFontOfSize(15));
    field->setUserInteractionEnabled(editable);
    field->setFrame({kCaptionLeft, 0, 0, row.cell->cellHeight()});
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    row.cell->contentView()->addSubview(field);
    return field;
}

// Measured against a width of 1000 so that a caption does not wrap. Rounding up keeps a caption of
// 61.2 from being cut at 61.
double widestCaption(const std::vector<std::shared_ptr<ui::Label>>& captions) {
    double widest = 0;
    for (const auto& caption : captions)
        widest = std::max(widest, std::ceil(caption->sizeThatFits({1000, 44}).width));
    return widest;
}

// The choice rows are laid out by hand in the input rows' columns.
void alignChoiceRows(const std::vector<Row>& rows, double titleWidth) {
    // With captions 40 wide the inputs start at 15 + 40 + 10 = 65; in a row of 375 they get 375 -
    // 65 - 15 = 295.
    const double left = kCaptionLeft + titleWidth + kCaptionGap;
    for (const auto& row : rows) {
        auto frame = row.caption->frame();
        row.caption->setFrame({frame.origin.x, frame.origin.y, titleWidth, frame.height()});
        const double width = row.cell->contentView()->bounds().width();
        // Every subview other than the caption is taken for an input and given the same column, so
        // a second one would lie on top of the first.
        for (const auto& subview : row.cell->contentView()->subviews())
            if (subview != row.caption) {
                auto input = subview->frame();
                // The width is held at zero or more for a row narrower than its caption column.
                subview->setFrame({left, input.origin.y, std::max(0.0, width - left - kCaptionLeft), input.height()});
            }
    }
}

} // namespace

// ---- form

const std::vector<int64_t>& MVCreateOrEditCourseController::durationChoices() {
    // In seconds, from 30 minutes to 3600. durationItems_ is built from this list in the same
    // order, and one index addresses both.
    static const std::vector<int64_t> choices = {1800,  3600,  7200,  10800,  14400, 18000,
                                                 36000, 54000, 72000, 108000, 216000};
    return choices;
}

std::shared_ptr<MVCreateOrEditCourseController>
MVCreateOrEditCourseController::initWithCourse(std::shared_ptr<MVCourseInfoModel> course) {
    auto screen = std::make_shared<MVCreateOrEditCourseController>();
    screen->course_ = std::move(course);
    // Asks the member, not the parameter, which was emptied by the move above. The mode is settled
    // here: titles, saving and leaving all go by isCreate_.
    screen->isCreate_ = screen->course_ == nullptr;
    return screen;
}

void MVCreateOrEditCourseController::registerScreen() {
    MVScreenRegistry::registerScreen(kClassName, [](const nlohmann::json& arguments) {
        std::shared_ptr<MVCourseInfoModel> course;
        auto stored = dictionaryValueForKey(arguments, "course", std::nullopt);
        if (stored && !stored->empty())
            course = MVCourseInfoModel::modelFromPropertyJSONDictionary(*stored);
        // A stored course without a positive id cannot be updated, so the form opens for a new
        // course instead.
        auto screen = initWithCourse(course && course->courseId > 0 ? course : nullptr);
        screen->setHidesBottomBarWhenPushed(true);
        return std::static_pointer_cast<ui::ViewController>(screen);
    });
    // Gives the photo picker a way to recognize this screen among other controllers.
    MVPohtoPickerView::setCourseFormTest([](const ui::ViewController& controller) {
        return dynamic_cast<const MVCreateOrEditCourseController*>(&controller) != nullptr;
    });
}

// A deletion, which has an empty replacement, passes at any length; otherwise a title at the bound
// could not be shortened.
bool MVCreateOrEditCourseController::titleAcceptsEdit(const std::string& textBefore, const std::string& replacement) {
    // A title that reached the bound takes no more; the last insertion before it may carry it past.
    return replacement.empty() || countWord(textBefore) < kMaxTitleWords;
}

bool MVCreateOrEditCourseController::priceAcceptsEdit(const std::string& textBefore, ui::TextRange range,
                                                      const std::string& replacement) {
    if (!onlyNumberWithDigitalText(textBefore, {range.location, range.length}, replacement))
        return false;
    // Digits are ASCII, so the text's units are its bytes.
    return replacement.empty() || textBefore.size() - std::min(range.length, textBefore.size()) < kMaxPriceDigits;
}

MVCreateOrEditCourseController::~MVCreateOrEditCourseController() = default;

void MVCreateOrEditCourseController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers and callbacks hold the screen weakly, so none of them keeps it alive after it
    // has been left.
    auto weak = weakFrom(this);
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVCreateOrEditCourseController& self, const platform::Notification& note) {
            self.keyboardWillShow(note);
        }));
    keyboardHideToken_ =
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                           platform::weakCall(weak, [](MVCreateOrEditCourseController& self,
                                                       const platform::Notification&) { self.keyboardWillHide(); }));
    // The form is built first: the subjects, when they arrive, are matched against the texts in
    // its fields.
    buildUI();
    buildModel();
    MVAnalyticsHelper::teacherEvent(kPageEvent, std::string("t_tag_页面进入"));
}

void MVCreateOrEditCourseController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        localized(isCreate_ ? "新建课程" : "编辑课程"));
    view()->setBackgroundColor(MVPalette::kSectionBackground);
    auto& table = *tableView();
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);
    // The first row starts below the bar but can scroll beneath it. The indicator gets the same
    // inset.
    table.setContentInset({kBarHeight, 0, 0, 0});
    table.setScrollIndicatorInsets({kBarHeight, 0, 0, 0});

    const double line = rowHeight(44, 60);
    courseEditTitleCell_ = formRow<MVCourseEditTitleCell>(line);
    auto subject = makeRow(localized("大类"), line);
    auto subSubject = makeRow(localized("小类"), line);
    courseEditDurationCell_ = formRow<MVCourseEditDurationCell>(line);
    courseEditPriceCell_ = formRow<MVCourseEditPriceCell>(line);
    courseEditBriefCell_ = formRow<MVCourseEditBriefCell>(rowHeight(100, 140));
    // The form's own captions and placeholders over the rows'.
    courseEditTitleCell_->sTitleLabel()->setText(localized("标题"));
    courseEditDurationCell_->sTitleLabel()->setText(localized("时长"));
    courseEditPriceCell_->sTitleLabel()->setText(localized("总价"));
    courseEditBriefCell_->sTitleLabel()->setText(localized("简介_course_title"));
    // The cells own their fields. The form keeps pointers to them to read the input and to
    // recognize a field in the delegate callback.
    titleCellTextField_ = courseEditTitleCell_->titleTextField();
    titleCellTextField_->setPlaceholder(localized("中文最多20字(英文40个字母)"));
    subjectCellTextField_ = addField(subject, localized("请选择"), false);
    subSubjectCellTextField_ = addField(subSubject, localized("请选择"), false);
    durationCellTextField_ = courseEditDurationCell_->titleTextField();
    // The duration is chosen and never typed, so the tap is left to the row.
    durationCellTextField_->setUserInteractionEnabled(false);
    priceCellTextField_ = courseEditPriceCell_->titleTextField();
    priceCellTextField_->setPlaceholder(localized("元_course_price"));
    briefCellTextView_ = courseEditBriefCell_->briefTextView();
    briefCellTextView_->setPlaceholder(localized("课程介绍、大纲、课程安排（150字以上）"));

    // One caption width for the six input rows: the widest fitting caption, rounded up.
    const std::vector<std::shared_ptr<ui::Label>> captions = {courseEditTitleCell_->sTitleLabel(),
                                                              subject.caption,
                                                              subSubject.caption,
                                                              courseEditDurationCell_->sTitleLabel(),
                                                              courseEditPriceCell_->sTitleLabel(),
                                                              courseEditBriefCell_->sTitleLabel()};
    titleWidth_ = widestCaption(captions);
    captions_ = captions;
    // Only the four ready-made input rows have a width constraint. The two choice rows get the
    // same width by frame, in alignChoiceRows.
    titleWidthCts_ = {courseEditTitleCell_->sTitleLabelWidthCt(), courseEditDurationCell_->sTitleLabelWidthCt(),
                      courseEditPriceCell_->sTitleLabelWidthCt(), courseEditBriefCell_->sTitleLabelWidthCt()};
    for (const auto& width : titleWidthCts_)
        width->setConstant(titleWidth_);
    alignChoiceRows({subject, subSubject}, titleWidth_);
    courseEditTitleCell_->setEnableHighlighted(false);
    courseEditPriceCell_->setEnableHighlighted(false);
    courseEditBriefCell_->setEnableHighlighted(false);

    auto weak = weakFrom(this);
    // The screen owns the cells and the cells own these blocks, so a strong capture would form a
    // cycle that keeps the screen alive.
    subject.cell->setCellClickedBlock(
        platform::weakCall(weak, [](MVCreateOrEditCourseController& self) { self.onSubjectRow(); }));
    subSubject.cell->setCellClickedBlock(
        platform::weakCall(weak, [](MVCreateOrEditCourseController& self) { self.onSubSubjectRow(); }));
    courseEditDurationCell_->setCellClickedBlock(
        platform::weakCall(weak, [](MVCreateOrEditCourseController& self) { self.onDurationRow(); }));

    buildBriefFootRow(line);
    // Builds the photo cell that setSections needs below, and hands the picker the pictures of an
    // edited course.
    buildPhotoRow();

    courseEditSubjectCell_ = subject.cell;
    courseEditSubSubjectCell_ = subSubject.cell;

    auto delegate = std::static_pointer_cast<ui::TextFieldDelegate>(sharedFrom(this));
    titleCellTextField_->setDelegate(delegate);
    durationCellTextField_->setDelegate(delegate);
    priceCellTextField_->setDelegate(delegate);

    // Comes after the rows exist and before they go into the table.
    fillFromCourse();

    auto spacer = MVHeaderTableViewCell::cell();
    spacer->setCellHeight(rowHeight(15, 25));
    // The spacer and the help row are sections of their own, so they stand as separate blocks
    // between the inputs and the photos.
    setSections({{courseEditTitleCell_, courseEditSubjectCell_, courseEditSubSubjectCell_, courseEditDurationCell_,
                  courseEditPriceCell_},
                 {spacer},
                 {courseEditBriefCell_},
                 {courseBriefFootCell_},
                 {courseEditPhotoCell_}});
    table.reloadData();
}

// The brief help under the brief.
void MVCreateOrEditCourseController::buildBriefFootRow(double line) {
    auto weak = weakFrom(this);
    courseBriefFootCell_ = std::make_shared<MVTableViewCell>();
    courseBriefFootCell_->setFrame({0, 0, ui::Screen::main().size().width, line});
    courseBriefFootCell_->contentView()->setFrame(courseBriefFootCell_->bounds());
    courseBriefFootCell_->setCellHeight(line);
    courseBriefFootCell_->setSeparatorsHidden(true);
    courseBriefFootCell_->setEnableHighlighted(false);
    courseBriefFootCell_->setBackgroundColor(ui::Color::clearColor());
    courseBriefFootCell_->contentView()->setBackgroundColor(ui::Color::clearColor());
    bnBriefFoot_ = ui::View::create<ui::Button>();
    bnBriefFoot_->setTitle(localized("如何写课程简介？"), ui::ControlStateNormal);
    bnBriefFoot_->setTitleColor(MVPalette::kTextGray, ui::ControlStateNormal);
    bnBriefFoot_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    // The button is fitted to its title first; the frame set next keeps that width and takes the
    // height of the row.
    bnBriefFoot_->sizeToFit();
    bnBriefFoot_->setFrame({kCaptionLeft, 0, bnBriefFoot_->frame().width(), line});
    bnBriefFoot_->addAction(platform::weakCall(weak, [](MVCreateOrEditCourseController& self, ui::Control&,
                                                        const ui::Event*) { self.onBriefFoot(); }),
                            ui::ControlEventTouchUpInside);
    courseBriefFootCell_->contentView()->addSubview(bnBriefFoot_);
}

// The photos: a caption, then the grid.
void MVCreateOrEditCourseController::buildPhotoRow() {
    auto photos = makeRow(localized("课程图片(长按图片可拖动排序)"), kPhotoRowStart);
    photos.cell->setEnableHighlighted(false);
    photos.caption->setFrame(
        {kCaptionLeft, 0, ui::Screen::main().size().width - 2 * kCaptionLeft, kPhotoCaptionHeight});
    photoPickerView_ = MVPohtoPickerView::make(
        {0, kPhotoCaptionHeight, ui::Screen::main().size().width, kPhotoRowStart - kPhotoCaptionHeight});
    photos.cell->contentView()->addSubview(photoPickerView_);
    courseEditPhotoCell_ = photos.cell;
    // The picker may report its height during this call, so the cell and the picker are stored in
    // their members beforehand, where the height callback looks for them. A new course passes no
    // pictures at all.
    photoPickerView_->setPickerViewWithMaxPhotoCount(
        kMaxPhotoCount, course_ ? std::optional<MVImageModel::Models>(course_->mvImages) : std::nullopt,
        std::static_pointer_cast<MVPohtoPickerViewDelegate>(sharedFrom(this)));
}

// The fields of the course being edited; a new course starts at the default duration.
void MVCreateOrEditCourseController::fillFromCourse() {
    if (course_) {
        // Kept as stored even when it is not one of the choices, so saving without touching the
        // row sends the same duration back.
        duration_ = course_->duration;
        titleCellTextField_->setText(course_->title.value_or(""));
        // A course whose subject objects were never loaded still shows what it has; its ids save as they are.
        subjectCellTextField_->setText(course_->subject ? course_->subject->title.value_or("") : "");
        subSubjectCellTextField_->setText(course_->subSubject ? course_->subSubject->title.value_or("") : "");
        priceCellTextField_->setText(course_->priceString());
        briefCellTextView_->setText(course_->text.value_or(""));
        // The placeholder is brought into line with the text just set from code.
        briefCellTextView_->updatePlaceholder();
    } else {
        duration_ = kDefaultDuration;
    }
    // Common to both cases, so the row shows a duration from the start and saving needs no check
    // for a missing one.
    durationCellTextField_->setText(minutesText(duration_));
}

void MVCreateOrEditCourseController::buildModel() {
    durationItems_.clear();
    for (int64_t seconds : durationChoices())
        durationItems_.push_back(minutesText(seconds));
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    // The loading hint stays over the form until the subjects arrive or the request fails.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // Kept in a member, because subjectsLoaded reads the list from it once the request has
    // succeeded.
    courseSubjectsListModel_ = MVCourseSubjectListModel::create();
    auto weak = weakFrom(this);
    courseSubjectsListModel_->getCourseSubjectsWithSuccessBlock(
        platform::weakCall(weak, &MVCreateOrEditCourseController::subjectsLoaded), [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            // No save button: the form cannot save without its subjects.
            UIViewControllerLoad::changeHintTypeToShowMessage(*self, error.errMessage.value_or(""));
        });
}

void MVCreateOrEditCourseController::subjectsLoaded() {
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    subjects_.clear();
    subjectItems_.clear();
    for (const auto& item : courseSubjectsListModel_->list())
        if (auto subject = std::dynamic_pointer_cast<MVCourseSubjectModel>(item)) {
            // Both lists grow together and entries of another type are left out of both, so one
            // index fits subjects_ and subjectItems_.
            subjects_.push_back(subject);
            subjectItems_.push_back(subject->title.value_or(""));
        }
    // -1 means nothing chosen, and the choosers are opened with it as it is.
    subjectIndex_ = subSubjectIndex_ = durationIndex_ = -1;
    subSubjects_.clear();
    subSubjectItems_.clear();
    if (course_) {
        const std::string subjectTitle = subjectCellTextField_->text();
        // The title decides first. An empty title could match a subject that has none itself, so
        // in that case the id is tried as well and wins if it is found.
        auto found = std::find(subjectItems_.begin(), subjectItems_.end(), subjectTitle);
        // By id when the course carries no subject title.
        if (found == subjectItems_.end() || subjectTitle.empty())
            for (size_t i = 0; i < subjects_.size(); ++i)
                if (subjects_[i]->subjectId == course_->subjectId) {
                    found = subjectItems_.begin() + static_cast<long>(i);
                    break;
                }
        if (found != subjectItems_.end()) {
            subjectIndex_ = found - subjectItems_.begin();
            subSubjects_ = subjects_[static_cast<size_t>(subjectIndex_)]->subSubjects;
            // A null entry keeps its place with an empty text, so indexes into the two lists
            // agree.
            for (const auto& sub : subSubjects_)
                subSubjectItems_.push_back(sub ? sub->title.value_or("") : "");
            // The first entry that fits is taken: by its title, or by the id when the field is
            // still empty.
            for (size_t i = 0; i < subSubjects_.size(); ++i)
                if (subSubjects_[i] && (subSubjects_[i]->title.value_or("") == subSubjectCellTextField_->text() ||
                                        (subSubjectCellTextField_->text().empty() &&
                                         subSubjects_[i]->subsubjectId == course_->subSubjectId))) {
                    subSubjectIndex_ = static_cast<int64_t>(i);
                    break;
                }
            // Fill what the course's own objects left empty from the loaded subjects.
            if (subjectCellTextField_->text().empty())
                subjectCellTextField_->setText(subjectItems_[static_cast<size_t>(subjectIndex_)]);
            if (subSubjectCellTextField_->text().empty() && subSubjectIndex_ >= 0)
                subSubjectCellTextField_->setText(subSubjectItems_[static_cast<size_t>(subSubjectIndex_)]);
        }
        const auto& choices = durationChoices();
        // A duration outside the choices leaves the index at -1, and the chooser then opens with
        // none marked.
        if (auto at = std::find(choices.begin(), choices.end(), duration_); at != choices.end())
            durationIndex_ = at - choices.begin();
    }
    // Added only here, after a successful load, so onOk cannot be reached from the bar before the
    // subjects are known. subjectId_ and subSubjectId_ are left alone above; onOk falls back on
    // the course's ids while they are 0.
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        *this, localized(isCreate_ ? "创建" : "完成"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), [](MVCreateOrEditCourseController& self) { self.onOk(); }));
    tableView()->reloadData();
}

std::shared_ptr<ui::View>
MVCreateOrEditCourseController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    // An error without a message gives a label with an empty text.
    return hitLabelWithText(message.value_or(""));
}

// ---- choices

void MVCreateOrEditCourseController::pushChoice(long index, std::vector<std::string> items, const std::string& title,
                                                std::function<void(long)> picked) {
    // Ends editing first, so the keyboard does not stay up over the chooser. The index marks the
    // current choice, -1 for none, and the picked block gets the index of the new one. Without a
    // navigation controller nothing opens.
    view()->endEditing(true);
    auto chooser = std::make_shared<MVSelectItemViewController>(index, std::move(items), title);
    chooser->setSelectItemSuccessBlock(std::move(picked));
    if (auto navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

void MVCreateOrEditCourseController::onSubjectRow() {
    pushChoice(static_cast<long>(subjectIndex_), subjectItems_, localized("选择大类"),
               platform::weakCall(weakFrom(this), [](MVCreateOrEditCourseController& self, long i) {
                   // The index is checked when the choice is made, since the list it refers to
                   // belongs to the screen and not to the chooser.
                   if (i < 0 || static_cast<size_t>(i) >= self.subjects_.size())
                       return;
                   self.subjectIndex_ = i;
                   self.subjectCellTextField_->setText(self.subjectItems_[static_cast<size_t>(i)]);
                   // The smaller category belonged to the former subject, so its text and index
                   // go. The empty field makes onOk ask for a new one. This happens even if the
                   // same subject is picked again.
                   self.subSubjectCellTextField_->setText("");
                   self.subSubjectIndex_ = -1;
                   self.subjectId_ = self.subjects_[static_cast<size_t>(i)]->subjectId;
               }));
}

void MVCreateOrEditCourseController::onSubSubjectRow() {
    // Also when the field shows a subject the loaded list does not hold: there is nothing to choose from.
    if (subjectCellTextField_->text().empty() || subjectIndex_ < 0 ||
        static_cast<size_t>(subjectIndex_) >= subjects_.size()) {
        QBToast::showText(localized("请先选择课程大类"));
        return;
    }
    // Read afresh from the chosen subject at each tap, so a change of subject needs no update of
    // this list.
    subSubjects_ = subjects_[static_cast<size_t>(subjectIndex_)]->subSubjects;
    subSubjectItems_.clear();
    for (const auto& sub : subSubjects_)
        subSubjectItems_.push_back(sub ? sub->title.value_or("") : "");
    pushChoice(static_cast<long>(subSubjectIndex_), subSubjectItems_, localized("选择小类"),
               platform::weakCall(weakFrom(this), [](MVCreateOrEditCourseController& self, long i) {
                   // A null entry shows as an empty line to keep the indexes aligned, but picking
                   // it changes nothing.
                   if (i < 0 || static_cast<size_t>(i) >= self.subSubjects_.size() ||
                       !self.subSubjects_[static_cast<size_t>(i)])
                       return;
                   self.subSubjectIndex_ = i;
                   self.subSubjectCellTextField_->setText(self.subSubjectItems_[static_cast<size_t>(i)]);
                   self.subSubjectId_ = self.subSubjects_[static_cast<size_t>(i)]->subsubjectId;
               }));
}

void MVCreateOrEditCourseController::onDurationRow() {
    const auto& choices = durationChoices();
    auto at = std::find(choices.begin(), choices.end(), duration_);
    // Worked out from duration_ each time, so the mark follows the value that will be saved: 7200
    // gives index 2, and 5400, which is not offered, gives -1.
    durationIndex_ = at == choices.end() ? -1 : at - choices.begin();
    pushChoice(static_cast<long>(durationIndex_), durationItems_, localized("选择时长"),
               platform::weakCall(weakFrom(this), [](MVCreateOrEditCourseController& self, long i) {
                   const auto& all = durationChoices();
                   if (i < 0 || static_cast<size_t>(i) >= all.size())
                       return;
                   self.durationIndex_ = i;
                   self.durationCellTextField_->setText(self.durationItems_[static_cast<size_t>(i)]);
                   // Text and value come from the same index: picking 2 shows 120 minutes and
                   // stores 7200.
                   self.duration_ = all[static_cast<size_t>(i)];
               }));
}

// ---- input

bool MVCreateOrEditCourseController::textFieldShouldChangeCharactersInRange(ui::TextField& textField,
                                                                            ui::TextRange range,
                                                                            const std::string& replacementString) {
    // Fields are told apart by their address. A field that is neither the title nor the price
    // accepts each edit.
    if (&textField == titleCellTextField_.get())
        return titleAcceptsEdit(textField.text(), replacementString);
    if (&textField == priceCellTextField_.get())
        return priceAcceptsEdit(textField.text(), range, replacementString);
    return true;
}

void MVCreateOrEditCourseController::pohtoPickerViewHeightDidChanged(MVPohtoPickerView&, double height) {
    // For a picker 300 high the row becomes 300 + 44 + 12 = 356. The picker's frame gets the 300
    // alone and keeps its place below the caption.
    if (courseEditPhotoCell_)
        courseEditPhotoCell_->setCellHeight(height + kPhotoCaptionHeight + kPhotoBottom);
    if (photoPickerView_) {
        auto frame = photoPickerView_->frame();
        photoPickerView_->setFrame({frame.origin.x, frame.origin.y, frame.width(), height});
    }
    if (isViewLoaded())
        tableView()->reloadData();
}

void MVCreateOrEditCourseController::photoChangedWithPohtoPickerView(MVPohtoPickerView&) {
    // A flag and not a comparison of pictures: undoing a change by hand still leaves the photos
    // marked as changed.
    isImageDirty_ = true;
}

// Turns the typed whole yuan into the hundredths that the course's price is held in: "12" gives
// 1200. An empty field fails to parse and gives 0, which onOk refuses. The largest accepted value
// gives 99,999,999,900, which is why the result needs 64 bits.
int64_t MVCreateOrEditCourseController::enteredPrice() const {
    const std::string text = priceCellTextField_->text();
    int64_t yuan = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), yuan);
    (void)end;
    // The field keeps at most nine digits; anything else (a pasted text the filter never saw) counts as none.
    if (error != std::errc() || yuan < 0 || yuan > 999'999'999)
        return 0;
    return yuan * 100;
}

// Saving passes true, because the trimmed title is what gets sent; leaving passes false, so added
// blanks count as an edit. With "Piano" stored and "Piano " typed, onOk sees no change while
// popSelf asks. A new course has nothing to compare with and always counts as changed.
bool MVCreateOrEditCourseController::isUnchanged(bool trimTitle) const {
    if (!course_)
        return false;
    const std::string title = trimTitle ? trimmed(titleCellTextField_->text()) : titleCellTextField_->text();
    const std::string subjectTitle = course_->subject ? course_->subject->title.value_or("") : "";
    const std::string subSubjectTitle = course_->subSubject ? course_->subSubject->title.value_or("") : "";
    return course_->title.value_or("") == title && subjectTitle == subjectCellTextField_->text() &&
           subSubjectTitle == subSubjectCellTextField_->text() &&
           course_->text.value_or("") == briefCellTextView_->text() && course_->duration == duration_ &&
           course_->price == enteredPrice() && !isImageDirty_;
}

// ---- saving

void MVCreateOrEditCourseController::onOk() {
    // 0 means that nothing was picked on this screen; an edited course then keeps its own id.
    const int64_t subjectId = subjectId_ != 0 ? subjectId_ : (course_ ? course_->subjectId : 0);
    const int64_t subSubjectId = subSubjectId_ != 0 ? subSubjectId_ : (course_ ? course_->subSubjectId : 0);
    const std::string title = trimmed(titleCellTextField_->text());
    const std::string brief = briefCellTextView_->text();
    const int64_t price = enteredPrice();
    const auto images = photoPickerView_->mvImages();
    std::optional<std::string> failure;
    // Only the first failure is shown, so the order of the checks is the order in which messages
    // appear. The category checks read the visible fields, which is how a cleared smaller category
    // stops the save.
    if (title.empty())
        failure = "请输入课程标题";
    else if (subjectCellTextField_->text().empty())
        failure = "请选择课程大类";
    else if (subSubjectCellTextField_->text().empty())
        failure = "请选择课程小类";
    else if (brief.empty())
        failure = "请输入课程简介";
    else if (priceCellTextField_->text().empty() || price == 0)
        failure = "请输入课程总价";
    else if (images.size() < kMinPhotoCount)
        failure = "请至少添加6张图片";
    if (failure) {
        QBToast::showText(localized(*failure));
        return;
    }
    view()->endEditing(true);
    // Nothing to save, so the screen leaves without a request. The checks above come first, so a
    // course that fails them is refused even when unchanged.
    if (!isCreate_ && isUnchanged(true)) {
        popNow();
        return;
    }
    QBHub::showHubOnWindow();
    const size_t total = images.size();
    // The caption counts from one, naming the picture in work: with none of 6 handled it shows
    // 1/6. The block captures only the total and so does not depend on the screen.
    auto progress = [total](uint64_t handled) { QBHub::setCaption(progressText(handled + 1, total)); };
    auto weak = weakFrom(this);
    auto failed = MVRequestWithHud::failure();
    auto store = MVTeacherCourseManager::sharedManager();
    if (isCreate_) {
        store->createCourseWithTitle(
            title, brief, duration_, price, subjectId, subSubjectId, images, progress,
            [weak](const std::shared_ptr<MVCourseInfoModel>&) {
                // The hud covers the window, not this screen, so it is hidden and the message
                // shown even if the screen is gone. Only the pop needs the screen.
                QBHub::hideHud();
                QBToast::showText(localized("创建成功"));
                if (auto self = weak.lock())
                    self->popNow();
            },
            failed);
        return;
    }
    store->updateCourseWithCourseId(
        course_->courseId, title, brief, duration_, price, subjectId, subSubjectId, images, progress,
        [weak](const std::shared_ptr<MVCourseInfoModel>& course) {
            QBHub::hideHud();
            QBToast::showText(localized("修改成功"));
            auto self = weak.lock();
            if (!self)
                return;
            // The delegate gets the course the store returned, before the screen starts to leave.
            if (auto delegate = self->delegate_.lock())
                delegate->editCourseController(*self, course);
            self->popNow();
        },
        failed);
}

void MVCreateOrEditCourseController::onBriefFoot() {
    MVWebPageJumpHelper::pushStaticWebPageWithType(kBriefHelpPage);
    MVAnalyticsHelper::teacherEvent(kPageEvent, std::string("t_tag_点击“怎么写简介”？"));
}

// ---- leaving

void MVCreateOrEditCourseController::dismiss() {
    // Leaves directly, without the question that popSelf asks.
    popNow();
}

void MVCreateOrEditCourseController::popNow() {
    // Names the base's method on purpose: this class overrides popSelf, and a plain call would
    // come back to the question and never leave.
    MVStaticTableViewController::popSelf();
}

void MVCreateOrEditCourseController::popSelf() {
    view()->endEditing(true);
    // An edited course without changes leaves at once; a new course is asked about each time, even
    // with an empty form. Cancel has no action and confirming runs popNow.
    if (!isCreate_ && isUnchanged(false)) {
        popNow();
        return;
    }
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized(isCreate_ ? "确定放弃发布？" : "确定放弃编辑？"), "",
                                          localized("取消"), localized("确定"), nullptr,
                                          platform::weakCall(weak, &MVCreateOrEditCourseController::popNow));
}

void MVCreateOrEditCourseController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    // The back swipe would leave without passing through popSelf and its question, so it is off
    // while the form is in front. Set on each appearance, because viewDidDisappear turns it on
    // again whenever a chooser covers the form.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void MVCreateOrEditCourseController::viewWillDisappear(bool animated) {
    MVStaticTableViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

void MVCreateOrEditCourseController::viewDidDisappear(bool animated) {
    MVStaticTableViewController::viewDidDisappear(animated);
    // The recognizer belongs to the navigation controller, which other screens share, so the form
    // gives it back when it is no longer showing.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(true);
}

void MVCreateOrEditCourseController::keyboardWillShow(const platform::Notification& notification) {
    // Without the keyboard's final frame there is no height to work with, and the insets stay as
    // they are.
    const auto* end = platform::userInfoValue<ui::Rect>(notification.userInfo, ui::kKeyboardFrameEndUserInfoKey);
    if (!end || !isViewLoaded())
        return;
    // A keyboard 300 high gives a bottom inset of 315, so the last rows can scroll clear of it.
    // The top is repeated because setting the insets replaces all four sides.
    const ui::EdgeInsets insets{kBarHeight, 0, end->size.height + kKeyboardGap, 0};
    tableView()->setContentInset(insets);
    tableView()->setScrollIndicatorInsets(insets);
}

void MVCreateOrEditCourseController::keyboardWillHide() {
    if (!isViewLoaded())
        return;
    // Back to the insets that buildUI set.
    tableView()->setContentInset({kBarHeight, 0, 0, 0});
    tableView()->setScrollIndicatorInsets({kBarHeight, 0, 0, 0});
}
