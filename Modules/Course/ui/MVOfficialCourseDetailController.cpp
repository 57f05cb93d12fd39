/*
 * Shows one official course as a table of fixed sections under a slide show of intro pictures,
 * with a bar of buttons below. viewDidLoad builds the views first and then asks for the course;
 * detailDidLoad takes over the purchase, teacher and level and starts the lists of teachers and
 * buyers. The table callbacks and the bar read the shared state, namely the course, the purchase,
 * the chosen teacher and the chosen level, so a change to any of these has to be followed by a
 * table reload or setButtonTitle. Choosers write the choice back through callbacks that hold the
 * page weakly, then run the step that was waiting for it.
 */
#include "CourseUI/MVOfficialCourseDetailController.h"

#include "CourseUI/MVCoursePageActions.h"
#include "CourseUI/MVCoursePhotosViewController.h"
#include "CourseUI/MVCourseRowsLayout.h"
#include "CourseUI/MVCourseStudentsController.h"
#include "CourseUI/MVCourseStyle.h"
#include "CourseUI/MVOfficialCourseSelectLevelController.h"
#include "CourseUI/MVSelectTeacherController.h"

#include "Call/MVCallManager.h"
#include "Course/MVCourseRequest.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Cell/MVTitleButtonTableViewCell.h"
#include "Interface/Cell/MVTitleDetailTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVTitleAvatarDetailTableViewCell.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "MediaUI/MVPhotoBrowserHelper.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TableView.h"

#include <algorithm>
#include <cmath>

using platform::localized;

namespace {

constexpr double kOfficialCallButtonHeight = 50;
constexpr double kOfficialCallButtonHeightPad = 60;
constexpr double kOfficialServicerButtonWidth = 70;
constexpr double kOfficialReserveButtonWidth = 90;
constexpr double kOfficialStudentSpacer = 70;
constexpr double kOfficialTeacherSpacer = 30;
constexpr double kOfficialPageLabelFontSize = 14;
constexpr double kOfficialPagePlatePadding = 8;
constexpr double kOfficialQuestionInset = 15;

// The one source of the bar's height, used for both the table's bottom inset and the bar's frame:
// 50 on a phone, 60 on a pad.
double officialCallButtonHeight() {
    return ui::Screen::main().isPad() ? kOfficialCallButtonHeightPad : kOfficialCallButtonHeight;
}

// Shorthand for texts with a single placeholder, so "%@天" with "30" gives "30天" where the text is
// left untranslated.
std::string fillPlaceholder(const std::string& key, const std::string& value) {
    return MVCourseRowsLayout::format(key, {value});
}

// Drops null entries, so the avatar cells get a list of real models. The result may be shorter
// than the list the count beside it is taken from.
std::vector<std::shared_ptr<QBModel>> asModels(const std::vector<std::shared_ptr<QBModel>>& list) {
    std::vector<std::shared_ptr<QBModel>> models;
    for (const auto& item : list)
        if (item)
            models.push_back(item);
    return models;
}

} // namespace

// ---- creation

std::shared_ptr<MVOfficialCourseDetailController> MVOfficialCourseDetailController::initWithCourseId(int64_t courseId) {
    // Opens the course without a referrer, which is passed on as 0.
    MV_CHECK_MAIN_LOOP();
    return initWithCourseId(courseId, 0);
}

std::shared_ptr<MVOfficialCourseDetailController> MVOfficialCourseDetailController::initWithCourseId(int64_t courseId,
                                                                                                     int64_t referId) {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVOfficialCourseDetailController>(courseId, referId);
}

// The course model exists from the start and holds just its id until buildModel's request fills
// it. The table and the bar can therefore read course_ before the reply is in.
MVOfficialCourseDetailController::MVOfficialCourseDetailController(int64_t courseId, int64_t referId)
    : channel_(MVCourseEntryChannelDefault), course_(MVCourseInfoModel::create()), referId_(referId) {
    course_->courseId = courseId;
}

// Stops the slide show and takes the page out as its delegate, so that the view, should something
// else still hold it, has no page to call back. detailView_ is null if the page's view was never
// loaded.
MVOfficialCourseDetailController::~MVOfficialCourseDetailController() {
    if (detailView_) {
        detailView_->stop();
        detailView_->setDelegate(nullptr);
    }
}

void MVOfficialCourseDetailController::event(const std::string& tag) const {
    MVAnalyticsHelper::event(kAnalyticsEvent, tag);
}

// ---- building

void MVOfficialCourseDetailController::viewDidLoad() {
    // The views come before the model: buildModel sets a loading hint on them, and its reply
    // writes to the slide show, the page label and the bar. The weak page in the observer lets the
    // page go while it is still registered.
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLoad();
    buildUI();
    auto weak = weakFrom(this);
    callStatusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVCallManagerCallStatusChangedNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->callStatusChanged();
        });
    buildModel();
    event("页面进入");
}

void MVOfficialCourseDetailController::buildUI() {
    UIViewControllerCustomNavigationBar::qb_navigationItem(*this)->setTitle(localized("官方课程"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    const auto& table = tableView();
    table->setBackgroundColor(ui::Color::whiteColor());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // As the first page of its navigation this screen has nothing to go back to, so it gets a
    // dismiss button. onDismiss makes the same test and closes the whole navigation in that case.
    if (auto navigation = navigationController();
        navigation && !navigation->viewControllers().empty() &&
        std::dynamic_pointer_cast<MVOfficialCourseDetailController>(navigation->viewControllers().front())) {
        auto weak = weakFrom(this);
        UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(
            *this, QBSkin::sharedManager()->imageForKey("nav_button_dismiss"),
            platform::weakCall(weak, &MVOfficialCourseDetailController::onDismiss));
    }

    // These identifiers have to match those in cellForRowAtIndexPath, where the cast cell is used
    // without a null test. The price, validity and brief rows do not come from here; the page
    // holds those cells itself.
    table->registerNibForCellReuseIdentifier([] { return MVTitleButtonTableViewCell::cell(); },
                                             MVTitleButtonTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVTitleAvatarDetailTableViewCell::cell(); },
                                             MVTitleAvatarDetailTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVTitleDetailTableViewCell::cell(); },
                                             MVTitleDetailTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVTitleContentTableViewCell::cell(); },
                                             MVTitleContentTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVHeaderTableViewCell::cell(); },
                                             MVHeaderTableViewCell::kClassName);
    table->registerNibForCellReuseIdentifier([] { return MVCoursePhotoCell::cell(); }, MVCoursePhotoCell::kClassName);

    // The student edition has the bar over the table's foot, so the last rows need room to scroll
    // clear of it. Other editions hide the bar and need no inset.
    const double bottom = MVAppConfigManager::isStudent() ? officialCallButtonHeight() : 0;
    table->setContentInset({kTopInset, 0, bottom, 0});
    table->setScrollIndicatorInsets({kTopInset, 0, bottom, 0});

    // Header: the intro pictures, darkened towards their foot so that the page count reads on any picture.
    const double width = ui::Screen::main().size().width;
    const double headerHeight = headerHeightForScreenWidth(width);
    detailView_ = ui::View::create<SlideShow>(ui::Rect{0, 0, width, headerHeight});
    detailView_->setShowPageIndicator(false);
    table->setTableHeaderView(detailView_);
    maskLayer_ = ui::GradientLayer::create();
    maskLayer_->setFrame({0, 0, width, headerHeight});
    maskLayer_->setColors({ui::Color::clearColor(), MVCourseStyle::kPictureFade});
    // The fade covers the last quarter of the height: for a header 200 high it starts at 150 and
    // is darkest at 200.
    maskLayer_->setStartPoint({0.5, 0.75});
    maskLayer_->setEndPoint({0.5, 1.0});
    table->layer().addSublayer(maskLayer_);
    pageLabel_ = ui::View::create<ui::Label>();
    pageLabel_->setTextColor(ui::Color::whiteColor());
    pageLabel_->setFont(ui::Font::systemFontOfSize(kOfficialPageLabelFontSize));
    pageLabel_->setShadowColor(MVCourseStyle::kPageNumberShadow);
    pageLabel_->setShadowOffset({0, 1});
    pageLabel_->setTextAlignment(ui::TextAlignment::Center);
    pageLabel_->setBackgroundColor(MVCourseStyle::kPageNumberPlate);
    // Hidden until updatePageLabelCurrent knows how many pictures there are.
    pageLabel_->setHidden(true);
    const double lineHeight = pageLabel_->font().lineHeight();
    // Half the line height gives the plate round ends, and clipping makes the background follow
    // them.
    pageLabel_->layer().setCornerRadius(lineHeight / 2);
    pageLabel_->setClipsToBounds(true);
    // Leaves 10 below the label: a header of 200 and a line of 17 put it at 173. The full width is
    // provisional, as updatePageLabelCurrent later narrows the plate but keeps this height and
    // position.
    pageLabel_->setFrame({0, headerHeight - lineHeight - 10, width, lineHeight});
    table->addSubview(pageLabel_);
    // Set once the label exists, because the page change callback writes to it. shared_from_this
    // needs the page to be owned by a shared pointer, which the creation functions see to.
    detailView_->setDelegate(std::dynamic_pointer_cast<SlideShowDelegate>(shared_from_this()));

    buildBottomBar();
    // Needs the buttons that buildBottomBar has just stored. No purchase is known yet, so a
    // student first sees the buy title.
    setButtonTitle();
    UIViewControllerLoad::addHintViewToSuperView(*this, view());

    briefCell_ = MVTitleBriefTableViewCell::cell();
    const bool pad = ui::Screen::main().isPad();
    // One width for the titles of the rows lets their contents line up; it depends on language and
    // device, 61 for Chinese on a phone and 73 on a pad.
    if (MVAppConfigManager::isChineseLanguage())
        titleLabelAlignWidth_ = pad ? 73 : 61;
    else
        titleLabelAlignWidth_ = pad ? 75 : 64;

    // The price and validity rows carry extra parts of their own: the page holds them like the brief.
    priceCell_ = MVTitleContentTableViewCell::cell();
    originalPriceLabel_ = ui::View::create<ui::Label>();
    // Stays hidden until the price row is filled and fillOriginalPrice has had its say.
    originalPriceLabel_->setHidden(true);
    priceCell_->contentView()->addSubview(originalPriceLabel_);
    periodCell_ = MVTitleContentTableViewCell::cell();
    questionButton_ = ui::View::create<ui::Button>();
    questionButton_->setImage(QBSkin::sharedManager()->imageForKey("icon_question_mark_blue"), ui::ControlStateNormal);
    questionButton_->setImage(QBSkin::sharedManager()->imageForKey("icon_question_mark_blue_hl"),
                              ui::ControlStateHighlighted);
    // The inset widens the touch area around the small icon; viewDidLayoutSubviews counts it into
    // the button's side.
    questionButton_->setContentEdgeInsets(
        {kOfficialQuestionInset, kOfficialQuestionInset, kOfficialQuestionInset, kOfficialQuestionInset});
    auto weak = weakFrom(this);
    // The page holds the button and the button holds this action, so a strong page here would keep
    // both alive for good.
    questionButton_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onQuestionMark();
        },
        ui::ControlEventTouchUpInside);
    periodCell_->contentView()->addSubview(questionButton_);
}

// Creates the three buttons and keeps them for bnCall, bnReserve and bnServicer. No frames are set
// here: positions depend on which buttons are visible and come from layoutBottomBar.
void MVOfficialCourseDetailController::buildBottomBar() {
    bottomBar_ = ui::View::create<ui::View>();
    bottomBar_->setBackgroundColor(ui::Color::whiteColor());
    auto call = ui::View::create<ui::Button>();
    call->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    call->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    auto reserve = ui::View::create<ui::Button>();
    reserve->setBackgroundColor(MVCourseStyle::kReserveButton);
    reserve->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    reserve->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    reserve->setTitle(localized("预约"), ui::ControlStateNormal);
    auto servicer = ui::View::create<ui::Button>();
    servicer->setBackgroundColor(ui::Color::whiteColor());
    servicer->setTitleColor(MVCourseStyle::kServicerTitle, ui::ControlStateNormal);
    servicer->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    servicer->setTitle(localized("客服"), ui::ControlStateNormal);
    // Nothing says whether it may show until the customer-service account is here.
    servicer->setHidden(true);
    // Each action holds the page weakly, because the page owns the bar and a strong capture would
    // close a circle.
    auto weak = weakFrom(this);
    call->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onCall();
        },
        ui::ControlEventTouchUpInside);
    reserve->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onReserve();
        },
        ui::ControlEventTouchUpInside);
    servicer->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onServicer();
        },
        ui::ControlEventTouchUpInside);
    bottomBar_->addSubview(servicer);
    bottomBar_->addSubview(call);
    bottomBar_->addSubview(reserve);
    view()->addSubview(bottomBar_);
    bnCall_ = call;
    bnReserve_ = reserve;
    bnServicer_ = servicer;
    // Outside the student edition nothing can be bought or booked here. setButtonTitle returns
    // early in that case, so what is hidden now is not shown again by it.
    if (!MVAppConfigManager::isStudent()) {
        call->setHidden(true);
        reserve->setHidden(true);
        bottomBar_->setHidden(true);
    }
}

// Places the bar and the two extra parts that sit inside the price and validity rows. It runs
// again whenever those rows are filled, since cellForRowAtIndexPath asks for a new layout.
void MVOfficialCourseDetailController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewDidLayoutSubviews();
    layoutBottomBar();
    // A layout pass may come before buildUI has made these cells; until then there is just the bar
    // to place.
    if (briefCell_ && priceCell_) {
        // The extra parts follow their rows' content, which the table lays out.
        auto content = priceCell_->contentLabel();
        originalPriceLabel_->sizeToFit();
        const auto frame = content->frame();
        // Measures the price text with ample room, so the width is that of the text and not of the
        // label. Content starting at 80 with a text of 50 puts the original price at 140, after a
        // gap of 10.
        const double textWidth = content->sizeThatFits({1000, frame.height()}).width;
        const auto size = originalPriceLabel_->frame().size;
        originalPriceLabel_->setFrame({frame.minX() + textWidth + 10,
                                       (priceCell_->contentView()->frame().height() - size.height) / 2, size.width,
                                       size.height});
        auto periodContent = periodCell_->contentLabel();
        const auto periodFrame = periodContent->frame();
        const double periodWidth = periodContent->sizeThatFits({1000, periodFrame.height()}).width;
        // A 16 picture with 15 of inset on both sides makes a square of 46. The button begins
        // right where the text ends, and its inset forms the visible gap.
        const double side = 16 + 2 * kOfficialQuestionInset;
        questionButton_->setFrame(
            {periodFrame.minX() + periodWidth, (periodCell_->contentView()->frame().height() - side) / 2, side, side});
    }
}

// Shares out the bar's width: customer service on the left and booking on the right if visible,
// the call button over what is left. At a width of 375 with both shown, the call button starts at
// 70 and is 375 - 70 - 90 = 215 wide.
void MVOfficialCourseDetailController::layoutBottomBar() {
    if (!bottomBar_)
        return;
    const auto bounds = view()->bounds();
    const double height = officialCallButtonHeight();
    bottomBar_->setFrame({0, bounds.height() - height, bounds.width(), height});
    // The table is a sibling view, so the bar is raised again at each layout to stay above it.
    view()->bringSubviewToFront(bottomBar_);
    auto call = bnCall();
    auto reserve = bnReserve();
    auto servicer = bnServicer();
    double left = 0;
    double right = bounds.width();
    if (servicer && !servicer->isHidden()) {
        servicer->setFrame({0, 0, kOfficialServicerButtonWidth, height});
        left = kOfficialServicerButtonWidth;
    }
    if (reserve && !reserve->isHidden()) {
        reserve->setFrame({right - kOfficialReserveButtonWidth, 0, kOfficialReserveButtonWidth, height});
        right -= kOfficialReserveButtonWidth;
    }
    // A very narrow view could leave less than nothing for the button, so the width stops at 0.
    if (call)
        call->setFrame({left, 0, std::max(0.0, right - left), height});
}

// Choices and states can change while another screen covers this one, so the rows are read anew
// each time the page comes back.
void MVOfficialCourseDetailController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    MVCustomTableViewController::viewWillAppear(animated);
    if (tableView())
        tableView()->reloadData();
}

std::shared_ptr<ui::View>
MVOfficialCourseDetailController::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    MV_CHECK_MAIN_LOOP();
    return hitLabelWithText(message.value_or(""));
}

// An empty view, because buildModel reports the error of a failed load in a toast and the page
// itself has nothing to add.
std::shared_ptr<ui::View> MVOfficialCourseDetailController::createNoDataView() {
    MV_CHECK_MAIN_LOOP();
    return ui::View::create<ui::View>();
}

// Mirrors the test in buildUI: as the first page it closes the presented navigation, otherwise it
// goes back one page.
void MVOfficialCourseDetailController::onDismiss() {
    MV_CHECK_MAIN_LOOP();
    auto navigation = navigationController();
    if (navigation && !navigation->viewControllers().empty() &&
        std::dynamic_pointer_cast<MVOfficialCourseDetailController>(navigation->viewControllers().front()))
        navigation->dismissViewControllerAnimated(true);
    else if (navigation)
        navigation->popViewControllerAnimated(true);
}

// ---- loading

void MVOfficialCourseDetailController::buildModel() {
    // The loading hint stays until one of the two callbacks below replaces it, so each path
    // through them has to set another hint.
    UIViewControllerLoad::setHintType(*this, QBHintTypeLoading);
    auto weak = weakFrom(this);
    // The course and the lists below belong to the page and keep their callbacks: a strong page in them would
    // keep it alive with them.
    course_->getCourseDetailWithChannel(
        channel_,
        [weak](const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
            if (auto page = weak.lock())
                page->detailDidLoad(courseDealInfo);
        },
        [weak](const QBError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            const auto message = error.errMessage.value_or("");
            // A course that no longer exists keeps its message on the page. Other failures may
            // pass, so they show the no-data hint and a toast that goes away.
            if (MVCourseInfoModel::isCourseGone(error)) {
                UIViewControllerLoad::changeHintTypeToShowMessage(*self, message);
            } else {
                UIViewControllerLoad::setHintType(*self, QBHintTypeNoData);
                QBToast::showText(message);
            }
        });
}

// Takes the loaded course into the page. The purchase, teacher and level are settled before the
// reload and setButtonTitle at the end, which read them. The page may have no purchase at all:
// courseDealInfo is then null, and the bar offers to buy.
void MVOfficialCourseDetailController::detailDidLoad(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    UIViewControllerLoad::setHintType(*this, QBHintTypeNone);
    auto weak = weakFrom(this);
    // The menu button appears now and not in buildUI, because sharing and favourites need a loaded
    // course.
    UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(
        *this, QBSkin::sharedManager()->imageForKey("nav_button_more"),
        platform::weakCall(weak, &MVOfficialCourseDetailController::onMore));
    courseDealInfo_ = adopt(courseDealInfo);
    // A course whose teacher the reply left out holds a bare one: that is no teacher to call.
    if (course_->teacher && course_->teacher->mid > 0)
        selectedTeacher_ = course_->teacher;
    // A purchase names its level by id, and the matching entry is looked up in the course's own
    // list so that the row can show its title. If the id is not in the list, the choice stays as
    // it was.
    if (courseDealInfo_ && courseDealInfo_->levelId != 0) {
        for (const auto& level : course_->levels)
            if (level && level->levelId == courseDealInfo_->levelId) {
                selectedLevel_ = level;
                break;
            }
    }
    detailView_->setImageUrls(course_->introImageUrls);
    updatePageLabelCurrent(0, static_cast<long>(course_->introImageUrls.size()));

    // The list models are made new for this course. Each redraws the table when its reply comes,
    // in whichever order; until then its section has no rows. A failure is silent and just leaves
    // the section out.
    courseTeacherListModel_ = MVCourseTeacherListModel::initWithCourseId(course_->courseId);
    courseTeacherListModel_->getListAtFirst(
        true,
        [weak] {
            if (auto page = weak.lock())
                page->tableView()->reloadData();
        },
        [](const QBError&) {});
    courseStudentListModel_ = MVCourseStudentListModel::initWithCourseId(course_->courseId);
    courseStudentListModel_->getListAtFirst(
        true,
        [weak] {
            if (auto page = weak.lock())
                page->tableView()->reloadData();
        },
        [](const QBError&) {});
    tableView()->reloadData();
    setButtonTitle();
    // Customer service is for students, so other editions do not ask for the account.
    if (MVAppConfigManager::isStudent())
        loadServicer();
}

std::shared_ptr<MVCourseDealInfoModel>
MVOfficialCourseDetailController::adopt(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    // Gives the purchase its own copy of the course in place of whatever the reply held. The copy
    // is a snapshot, which is why callStatusChanged adopts again after a reload. A null purchase
    // is passed back unchanged.
    if (courseDealInfo)
        courseDealInfo->courseInfo = std::static_pointer_cast<MVCourseInfoModel>(course_->copy());
    return courseDealInfo;
}

// Stores the account, then shows the button if the other rules allow it. The bar is laid out
// afterwards, as a button that appears takes 70 from the call button's width.
void MVOfficialCourseDetailController::loadServicer() {
    auto weak = weakFrom(this);
    MVCourseRequest::getServicerSuccessBlock(
        [weak](const std::shared_ptr<MVUserModel>& servicer) {
            auto self = weak.lock();
            if (!self)
                return;
            self->servicer_ = servicer;
            if (auto button = self->bnServicer())
                button->setHidden(self->servicerButtonHidden());
            self->layoutBottomBar();
        },
        [](const QBError&) {});
}

// Pages count from 0 and the label from 1, so page 0 of 3 reads "1/3". With fewer than two
// pictures there is nothing to count and the label hides.
void MVOfficialCourseDetailController::updatePageLabelCurrent(long current, long total) {
    MV_CHECK_MAIN_LOOP();
    pageLabel_->setText(std::to_string(current + 1) + "/" + std::to_string(total));
    pageLabel_->setHidden(total < 2);
    // The plate hugs the count, centred under the pictures.
    auto frame = pageLabel_->frame();
    // The text width is rounded up and gets 8 on each side: 20.3 becomes 21 + 16 = 37, which under
    // a 375 wide header starts at 169.
    const double plateWidth = std::ceil(pageLabel_->intrinsicContentSize().width) + 2 * kOfficialPagePlatePadding;
    const double headerWidth = detailView_ ? detailView_->frame().width() : frame.width();
    pageLabel_->setFrame({(headerWidth - plateWidth) / 2, frame.minY(), plateWidth, frame.height()});
}

void MVOfficialCourseDetailController::slideshowPageDidChangedTo(SlideShow& slideShow, long page) {
    MV_CHECK_MAIN_LOOP();
    updatePageLabelCurrent(page, slideShow.numberOfPages());
}

// While a call is dialing or running just the bar's title changes. Back at idle, the course is
// read from the service again to learn what the call used up.
void MVOfficialCourseDetailController::callStatusChanged() {
    MV_CHECK_MAIN_LOOP();
    if (MVCallManager::sharedManager()->status() != kCallStatusIdle) {
        setButtonTitle();
        return;
    }
    // The minutes left changed: the purchase is read again, whatever channel opened the page.
    auto weak = weakFrom(this);
    course_->getCourseDetailWithChannel(MVCourseEntryChannelDefault,
                                        [weak](const std::shared_ptr<MVCourseDealInfoModel>& reloaded) {
                                            auto self = weak.lock();
                                            if (!self)
                                                return;
                                            if (self->selectedTeacher_)
                                                self->selectedTeacher_->status = 1;
                                            // The values are copied into the purchase the page
                                            // already holds, so the object stays the same for
                                            // anything else that refers to it.
                                            if (self->courseDealInfo_ && reloaded)
                                                self->courseDealInfo_->takeServerValuesFrom(*reloaded);
                                            self->adopt(self->courseDealInfo_);
                                            self->tableView()->reloadData();
                                            self->setButtonTitle();
                                        },
                                        {});
}

// ---- rules

bool MVOfficialCourseDetailController::hasBuyCourse() const {
    MV_CHECK_MAIN_LOOP();
    return course_ && courseDealInfo_ && courseDealInfo_->hasValidBuyInfo();
}

// A trial is offered if there is no purchase yet, or if the one held is itself a free trial with
// more than kTrialMinimumLeft left. A paid purchase rules it out, as do editions other than the
// student's and a course with no teacher listed or chosen.
bool MVOfficialCourseDetailController::canFreeTrial() const {
    MV_CHECK_MAIN_LOOP();
    if (!course_)
        return false;
    if (courseDealInfo_ &&
        !(courseDealInfo_->dealType == MVCourseDealTypeFreeTrial && courseDealInfo_->left > kTrialMinimumLeft))
        return false;
    if (!MVAppConfigManager::isStudent())
        return false;
    return (courseTeacherListModel_ && !courseTeacherListModel_->list().empty()) || selectedTeacher_ != nullptr;
}

// Hidden as long as there is no account, and for a bought course with at least 1 left. Once such a
// purchase is used up the button returns, except in the teacher edition.
bool MVOfficialCourseDetailController::servicerButtonHidden() const {
    MV_CHECK_MAIN_LOOP();
    if (!servicer_)
        return true;
    if (courseDealInfo_ && courseDealInfo_->dealType == MVCourseDealTypeBought && courseDealInfo_->left >= 1)
        return true;
    return MVAppConfigManager::isTeacher();
}

bool MVOfficialCourseDetailController::canSeeAllPictures() const {
    MV_CHECK_MAIN_LOOP();
    const int64_t me = QBAccountService::shared() ? QBAccountService::shared()->mid() : 0;
    // The test for 0 matters: without an account the id is 0, and it would match a course whose
    // owner has not been loaded.
    return (me != 0 && me == course_->userId) || hasBuyCourse();
}

// ---- table

long MVOfficialCourseDetailController::numberOfSectionsInTableView(ui::TableView&) {
    MV_CHECK_MAIN_LOOP();
    return kSectionCount;
}

long MVOfficialCourseDetailController::numberOfRowsInSection(ui::TableView&, long section) {
    MV_CHECK_MAIN_LOOP();
    const bool hasTeachers = courseTeacherListModel_ && !courseTeacherListModel_->list().empty();
    switch (section) {
    case SectionTeachers:
        // The list of teachers and the chosen teacher exclude each other: choosing one empties
        // this section and fills the next, so a reload after the choice swaps the rows.
        return !selectedTeacher_ && hasTeachers ? 1 : 0;
    case SectionChosenTeacher:
        return selectedTeacher_ ? 1 : 0;
    case SectionLevel:
        return course_->levels.empty() ? 0 : 1;
    case SectionPictures:
        return course_->mvImages.empty() ? 0 : 1;
    case SectionBuyers:
        return courseStudentListModel_ && !courseStudentListModel_->list().empty() ? 1 : 0;
    // The ratings rows come with the ratings lists; until then the course shows none.
    case SectionRatingHeader:
    case SectionRatings:
    case SectionRatingFooter:
        return 0;
    default:
        // The remaining sections, such as title, price, validity, brief and spacer, have one row
        // each; a number outside the range gives none.
        return section >= 0 && section < kSectionCount ? 1 : 0;
    }
}

// The classes here follow those in cellForRowAtIndexPath. Sections that are not named get 0, which
// suits the ratings, as they have no rows.
std::optional<double> MVOfficialCourseDetailController::heightForRowAtIndexPath(ui::TableView&,
                                                                                ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    switch (indexPath.section) {
    case SectionTitle:
        return MVTitleButtonTableViewCell::classCellHeight();
    case SectionTeachers:
    case SectionChosenTeacher:
    case SectionBuyers:
        return MVTitleAvatarDetailTableViewCell::classCellHeight();
    case SectionLevel:
        return MVTitleDetailTableViewCell::classCellHeight();
    case SectionDuration:
    case SectionPrice:
    case SectionPeriod:
        return MVTitleContentTableViewCell::classCellHeight();
    case SectionBrief:
        // Asks the held cell itself, because its height depends on the text and on whether the
        // user has unfolded it.
        return briefCell_->cellHeight();
    case SectionPictures:
        return MVCoursePhotoCell::cellHeight();
    case SectionSpacer:
        // Empty room at the end of the page; the student edition takes 70, the others 30.
        return MVAppConfigManager::isStudent() ? kOfficialStudentSpacer : kOfficialTeacherSpacer;
    default:
        return 0;
    }
}

std::shared_ptr<ui::TableViewCell> MVOfficialCourseDetailController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                           ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    auto weak = weakFrom(this);
    switch (indexPath.section) {
    case SectionTitle: {
        auto cell = std::dynamic_pointer_cast<MVTitleButtonTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVTitleButtonTableViewCell::kClassName, indexPath));
        cell->titleLabel()->setText(course_->title.value_or(""));
        const auto& button = cell->button();
        button->setTitle(localized("免费试听"), ui::ControlStateNormal);
        button->setHidden(!canFreeTrial());
        // Cells are reused, so the earlier handler is taken off before a new one is added.
        // Otherwise one tap could start several trial requests.
        button->removeTarget(nullptr, ui::ControlEventTouchUpInside);
        button->addAction(
            [weak](ui::Control&, const ui::Event*) {
                if (auto self = weak.lock())
                    self->onFreeTrial();
            },
            ui::ControlEventTouchUpInside);
        return cell;
    }
    case SectionTeachers:
    case SectionChosenTeacher:
    case SectionBuyers: {
        auto cell = std::dynamic_pointer_cast<MVTitleAvatarDetailTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVTitleAvatarDetailTableViewCell::kClassName, indexPath));
        cell->setTitleLabelWidth(titleLabelAlignWidth_);
        if (indexPath.section == SectionTeachers) {
            cell->titleLabel()->setText(localized("授课老师"));
            // numberOfRowsInSection gives this section a row just when the list model exists and
            // has entries, so the list is used here without a test.
            cell->setCellWithUsers(asModels(courseTeacherListModel_->list()));
            cell->detailLabel()->setText(
                MVUtils::readableNumberWithNumber(static_cast<int64_t>(courseTeacherListModel_->list().size())));
            cell->setEnableAvatarClick(false);
        } else if (indexPath.section == SectionChosenTeacher) {
            cell->titleLabel()->setText(localized("已选老师"));
            cell->setCellWithUsers({selectedTeacher_});
            cell->detailLabel()->setText(localized("更换"));
            // Tapping an avatar works for the chosen teacher and for buyers. In the teacher list
            // it is off, so that the tap belongs to the row and opens the chooser.
            cell->setEnableAvatarClick(true);
        } else {
            cell->titleLabel()->setText(localized("购买的人"));
            cell->setCellWithUsers(asModels(courseStudentListModel_->list()));
            // Shows the course's own sales number and not the length of the loaded list, which may
            // hold just part of the buyers.
            cell->detailLabel()->setText(MVUtils::readableNumberWithNumber(course_->sellNum));
            cell->setEnableAvatarClick(true);
        }
        return cell;
    }
    case SectionLevel: {
        auto cell = std::dynamic_pointer_cast<MVTitleDetailTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVTitleDetailTableViewCell::kClassName, indexPath));
        cell->titleLabel()->setText(localized("课程级别"));
        cell->detailLabel()->setText(selectedLevel_ ? selectedLevel_->title.value_or("") : localized("未选择"));
        return cell;
    }
    case SectionDuration: {
        auto cell = std::dynamic_pointer_cast<MVTitleContentTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(MVTitleContentTableViewCell::kClassName, indexPath));
        cell->setTitleLabelWidth(titleLabelAlignWidth_);
        cell->titleLabel()->setText(localized("课程时长"));
        cell->contentLabel()->setText(fillPlaceholder("%@分钟", course_->durationByMinuteString()));
        return cell;
    }
    case SectionPrice: {
        priceCell_->setTitleLabelWidth(titleLabelAlignWidth_);
        priceCell_->titleLabel()->setText(localized("课程总价"));
        priceCell_->contentLabel()->setText(fillPlaceholder("￥%@", course_->priceString()));
        MVCourseRowsLayout::fillOriginalPrice(*originalPriceLabel_, *course_);
        // The original price stands right behind the price text, so new text needs a new pass of
        // viewDidLayoutSubviews to move it. The validity row does the same for its question
        // button.
        view()->setNeedsLayout();
        return priceCell_;
    }
    case SectionPeriod: {
        periodCell_->setTitleLabelWidth(titleLabelAlignWidth_);
        periodCell_->titleLabel()->setText(localized("有效期限"));
        periodCell_->contentLabel()->setText(
            course_->period == 0 ? localized("永久有效") : fillPlaceholder("%@天", std::to_string(course_->period)));
        view()->setNeedsLayout();
        return periodCell_;
    }
    case SectionBrief:
        briefCell_->titleLabel()->setText(localized("课程简介"));
        briefCell_->titleLabelWidthCt()->setConstant(titleLabelAlignWidth_);
        briefCell_->setCellWithBrief(course_->text.value_or(""));
        return briefCell_;
    case SectionPictures: {
        auto cell = std::dynamic_pointer_cast<MVCoursePhotoCell>(
            tableView.dequeueReusableCellWithIdentifier(MVCoursePhotoCell::kClassName, indexPath));
        // Set before the pictures are handed over, so that the cell knows how many to show when it
        // is filled.
        cell->setShowAllPhotos(canSeeAllPictures());
        cell->setCellWithPhotos(course_->mvImages, static_cast<int64_t>(course_->mvImages.size()),
                                std::dynamic_pointer_cast<MVCoursePhotoCellDelegate>(shared_from_this()));
        return cell;
    }
    default:
        return tableView.dequeueReusableCellWithIdentifier(MVHeaderTableViewCell::kClassName, indexPath);
    }
}

// Tapping a row either opens a chooser, whose callback finishes the work later, or acts at once.
// The analytics event follows the tap and does not wait for a choice.
void MVOfficialCourseDetailController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    MV_CHECK_MAIN_LOOP();
    tableView.deselectRowAtIndexPath(indexPath, true);
    switch (indexPath.section) {
    case SectionTeachers:
        chooseTeacher(
            [](MVOfficialCourseDetailController& page) {
                page.popChooser(true);
                page.tableView()->reloadData();
            },
            false);
        event("点击授课老师");
        break;
    case SectionChosenTeacher:
        chooseTeacher(
            [](MVOfficialCourseDetailController& page) {
                page.popChooser(true);
                page.tableView()->reloadData();
                // A changed teacher has to reach an existing purchase as well; updatePurchase does
                // nothing if there is none.
                page.updatePurchase();
            },
            true);
        event("点击更换老师");
        break;
    case SectionLevel:
        chooseLevel([](MVOfficialCourseDetailController& page) {
            page.popChooser(true);
            // Just the level row shows the choice, so that one section is redrawn and without
            // animation.
            page.tableView()->reloadSections({SectionLevel}, ui::TableViewRowAnimation::None);
            page.updatePurchase();
        });
        event("点击选择级别");
        break;
    case SectionBrief:
        briefCell_->toggleShowAll();
        // Unfolding changes the height of the row, which the table learns by asking again.
        this->tableView()->reloadData();
        break;
    case SectionPictures:
        // The same rule that tells the picture cell to show everything; others get a hint that
        // buying opens the pictures.
        if (canSeeAllPictures())
            pushViewController(MVCoursePhotosViewController::initWithImages(course_->mvImages));
        else
            QBToast::showText(localized("购买后才能看到全部哦"));
        break;
    case SectionBuyers:
        pushViewController(
            MVCourseStudentsController::initWithCourseStudentListModel(courseStudentListModel_, course_->sellNum));
        break;
    case SectionRatingHeader:
        if (course_->scoreNum > static_cast<int64_t>(kShownRatings))
            onRateDetail();
        break;
    default:
        break;
    }
}

// Opens the browser at the tapped picture. The helper is created at the first tap and kept by the
// page for later ones.
void MVOfficialCourseDetailController::photoClickedAtCell(MVCoursePhotoCell&, long index) {
    MV_CHECK_MAIN_LOOP();
    if (!photoBrowserHelper_)
        photoBrowserHelper_ = std::make_shared<MVPhotoBrowserHelper>();
    std::vector<std::string> urls;
    // Without the right to see everything, the browser gets no more than the kFoldedPictures first
    // addresses, so swiping does not go past them.
    const size_t limit = canSeeAllPictures() ? course_->mvImages.size() : kFoldedPictures;
    for (const auto& picture : course_->mvImages) {
        if (urls.size() >= limit)
            break;
        if (picture && picture->oriUrl)
            urls.push_back(*picture->oriUrl);
    }
    if (urls.empty())
        return;
    // Keeps the start inside the list: with four addresses, index 9 becomes 3 and -1 becomes 0.
    // The early return above matters here, because size() - 1 on an empty list would wrap around.
    const size_t at = std::min(static_cast<size_t>(std::max(0L, index)), urls.size() - 1);
    photoBrowserHelper_->setImagesWithImageUrls(urls, at, true, sharedFrom(this));
}

// ---- choosers

void MVOfficialCourseDetailController::chooseTeacher(std::function<void(MVOfficialCourseDetailController&)> then,
                                                     bool presetChoice) {
    // A tap may come before detailDidLoad has made the list, so the chooser then gets a fresh
    // model for the same course.
    if (!courseTeacherListModel_)
        courseTeacherListModel_ = MVCourseTeacherListModel::initWithCourseId(course_->courseId);
    auto chooser = MVSelectTeacherController::initWithCourseTeacherListModel(courseTeacherListModel_);
    if (presetChoice)
        chooser->setSelectedTeacher(selectedTeacher_);
    auto weak = weakFrom(this);
    chooser->setTeacherSelectBlock([weak, then = std::move(then)](const std::shared_ptr<MVTeacherModel>& teacher) {
        auto self = weak.lock();
        // A page that is gone or an empty choice stops here: the earlier teacher stays and the
        // waiting step does not run.
        if (!self || !teacher)
            return;
        self->selectedTeacher_ = teacher;
        if (then)
            then(*self);
    });
    pushViewController(chooser);
}

// Same pattern as chooseTeacher, except that the present level is always passed in, even when it
// is still null.
void MVOfficialCourseDetailController::chooseLevel(std::function<void(MVOfficialCourseDetailController&)> then) {
    auto chooser = MVOfficialCourseSelectLevelController::initWithCourseLevels(course_->levels);
    chooser->setSelectedLevel(selectedLevel_);
    auto weak = weakFrom(this);
    chooser->setSelectBlock([weak, then = std::move(then)](const std::shared_ptr<MVCourseLevelModel>& level) {
        auto self = weak.lock();
        if (!self || !level)
            return;
        self->selectedLevel_ = level;
        if (then)
            then(*self);
    });
    pushViewController(chooser);
}

void MVOfficialCourseDetailController::popChooser(bool animated) {
    auto navigation = navigationController();
    // Returns to this page however many screens lie on top of it. If the page is already on top
    // there is nothing to pop.
    if (navigation && navigation->topViewController().get() != this)
        navigation->popToViewController(sharedFrom(this), animated);
}

// Runs an action that needs a teacher, at once if one is chosen and otherwise after the chooser.
// If the user leaves the chooser without a choice, the action does not run.
void MVOfficialCourseDetailController::withTeacher(std::function<void(MVOfficialCourseDetailController&)> action) {
    if (selectedTeacher_) {
        action(*this);
        return;
    }
    // Only an official course has teachers to choose from: anything else would open an empty chooser.
    if (course_->type != MVCourseTypeOfficial) {
        QBToast::showText(localized(kNoTeacherText));
        return;
    }
    // The purchase update goes out without waiting: the action goes ahead with the page's choice.
    chooseTeacher(
        [action = std::move(action)](MVOfficialCourseDetailController& page) {
            page.tableView()->reloadData();
            page.updatePurchase();
            // The chooser goes without animation and before the action, because the action may
            // push a screen of its own, as booking does, and that one should lie directly on this
            // page.
            page.popChooser(false);
            action(page);
        },
        false);
}

// Does nothing without a navigation or a screen, so a name the registry cannot resolve to a screen
// ends here quietly.
void MVOfficialCourseDetailController::pushViewController(const std::shared_ptr<ui::ViewController>& screen) {
    if (auto navigation = navigationController(); navigation && screen)
        navigation->pushViewController(screen, true);
}

// Sends the present level and teacher for an existing purchase, with 0 for whichever is not
// chosen. Both callbacks are empty: the page already shows the choice and does not wait for the
// reply.
void MVOfficialCourseDetailController::updatePurchase() {
    if (!courseDealInfo_)
        return;
    courseDealInfo_->updateCourseDealInfoWithLevel(selectedLevel_ ? selectedLevel_->levelId : 0,
                                                   selectedTeacher_ ? selectedTeacher_->mid : 0, {}, {});
}
