/*
 * Shows one request to join a group, with the asker's avatar and name, the group's name and an
 * accept button. cell() loads the view tree from buildAskLayout, whose outlets fill the fields
 * bound in the constructor; awakeFromNib then sets the looks and the tap handlers.
 * setCellWithChatGroupAsk fills the row and may be called again for another request. Taps go to
 * the weakly held delegate, and the cell itself sends nothing.
 */
#include "ChatGroupUI/MVChatGroupAskHandleCell.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/GestureRecognizer.h"

namespace {

using A = ui::LayoutAttribute;

constexpr double kAskRowHeight = 65;
constexpr double kAskAvatarSide = 45;
constexpr double kAskGap = 10;
constexpr double kAskButtonWidth = 60;
constexpr double kAskButtonHeight = 30;

// Across, the avatar and the button have fixed widths and the labels stretch between them, 10 from
// each, so long texts are cut at the tail. Down, the labels hang on the centre line: in a content
// view 65 high the centre is 32.5, the name ends at 30.5 and the text starts at 36.5.
std::vector<ui::ViewRef> buildAskLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVChatGroupAskHandleCell>(kAskRowHeight);
    const auto& content = cell->contentView();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAskAvatarSide, kAskAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, kAskAvatarSide);
    fix(avatar, A::Height, kAskAvatarSide);
    auto button = ui::View::create<ui::Button>();
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    add(content, button);
    pin(button, A::Right, content, A::Right, -kMargin);
    pin(button, A::CenterY, content, A::CenterY);
    fix(button, A::Width, kAskButtonWidth);
    fix(button, A::Height, kAskButtonHeight);
    auto name = label(15, MVChatGroupStyle::kGroupName);
    name->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kAskGap);
    pin(name, A::Right, button, A::Left, -kAskGap);
    pin(name, A::Bottom, content, A::CenterY, -2);
    auto text = label(13, MVChatGroupStyle::kGroupDetail);
    text->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, text);
    pin(text, A::Left, avatar, A::Right, kAskGap);
    pin(text, A::Right, button, A::Left, -kAskGap);
    pin(text, A::Top, content, A::CenterY, 4);
    // These names must match the bindOutlet calls in the constructor; they are plain strings, so
    // the compiler does not notice a mismatch.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "contentLabel", text);
    context.connectOutlet(*cell, "button", button);
    return {cell};
}

} // namespace

std::shared_ptr<MVChatGroupAskHandleCell> MVChatGroupAskHandleCell::cell() {
    return MVCellLayout::load<MVChatGroupAskHandleCell>(kClassName, buildAskLayout);
}

// Shares its constant with the layout, so the height a table reserves and the height the row is
// built with cannot drift apart.
double MVChatGroupAskHandleCell::cellHeight() {
    return kAskRowHeight;
}

MVChatGroupAskHandleCell::MVChatGroupAskHandleCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("button", button_);
}

// The styling waits until here because the outlets are not yet connected in the constructor.
void MVChatGroupAskHandleCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVChatGroupAskHandleCell::buildUI() {
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
    setContentViewNormalColor(MVChatGroupStyle::kAskRowBackground);
    // The same colour as the normal state, so pressing the row shows no change.
    setContentViewHighlightedColor(MVChatGroupStyle::kAskRowBackground);
    if (button_) {
        button_->layer().setCornerRadius(kButtonCornerRadius);
        // Without clipping, the background images would cover the rounded corners.
        button_->setClipsToBounds(true);
        button_->setTitle(platform::localized("接受"), ui::ControlStateNormal);
        button_->setTitleColor(MVChatGroupStyle::kAcceptTitle, ui::ControlStateNormal);
        button_->setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kAcceptGreen), ui::ControlStateNormal);
        button_->setBackgroundImage(ui::Image::withColor(MVChatGroupStyle::kAcceptGreenHighlighted),
                                    ui::ControlStateHighlighted);
        // Each run adds another action, so buildUI must run once per cell, or one tap would be
        // reported several times. The button belongs to the cell, so the action holds the cell
        // weakly to avoid a cycle.
        button_->addAction(platform::weakCall(weakFrom(this), [](MVChatGroupAskHandleCell& self, ui::Control&,
                                                                 const ui::Event*) { self.onButton(); }),
                           ui::ControlEventTouchUpInside);
    }
    if (avatarImageView_) {
        avatarImageView_->setUserInteractionEnabled(true);
        auto weak = weakFrom(this);
        avatarImageView_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
                if (auto self = weak.lock())
                    self->avatarClicked();
            }));
    }
}

void MVChatGroupAskHandleCell::setCellWithChatGroupAsk(const std::shared_ptr<const MVChatGroupAskModel>& ask,
                                                       std::weak_ptr<MVChatGroupAskHandleCellDelegate> delegate) {
    // Delegate and user are replaced together on every fill, so a reused cell never reports the
    // previous row's user. A null ask clears the avatar and the name.
    delegate_ = std::move(delegate);
    user_ = ask ? ask->user : nullptr;
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(user_ ? user_->avatarThumbUrl : std::nullopt);
    if (nameLabel_)
        nameLabel_->setText(user_ ? user_->nickname() : std::string());
    if (contentLabel_) {
        // A group named Tea gives 请求加入“Tea”; without a group the quotes stay empty.
        const std::string group = ask && ask->chatGroupBase ? ask->chatGroupBase->name : std::string();
        contentLabel_->setText(platform::fillPlaceholders(platform::localized("请求加入“%@”"), {group}));
    }
}

void MVChatGroupAskHandleCell::onButton() {
    auto delegate = delegate_.lock();
    if (delegate && button_)
        delegate->acceptButtonClickedAtCell(*this, *button_);
}

// The user handed over is null when the row was filled without one, so the delegate has to expect
// that.
void MVChatGroupAskHandleCell::avatarClicked() {
    if (auto delegate = delegate_.lock())
        delegate->avatarClickedAtCell(*this, user_);
}
