/*
 * Builds the form for a new live, gathers its values and sends the creation request. Title and
 * brief are read from their inputs when needed, while start time, duration, price and cover arrive
 * through picker callbacks that store the value and update the row. onOk checks everything and
 * asks for confirmation, and only then does createLive run the request and pass the result to the
 * delegate. Callbacks that may run later hold the screen weakly, so it can go away while an alert,
 * a picker or the request is pending.
 */
#include "LiveUI/MVTeacherCreateLiveViewController.h"

#include "LiveUI/MVLiveTexts.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Calendar.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/Keyboard.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

#include <cmath>
#include <cstdio>

namespace {

using live_ui::text;

double createRowHeight(double phone, double pad) {
    return ui::Screen::main().isPad() ? pad : phone;
}

// Makes a field that only shows a value. With interaction off, a tap is not taken by the field,
// which leaves it to the row's click block set in buildTableView.
std::shared_ptr<ui::TextField> displayField(const std::string& placeholder) {
    auto field = ui::View::create<ui::TextField>();
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::systemFontOfSize(15));
    // The pickers fill these; they take no typing.
    field->setUserInteractionEnabled(false);
    return field;
}

} // namespace

// Missing values are reported before an overlong title: a title of 20 units with no cover yields
// the cover message first. The title is trimmed for both of its checks, so spaces alone count as
// empty, whereas the brief is measured as typed.
std::optional<std::string> MVTeacherCreateLiveViewController::firstFailure(const Fields& fields) {
    const std::string title = live_ui::trimmedText(fields.title);
    if (title.empty())
        return text("请添加标题");
    if (!fields.hasStartTime)
        return text("请选择开始时间");
    // In the form's own flow this passes, since the duration starts at 60 and the list offers 30
    // to 180.
    if (fields.durationMin == 0)
        return text("请选择直播时长");
    if (!fields.hasPrice)
        return text("请填写直播金额");
    // The limit itself still fails: 79 units are refused and 80 pass.
    if (countWord(fields.brief) <= kBriefTooShortUnits)
        return text("简介不能少于80字或160字母");
    if (!fields.hasCover)
        return text("请添加封面");
    // Here too the limit itself fails: 15 units pass and 16 are refused.
    if (countWord(title) >= kTitleTooLongUnits)
        return text("标题最多30个字符");
    return std::nullopt;
}

// Only the time is padded with zeros, so the fifth of March 2024 at seven past nine reads
// "2024-3-5 09:07".
std::string MVTeacherCreateLiveViewController::startTimeText(double date) {
    const auto parts = platform::Calendar::components(date);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", parts.hour, parts.minute);
    return std::to_string(parts.year) + "-" + std::to_string(parts.month) + "-" + std::to_string(parts.day) + " " +
           time;
}

MVTeacherCreateLiveViewController::~MVTeacherCreateLiveViewController() = default;

void MVTeacherCreateLiveViewController::viewDidLoad() {
    MVStaticTableViewController::viewDidLoad();
    buildUI();
    buildTableView();
}

void MVTeacherCreateLiveViewController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(text("新建直播"));
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(
        *this, text("创建"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), [](MVTeacherCreateLiveViewController& self) { self.onOk(); }));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The notification center outlives this screen, so its handlers get a weak reference. The
    // returned tokens are kept as members.
    auto weak = weakFrom(this);
    keyboardShowToken_ = center.addObserver(
        ui::kKeyboardWillShowNotification, nullptr,
        platform::weakCall(weak, [](MVTeacherCreateLiveViewController& self, const platform::Notification& note) {
            self.keyboardWillShow(note);
        }));
    keyboardHideToken_ =
        center.addObserver(ui::kKeyboardWillHideNotification, nullptr,
                           platform::weakCall(weak, [](MVTeacherCreateLiveViewController& self,
                                                       const platform::Notification&) { self.keyboardWillHide(); }));
}

void MVTeacherCreateLiveViewController::buildTableView() {
    auto& table = *tableView();
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);

    const double lineHeight = createRowHeight(44, 55);
    // The rows are kept in local variables until setFormTitleWidth has seen all of them; only
    // their cells are stored as members.
    auto titleRow = live_ui::makeFormRow(text("标题"), lineHeight);
    auto startRow = live_ui::makeFormRow(text("开始"), lineHeight);
    auto durationRow = live_ui::makeFormRow(text("时长"), lineHeight);
    auto priceRow = live_ui::makeFormRow(text("收费"), lineHeight);
    auto briefRow = live_ui::makeFormRow(text("简介_course_title"), createRowHeight(100, 150));
    auto coverRow = live_ui::makeFormRow(text("封面"), createRowHeight(108, 143));

    titleCellTextField_ = ui::View::create<ui::TextField>();
    titleCellTextField_->setPlaceholder(text("好标题可以吸引更多粉丝"));
    titleCellTextField_->setFont(ui::Font::systemFontOfSize(15));
    live_ui::addFormInput(titleRow, titleCellTextField_, 0);
    startTimeCellTextField_ = displayField(text("请选择开始时间"));
    live_ui::addFormInput(startRow, startTimeCellTextField_, 0);
    durationCellTextField_ = displayField(text("请选择直播时长"));
    // The default duration is shown from the start, so the teacher can leave this row untouched,
    // unlike start time and price.
    durationCellTextField_->setText(live_ui::fill("%@分钟", {std::to_string(durationMin_)}));
    live_ui::addFormInput(durationRow, durationCellTextField_, 0);
    priceCellTextField_ = displayField(text("请填写直播金额"));
    live_ui::addFormInput(priceRow, priceCellTextField_, 0);

    briefCellTextView_ = ui::View::create<MVLiveBriefTextView>();
    briefCellTextView_->setFont(ui::Font::systemFontOfSize(15));
    briefCellTextView_->setTextContainerInset({0, 0, 0, 0});
    briefCellTextView_->setPlaceholder(text("写点有吸引力的简介吧..."));
    // The text view acts as its own delegate; this screen does not handle its edits.
    briefCellTextView_->setDelegate(briefCellTextView_);
    live_ui::addFormInput(briefRow, briefCellTextView_, 12);

    // Leaves 12 above and 12 below the button. With a cell height of 108 this is 84, and the
    // 375:160 shape below gives a width of 196.875, rounded up to 197.
    const double coverHeight = coverRow.cell->cellHeight() - 24;
    bnCover_ = ui::View::create<ui::Button>();
    bnCover_->setBackgroundColor(MVPalette::kSectionBackground);
    bnCover_->setTitle("+", ui::ControlStateNormal);
    bnCover_->setTitleColor(MVPalette::kTextGray, ui::ControlStateNormal);
    bnCover_->addAction(platform::weakCall(weakFrom(this), [](MVTeacherCreateLiveViewController& self, ui::Control&,
                                                              const ui::Event*) { self.onCover(); }),
                        ui::ControlEventTouchUpInside);
    bnCover_->setFrame({0, 12, std::ceil(coverHeight * 375 / 160), coverHeight});
    // Takes its size from the button's bounds, so the button needs its frame first. The later
    // setFrame moves the button but keeps that size.
    coverImageView_ = ui::View::create<ui::ImageView>(bnCover_->bounds());
    coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    coverImageView_->setClipsToBounds(true);
    // The image covers the whole button; with interaction off, taps still reach the button beneath
    // it.
    coverImageView_->setUserInteractionEnabled(false);
    bnCover_->addSubview(coverImageView_);
    coverCellTipLabel_ = ui::View::create<ui::Label>();
    coverCellTipLabel_->setText(text("(尺寸 750*320 px)"));
    coverCellTipLabel_->setFont(ui::Font::systemFontOfSize(12));
    coverCellTipLabel_->setTextColor(MVPalette::kTextGray);
    coverRow.cell->contentView()->addSubview(bnCover_);
    coverRow.cell->contentView()->addSubview(coverCellTipLabel_);

    // The width is shared by all six rows and is known only now, which is why the cover button and
    // its tip get their final positions after this call.
    titleWidth_ = live_ui::setFormTitleWidth({titleRow, startRow, durationRow, priceRow, briefRow, coverRow});
    const double left = live_ui::kFormTitleLeft + titleWidth_ + live_ui::kFormGap;
    bnCover_->setFrame({left, 12, bnCover_->frame().size.width, coverHeight});
    coverCellTipLabel_->setFrame({live_ui::kFormTitleLeft, 44, titleWidth_ + live_ui::kFormGap, 40});
    coverCellTipLabel_->setNumberOfLines(0);
    coverCellTipLabel_->setFont(ui::Font::systemFontOfSize(10));

    editTitleCell_ = titleRow.cell;
    editStartTimeCell_ = startRow.cell;
    editDurationCell_ = durationRow.cell;
    editPriceCell_ = priceRow.cell;
    editBriefCell_ = briefRow.cell;
    editCoverCell_ = coverRow.cell;
    auto weak = weakFrom(this);
    // These three rows open a picker when tapped. Title and brief take typing directly, and the
    // cover has its own button. Member pointers let one loop body serve all three.
    for (const auto& [cell, action] :
         std::vector<std::pair<std::shared_ptr<QBTableViewCell>, void (MVTeacherCreateLiveViewController::*)()>>{
             {editStartTimeCell_, &MVTeacherCreateLiveViewController::onStartTime},
             {editDurationCell_, &MVTeacherCreateLiveViewController::onDuration},
             {editPriceCell_, &MVTeacherCreateLiveViewController::onPrice}}) {
        cell->setEnableHighlighted(true);
        // The init-capture copies action under its own name, because C++17 does not let a lambda
        // capture a structured binding directly.
        cell->setCellClickedBlock([weak, action = action] {
            if (auto self = weak.lock())
                ((*self).*action)();
        });
    }
    setSections({{editTitleCell_, editStartTimeCell_, editDurationCell_, editPriceCell_},
                 {live_ui::formGapRow()},
                 {editBriefCell_},
                 {live_ui::formGapRow()},
                 {editCoverCell_}});
    table.reloadData();
}

void MVTeacherCreateLiveViewController::viewDidAppear(bool animated) {
    MVStaticTableViewController::viewDidAppear(animated);
    // Leaving goes through popSelf and its question.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(false);
}

void MVTeacherCreateLiveViewController::viewWillDisappear(bool animated) {
    MVStaticTableViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

void MVTeacherCreateLiveViewController::viewDidDisappear(bool animated) {
    MVStaticTableViewController::viewDidDisappear(animated);
    // The recognizer belongs to the navigation controller, which other screens share, so the
    // change made in viewDidAppear is undone here. Pushing the duration or price screen passes
    // through here as well, and coming back disables the gesture again.
    if (auto navigation = navigationController(); navigation && navigation->interactivePopGestureRecognizer())
        navigation->interactivePopGestureRecognizer()->setEnabled(true);
}

// Replaces the direct pop with a question; the pop itself happens in the confirm block, and
// cancelling has no handler and leaves the form as it was.
void MVTeacherCreateLiveViewController::popSelf() {
    view()->endEditing(true);
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(text("确定放弃创建？"), "", text("取消"), text("确定"), nullptr, [weak] {
        // The base class is named explicitly: a plain popSelf() would come back to this override
        // and ask again without end.
        if (auto self = weak.lock())
            self->MVStaticTableViewController::popSelf();
    });
}

void MVTeacherCreateLiveViewController::onStartTime() {
    view()->endEditing(true);
    auto picker = QBPopView::create<MVDatePickerView>();
    picker->setDelegate(std::dynamic_pointer_cast<MVDatePickerViewDelegate>(sharedFrom(this)));
    picker->setTitle(live_ui::fill("选择时间(%@时区)", {MVUtils::localTimeZoneName()}));
    picker->setPickerMode(MVDatePickerView::kPickerModeDateAndTime);
    // Reopens at the time chosen before, or at the present moment on the first visit.
    picker->setDate(startTimeDate_.value_or(platform::now()));
    picker->show();
}

void MVTeacherCreateLiveViewController::datePickerViewOkPressedWithDate(MVDatePickerView&, double date) {
    // The full value is kept although the row shows only minutes; createLive later cuts it to
    // whole seconds.
    startTimeDate_ = date;
    if (startTimeCellTextField_)
        startTimeCellTextField_->setText(startTimeText(date));
}

// The current duration goes in so that the list can mark it; on the first visit that is 60.
void MVTeacherCreateLiveViewController::onDuration() {
    auto list = MVSelecteDurationViewController::initWithDuration(
        durationMin_, durationItems(), text("直播时长"),
        std::dynamic_pointer_cast<MVSelecteDurationViewControllerDelegate>(sharedFrom(this)));
    if (auto navigation = navigationController())
        navigation->pushViewController(list, true);
}

void MVTeacherCreateLiveViewController::controllerSelectWithDuration(MVSelecteDurationViewController&,
                                                                     int64_t duration) {
    // No pop here, because the list pops itself right after this call. The price callback below
    // differs: that screen leaves the pop to this one.
    durationMin_ = duration;
    if (durationCellTextField_)
        durationCellTextField_->setText(live_ui::fill("%@分钟", {std::to_string(duration)}));
}

void MVTeacherCreateLiveViewController::onPrice() {
    auto screen = std::make_shared<MVTeacherCreateLiveSetPriceViewController>();
    screen->setDelegate(std::dynamic_pointer_cast<MVTeacherCreateLiveSetPriceViewControllerDelegate>(sharedFrom(this)));
    if (auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void MVTeacherCreateLiveViewController::controllerDidFinishedWithPrice(
    MVTeacherCreateLiveSetPriceViewController& controller, int64_t price) {
    // price is in cents, so 250 is divided by 100 and shown as 2.5 yuan. The text set here also
    // tells onOk that a price was given, so it must be filled even for 0.
    price_ = price;
    if (priceCellTextField_)
        priceCellTextField_->setText(
            live_ui::fill("￥%@", {MVUtils::priceStringWithPrice(static_cast<double>(price) / 100)}));
    if (auto navigation = controller.navigationController())
        navigation->popViewControllerAnimated(true);
}

void MVTeacherCreateLiveViewController::onCover() {
    view()->endEditing(true);
    const double width = ui::Screen::main().size().width;
    // The photo is requested at screen width in the 160:375 shape; a width of 414 gives a height
    // of 176.64, rounded up to 177.
    MVUtilsScreen::pickPhotoWithCustomSize(
        {width, std::ceil(width * kCoverWidthRatio)},
        platform::weakCall(weakFrom(this), [](MVTeacherCreateLiveViewController& self,
                                              const ui::ImageRef& image) { self.setCoverImage(image); }),
        nullptr);
}

void MVTeacherCreateLiveViewController::setCoverImage(const ui::ImageRef& image) {
    // A null image keeps the cover chosen before.
    if (!image)
        return;
    coverImege_ = image;
    if (coverImageView_)
        coverImageView_->setImage(image);
    // Removes the "+" that stood for the missing cover.
    if (bnCover_)
        bnCover_->setTitle(std::nullopt, ui::ControlStateNormal);
}

void MVTeacherCreateLiveViewController::onOk() {
    Fields fields;
    fields.title = titleCellTextField_ ? titleCellTextField_->text() : std::string();
    fields.hasStartTime = startTimeDate_.has_value();
    fields.durationMin = durationMin_;
    // Judged by the row's text and not by price_, because price_ is 0 both before any choice and
    // for a free live.
    fields.hasPrice = priceCellTextField_ && !priceCellTextField_->text().empty();
    fields.brief = briefCellTextView_ ? briefCellTextView_->text() : std::string();
    fields.hasCover = coverImege_ != nullptr;
    if (auto failure = firstFailure(fields)) {
        QBToast::showText(*failure);
        return;
    }
    view()->endEditing(true);
    auto weak = weakFrom(this);
    // Nothing is sent yet. createLive runs only from the confirm button, through a weak reference,
    // and reads the form again at that point.
    MVAlertViewHelper::alertViewWithTitle(
        text("确认创建"), text("请确认“开播时间”“时长”“收费方式”等信息是否正确，一旦创建后所有信息不可更改。"),
        text("取消"), text("确认创建"), nullptr,
        platform::weakCall(weak, &MVTeacherCreateLiveViewController::createLive));
}

void MVTeacherCreateLiveViewController::createLive() {
    // An alert lies between the checks in onOk and this call, and the method is public, so the
    // optional is tested again before it is dereferenced below.
    if (!startTimeDate_ || !coverImege_)
        return;
    auto weak = weakFrom(this);
    MVRequestWithHud::run(
        [&](auto done, auto failed) {
            // Units change here: the start is floored to whole seconds, minutes become seconds (60
            // gives 3600), and the price stays in cents. The title is trimmed as it was for the
            // checks, while the brief goes out as typed.
            MVLiveModel::createLiveModelWithTitle(
                live_ui::trimmedText(titleCellTextField_ ? titleCellTextField_->text() : std::string()),
                static_cast<int64_t>(std::floor(*startTimeDate_)), durationMin_ * 60, price_,
                briefCellTextView_ ? briefCellTextView_->text() : std::string(), coverImege_, done, failed);
        },
        [weak](const std::shared_ptr<MVLiveModel>& live) {
            // The request may finish after the screen is gone; the result is then dropped.
            // Otherwise the lock keeps the screen alive while the delegate runs, even if the
            // delegate closes it.
            auto self = weak.lock();
            if (!self)
                return;
            if (auto delegate = self->delegate_.lock())
                delegate->controllerDidCreateLive(*self, live);
        });
}

void MVTeacherCreateLiveViewController::keyboardWillShow(const platform::Notification& notification) {
    // Both tests come before view() and tableView() are dereferenced, as the method is public and
    // could be called before the view exists.
    if (isViewLoaded() && tableView())
        live_ui::formKeyboardWillShow(*view(), *tableView(), notification);
}

void MVTeacherCreateLiveViewController::keyboardWillHide() {
    if (isViewLoaded() && tableView())
        live_ui::formKeyboardWillHide(*tableView());
}
