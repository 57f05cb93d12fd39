/*
 * Carries a chat message from raw data to a filled table row. cellModelWithMessage picks the row
 * model; once that model has been filled through setWithMessage, its class name and message decide
 * the bubble class, the row side, the reuse identifier, the size and the height. The static parts
 * of MVChatBaseCell here work out a row's look from the model alone, so a height can be asked for
 * before a row exists. registerCellWithTableView has to run before cellWithCellModel, because both
 * build their identifiers with the same functions and the dequeue relies on them matching. The
 * functions hold no state beyond two constant tables.
 */
#include "ChatRows/MVChatCellHelper.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "ChatRows/MVChatBaseCell.h"
#include "ChatRows/MVChatContentView.h"

#include "platform/StringTable.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <functional>

// Registration and the identifier list loop over this array, so a bubble class that is handled in
// the switches but absent here would have rows asking for an identifier nobody registered.
const std::array<MVChatContentViewClass, 8>& MVChatContentViewHelper::contentViewClasses() {
    static const std::array<MVChatContentViewClass, 8> classes = {
        MVChatContentViewClass::Text, MVChatContentViewClass::Image,        MVChatContentViewClass::Voice,
        MVChatContentViewClass::Card, MVChatContentViewClass::CheckIn,      MVChatContentViewClass::Transfer,
        MVChatContentViewClass::Link, MVChatContentViewClass::CheckInShare,
    };
    return classes;
}

// The name becomes the tail of the reuse identifier. Two classes returning the same name would
// share one pool of rows.
std::string MVChatContentViewHelper::contentViewClassName(MVChatContentViewClass contentViewClass) {
    switch (contentViewClass) {
    case MVChatContentViewClass::Text:
        return "MVChatTextContentView";
    case MVChatContentViewClass::Image:
        return "MVChatImageContentView";
    case MVChatContentViewClass::Voice:
        return "MVChatVoiceContentView";
    case MVChatContentViewClass::Card:
        return "MVChatCardContentView";
    case MVChatContentViewClass::CheckIn:
        return "MVChatCheckInContentView";
    case MVChatContentViewClass::Transfer:
        return "MVChatTransferContentView";
    case MVChatContentViewClass::Link:
        return "MVChatLinkContentView";
    case MVChatContentViewClass::CheckInShare:
        return "MVChatCheckInShareContentView";
    }
    return "MVChatTextContentView";
}

// Matches the exact text of className(), not the C++ type, so a subclass that reports a name of
// its own falls through to the text bubble unless it gets a line here.
MVChatContentViewClass MVChatContentViewHelper::contentViewClassWithCellModel(const MVChatCellModel& model) {
    const std::string name = model.className();
    if (name == "MVChatImageCellModel")
        return MVChatContentViewClass::Image;
    if (name == "MVChatVoiceCellModel")
        return MVChatContentViewClass::Voice;
    if (name == "MVChatCardCellModel")
        return MVChatContentViewClass::Card;
    if (name == "MVChatCheckInCellModel")
        return MVChatContentViewClass::CheckIn;
    if (name == "MVChatTransferCellModel")
        return MVChatContentViewClass::Transfer;
    if (name == "MVChatLinkCellModel")
        return MVChatContentViewClass::Link;
    if (name == "MVChatCheckInShareCellModel")
        return MVChatContentViewClass::CheckInShare;
    return MVChatContentViewClass::Text;
}

// Chooses the class through the same lookup as contentViewWithCellModel, so the size measured is
// that of the bubble that gets built. A new bubble class needs a case in both switches.
ui::Size MVChatContentViewHelper::contentViewSizeWithCellModel(const MVChatCellModel& model, double maxWidth) {
    switch (contentViewClassWithCellModel(model)) {
    case MVChatContentViewClass::Text:
        return MVChatTextContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::Image:
        return MVChatImageContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::Voice:
        return MVChatVoiceContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::Card:
        return MVChatCardContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::CheckIn:
        return MVChatCheckInContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::Transfer:
        return MVChatTransferContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::Link:
        return MVChatLinkContentView::contentViewSizeWithCellModel(model, maxWidth);
    case MVChatContentViewClass::CheckInShare:
        return MVChatCheckInShareContentView::contentViewSizeWithCellModel(model, maxWidth);
    }
    return MVChatContentView::contentViewSizeWithCellModel(model, maxWidth);
}

// Takes the gaps off the screen width. A 375 point phone in a chat gives 375 - 50 - 40 - 10 = 275,
// and 315 for another cell type, which reserves no avatar gap. At exactly 414 points the side gap
// is 86, giving 278 in a chat.
double MVChatBaseCell::maxContentViewWidthWithCellType(int64_t cellType) {
    const auto& screen = ui::Screen::main();
    const double screenWidth = screen.size().width;
    const double sideGap = screenWidth == 414 ? 86 : 50;
    const double avatarGap = cellType != MVChatCellTypeChat ? 0 : (screen.isPad() ? 50 : 40);
    double width = screenWidth - sideGap - avatarGap - 10;
    // The pad reduction comes after the gaps are taken off: a 768 point pad in a chat has 658 left
    // and uses about 438.
    if (screen.isPad())
        width = width * 2 / 3;
    return width;
}

// Reads the cell type from the model, so setWithMessage must have run first; otherwise the width
// limit belongs to whatever type the model started with.
ui::Size MVChatBaseCell::chatContentViewSizeWithCellModel(const MVChatCellModel& model) {
    return MVChatContentViewHelper::contentViewSizeWithCellModel(model,
                                                                 maxContentViewWidthWithCellType(model.cellType()));
}

// A sent message hides the name even when the model asks for it. A model without a message follows
// showName() alone.
bool MVChatBaseCell::showsNameLine(const MVChatCellModel& model) {
    return model.showName() && !(model.message() && model.message()->isSend());
}

// Sums the bubble and the optional lines around it. A 40 point bubble with a name line and a
// bottom title gives 40 + 16 + 6 + 31 + 13 = 106.
double MVChatBaseCell::cellHeightWithCellModel(const MVChatCellModel& model) {
    double height = chatContentViewSizeWithCellModel(model).height;
    if (showsNameLine(model))
        height += kNameLineHeight + kNameLineGap;
    if (model.bottomTitle && !model.bottomTitle->empty())
        height += kBottomTitleHeight;
    height += kRowGap;
    // The minimum applies to the finished sum: a bare 20 point bubble comes to 33 and is raised to
    // 50, or to 60 on a pad.
    return std::max(height, ui::Screen::main().isPad() ? 60.0 : 50.0);
}

// The sender is checked before the message, so a teacher who sends a VIP message gets the teacher
// flag. A missing sender or message just skips its check.
std::optional<std::string> MVChatBaseCell::statusFlagImageName(const MVChatCellModel& model, bool isChinese) {
    if (model.sender() && model.sender()->identityType == 2)
        return isChinese ? "icon_teacher_flag" : "icon_teacher_flag_en";
    if (model.message() && model.message()->isVip)
        return isChinese ? "icon_vip" : "icon_vip_en";
    return std::nullopt;
}

std::string MVChatBaseCell::ownerFlagImageName(bool isChinese) {
    return isChinese ? "icon_group_owner" : "icon_group_owner_en";
}

std::optional<MVChatBaseCell::SendStateLook> MVChatBaseCell::sendStateLook(const MVChatMessage& message) {
    // A received message returns a look with both parts off rather than nullopt, which would leave
    // a reused row showing the spinner or resend button of its last message.
    if (!message.isSend())
        return SendStateLook{};
    switch (message.sendStatus) {
    case MVChatSendStatusSending:
        return SendStateLook{.spinner = true, .resend = false};
    case MVChatSendStatusSent:
        return SendStateLook{};
    case MVChatSendStatusFailed:
        return SendStateLook{.spinner = false, .resend = true};
    default:
        return std::nullopt;
    }
}

// The side picks the mask, and the gray outline exists only on the right; userGrayInRight changes
// nothing for a left row.
MVChatBaseCell::Stroke MVChatBaseCell::strokeWithCellType(bool isRightCell, int64_t cellType, bool userGrayInRight) {
    Stroke stroke;
    if (isRightCell) {
        stroke.maskImage = "icon_chat_right_mask";
        stroke.outlineImage = userGrayInRight ? "icon_chat_right_gray_stroke" : "icon_chat_right_stroke";
    } else {
        stroke.maskImage = "icon_chat_left_mask";
        stroke.outlineImage = "icon_chat_left_stroke";
    }
    // Only the outline is dropped outside a chat. The mask stays, so the bubble keeps its shape
    // there.
    if (cellType != MVChatCellTypeChat)
        stroke.outlineImage.clear();
    return stroke;
}

bool MVChatBaseCell::menuOffersAt(const MVChatMessage& message) {
    return message.chatType == MVChatTypeGroup && !message.isSend();
}

// Builds the items in display order. A student pressing someone else's text message in a group
// gets five: note, translate or hide, copy, delete and at. A type that is neither text nor image
// starts with delete.
std::vector<MVChatMenuItem> MVChatBaseCell::menuItemsWithMessage(const MVChatMessage& message, bool isStudent,
                                                                 const std::optional<std::string>& atNickname) {
    auto localized = [](const std::string& key) { return platform::StringTable::shared().localizedString(key); };
    std::vector<MVChatMenuItem> items;
    if (message.messageType == MVChatMessageTypeText) {
        if (isStudent)
            items.push_back({localized("添加到笔记"), MVChatMenuAction::Note});
        if (message.isShowTranslatedText)
            items.push_back({localized("隐藏翻译"), MVChatMenuAction::HideTranslatedText});
        else
            items.push_back({localized("翻译"), MVChatMenuAction::Translate});
        items.push_back({localized("复制"), MVChatMenuAction::Copy});
    } else if (message.messageType == MVChatMessageTypeImage && isStudent) {
        items.push_back({localized("添加到笔记"), MVChatMenuAction::Note});
    }
    items.push_back({localized("删除"), MVChatMenuAction::Delete});
    // Without a nickname the item is still offered and its title is a bare "@".
    if (menuOffersAt(message))
        items.push_back({"@" + atNickname.value_or(""), MVChatMenuAction::At});
    return items;
}

// The named cases are tested before the range in the default branch, so a type with its own action
// keeps it even if its number lies between 10 and 23. A type with no case and outside that range
// does nothing on a tap.
MVChatTapAction MVChatBaseCell::tapActionWithMessageType(int64_t messageType) {
    switch (messageType) {
    case MVChatMessageTypeVoice:
        return MVChatTapAction::Voice;
    case MVChatMessageTypeImage:
        return MVChatTapAction::Image;
    case MVChatMessageTypeTransfer:
        return MVChatTapAction::Transfer;
    case 4:
    case 6:
    case 7:
    case 8:
        return MVChatTapAction::Content;
    default:
        return messageType >= 10 && messageType <= 23 ? MVChatTapAction::Content : MVChatTapAction::None;
    }
}

// Measures the text wrapped at the screen width less 102, the same number as kSideRoom, so 273 on
// a 375 point screen. The height is rounded up before the padding is added: 15.2 becomes 16, and
// the row 32.
double MVChatTipCell::cellHeightWithText(const std::string& text) {
    const double width = ui::Screen::main().size().width - 102;
    return std::ceil(UILabelQBAdditions::calculateHeightWithText(text, ui::Font::systemFontOfSize(kFontSize), width)) +
           16;
}

// Returns a model of the right kind that has only been asked whether it takes the message. The
// caller still has to run setWithMessage before using it for a size, a height or a row.
std::shared_ptr<MVChatCellModel> MVChatCellHelper::cellModelWithMessage(const MVChatMessage& message) {
    using Maker = std::function<std::shared_ptr<MVChatCellModel>()>;
    // The first kind to accept wins. The tip model must stay at the front: it accepts time tips by
    // localType, while the others look only at messageType and could claim the same message.
    static const std::vector<Maker> kinds = {
        [] { return std::make_shared<MVChatTipCellModel>(); },
        [] { return std::make_shared<MVChatTextCellModel>(); },
        [] { return std::make_shared<MVChatImageCellModel>(); },
        [] { return std::make_shared<MVChatVoiceCellModel>(); },
        [] { return std::make_shared<MVChatCardCellModel>(); },
        [] { return std::make_shared<MVChatCheckInCellModel>(); },
        [] { return std::make_shared<MVChatTransferCellModel>(); },
        [] { return std::make_shared<MVChatLinkCellModel>(); },
        [] { return std::make_shared<MVChatCheckInShareCellModel>(); },
    };
    for (const auto& make : kinds) {
        auto model = make();
        if (model->initWithMessage(message))
            return model;
    }
    // No kind accepted, so a text model is marked as unsupported; its setWithMessage then shows
    // the message's unsup text.
    auto fallback = std::make_shared<MVChatTextCellModel>();
    fallback->initUnSupportTextWithMessage(message);
    return fallback;
}

// The side comes from the message held by the model, so a model that has not been filled yet
// counts as a left row.
std::string MVChatCellHelper::cellClassWithCellModel(const MVChatCellModel& model) {
    if (std::string(model.className()) == "MVChatTipCellModel")
        return kTipCellClass;
    return model.message() && model.message()->isSend() ? kRightCellClass : kLeftCellClass;
}

// Registration and lookup both come through here, giving for example
// "MVChatRightCell_MVChatVoiceContentView". With one pool per side and bubble class, a reused row
// returns to the kind of message it showed before.
std::string MVChatCellHelper::cellReuseIdentifierWithCellClass(const std::string& cellClass,
                                                               MVChatContentViewClass contentViewClass) {
    return cellClass + "_" + MVChatContentViewHelper::contentViewClassName(contentViewClass);
}

// Follows the same loops as registerCellWithTableView; a change to one has to be made in the other
// for the list to stay true.
std::vector<std::string> MVChatCellHelper::registeredReuseIdentifiers() {
    std::vector<std::string> identifiers{kTipCellClass};
    for (const char* cellClass : {kLeftCellClass, kRightCellClass})
        for (auto contentViewClass : MVChatContentViewHelper::contentViewClasses())
            identifiers.push_back(cellReuseIdentifierWithCellClass(cellClass, contentViewClass));
    return identifiers;
}

std::string MVChatCellHelper::cellReuseIdentifierWithCellModel(const MVChatCellModel& model) {
    const auto cellClass = cellClassWithCellModel(model);
    // The tip row is registered under its bare class name. Without this return it would get the
    // text bubble's suffix, since tip models fall back to that class.
    if (cellClass == kTipCellClass)
        return cellClass;
    return cellReuseIdentifierWithCellClass(cellClass, MVChatContentViewHelper::contentViewClassWithCellModel(model));
}

// The cast gives access to tipText, and the name check keeps the answer in step with
// cellClassWithCellModel: a tip subclass with another name gets a bubble row there, so it must get
// a bubble height here.
double MVChatCellHelper::cellHeightWithCellModel(const MVChatCellModel& model) {
    if (const auto* tip = dynamic_cast<const MVChatTipCellModel*>(&model);
        tip && std::string(model.className()) == "MVChatTipCellModel")
        return MVChatTipCell::cellHeightWithText(tip->tipText);
    return MVChatBaseCell::cellHeightWithCellModel(model);
}

std::shared_ptr<MVChatContentView> MVChatContentViewHelper::contentViewWithCellModel(const MVChatCellModel& model) {
    switch (contentViewClassWithCellModel(model)) {
    case MVChatContentViewClass::Text:
        return MVChatTextContentView::chatContentView();
    case MVChatContentViewClass::Image:
        return MVChatImageContentView::chatContentView();
    case MVChatContentViewClass::Voice:
        return MVChatVoiceContentView::chatContentView();
    case MVChatContentViewClass::Card:
        return MVChatCardContentView::chatContentView();
    case MVChatContentViewClass::CheckIn:
        return MVChatCheckInContentView::chatContentView();
    case MVChatContentViewClass::Transfer:
        return MVChatTransferContentView::chatContentView();
    case MVChatContentViewClass::Link:
        return MVChatLinkContentView::chatContentView();
    case MVChatContentViewClass::CheckInShare:
        return MVChatCheckInShareContentView::chatContentView();
    }
    return MVChatTextContentView::chatContentView();
}

void MVChatCellHelper::registerCellWithTableView(ui::TableView& tableView) {
    tableView.registerNibForCellReuseIdentifier([] { return MVChatTipCell::cell(); }, kTipCellClass);
    for (const char* cellClass : {kLeftCellClass, kRightCellClass}) {
        // Captured by value below, because the factory may run long after this loop has ended. All
        // bubble classes of a side share that factory, so a new row learns its bubble only when it
        // is filled.
        const bool right = std::string(cellClass) == kRightCellClass;
        for (auto contentViewClass : MVChatContentViewHelper::contentViewClasses())
            tableView.registerNibForCellReuseIdentifier(
                [right]() -> std::shared_ptr<ui::TableViewCell> {
                    if (right)
                        return MVChatRightCell::cell();
                    return MVChatLeftCell::cell();
                },
                cellReuseIdentifierWithCellClass(cellClass, contentViewClass));
    }
}

std::shared_ptr<ui::TableViewCell>
MVChatCellHelper::cellWithCellModel(const std::shared_ptr<MVChatCellModel>& model, ui::TableView& tableView,
                                    ui::IndexPath indexPath, const std::shared_ptr<MVChatBaseCellDelegate>& delegate) {
    // A null model gives a null row and leaves the table untouched.
    if (!model)
        return nullptr;
    auto cell = tableView.dequeueReusableCellWithIdentifier(cellReuseIdentifierWithCellModel(*model), indexPath);
    if (auto tip = std::dynamic_pointer_cast<MVChatTipCell>(cell)) {
        // If the model is not a tip model the text is set to empty, so a reused tip row does not
        // keep its previous words.
        const auto* tipModel = dynamic_cast<const MVChatTipCellModel*>(model.get());
        tip->setText(tipModel ? tipModel->tipText : std::string());
    } else if (auto row = std::dynamic_pointer_cast<MVChatBaseCell>(cell)) {
        row->setCellWithCellModel(model, delegate);
    }
    return cell;
}
