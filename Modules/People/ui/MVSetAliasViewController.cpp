/*
 * Lets the user edit a remark name and sends it to the service. Saving trims the field's text,
 * measures it and, if it fits, starts a request that holds the person strongly and the editor
 * weakly. On success the person is changed first, then the chat data, then the opener through its
 * delegate, and last the editor leaves the stack. Length and trimming both work on UTF-16 units,
 * so the text is converted on the way in.
 */
#include "PeopleUI/MVSetAliasViewController.h"

#include "People/MVChatUserUpdate.h"
#include "People/MVFailureText.h"
#include "People/MVUserActionRequest.h"
#include "PeopleUI/MVFollowScreenTexts.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Interface/Hub/MVRequestWithHud.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "platform/WeakCall.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"

using follow_screen::localized;

namespace {

constexpr double kFieldTopGap = 15;
constexpr double kNameFontSize = 14;

bool isBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

// Covers the ASCII white space, the Unicode line breaks and the Unicode spaces, among them 0x3000,
// the full-width space of Chinese keyboards. None of them is a surrogate, so trimming by unit
// cannot split a character.
bool isTrimmable(char16_t unit) {
    switch (unit) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The run of fixed-width spaces, from the en quad to the hair space.
        return unit >= 0x2000 && unit <= 0x200A;
    }
}

// A character beyond U+FFFF takes a high unit followed by a low one; U+1F600, for example, is
// 0xD83D 0xDE00.
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// Counts in halves to stay in integers and rounds up at the end. "Tom老师" gives 3 + 4 = 7 halves,
// so 4 units. Sixteen ASCII letters make exactly 8 units, and a seventeenth makes 9.
int64_t MVSetAliasViewController::aliasLength(std::string_view text) {
    MV_CHECK_MAIN_LOOP();
    const std::u16string units = platform::utf16::toUtf16(text);
    int64_t halves = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The bound is checked before the next unit is read. A surrogate without its partner falls
        // to the other branch and counts as one wide character.
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            // One character in two units: counted once.
            halves += 2;
            ++i;
        } else {
            halves += unit > 127 && !isBlank(unit) ? 2 : 1;
        }
    }
    return (halves + 1) / 2;
}

std::string MVSetAliasViewController::trimmedAlias(std::string_view text) {
    MV_CHECK_MAIN_LOOP();
    const std::u16string units = platform::utf16::toUtf16(text);
    size_t begin = 0;
    size_t end = units.size();
    while (begin < end && isTrimmable(units[begin]))
        ++begin;
    // Stops at begin, so a text of nothing but white space gives an empty string.
    while (end > begin && isTrimmable(units[end - 1]))
        --end;
    return platform::utf16::toUtf8(std::u16string_view(units).substr(begin, end - begin));
}

MVSetAliasViewController::MVSetAliasViewController(std::shared_ptr<MVUserModel> user,
                                                   const std::shared_ptr<MVSetAliasViewControllerDelegate>& delegate)
    : user_(std::move(user)), delegate_(delegate) {}

void MVSetAliasViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    buildUI();
    buildModel();
}

void MVSetAliasViewController::buildUI() {
    using Bar = UIViewControllerCustomNavigationBar;
    Bar::qb_navigationItem(*this)->setTitle(localized("设置备注"));
    // The page owns the bar item, so the item's callback holds the page weakly.
    auto weak = weakFrom(this);
    Bar::setRightBarButtonItemWithText(*this, localized("保存"), QBSkin::sharedManager()->colorForKey("nav_item_black"),
                                       platform::weakCall(weak, [](MVSetAliasViewController& self) { self.onOk(); }));

    auto root = view();
    auto field = ui::View::create<MVDefaultTextField>();
    field->setBackgroundColor(ui::Color::whiteColor());
    field->setPlaceholder(localized("请输入备注名"));
    field->setText(user_ ? user_->alias.value_or("") : "");
    // The view tree owns the field and the label; the members are weak, and their accessors give
    // null once the views are gone.
    root->addSubview(field);
    aliasTextField_ = field;

    auto name = ui::View::create<ui::Label>();
    name->setFont(ui::Font::systemFontOfSize(kNameFontSize));
    name->setTextColor(MVPalette::kTextGray);
    name->setText(localized("禾鸥昵称：") + (user_ ? user_->realname() : std::string()));
    root->addSubview(name);
    nameLabel_ = name;
}

void MVSetAliasViewController::viewDidLayoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLayoutSubviews();
    const double width = view()->bounds().size.width;
    // The field starts 15 below the bar, and the label follows 10 below the field.
    const double top = UIViewControllerCustomNavigationBar::kBarHeight + kFieldTopGap;
    if (auto field = aliasTextField())
        field->setFrame({0, top, width, kFieldHeight});
    if (auto name = nameLabel())
        name->setFrame({MVPalette::kMargin, top + kFieldHeight + 10, width - 2 * MVPalette::kMargin, 20});
}

void MVSetAliasViewController::onOk() {
    MV_CHECK_MAIN_LOOP();
    auto field = aliasTextField();
    const std::string alias = trimmedAlias(field ? field->text() : std::string());
    // Measured after trimming, so spaces at the ends do not use up the limit. An empty name passes
    // and is sent as it is. The message speaks of 16 characters because 8 units are 16 ASCII ones.
    if (aliasLength(alias) > kMaxAliasUnits) {
        QBToast::showText(localized("备注最多16个字符"));
        return;
    }
    if (!user_)
        return;
    view()->endEditing(true);
    QBHub::showHubOnWindow();
    auto weak = weakFrom(this);
    // The person is held by the request, so the name reaches it even when the editor has gone.
    MVUserActionRequest::aliasWithUserId(
        user_->mid, alias,
        [weak, user = user_, alias] {
            QBHub::hideHud();
            QBToast::showText(localized("设置备注成功"));
            // Set before the calls below, so that the chat update and the delegate see the new
            // name.
            user->alias = alias;
            MVChatUserUpdate::updateUser(user);
            if (auto self = weak.lock())
                self->aliasSaved();
            // The person's identity type picks the pair of tags; each save is logged to both the
            // student and the teacher event.
            if (user->identityType == 2) {
                MVAnalyticsHelper::studentEvent("s_set_alias_page", "s_tag_给老师设置备注名成功（成功才算）");
                MVAnalyticsHelper::teacherEvent("t_set_alias_page", "t_tag_给老师设置备注名成功（成功才算）");
            } else {
                MVAnalyticsHelper::studentEvent("s_set_alias_page", "s_tag_给学生设置备注名成功（成功才算）");
                MVAnalyticsHelper::teacherEvent("t_set_alias_page", "t_tag_给学生设置备注名成功（成功才算）");
            }
        },
        MVRequestWithHud::failure(nullptr, failureText));
}

// The delegate is told while the editor is still on the stack, and only then is the editor popped.
void MVSetAliasViewController::aliasSaved() {
    if (auto delegate = delegate_.lock())
        delegate->setAliasViewControllerSetAliasFinishedWithUser(*this, user_);
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
