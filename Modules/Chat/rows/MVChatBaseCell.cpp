/*
 * Builds, fills and lays out a chat bubble row, and passes its taps and menu choices to a
 * delegate. The constructor makes the views, buildUI() wires their handlers once the cell is owned
 * by a shared pointer, and setCellWithCellModel() copies a model into the views and into the
 * width, height and gap fields ending in Ct. layoutSubviews() later turns those fields into
 * frames, so a change to them needs setNeedsLayout(). Handlers read cellModel_ when they run, not
 * when they were wired. A second, simpler cell shows a centered line of tip text.
 */
#include "ChatRows/MVChatBaseCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "ChatRows/MVChatCellHelper.h"
#include "ChatRows/MVChatContentView.h"
#include "ChatRows/MVChatStyle.h"
#include "Interface/Skin/QBSkin.h"
#include "People/MVUserInfoManager.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"
#include "ui/Font.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/MenuController.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

// The bubble images stretch in the middle: the tail and the corners keep their size.
constexpr ui::EdgeInsets kBubbleCaps{24, 16, 10, 16};

// These names tie a menu item to the check in canPerformAction(): showMenu() labels each item with
// one, and menuActionNames() lists the ones the cell accepts.
constexpr const char* kOnNote = "onNote:";
constexpr const char* kOnTranslate = "onTranslate:";
constexpr const char* kOnHideTranslatedText = "onHideTranslatedText:";
constexpr const char* kOnCopy = "onCopy:";
constexpr const char* kOnDelete = "onDelete:";
constexpr const char* kOnAt = "onAt:";

// A new action needs a case here, an entry in menuActionNames() and a case in the switch of
// showMenu(); lacking the entry, canPerformAction() would refuse it.
const char* actionName(MVChatMenuAction action) {
    switch (action) {
    case MVChatMenuAction::Note:
        return kOnNote;
    case MVChatMenuAction::Translate:
        return kOnTranslate;
    case MVChatMenuAction::HideTranslatedText:
        return kOnHideTranslatedText;
    case MVChatMenuAction::Copy:
        return kOnCopy;
    case MVChatMenuAction::Delete:
        return kOnDelete;
    case MVChatMenuAction::At:
        return kOnAt;
    }
    // Reached only by a value that has no case above.
    return kOnDelete;
}

} // namespace

// The list is built at the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<std::string>& MVChatBaseCell::menuActionNames() {
    static const std::vector<std::string> names = {kOnNote, kOnTranslate, kOnHideTranslatedText,
                                                   kOnCopy, kOnDelete,    kOnAt};
    return names;
}

// Makes the views but wires no handlers: those need a weak pointer to the cell, and no shared
// pointer owns it while it is being constructed. The state marks start hidden, to be shown by the
// model or the menu.
MVChatBaseCell::MVChatBaseCell(bool isRightCell) : isRightCell_(isRightCell) {
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::clearColor());
    setContentViewHighlightedColor(ui::Color::clearColor());
    setCellBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const auto& content = contentView();

    avatarImageView_ = ui::View::create<MVAvatarImageView>();
    specialMaskImageView_ = ui::View::create<ui::ImageView>();
    specialImageView_ = ui::View::create<MVImageView>();
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::systemFontOfSize(kNameFontSize));
    nameLabel_->setTextColor(MVChatStyle::kCaption);
    ownerFlagImageView_ = ui::View::create<ui::ImageView>();
    vipFlagImageView_ = ui::View::create<ui::ImageView>();
    containerView_ = ui::View::create<ui::View>();
    containerView_->setClipsToBounds(true);
    chatContentStrokeImageView_ = ui::View::create<ui::ImageView>();
    chatContentStrokeImageView_->setUserInteractionEnabled(true);
    bnChatContentMark_ = ui::View::create<ui::Button>();
    bnChatContentMark_->setBackgroundColor(MVChatStyle::kPressedBubbleMark);
    bnChatContentMark_->setHidden(true);
    // The skin may lack this image, in which case the view is made with none. The caps keep a 6
    // point border unstretched while the middle grows with the text.
    bottomTitleBackgroundImageView_ = ui::View::create<ui::ImageView>(
        skinImage("icon_chat_bottom_title_background")
            ? skinImage("icon_chat_bottom_title_background")->resizableWithCapInsets(ui::EdgeInsets{6, 6, 6, 6})
            : nullptr);
    bottomTitleLabel_ = ui::View::create<ui::Label>();
    bottomTitleLabel_->setFont(ui::Font::systemFontOfSize(12));
    bottomTitleLabel_->setTextColor(MVChatStyle::kCaption);
    bottomTitleLabel_->setTextAlignment(ui::TextAlignment::Center);
    bnResend_ = ui::View::create<ui::Button>();
    bnResend_->setImage(skinImage("icon_chat_resend"), ui::ControlStateNormal);
    bnResend_->setHidden(true);
    activityIndicatorView_ = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // Stopping the spinner does not hide it; setCellWithCellModel() sets its hidden flag and its
    // animation separately.
    activityIndicatorView_->setHidesWhenStopped(false);
    activityIndicatorView_->setHidden(true);
    unReadTipImageView_ = ui::View::create<ui::ImageView>(skinImage("icon_chat_unread"));
    unReadTipImageView_->setHidden(true);

    // The order is the stacking order, later views lying over earlier ones: the outline covers the
    // container, and the pressed mark covers both, so it darkens the whole bubble and gets the
    // touches while it is shown.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             avatarImageView_, specialMaskImageView_, specialImageView_, nameLabel_, ownerFlagImageView_,
             vipFlagImageView_, containerView_, chatContentStrokeImageView_, bnChatContentMark_,
             bottomTitleBackgroundImageView_, bottomTitleLabel_, bnResend_, activityIndicatorView_,
             unReadTipImageView_})
        content->addSubview(view);
    containerView_->setUserInteractionEnabled(true);
}

// The observer was registered under the raw address of this cell, so the entry must go before
// another object can take that address.
MVChatBaseCell::~MVChatBaseCell() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Must run once for each cell, after creation; a second run would add every handler again. The
// closures hold the cell weakly because the cell owns the views that own the closures, and a
// strong pointer would keep the cell alive for good.
void MVChatBaseCell::buildUI() {
    std::weak_ptr<MVChatBaseCell> weakSelf = sharedFrom(this);
    // The mark is visible only while the menu is open, so a touch on the bubble then closes the
    // menu instead of reaching the content. Hiding the menu in turn hides the mark, through the
    // notification observed below.
    bnChatContentMark_->addAction(
        [](ui::Control&, const ui::Event*) {
            auto& menu = ui::MenuController::shared();
            if (menu.isMenuVisible())
                menu.setMenuVisible(false, true);
        },
        ui::ControlEventTouchDown);
    avatarImageView_->addTarget([weakSelf](ui::GestureRecognizer&) {
        if (auto cell = weakSelf.lock())
            cell->tellDelegate([&](MVChatBaseCellDelegate& d) {
                d.avatarClickedAtCell(*cell, cell->cellModel_ ? cell->cellModel_->sender() : nullptr);
            });
    });
    // A long press reports several states as it goes on; acting on Began alone tells the delegate
    // once for each press.
    auto avatarPress = std::make_shared<ui::LongPressGestureRecognizer>([weakSelf](ui::GestureRecognizer& r) {
        auto cell = weakSelf.lock();
        if (!cell || r.state() != ui::GestureRecognizerState::Began)
            return;
        // Without a model the delegate still hears of the press, with a null sender.
        cell->tellDelegate([&](MVChatBaseCellDelegate& d) {
            d.avatarLongPressAtCell(*cell, cell->cellModel_ ? cell->cellModel_->sender() : nullptr);
        });
    });
    avatarImageView_->addGestureRecognizer(avatarPress);
    chatContentStrokeImageView_->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
            if (auto cell = weakSelf.lock())
                cell->chatContentViewClicked();
        }));
    // The outline lies over the container, so a long press on either opens the menu.
    for (const auto& host :
         std::initializer_list<std::shared_ptr<ui::View>>{containerView_, chatContentStrokeImageView_})
        host->addGestureRecognizer(
            std::make_shared<ui::LongPressGestureRecognizer>([weakSelf](ui::GestureRecognizer& r) {
                auto cell = weakSelf.lock();
                if (cell && r.state() == ui::GestureRecognizerState::Began)
                    cell->showMenu();
            }));
    bnResend_->addAction(
        [weakSelf](ui::Control&, const ui::Event*) {
            if (auto cell = weakSelf.lock())
                cell->onResend();
        },
        ui::ControlEventTouchUpInside);
    // The menu is shared by all rows, so every built cell hears this, not just the one that opened
    // it. Hiding a mark that is already hidden changes nothing.
    platform::NotificationCenter::defaultCenter().addObserver(this, ui::kMenuControllerWillHideMenuNotification,
                                                              nullptr, [weakSelf](const platform::Notification&) {
                                                                  if (auto cell = weakSelf.lock())
                                                                      cell->bnChatContentMark_->setHidden(true);
                                                              });
}

// Rows should be made here rather than with a bare create(), which would leave out buildUI() and
// so every tap, press and resend handler.
std::shared_ptr<MVChatLeftCell> MVChatLeftCell::cell() {
    auto cell = ui::View::create<MVChatLeftCell>();
    cell->buildUI();
    return cell;
}

std::shared_ptr<MVChatRightCell> MVChatRightCell::cell() {
    auto cell = ui::View::create<MVChatRightCell>();
    cell->buildUI();
    return cell;
}

// Locking keeps the delegate alive for the length of the call. If it is already gone, the event is
// dropped silently.
template <class Fn> void MVChatBaseCell::tellDelegate(Fn fn) {
    if (auto d = delegate_.lock())
        fn(*d);
}

// Refills the row, which may have shown another message before. Views and size fields keep their
// old values, so the branches below set both the shown and the hidden case; a new element needs
// the same, or it would carry over from the previous message.
void MVChatBaseCell::setCellWithCellModel(const std::shared_ptr<MVChatCellModel>& cellModel,
                                          const std::shared_ptr<MVChatBaseCellDelegate>& delegate) {
    cellModel_ = cellModel;
    delegate_ = delegate;
    // A null model is still stored, so that bubble taps, the menu and resend do nothing
    // afterwards. The views keep their last content.
    if (!cellModel_)
        return;
    const auto& model = *cellModel_;
    const auto& message = model.message();
    const auto& sender = model.sender();
    const bool chinese = MVAppConfigManager::isChineseLanguage();

    // Rows of other types have no avatar column. Zeroing its width and gap lets layoutSubviews()
    // use one formula for both: the bubble then starts right at the side gap.
    if (model.cellType() != MVChatCellTypeChat) {
        avatarImageView_->setHidden(true);
        specialImageView_->setHidden(true);
        specialMaskImageView_->setHidden(true);
        avatarImageViewWidthCt = 0;
        avatarImageViewAndChatContentViewGapCt = 0;
    } else {
        avatarImageView_->setHidden(false);
        avatarImageViewWidthCt = ui::Screen::main().isPad() ? 45 : 35;
        avatarImageViewAndChatContentViewGapCt = 5;
        // An empty address means no badge. The badge and its mask are shown and hidden together.
        const std::string badge = sender ? sender->authTypeImageUrl() : std::string();
        specialImageView_->setHidden(badge.empty());
        specialMaskImageView_->setHidden(badge.empty());
        if (!badge.empty())
            specialImageView_->setImageUrl(badge);
    }
    avatarImageView_->setAvatarUrl(sender ? sender->avatarThumbUrl : std::nullopt);
    ownerFlagImageView_->setImage(skinImage(ownerFlagImageName(chinese)));

    // Without a name line its height and gap become zero, which moves the bubble up to the top
    // gap.
    if (showsNameLine(model)) {
        nameLabel_->setHidden(false);
        nameLabelHeightCt = kNameLineHeight;
        nameLabelBottomGapCt = kNameLineGap;
        nameLabel_->setText(sender ? sender->nickname() : std::string());
        ownerFlagImageView_->setHidden(!model.isOwner());
        const auto ownerImage = ownerFlagImageView_->image();
        ownerFlagLeftCt = model.isOwner() ? 5 : 0;
        // The width comes from the skin's image, so a missing image takes no room, though the 5
        // point gap before it stays for an owner.
        ownerFlagWidthCt = model.isOwner() && ownerImage ? ownerImage->size().width : 0;
        const auto flag = statusFlagImageName(model, chinese);
        vipFlagImageView_->setHidden(!flag);
        vipFlagImageView_->setImage(flag ? skinImage(*flag) : nullptr);
    } else {
        nameLabel_->setHidden(true);
        ownerFlagImageView_->setHidden(true);
        vipFlagImageView_->setHidden(true);
        nameLabelHeightCt = nameLabelBottomGapCt = ownerFlagLeftCt = ownerFlagWidthCt = 0;
    }

    const bool bottom = model.bottomTitle && !model.bottomTitle->empty();
    // The line is a lookup key ("翻译中..."), shown in the interface language.
    bottomTitleLabel_->setText(bottom ? platform::StringTable::shared().localizedString(*model.bottomTitle)
                                      : std::string());
    bottomTitleLabel_->setHidden(!bottom);
    bottomTitleBackgroundImageView_->setHidden(!bottom);

    // A row without a message shows no unread dot.
    unReadTipImageView_->setHidden(!message || message->isRead());

    if (message) {
        if (const auto look = sendStateLook(*message)) {
            bnResend_->setHidden(!look->resend);
            activityIndicatorView_->setHidden(!look->spinner);
            if (look->spinner)
                activityIndicatorView_->startAnimating();
            else
                activityIndicatorView_->stopAnimating();
        }
    }

    // The content view is chosen from the first model and then kept; later models only refill it.
    // A cell may therefore be reused only for messages that need the same kind of content view.
    // Its background color is also set just this once.
    if (!chatContentView_) {
        chatContentView_ = MVChatContentViewHelper::contentViewWithCellModel(model);
        chatContentView_->setBackgroundColor(model.contentViewColor);
        chatContentView_->setFrame(containerView_->bounds());
        chatContentView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        containerView_->insertSubviewAt(chatContentView_, 0);
        std::weak_ptr<MVChatBaseCell> weakSelf = sharedFrom(this);
        // The content view becomes first responder for the menu, so questions about which actions
        // are allowed reach it; this block passes them to the cell. Once the cell is gone the
        // answer is false.
        chatContentView_->setCanPerformActionBlock([weakSelf](std::string_view action) {
            auto cell = weakSelf.lock();
            return cell && cell->canPerformAction(action);
        });
        // Taps reach the text's links; the text bubble itself has no tap action.
        if (std::dynamic_pointer_cast<MVChatTextContentView>(chatContentView_))
            chatContentStrokeImageView_->setUserInteractionEnabled(false);
    }
    chatContentView_->setContentViewWithCellModel(model);

    // The size must be stored before the stroke is built, since buildStrokeWithCellType() draws at
    // these measures and layoutSubviews() places the bubble with them.
    const auto size = chatContentViewSizeWithCellModel(model);
    chatContentViewWidthCt = size.width;
    chatContentViewHeightCt = size.height;
    buildStrokeWithCellType(model.cellType(), message && message->messageType == MVChatMessageTypeTransfer);
    setNeedsLayout();
}

// Gives the bubble its shape in two parts: a mask that cuts the container to the bubble's form,
// and an outline image laid over it. shape_ remembers what the present pictures were drawn from,
// so they are drawn again only when that changes.
void MVChatBaseCell::buildStrokeWithCellType(int64_t cellType, bool userGrayInRight) {
    const auto stroke = strokeWithCellType(isRightCell_, cellType, userGrayInRight);
    const ui::Size size{chatContentViewWidthCt, chatContentViewHeightCt};
    const double scale = ui::Screen::main().scale();
    auto maskImage = skinImage(stroke.maskImage);
    auto outline = stroke.outlineImage.empty() ? nullptr : skinImage(stroke.outlineImage);
    containerView_->setClipsToBounds(true);
    // Nothing can be drawn at an empty size. The remembered shape is cleared as well, so that the
    // next real size is drawn afresh even if it equals the one before.
    if (size.width <= 0 || size.height <= 0) {
        containerView_->layer().setMask(nullptr);
        chatContentStrokeImageView_->setImage(outline ? outline->resizableWithCapInsets(kBubbleCaps) : nullptr);
        shape_ = {};
        return;
    }
    // Both are drawn at the bubble's size, so that a frame copies them rather than stretching nine pieces of
    // each; rows are refilled as they scroll in, and a bubble of the shape the row has keeps them.
    const Shape shape{maskImage, outline, size, scale};
    auto mask = containerView_->layer().mask();
    // A refill from one 120 by 40 bubble to another with the same images and scale draws nothing;
    // at 121 by 40 both pictures are drawn again. The second test covers a container that has lost
    // its mask although the shape matches.
    if (shape != shape_ || (maskImage && !mask)) {
        const auto drawn = [&](const ui::ImageRef& image) {
            const auto resizable = image->resizableWithCapInsets(kBubbleCaps);
            return ui::Image::draw(size, scale, false, [&](cairo_t* cr) {
                resizable->drawInRect(cr, {0, 0, size.width, size.height});
            });
        };
        // An existing mask layer is reused and only its contents are replaced. Without a mask
        // image the layer is taken off, and the local pointer is cleared so the frame step below
        // skips it.
        if (maskImage) {
            if (!mask) {
                mask = ui::Layer::create();
                containerView_->layer().setMask(mask);
            }
            mask->setContents(drawn(maskImage));
        } else {
            containerView_->layer().setMask(nullptr);
            mask = nullptr;
        }
        chatContentStrokeImageView_->setImage(outline ? drawn(outline) : nullptr);
        shape_ = shape;
    }
    // Done even when nothing was drawn, so the mask always covers the container from its own
    // origin.
    if (mask)
        mask->setFrame({0, 0, size.width, size.height});
}

// Places everything from the stored measures, mirrored for right rows. With a 35 point avatar and
// a 5 point gap, a left bubble starts 40 points after the side gap, and a right bubble ends 40
// points before it. The bubble's frame comes first for whatever hangs on it: bottom line, status
// marks and unread dot.
void MVChatBaseCell::layoutSubviews() {
    QBTableViewCell::layoutSubviews();
    const double width = contentView()->bounds().size.width;
    const double avatar = avatarImageViewWidthCt;
    const double avatarX = isRightCell_ ? width - kSideGap - avatar : kSideGap;
    avatarImageView_->setFrame({avatarX, kTopGap, avatar, avatar});
    constexpr double kBadge = 14;
    // The badge sits inside the avatar's lower right corner: for a 35 point avatar it starts 21
    // points in from the left and from the top.
    specialImageView_->setFrame({avatarX + avatar - kBadge, kTopGap + avatar - kBadge, kBadge, kBadge});
    specialMaskImageView_->setFrame(specialImageView_->frame());

    const double bubbleX =
        isRightCell_ ? width - kSideGap - avatar - avatarImageViewAndChatContentViewGapCt - chatContentViewWidthCt
                     : kSideGap + avatar + avatarImageViewAndChatContentViewGapCt;
    // The name line reads from the bubble's edge next to the avatar.
    const double nameX = bubbleX + 5;
    // A long nickname is cut at 200 points. The width is rounded up afterwards, so that a fraction
    // of a point doesn't cost the last letter.
    const double nameWidth =
        std::min(UILabelQBAdditions::calculateSizeWithText(nameLabel_->text(), nameLabel_->font(), 200).width, 200.0);
    nameLabel_->setFrame({nameX, kTopGap, std::ceil(nameWidth), nameLabelHeightCt});
    const double flagHeight = 14;
    const double flagY = kTopGap + (nameLabelHeightCt - flagHeight) / 2;
    ownerFlagImageView_->setFrame(
        {nameX + std::ceil(nameWidth) + ownerFlagLeftCt, flagY, ownerFlagWidthCt, flagHeight});
    // The image is null when the model has no status flag, which gives the view zero width.
    const double vipWidth = vipFlagImageView_->image() ? vipFlagImageView_->image()->size().width : 0;
    vipFlagImageView_->setFrame({ownerFlagImageView_->frame().maxX() + 5, flagY, vipWidth, flagHeight});

    // With no name line both added terms are zero, and the bubble lines up with the top of the
    // avatar.
    const double bubbleY = kTopGap + nameLabelHeightCt + nameLabelBottomGapCt;
    const ui::Rect bubble{bubbleX, bubbleY, chatContentViewWidthCt, chatContentViewHeightCt};
    containerView_->setFrame(bubble);
    if (auto mask = containerView_->layer().mask())
        mask->setFrame({0, 0, bubble.size.width, bubble.size.height});
    chatContentStrokeImageView_->setFrame(bubble);
    bnChatContentMark_->setFrame(bubble);

    // The extra 16 points leave 8 on each side of the centered text: a text 47.3 wide gives 48 +
    // 16 = 64. The limit is kept from going negative while the row is still narrower than its side
    // gaps.
    const double bottomWidth =
        std::ceil(UILabelQBAdditions::calculateSizeWithText(bottomTitleLabel_->text(), bottomTitleLabel_->font(),
                                                            std::max(0.0, width - 2 * kSideGap))
                      .width) +
        16;
    // The line is flush with the bubble's outer edge, so on right rows it grows to the left.
    const double bottomX = isRightCell_ ? bubble.maxX() - bottomWidth : bubble.minX();
    bottomTitleBackgroundImageView_->setFrame({bottomX, bubble.maxY() + 6, bottomWidth, 20});
    bottomTitleLabel_->setFrame(bottomTitleBackgroundImageView_->frame());

    constexpr double kStatus = 20;
    const double statusY = bubble.midY() - kStatus / 2;
    // Resend button and spinner share one place, on the side of the bubble away from the avatar.
    // For a right bubble starting at 100 that is x = 100 - 8 - 20 = 72.
    const double statusX = isRightCell_ ? bubble.minX() - 8 - kStatus : bubble.maxX() + 8;
    bnResend_->setFrame({statusX, statusY, kStatus, kStatus});
    activityIndicatorView_->setFrame({statusX, statusY, kStatus, kStatus});
    unReadTipImageView_->setFrame({bubble.maxX() + 6, bubble.minY() + 4, 8, 8});
}

// Accepts the cell's own actions and refuses everything else. It doesn't judge whether an action
// suits the message; menuItemsWithMessage() has decided that by the time the items are built.
bool MVChatBaseCell::canPerformAction(std::string_view action) const {
    const auto& names = menuActionNames();
    return std::find(names.begin(), names.end(), action) != names.end();
}

// Opens the menu for the row's message; without a message or a content view there is nothing to
// act on or to point at.
void MVChatBaseCell::showMenu() {
    if (!cellModel_ || !cellModel_->message() || !chatContentView_)
        return;
    const auto& message = *cellModel_->message();
    // The sender is looked up only when the message can offer this item. For a user the manager
    // doesn't know, the nickname stays empty and is passed on that way.
    std::optional<std::string> atNickname;
    if (menuOffersAt(message))
        if (auto user = MVUserInfoManager::sharedManager()->userWithUserId(message.peerId))
            atNickname = user->nickname();
    std::weak_ptr<MVChatBaseCell> weakSelf = sharedFrom(this);
    std::vector<ui::MenuItem> items;
    for (const auto& item : menuItemsWithMessage(message, MVAppConfigManager::isStudent(), atNickname)) {
        const auto action = item.action;
        // The closure keeps the action by value and the cell weakly: it runs after this method has
        // returned, and the shared menu must not keep a discarded row alive.
        items.push_back({item.title, actionName(action), [weakSelf, action] {
                             auto cell = weakSelf.lock();
                             if (!cell)
                                 return;
                             switch (action) {
                             case MVChatMenuAction::Note:
                                 cell->onNote();
                                 break;
                             case MVChatMenuAction::Translate:
                                 cell->onTranslate();
                                 break;
                             case MVChatMenuAction::HideTranslatedText:
                                 cell->onHideTranslatedText();
                                 break;
                             case MVChatMenuAction::Copy:
                                 cell->onCopy();
                                 break;
                             case MVChatMenuAction::Delete:
                                 cell->onDelete();
                                 break;
                             case MVChatMenuAction::At:
                                 cell->onAt();
                                 break;
                             }
                         }});
    }
    // The mark goes on first and stays until the menu announces that it will hide.
    bnChatContentMark_->setHidden(false);
    chatContentView_->becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    menu.setMenuItems(std::move(items));
    // A frame is measured in the superview's coordinates, so the superview is passed along with
    // it.
    menu.setTargetRect(chatContentView_->frame(), chatContentView_->superview());
    menu.setMenuVisible(true, true);
}

// Sends a tap to the delegate method that fits the message type; types with no tap action end in
// None and are ignored.
void MVChatBaseCell::chatContentViewClicked() {
    if (!cellModel_ || !cellModel_->message())
        return;
    // Held by its own shared pointer, so the message outlives the call even if the delegate
    // refills this row meanwhile.
    const auto message = cellModel_->message();
    switch (tapActionWithMessageType(message->messageType)) {
    case MVChatTapAction::Content:
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.contentClickedAtCell(*this, message); });
        break;
    case MVChatTapAction::Voice:
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.voiceClickedAtCell(*this, message); });
        break;
    case MVChatTapAction::Image:
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.imageClickedAtCell(*this, message); });
        break;
    case MVChatTapAction::Transfer:
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.transferClickedAtCell(*this, message); });
        break;
    case MVChatTapAction::None:
        break;
    }
}

// Checks the model only, as the menu that leads here opens just for rows with a message. The same
// holds for the translate, hide and delete handlers.
void MVChatBaseCell::onNote() {
    if (cellModel_)
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.appendNoteAtCell(*this, cellModel_->message()); });
}

void MVChatBaseCell::onTranslate() {
    if (cellModel_)
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.translateAtCell(*this, cellModel_->message()); });
}

void MVChatBaseCell::onHideTranslatedText() {
    if (cellModel_)
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.hideTranslatedTextAtCell(*this, cellModel_->message()); });
}

// The message is tested too, because its text is read here rather than by the delegate.
void MVChatBaseCell::onCopy() {
    if (cellModel_ && cellModel_->message())
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.copyAtCell(*this, cellModel_->message()->copyText()); });
}

void MVChatBaseCell::onDelete() {
    if (cellModel_)
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.deleteAtCell(*this, cellModel_->message()); });
}

// Looks the user up again by the message's peerId instead of keeping the one found when the menu
// opened. The result is passed on unchecked, so the delegate has to cope with null.
void MVChatBaseCell::onAt() {
    if (!cellModel_ || !cellModel_->message())
        return;
    auto user = MVUserInfoManager::sharedManager()->userWithUserId(cellModel_->message()->peerId);
    tellDelegate([&](MVChatBaseCellDelegate& d) { d.atUserAtCell(*this, user); });
}

// Reached from the resend button, not from the menu, so the message is handed over as the model
// has it.
void MVChatBaseCell::onResend() {
    if (cellModel_)
        tellDelegate([&](MVChatBaseCellDelegate& d) { d.resendClickedAtCell(*this, cellModel_->message()); });
}

// Tip row

MVChatTipCell::MVChatTipCell() {
    // This row has no gestures or observers, so the constructor finishes it and no buildUI() step
    // is needed.
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::clearColor());
    setContentViewHighlightedColor(ui::Color::clearColor());
    setCellBackgroundColor(ui::Color::clearColor());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    titleLabel_ = ui::View::create<ui::Label>();
    titleLabel_->setFont(ui::Font::systemFontOfSize(kFontSize));
    titleLabel_->setTextColor(MVChatStyle::kTip);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    // Zero means no limit on lines, so a long tip wraps instead of being cut.
    titleLabel_->setNumberOfLines(0);
    contentView()->addSubview(titleLabel_);
}

std::shared_ptr<MVChatTipCell> MVChatTipCell::cell() {
    return ui::View::create<MVChatTipCell>();
}

// Keeps the text beside the label and asks for a new layout.
void MVChatTipCell::setText(const std::string& text) {
    text_ = text;
    titleLabel_->setText(text);
    setNeedsLayout();
}

void MVChatTipCell::layoutSubviews() {
    QBTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    const double width = std::max(0.0, bounds.size.width - kSideRoom);
    // The text keeps 8 points above and below, so a row 36 high leaves 20 for the label; whoever
    // sets the row height has to add those 16. Rows smaller than the margins give a zero size, not
    // a negative one.
    titleLabel_->setFrame({kSideRoom / 2, 8, width, std::max(0.0, bounds.size.height - 16)});
}
