/*
 * Builds the form for a new chat group as static table cells, checks the input and sends the
 * creation request. The cells own the input views, while the controller keeps weak pointers to
 * them, so the accessors may return null and callers check for that. The chosen type lives in the
 * selected state of the two type buttons, the picked avatar in image_, and the texts in their
 * fields until onCreate reads them. A successful request leads to created, which swaps the form
 * for the chat on the navigation stack. Leaving through popSelf asks first if something was
 * entered.
 */
#include "ChatGroupUI/MVCreateChatGroupController.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBAdditions/QBStringAdditions.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/MVHeaderTableViewCell.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace {

using A = ui::LayoutAttribute;
using NavBar = UIViewControllerCustomNavigationBar;
using platform::localized;

constexpr double kTypeRowPadding = 15;
constexpr double kTypeButtonWidth = 90;
constexpr double kTypeButtonHeight = 32;
constexpr double kHelpButtonSide = 32;
constexpr double kPhotoSide = 70;
constexpr double kFormFontSize = 15;
constexpr int kHelpPageType = 6;

// Tests one UTF-16 unit at a time. That is enough because each character listed fits in a single
// unit, and surrogates never match, so trimming cannot cut a pair in half.
bool isTrimmable(char16_t unit) {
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

// The look of both states is set up once here, so onSelected has nothing to do but flip the
// selected flag.
void styleTypeButton(ui::Button& button, const std::string& title) {
    button.setTitle(title, ui::ControlStateNormal);
    button.titleLabel()->setFont(ui::Font::systemFontOfSize(kFormFontSize));
    button.setTitleColor(MVChatGroupStyle::kGroupSign, ui::ControlStateNormal);
    button.setTitleColor(MVChatGroupStyle::kJoinWhite, ui::ControlStateSelected);
    button.setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kJoinWhite), ui::ControlStateNormal);
    button.setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kJoinGreen), ui::ControlStateSelected);
    button.layer().setCornerRadius(4);
    button.layer().setBorderWidth(0.5);
    button.layer().setBorderColor(MVChatGroupStyle::kButtonLine);
    // Without clipping, the square background image would show outside the rounded corners.
    button.setClipsToBounds(true);
}

} // namespace

// ---- text view

MVChatGroupTextView::MVChatGroupTextView() {
    placeholderLabel_ = ui::View::create<ui::Label>();
    placeholderLabel_->setTextColor(MVChatGroupStyle::kGroupDetail);
    placeholderLabel_->setFont(ui::Font::systemFontOfSize(kFormFontSize));
    placeholderLabel_->setUserInteractionEnabled(false);
    setFont(ui::Font::systemFontOfSize(kFormFontSize));
    addSubview(placeholderLabel_);
}

void MVChatGroupTextView::setPlaceholder(const std::string& placeholder) {
    placeholderLabel_->setText(placeholder);
    updatePlaceholder();
}

// The label is hidden as soon as there is text, and also when no placeholder was set. This has to
// run after each change of either text.
void MVChatGroupTextView::updatePlaceholder() {
    placeholderLabel_->setHidden(!text().empty() || placeholderLabel_->text().empty());
}

void MVChatGroupTextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    const ui::EdgeInsets inset = textContainerInset();
    const double padding = textContainer().lineFragmentPadding;
    // Lines the label up with the first line of typed text by adding the text container's own
    // padding to the inset. With a width of 300, side insets of 10 and a padding of 5, the label
    // starts at 15 and is 300 - 20 - 10 = 270 wide.
    placeholderLabel_->setFrame(
        {inset.left + padding, inset.top, bounds().size.width - inset.left - inset.right - 2 * padding, 20});
    updatePlaceholder();
}

// Arrives only while the view is set as its own delegate, which buildTableView does; another
// delegate would have to call updatePlaceholder itself.
void MVChatGroupTextView::textViewDidChange(ui::TextView&) {
    updatePlaceholder();
}

// ---- the form

std::string MVCreateChatGroupController::trimmed(std::string_view text) {
    MV_CHECK_MAIN_LOOP();
    const std::u16string units = platform::utf16::toUtf16(text);
    size_t begin = 0;
    size_t end = units.size();
    while (begin < end && isTrimmable(units[begin]))
        ++begin;
    while (end > begin && isTrimmable(units[end - 1]))
        --end;
    return platform::utf16::toUtf8(std::u16string_view(units).substr(begin, end - begin));
}

// Expects texts that are already trimmed, since a name of spaces alone would pass the empty check.
// The checks follow the form from top to bottom and stop at the first failure, so the user gets
// one toast at a time. A name counted as 15 passes this limit, one counted as 16 does not.
std::string MVCreateChatGroupController::firstFailedCheck(const std::string& name, const std::string& sign,
                                                          bool hasImage) {
    MV_CHECK_MAIN_LOOP();
    if (name.empty())
        return localized("请填写群名称");
    if (countWord(name) >= kNameUnitsRefused)
        return localized("群名称最多30个字符");
    if (sign.empty())
        return localized("请填写群简介");
    if (!hasImage)
        return localized("请添加群头像");
    return {};
}

void MVCreateChatGroupController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVStaticTableViewController::viewDidLoad();
    buildNavigationBar();
    buildTableView();
}

void MVCreateChatGroupController::buildNavigationBar() {
    NavBar::qb_navigationItem(*this)->setTitle(localized("创建群"));
    // The button's action holds the form weakly, since the form's own navigation item keeps the
    // action and a strong pointer would make a cycle.
    NavBar::setRightBarButtonItemWithText(
        *this, localized("创建"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
        platform::weakCall(weakFrom(this), [](MVCreateChatGroupController& self) { self.onCreate(); }));
}

void MVCreateChatGroupController::buildTableView() {
    using namespace MVCellLayout;
    auto& table = *tableView();
    table.setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
    const double width = ui::Screen::main().size().width;

    buildTypeCell();

    titleCell_ = std::make_shared<QBTableViewCell>();
    titleCell_->setFrame({0, 0, width, kNameRowHeight});
    titleCell_->setCellHeight(kNameRowHeight);
    titleCell_->setEnableHighlighted(false);
    auto field = ui::View::create<ui::TextField>();
    field->setPlaceholder(localized("群名称"));
    field->setFont(ui::Font::systemFontOfSize(kFormFontSize));
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    add(titleCell_->contentView(), field);
    pin(field, A::Left, titleCell_->contentView(), A::Left, kMargin);
    pin(field, A::Right, titleCell_->contentView(), A::Right, -kMargin);
    pin(field, A::Top, titleCell_->contentView(), A::Top);
    pin(field, A::Bottom, titleCell_->contentView(), A::Bottom);
    // The pointer kept here is weak, so the field lives on through the cell's content view, to
    // which it was added above.
    titleTextField_ = field;

    contentCell_ = std::make_shared<QBTableViewCell>();
    contentCell_->setFrame({0, 0, width, kIntroductionRowHeight});
    contentCell_->setCellHeight(kIntroductionRowHeight);
    contentCell_->setEnableHighlighted(false);
    contentCell_->setSeparatorMiddleHidden(true);
    auto text = ui::View::create<MVChatGroupTextView>();
    // The text view is its own delegate, so typing reaches textViewDidChange and toggles the
    // placeholder. It is set here because it takes the shared pointer, which the view's
    // constructor does not have yet.
    text->setDelegate(text);
    text->setTextContainerInset({0, 10, 0, 10});
    text->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::Interactive);
    text->setPlaceholder(localized("群简介"));
    add(contentCell_->contentView(), text);
    // The side inset of 10 set above is taken off the margin again, so the text container starts
    // at kMargin, level with the name field, while the view itself reaches 10 further out on both
    // sides.
    pin(text, A::Left, contentCell_->contentView(), A::Left, kMargin - 10);
    pin(text, A::Right, contentCell_->contentView(), A::Right, -(kMargin - 10));
    pin(text, A::Top, contentCell_->contentView(), A::Top, 10);
    pin(text, A::Bottom, contentCell_->contentView(), A::Bottom, -10);
    contentTextView_ = text;

    buildPhotosCell();

    // The cells must exist before this line, so the type and photo rows are built first. The order
    // here is the order on screen, with a header cell as a section of its own between the texts
    // and the avatar.
    setSections({{typeCell_}, {titleCell_, contentCell_}, {MVHeaderTableViewCell::cell()}, {photosCell_}});
    table.reloadData();
}

void MVCreateChatGroupController::buildTypeCell() {
    using namespace MVCellLayout;
    typeCell_ = std::make_shared<QBTableViewCell>();
    typeCell_->setFrame({0, 0, ui::Screen::main().size().width, kTypeButtonHeight + 2 * kTypeRowPadding});
    typeCell_->setEnableHighlighted(false);
    typeCell_->setSeparatorTopHidden(true);
    typeCell_->setSeparatorBottomHidden(true);
    typeCell_->setContentViewNormalColor(MVChatGroupStyle::kBriefBackground);
    typeCell_->setCellBackgroundColor(MVChatGroupStyle::kBriefBackground);
    const auto& content = typeCell_->contentView();
    auto weak = weakFrom(this);
    // Captures the locals by reference and is called only within this method. The action it
    // installs outlives the method, so that one copies weak pointers: a button holding itself
    // strongly through its own action would never be freed.
    auto makeType = [&](const std::string& title) {
        auto button = ui::View::create<ui::Button>();
        styleTypeButton(*button, title);
        std::weak_ptr<ui::Button> weakButton = button;
        button->addAction(
            [weak, weakButton](ui::Control&, const ui::Event*) {
                auto self = weak.lock();
                auto tapped = weakButton.lock();
                if (self && tapped)
                    self->onSelected(tapped);
            },
            ui::ControlEventTouchUpInside);
        add(content, button);
        fix(button, A::Width, kTypeButtonWidth);
        fix(button, A::Height, kTypeButtonHeight);
        pin(button, A::Top, content, A::Top, kTypeRowPadding);
        return button;
    };
    auto normal = makeType(localized("普通群"));
    auto checkIn = makeType(localized("打卡群"));
    pin(normal, A::Left, content, A::Left, kMargin);
    pin(checkIn, A::Left, normal, A::Right, kMargin);
    // Closes the vertical chain that heightToFit measures further down: 15 above the button, 32
    // for the button and 15 below make a row of 62.
    pin(content, A::Bottom, normal, A::Bottom, kTypeRowPadding);
    // The normal group is the usual choice.
    normal->setSelected(true);

    auto help = ui::View::create<ui::Button>();
    help->setTitle("?", ui::ControlStateNormal);
    help->setTitleColor(MVChatGroupStyle::kGroupDetail, ui::ControlStateNormal);
    help->titleLabel()->setFont(ui::Font::systemFontOfSize(kFormFontSize));
    // Half the side as the radius turns the square button into a circle.
    help->layer().setCornerRadius(kHelpButtonSide / 2);
    help->layer().setBorderWidth(1);
    help->layer().setBorderColor(MVChatGroupStyle::kGroupDetail);
    help->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onHelp();
        },
        ui::ControlEventTouchUpInside);
    add(content, help);
    fix(help, A::Width, kHelpButtonSide);
    fix(help, A::Height, kHelpButtonSide);
    pin(help, A::Left, checkIn, A::Right, 10);
    pin(help, A::CenterY, checkIn, A::CenterY);
    typeCell_->heightToFit();
    bnNormal_ = normal;
    bnCheckIn_ = checkIn;
    bnHelp_ = help;
}

void MVCreateChatGroupController::buildPhotosCell() {
    using namespace MVCellLayout;
    photosCell_ = std::make_shared<QBTableViewCell>();
    // A provisional height of 70 + 30 + 30 = 130. The constraints below, from the title through
    // the photo to the bottom edge, let heightToFit replace it with the height that the title
    // really needs.
    photosCell_->setFrame({0, 0, ui::Screen::main().size().width, kPhotoSide + 2 * kTypeRowPadding + 30});
    photosCell_->setEnableHighlighted(false);
    const auto& content = photosCell_->contentView();
    auto title = label(kFormFontSize, MVChatGroupStyle::kGroupName);
    title->setText(localized("群头像"));
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::Top, content, A::Top, kTypeRowPadding);
    auto photo = ui::View::create<ui::Button>();
    // The trailing underscore keeps this local from hiding the add function that is called below.
    const auto add_ = QBSkin::sharedManager()->imageForKey("icon_create_post_add");
    photo->setImage(add_, ui::ControlStateNormal);
    photo->setImage(UIImageQBAdditions::imageWithImageAlpha(add_, 0.6), ui::ControlStateHighlighted);
    photo->addAction(platform::weakCall(weakFrom(this), [](MVCreateChatGroupController& self, ui::Control&,
                                                           const ui::Event*) { self.onPhoto(); }),
                     ui::ControlEventTouchUpInside);
    add(content, photo);
    fix(photo, A::Width, kPhotoSide);
    fix(photo, A::Height, kPhotoSide);
    pin(photo, A::Left, content, A::Left, kMargin);
    pin(photo, A::Top, title, A::Bottom, 10);
    pin(content, A::Bottom, photo, A::Bottom, kTypeRowPadding);
    photosCell_->heightToFit();
    photosLabel_ = title;
    bnPhoto_ = photo;
}

// Makes the two buttons act as a radio pair. A tap on the selected one returns early instead of
// clearing it, so one type stays chosen; a tap on the other sets both flags from the same
// comparison.
void MVCreateChatGroupController::onSelected(const std::shared_ptr<ui::Button>& sender) {
    MV_CHECK_MAIN_LOOP();
    if (!sender || sender->isSelected())
        return;
    auto normal = bnNormal();
    auto checkIn = bnCheckIn();
    const bool isNormal = sender == normal;
    if (normal)
        normal->setSelected(isNormal);
    if (checkIn)
        checkIn->setSelected(!isNormal);
}

void MVCreateChatGroupController::onHelp() {
    MV_CHECK_MAIN_LOOP();
    MVWebPageJumpHelper::pushStaticWebPageWithType(kHelpPageType);
}

void MVCreateChatGroupController::onPhoto() {
    MV_CHECK_MAIN_LOOP();
    view()->endEditing(true);
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(
        platform::weakCall(weakFrom(this),
                           [](MVCreateChatGroupController& self, const ui::ImageRef& picked) {
                               // Without a picked image, an avatar chosen earlier stays in place.
                               if (!picked)
                                   return;
                               self.image_ = picked;
                               if (auto photo = self.bnPhoto()) {
                                   // The picture goes in for both states, as otherwise the add
                                   // icon would come back while the button is pressed.
                                   photo->setImage(picked, ui::ControlStateNormal);
                                   photo->setImage(picked, ui::ControlStateHighlighted);
                               }
                           }),
        nullptr);
}

// Reads the form, writes the trimmed texts back, checks them and then sends the request. The hud
// goes up only after the checks pass, so a refused input leaves nothing to take down.
void MVCreateChatGroupController::onCreate() {
    MV_CHECK_MAIN_LOOP();
    auto field = titleTextField();
    auto text = contentTextView();
    if (!field || !text)
        return;
    const std::string name = trimmed(field->text());
    const std::string sign = trimmed(text->text());
    // The user sees the trimmed texts even when a check fails.
    field->setText(name);
    text->setText(sign);
    // An introduction of spaces alone has just become empty, so the placeholder has to show again.
    text->updatePlaceholder();
    if (auto failed = firstFailedCheck(name, sign, image_ != nullptr); !failed.empty()) {
        QBToast::showText(failed);
        return;
    }
    view()->endEditing(true);
    QBHub::showHubOnWindow();
    auto checkIn = bnCheckIn();
    const bool isCheckIn = checkIn && checkIn->isSelected();
    // The reply can come after the user has left the form, so the request must not keep the form
    // alive.
    std::weak_ptr<MVCreateChatGroupController> weak =
        std::static_pointer_cast<MVCreateChatGroupController>(sharedFrom(this));
    MVChatGroupManager::sharedManager()->createChatGroupWithName(
        name, sign, image_, isCheckIn,
        [weak](const std::shared_ptr<MVChatGroupDetailModel>& detail) {
            // The hud and the analytics events do not depend on the form, so they come before the
            // check that it still exists. Without a form or a detail, nothing is opened.
            QBHub::hideHud();
            MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_创建群成功（成功创建才算）");
            MVAnalyticsHelper::teacherEvent("t_message_tab_page", "t_tag_创建群成功（成功创建才算）");
            auto self = weak.lock();
            if (!self || !detail)
                return;
            self->created(MVScreenRegistry::makeScreen("MVChatGroupController",
                                                       detail->propertyJSONDictionary().value_or(nlohmann::json())));
        },
        // The failure's own words: the upload names itself when it fails, and a reply that came after the account
        // changed has none, as nothing went wrong for the account signed in now.
        MVRequestWithHud::failure());
}

void MVCreateChatGroupController::created(const std::shared_ptr<ui::ViewController>& chat) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    if (!chat) {
        popSelf();
        return;
    }
    // Has to be set before the chat enters the stack, because it is read when the screen is
    // pushed.
    chat->setHidesBottomBarWhenPushed(true);
    // The chat comes in as a push and the form leaves the stack in the same step, so that back from the new chat
    // leads to the screen that opened the form.
    std::vector<std::shared_ptr<ui::ViewController>> stack;
    // Copies the stack without this form: a list followed by the form becomes the list followed by
    // the chat. The caller's locked pointer keeps the form alive while the stack lets go of it.
    for (const auto& screen : navigation->viewControllers())
        if (screen.get() != this)
            stack.push_back(screen);
    stack.push_back(chat);
    navigation->setViewControllers(std::move(stack), true);
}

void MVCreateChatGroupController::popSelf() {
    MV_CHECK_MAIN_LOOP();
    view()->endEditing(true);
    auto field = titleTextField();
    auto text = contentTextView();
    // Texts of white space alone count as empty, and the chosen type is not looked at, so
    // switching the type and going back asks nothing.
    const bool empty =
        trimmed(field ? field->text() : "").empty() && trimmed(text ? text->text() : "").empty() && !image_;
    if (empty) {
        MVStaticTableViewController::popSelf();
        return;
    }
    // The alert can outlast the form, hence the weak pointer. The call in the callback names the
    // base class on purpose: a plain popSelf would enter this override again and show the same
    // question instead of leaving.
    auto weak = weakFrom(this);
    MVAlertViewHelper::alertViewWithTitle(localized("确定放弃创建？"), "", localized("取消"), localized("确定"),
                                          nullptr, [weak] {
                                              if (auto self = weak.lock())
                                                  self->MVStaticTableViewController::popSelf();
                                          });
}
