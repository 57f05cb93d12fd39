/*
 * Runs the form that creates a target or edits an existing one, depending on whether it was given
 * a target. The rows are built and filled first, then the template request brings the choices;
 * until it arrives the pickers do nothing and there is no submit button. Type, goal and hours
 * build on one another: a new type clears the goal and hours, and a goal brings its own hours.
 * Picked ids and seconds are kept beside the shown texts, and submitting falls back to the
 * target's values where nothing was picked. Leaving with changes asks first, while a finished
 * request leaves without asking.
 */
#include "TargetUI/MVCreateOrEditTargetController.h"

#include "Target/MVTargetRequest.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "Interface/Alert/MVAlertViewHelper.h"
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
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using platform::localized;

namespace {

constexpr double kCaptionLeft = 15;
constexpr double kCaptionGap = 10;
constexpr double kBarHeight = UIViewControllerCustomNavigationBar::kBarHeight;

double rowHeight(double phone, double pad) {
    return ui::Screen::main().isPad() ? pad : phone;
}

// Whole hours, rounded down: 36000 seconds read as 10 and 5400 as 1. Different durations can
// therefore share a text, so comparisons use the seconds.
std::string hoursText(int64_t seconds) {
    return platform::fillPlaceholders(localized("%@小时"), {std::to_string(seconds / 3600)});
}

// Keeps the caption next to its cell, because buildUI can size the captions only after it has
// measured several of them.
struct Row {
    std::shared_ptr<QBTableViewCell> cell;
    std::shared_ptr<ui::Label> caption;
};

Row makeRow(const std::string& caption, double height) {
    auto cell = std::make_shared<MVTableViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, height});
    cell->contentView()->setFrame(cell->bounds());
    cell->setCellHeight(height);
    auto label = ui::View::create<ui::Label>();
    label->setText(caption);
    label->setFont(ui::Font::systemFontOfSize(16));
    label->setTextColor(MVPalette::kTextDark);
    // The width stays 0 until buildUI knows the shared caption width. The height is that of a
    // normal line even in a taller row, so the caption of the explanation row stays level with the
    // first line instead of sinking to the middle.
    label->setFrame({kCaptionLeft, 0, 0, rowHeight(44, 60)});
    cell->contentView()->addSubview(label);
    return {cell, label};
}

std::shared_ptr<ui::TextField> addPickedField(const Row& row) {
    auto field = ui::View::create<ui::TextField>();
    field->setPlaceholder(localized("请选择"));
    field->setFont(ui::Font::systemFontOfSize(15));
    // Filled by the pickers only: a tap goes to the row.
    field->setUserInteractionEnabled(false);
    // Left edge and width are provisional; buildUI moves the field to the right of the captions.
    field->setFrame({kCaptionLeft, 0, 0, row.cell->cellHeight()});
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    row.cell->contentView()->addSubview(field);
    return field;
}

// A missing subject and a missing title both give an empty text, which can be compared directly
// with an empty field.
std::string subjectTitle(const MVTargetModel& target) {
    return target.subject ? target.subject->title.value_or("") : "";
}

std::string subSubjectTitle(const MVTargetModel& target) {
    auto sub = target.subSubject();
    return sub ? sub->title.value_or("") : "";
}

} // namespace

std::shared_ptr<MVCreateOrEditTargetController>
MVCreateOrEditTargetController::initWithTarget(std::shared_ptr<MVTargetModel> target) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVCreateOrEditTargetController>();
    screen->target_ = std::move(target);
    // The missing target is what makes this a create form. In edit mode target_ is therefore set,
    // and the edit branches use it without a check.
    screen->isCreate_ = screen->target_ == nullptr;
    return screen;
}

void MVCreateOrEditTargetController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    // The order matters: fillFromTarget writes into the fields buildUI creates, and the reply to
    // loadTemplate relies on both.
    buildUI();
    fillFromTarget();
    loadTemplate();
}

void MVCreateOrEditTargetController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(
        localized(isCreate_ ? "制定学习目标" : "编辑学习目标"));
    view()->setBackgroundColor(MVPalette::kSectionBackground);
    auto& table = *tableView();
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);
    table.setContentInset({kBarHeight, 0, 0, 0});
    table.setScrollIndicatorInsets({kBarHeight, 0, 0, 0});

    const double line = rowHeight(44, 60);
    auto type = makeRow(localized("类型"), line);
    auto goal = makeRow(localized("目标"), line);
    auto hours = makeRow(localized("时长"), line);
    auto brief = makeRow(localized("说明"), rowHeight(100, 120));
    typeField_ = addPickedField(type);
    goalField_ = addPickedField(goal);
    hoursField_ = addPickedField(hours);
    briefTextView_ = ui::View::create<MVCourseBriefTextView>();
    briefTextView_->setFont(ui::Font::systemFontOfSize(15));
    briefTextView_->setTextContainerInset({0, 0, 0, 0});
    briefTextView_->setPlaceholder(localized("请填写目标具体说明，方便老师给出建议，找外教请尽量使用英文填写"));
    briefTextView_->setDelegate(briefTextView_);
    // Leaves 12 points above and below the text: 100 − 24 = 76 points high on a phone, 120 − 24 =
    // 96 on a pad.
    briefTextView_->setFrame({kCaptionLeft, 12, 0, brief.cell->cellHeight() - 24});
    briefTextView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    brief.cell->contentView()->addSubview(briefTextView_);

    // One caption width for the four rows of the first section: the widest fitting caption, rounded up.
    const std::vector<Row> inputs = {type, goal, hours, brief};
    titleWidth_ = 0;
    for (const auto& row : inputs)
        titleWidth_ = std::max(titleWidth_, std::ceil(row.caption->sizeThatFits({1000, 44}).width));
    // With a widest caption of 32.4 points the shared width is 33 and the inputs start at 15 + 33
    // + 10 = 58.
    const double left = kCaptionLeft + titleWidth_ + kCaptionGap;
    for (const auto& row : inputs) {
        captions_.push_back(row.caption);
        auto frame = row.caption->frame();
        row.caption->setFrame({frame.origin.x, frame.origin.y, titleWidth_, frame.height()});
        const double width = row.cell->contentView()->bounds().width();
        // Whatever else sits in the row is its input. In a row 375 points wide with left at 58 it
        // gets 375 − 58 − 15 = 302 points; the lower bound of 0 keeps a very narrow row from
        // producing a negative width.
        for (const auto& subview : row.cell->contentView()->subviews())
            if (subview != row.caption) {
                auto input = subview->frame();
                subview->setFrame({left, input.origin.y, std::max(0.0, width - left - kCaptionLeft), input.height()});
            }
    }
    // This row has no click block, unlike the three picker rows, so it should not light up under a
    // finger.
    brief.cell->setEnableHighlighted(false);

    // Not among the inputs above, so this longer caption does not widen the column the other four
    // share.
    auto access = makeRow(localized("接收老师建议"), line);
    access.caption->sizeToFit();
    access.caption->setFrame({kCaptionLeft, 0, access.caption->frame().width(), line});
    access.cell->setEnableHighlighted(false);
    access.cell->setSeparatorsHidden(true);
    access.cell->setBackgroundColor(ui::Color::clearColor());
    access.cell->contentView()->setBackgroundColor(ui::Color::clearColor());
    auto skin = QBSkin::sharedManager();
    accessButton_ = ui::View::create<ui::Button>();
    accessButton_->setImage(skin->imageForKey("icon_box"), ui::ControlStateNormal);
    accessButton_->setImage(skin->imageForKey("icon_box_select"), ui::ControlStateSelected);
    const double width = access.cell->contentView()->bounds().width();
    // A square as high as the row, 15 points from the right edge: at x = 375 − 15 − 44 = 316 in a
    // phone row 375 points wide. The flexible left margin keeps it at that edge when the row's
    // width changes.
    accessButton_->setFrame({width - kCaptionLeft - line, 0, line, line});
    accessButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    // The screen owns the button and the cells, and these own their callbacks. A strong reference
    // in a callback would close that circle and keep the screen alive for good.
    auto weak = weakFrom(this);
    accessButton_->addAction(platform::weakCall(weak, [](MVCreateOrEditTargetController& self, ui::Control&,
                                                         const ui::Event*) { self.onChangeAccess(); }),
                             ui::ControlEventTouchUpInside);
    access.cell->contentView()->addSubview(accessButton_);

    type.cell->setCellClickedBlock(
        platform::weakCall(weak, [](MVCreateOrEditTargetController& self) { self.onTypeRow(); }));
    goal.cell->setCellClickedBlock(
        platform::weakCall(weak, [](MVCreateOrEditTargetController& self) { self.onGoalRow(); }));
    hours.cell->setCellClickedBlock(
        platform::weakCall(weak, [](MVCreateOrEditTargetController& self) { self.onHoursRow(); }));

    typeCell_ = type.cell;
    goalCell_ = goal.cell;
    hoursCell_ = hours.cell;
    briefCell_ = brief.cell;
    accessCell_ = access.cell;
    setSections({{typeCell_, goalCell_, hoursCell_, briefCell_}, {accessCell_}});
    table.reloadData();
}

// A new target starts with the box ticked and all fields empty, the state popSelf later takes as
// untouched.
void MVCreateOrEditTargetController::fillFromTarget() {
    if (isCreate_) {
        accessButton_->setSelected(true);
        return;
    }
    // Kept as exact seconds, so that an unchanged form compares equal to its target in popSelf and
    // onHoursRow can find the present choice.
    duration_ = target_->duration;
    typeField_->setText(subjectTitle(*target_));
    goalField_->setText(subSubjectTitle(*target_));
    hoursField_->setText(
        platform::fillPlaceholders("%@%@", {std::to_string(target_->duration / 3600), localized("小时")}));
    briefTextView_->setText(target_->brief.value_or(""));
    briefTextView_->updatePlaceholder();
    accessButton_->setSelected(target_->targetStatus == MVTargetStatusVisible);
}

void MVCreateOrEditTargetController::loadTemplate() {
    UIViewControllerLoad::addHintViewToSuperView(*this, view());
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    // The reply may come after the user has left, so both callbacks hold the screen weakly and do
    // nothing when it is gone.
    auto weak = weakFrom(this);
    MVTargetRequest::getTargetTemplateSuccess(
        [weak](const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects, const nlohmann::json& durations) {
            if (auto self = weak.lock())
                self->templateArrived(subjects, durations);
        },
        [weak](const QBError& error) {
            // No submit button: nothing can be chosen without the template.
            if (auto self = weak.lock())
                UIViewControllerLoad::changeHintTypeToShowMessage(*self, error.errMessage.value_or(""));
        });
}

void MVCreateOrEditTargetController::templateArrived(const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects,
                                                     const nlohmann::json& durations) {
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    // subjects_ and subjectItems_ run in parallel: a picked position indexes both. A null subject
    // is left out of both, and a missing title still takes its place as an empty item.
    subjects_.clear();
    subjectItems_.clear();
    for (const auto& subject : subjects)
        if (subject) {
            subjects_.push_back(subject);
            subjectItems_.push_back(subject->title.value_or(""));
        }
    durations_.clear();
    durationItems_.clear();
    if (durations.is_array())
        for (const auto& value : durations)
            // Whole seconds that fit; anything else is no choice.
            if (value.is_number_integer() &&
                !(value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(INT64_MAX))) {
                // The check above matters here: an unsigned value such as 9223372036854775808 also
                // counts as an integer, but would turn negative in this conversion.
                const auto seconds = value.get<int64_t>();
                durations_.push_back(seconds);
                durationItems_.push_back(hoursText(seconds));
            }
    // −1 means nothing chosen. The old positions and goals belong to the previous lists and must
    // not outlive them.
    subjectIndex_ = subSubjectIndex_ = durationIndex_ = -1;
    subSubjects_.clear();
    subSubjectItems_.clear();
    if (!isCreate_) {
        // A subject the template does not offer leaves the goals empty until a type is picked.
        const std::string title = subjectTitle(*target_);
        // The subject is found by title. An empty title is turned away because it would match any
        // untitled subject in the template.
        if (auto at = std::find(subjectItems_.begin(), subjectItems_.end(), title);
            !title.empty() && at != subjectItems_.end()) {
            subjectIndex_ = at - subjectItems_.begin();
            // Works from subjectIndex_, so that has to be set first; the search for the goal below
            // then runs in this subject's goals.
            fillSubSubjects();
            const std::string subTitle = subSubjectTitle(*target_);
            if (auto sub = std::find(subSubjectItems_.begin(), subSubjectItems_.end(), subTitle);
                sub != subSubjectItems_.end())
                subSubjectIndex_ = sub - subSubjectItems_.begin();
        }
        // With choices of 18000, 36000 and 72000 seconds, a target of 36000 gives position 1. A
        // duration that is not offered leaves −1.
        if (auto at = std::find(durations_.begin(), durations_.end(), target_->duration); at != durations_.end())
            durationIndex_ = at - durations_.begin();
        targetStatus_ = target_->targetStatus;
    } else {
        targetStatus_ = MVTargetStatusVisible;
    }
    // Opens the three pickers, which return at once while this is false. The submit button is
    // added in the same step.
    templateLoaded_ = true;
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        *this, localized(isCreate_ ? "创建" : "完成"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), [](MVCreateOrEditTargetController& self) { self.onOk(); }));
    tableView()->reloadData();
}

std::shared_ptr<ui::View>
MVCreateOrEditTargetController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(message.value_or(""));
}

// ---- pickers

bool MVCreateOrEditTargetController::subjectIndexValid() const {
    // Both −1 and a position past the end fail, so a caller may index subjects_ right after this
    // check.
    return subjectIndex_ >= 0 && static_cast<size_t>(subjectIndex_) < subjects_.size();
}

// Rebuilds the goals for the chosen type, with list and titles in parallel like the subjects.
// Without a valid type both end up empty.
void MVCreateOrEditTargetController::fillSubSubjects() {
    subSubjects_.clear();
    subSubjectItems_.clear();
    if (!subjectIndexValid())
        return;
    for (const auto& sub : subjects_[static_cast<size_t>(subjectIndex_)]->subSubjects)
        if (sub) {
            subSubjects_.push_back(sub);
            subSubjectItems_.push_back(sub->title.value_or(""));
        }
}

// Shared by the three pickers. An index of −1 stands for no present choice, and picked gets the
// chosen position, which each caller checks against its own list before using it.
void MVCreateOrEditTargetController::pushChoice(int64_t index, std::vector<std::string> items, const std::string& title,
                                                const std::string& message, std::function<void(long)> picked) {
    view()->endEditing(true);
    auto chooser =
        std::make_shared<MVSelectItemViewController>(static_cast<long>(index), std::move(items), title, message);
    chooser->setSelectItemSuccessBlock(std::move(picked));
    if (auto navigation = navigationController())
        navigation->pushViewController(chooser, true);
}

void MVCreateOrEditTargetController::onTypeRow() {
    MV_CHECK_MAIN_LOOP();
    if (!templateLoaded_)
        return;
    pushChoice(subjectIndex_, subjectItems_, localized("类型"), "",
               platform::weakCall(weakFrom(this), [](MVCreateOrEditTargetController& self, long i) {
                   if (i < 0 || static_cast<size_t>(i) >= self.subjects_.size())
                       return;
                   self.subjectIndex_ = i;
                   self.typeField_->setText(self.subjectItems_[static_cast<size_t>(i)]);
                   // The old goal and hours do not belong to the new type. With their texts empty,
                   // onHoursRow asks for a goal first and onOk refuses to submit, even though the
                   // earlier goal id and duration are still stored.
                   self.goalField_->setText("");
                   self.hoursField_->setText("");
                   self.subSubjectIndex_ = -1;
                   // A value of 0 in subjectId_ means no type was picked on this form; onOk then
                   // uses the target's own.
                   self.subjectId_ = self.subjects_[static_cast<size_t>(i)]->subjectId;
               }));
}

void MVCreateOrEditTargetController::onGoalRow() {
    MV_CHECK_MAIN_LOOP();
    if (!templateLoaded_)
        return;
    // Also when the shown type is one the template does not offer: there are no goals to pick from.
    if (typeField_->text().empty() || !subjectIndexValid()) {
        QBToast::showText(localized("请先选择学习类型"));
        return;
    }
    // Picking a type does not refill the goals, so it is done here, before the titles are handed
    // to the chooser.
    fillSubSubjects();
    pushChoice(subSubjectIndex_, subSubjectItems_, localized("目标"), "",
               platform::weakCall(weakFrom(this), [](MVCreateOrEditTargetController& self, long i) {
                   if (i < 0 || static_cast<size_t>(i) >= self.subSubjects_.size())
                       return;
                   const auto& sub = self.subSubjects_[static_cast<size_t>(i)];
                   self.subSubjectIndex_ = i;
                   self.goalField_->setText(self.subSubjectItems_[static_cast<size_t>(i)]);
                   // A goal brings its recommended class time: one with 36000 seconds sets the
                   // hours text to 10 hours and becomes the preselected choice in onHoursRow.
                   // Choosing a goal again replaces hours picked by hand.
                   self.duration_ = sub->duration;
                   self.hoursField_->setText(hoursText(self.duration_));
                   self.subSubjectId_ = sub->subsubjectId;
               }));
}

void MVCreateOrEditTargetController::onHoursRow() {
    MV_CHECK_MAIN_LOOP();
    if (!templateLoaded_)
        return;
    if (typeField_->text().empty() || goalField_->text().empty()) {
        QBToast::showText(localized("请先选择学习类型和学习目标"));
        return;
    }
    // Reached when both texts are filled from an edited target whose type the template does not
    // offer.
    if (!subjectIndexValid()) {
        QBToast::showText(localized("请先选择学习类型"));
        return;
    }
    // Looked up again on each tap, because picking a goal changes duration_ without touching
    // durationIndex_. A recommended time missing from the list gives −1.
    auto at = std::find(durations_.begin(), durations_.end(), duration_);
    durationIndex_ = at == durations_.end() ? -1 : at - durations_.begin();
    pushChoice(durationIndex_, durationItems_, localized("完成时长"),
               localized("请选择达到目标所需的上课时长，默认选择的为推荐时长。"),
               platform::weakCall(weakFrom(this), [](MVCreateOrEditTargetController& self, long i) {
                   if (i < 0 || static_cast<size_t>(i) >= self.durations_.size())
                       return;
                   self.durationIndex_ = i;
                   self.hoursField_->setText(self.durationItems_[static_cast<size_t>(i)]);
                   self.duration_ = self.durations_[static_cast<size_t>(i)];
               }));
}

// A tap flips both the button and the field: onOk sends the field, while matchesTarget and popSelf
// read the button. Any status other than visible turns into visible.
void MVCreateOrEditTargetController::onChangeAccess() {
    MV_CHECK_MAIN_LOOP();
    accessButton_->setSelected(!accessButton_->isSelected());
    targetStatus_ = targetStatus_ == MVTargetStatusVisible ? MVTargetStatusHidden : MVTargetStatusVisible;
}

int64_t MVCreateOrEditTargetController::accessStatus() const {
    return accessButton_->isSelected() ? MVTargetStatusVisible : MVTargetStatusHidden;
}

// Compares the type and goal by their shown titles but the time in seconds, since 3600 and 5400
// would both read as 1 hour. A create form has no target and so never matches.
bool MVCreateOrEditTargetController::matchesTarget(int64_t classTime) const {
    if (!target_)
        return false;
    return subjectTitle(*target_) == typeField_->text() && subSubjectTitle(*target_) == goalField_->text() &&
           target_->duration == classTime && target_->brief.value_or("") == briefTextView_->text() &&
           target_->targetStatus == accessStatus();
}

// ---- submitting

void MVCreateOrEditTargetController::onOk() {
    MV_CHECK_MAIN_LOOP();
    view()->endEditing(true);
    // What was picked here wins, otherwise the edited target's value is sent: with a target
    // subject of 7 and no pick this is 7, after picking 9 it is 9. A create form falls back to 0,
    // but the checks on the texts below stop it while a choice is open.
    const int64_t subjectId = subjectId_ != 0 ? subjectId_ : (target_ ? target_->subjectId : 0);
    const int64_t subSubjectId = subSubjectId_ != 0 ? subSubjectId_ : (target_ ? target_->subsubjectId : 0);
    const int64_t classTime = duration_ != 0 ? duration_ : (target_ ? target_->duration : 0);
    const std::string brief = briefTextView_->text();
    const int64_t status = targetStatus_;
    std::optional<std::string> missing;
    // The texts decide, not the ids, because a change of type empties the goal and hours while
    // their stored values remain. Only the first gap in row order is reported.
    if (typeField_->text().empty())
        missing = "请选择学习类型";
    else if (goalField_->text().empty())
        missing = "请选择学习目标";
    else if (hoursField_->text().empty())
        missing = "请选择学习时长";
    if (missing) {
        QBToast::showText(localized(*missing));
        return;
    }
    // An edit that changed nothing leaves without a request, so no update is posted and no list
    // reloads.
    if (matchesTarget(classTime)) {
        popNow();
        return;
    }
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    auto failed = MVRequestWithHud::failure();
    if (isCreate_) {
        // Brief and status are captured by value: the reply's events must describe what was sent,
        // not what the form holds by then.
        MVTargetRequest::createTargetWithSubjectId(
            subjectId, subSubjectId, classTime, brief, status,
            [weak, brief, status](const std::shared_ptr<MVTargetModel>& created) {
                QBHub::hideHud();
                // Posted before the weak check, so that other screens hear of the new target even
                // if this form is already gone.
                MVTargetRequest::postTargetUpdate();
                if (auto self = weak.lock())
                    self->created(created, brief, status);
            },
            failed);
        return;
    }
    MVTargetRequest::editTargetWithTargetId(
        target_->targetId, subjectId, subSubjectId, classTime, brief, status,
        [weak](const std::shared_ptr<MVTargetModel>&) {
            QBHub::hideHud();
            MVTargetRequest::postTargetUpdate();
            // Leaves through popNow because the form can still differ from target_ after saving,
            // and popSelf would then ask whether to discard edits that were just stored.
            if (auto self = weak.lock())
                self->popNow();
        },
        failed);
}

// Reports one to three events: the creation, then one more for a filled explanation and one for a
// visible target. After that it swaps the form for the detail screen.
void MVCreateOrEditTargetController::created(const std::shared_ptr<MVTargetModel>& created, const std::string& brief,
                                             int64_t status) {
    MVAnalyticsHelper::studentEvent(kCreateEvent, "s_tag_制定目标完成");
    if (!brief.empty())
        MVAnalyticsHelper::studentEvent(kCreateEvent, "s_tag_制定目标完成且有填写说明");
    if (status == MVTargetStatusVisible)
        MVAnalyticsHelper::studentEvent(kCreateEvent, "s_tag_制定目标完成且允许别人查看");
    auto navigation = navigationController();
    if (!navigation)
        return;
    // A reply without a target opens the detail with id 0 instead of dereferencing null.
    auto detail =
        MVScreenRegistry::makeScreen("MVTargetDetailController", {{"target_id", created ? created->targetId : 0}});
    if (!detail)
        return;
    detail->setHidesBottomBarWhenPushed(true);
    // The detail comes in as a push and the form leaves the stack in the same step: back from the new target
    // returns to whoever opened the form.
    std::vector<std::shared_ptr<ui::ViewController>> stack;
    // A stack of home, list, form becomes home, list, detail.
    for (const auto& screen : navigation->viewControllers())
        if (screen.get() != this)
            stack.push_back(screen);
    stack.push_back(detail);
    navigation->setViewControllers(std::move(stack), true);
}

// ---- leaving

void MVCreateOrEditTargetController::popNow() {
    // Names the base class on purpose: this class's own popSelf calls popNow, so an unqualified
    // call would go round in circles.
    MVStaticTableViewController::popSelf();
}

// The way out that protects edits. A create form counts as untouched when the four inputs are
// empty and the box is still ticked; an edit form when it matches its target. Otherwise only the
// confirm button leaves, and cancel has no action.
void MVCreateOrEditTargetController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    view()->endEditing(true);
    bool untouched = false;
    if (isCreate_)
        untouched = typeField_->text().empty() && goalField_->text().empty() && hoursField_->text().empty() &&
                    briefTextView_->text().empty() && accessButton_->isSelected();
    else
        untouched = matchesTarget(duration_);
    if (untouched) {
        popNow();
        return;
    }
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("确定放弃编辑？"), "", localized("取消"), localized("确定"),
                                          nullptr, platform::weakCall(weak, &MVCreateOrEditTargetController::popNow));
}

void MVCreateOrEditTargetController::viewDidAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidAppear(animated);
    // A swipe back would bypass the question in popSelf and drop the edits, so it is off while the
    // form is showing.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void MVCreateOrEditTargetController::viewWillDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewWillDisappear(animated);
    // Takes the keyboard down with the form, also when a picker or the detail screen covers it.
    view()->endEditing(true);
}

void MVCreateOrEditTargetController::viewDidDisappear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidDisappear(animated);
    // The recognizer belongs to the navigation controller and serves its other screens too, so it
    // is switched on again once the form is off the screen.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(true);
}
