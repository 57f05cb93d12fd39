/*
 * Builds, fills and measures one row of the live room's chat, drawn over the video. The builder
 * lays every possible part in one vertical chain with its switchable gaps and sizes at 0; a fill
 * clears the row with prepareForShow(), lets setTextIfCan() or setImageIfCan() switch on what the
 * message needs, and then has applyRowWidth() set the wrapping widths. Row heights come from one
 * shared cell that is filled the same way, so measured and shown rows agree. Taps and the
 * long-press menu end in tellDelegate(), which passes them on with the row's message.
 */
#include "LiveUI/MVLiveChatCell.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "LiveUI/MVLiveStyle.h"

#include "Base/Models/MVImageModel.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Application.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/Utf16.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using A = ui::LayoutAttribute;

// The inset on both sides. applyRowWidth() takes it off twice to get the text width, so the
// constraints and that sum must change together.
constexpr double kSide = 10;
constexpr double kNameTop = 5;
constexpr double kRowBottom = 5;
constexpr double kNameFontSize = 13;
constexpr double kTextFontSize = 15;
// The height of the note's flag, both beside a text and beside a thumbnail; kNoteWidth is its
// width.
constexpr double kNoteSide = 13;
// Within one line of text, so a failed one-line row is as tall as a sent one.
constexpr double kResendSide = 16;
constexpr double kTranslatingWidth = 100;
// The gaps and sizes the filling switches on.
constexpr double kFlagGap = 7;
// The thin rule is centred in this height, which leaves a little under 10 above it and below it.
constexpr double kDividerHeight = 20;
constexpr double kTranslatingHeight = 25;
constexpr double kNoteGap = 5;
constexpr double kNoteWidth = 13;
constexpr double kResendGap = 5;
constexpr double kResendWidth = 20;
// Used above and below a thumbnail, and only in image rows; text rows keep both margins at 0.
constexpr double kImageMargin = 5;

constexpr ui::Color kNameColor = MVLiveStyle::kChatName;
constexpr ui::Color kNamePlateColor = MVLiveStyle::kChatNamePlate;
// The plate reaches this far past the name on the left and right: the name starts at 10, the plate
// at 7.
constexpr double kNamePlatePadding = 3;
constexpr double kNamePlateRadius = 3;
constexpr ui::Color kTextColor = ui::Color::whiteColor();
constexpr ui::Color kTranslatedColor = MVLiveStyle::kChatTranslation;
constexpr ui::Color kShadowColor = MVLiveStyle::kChatShadow;

ui::ImageRef skin(const std::string& name) {
    return QBSkin::sharedManager()->imageForKey(name);
}

// With `lines` at 0 the label may take as many lines as its text needs at the wrapping width it is
// given.
std::shared_ptr<ui::Label> rowLabel(double size, ui::Color color, int lines) {
    auto label = MVCellLayout::label(size, color);
    label->setNumberOfLines(lines);
    // Over the video: a shadow keeps the text readable on light frames.
    label->setShadowColor(kShadowColor);
    label->setShadowOffset({0, 1});
    return label;
}

// The sender's name on its dark plate, and the flag after it.
std::shared_ptr<ui::Label> buildNameLine(ui::NibContext& context, MVLiveChatCell& cell, const ui::ViewRef& content) {
    // The name is coloured, and no colour reads on every frame of a video: it sits on a dark plate.
    auto namePlate = ui::View::create();
    namePlate->setBackgroundColor(kNamePlateColor);
    namePlate->layer().setCornerRadius(kNamePlateRadius);
    // The plate is decoration and takes no touches; the tap for the name is on the label itself.
    namePlate->setUserInteractionEnabled(false);
    // Added before the name, so that it lies behind the text.
    MVCellLayout::add(content, namePlate);

    auto name = rowLabel(kNameFontSize, kNameColor, 1);
    name->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    MVCellLayout::add(content, name);
    MVCellLayout::pin(name, A::Left, content, A::Left, kSide);
    MVCellLayout::pin(name, A::Top, content, A::Top, kNameTop);
    // Starts at 0. applyRowWidth() sets the smaller of the text's own width and the room left
    // beside the flag.
    auto nameWidth = MVCellLayout::fix(name, A::Width, 0);
    MVCellLayout::pin(namePlate, A::Left, name, A::Left, -kNamePlatePadding);
    MVCellLayout::pin(namePlate, A::Right, name, A::Right, kNamePlatePadding);
    // The plate has no size of its own: it follows the name on all four sides, so a shortened name
    // shortens the plate too.
    MVCellLayout::pin(namePlate, A::Top, name, A::Top);
    MVCellLayout::pin(namePlate, A::Bottom, name, A::Bottom);

    auto flag = ui::View::create<ui::ImageView>();
    flag->setContentMode(ui::ContentMode::Center);
    MVCellLayout::add(content, flag);
    // The gap and the width stay 0 unless the fill finds a picture for the sender's role, so a row
    // without a flag keeps no empty space after the name.
    auto flagLeft = MVCellLayout::pin(flag, A::Left, name, A::Right, 0);
    MVCellLayout::pin(flag, A::CenterY, name, A::CenterY);
    auto flagWidth = MVCellLayout::fix(flag, A::Width, 0);
    MVCellLayout::fix(flag, A::Height, 15);

    context.connectOutlet(cell, "nameLabel", name);
    context.connectOutlet(cell, "nameLabelWidthCt", nameWidth);
    context.connectOutlet(cell, "flagImageView", flag);
    context.connectOutlet(cell, "flagImageViewLeftCt", flagLeft);
    context.connectOutlet(cell, "flagImageViewWidthCt", flagWidth);
    return name;
}

// The text, with the note's flag and the resend button after it.
std::shared_ptr<ui::Label> buildTextLine(ui::NibContext& context, MVLiveChatCell& cell, const ui::ViewRef& textBlock) {
    // There is no constraint on the right edge. The label is as wide as its text up to the
    // preferred width from applyRowWidth(), which lets the note's flag and the resend button
    // follow right after a short text.
    auto original = rowLabel(kTextFontSize, kTextColor, 0);
    MVCellLayout::add(textBlock, original);
    MVCellLayout::pin(original, A::Left, textBlock, A::Left);
    MVCellLayout::pin(original, A::Top, textBlock, A::Top);

    auto note = ui::View::create<ui::ImageView>(skin("icon_chat_note_flag"));
    note->setContentMode(ui::ContentMode::ScaleAspectFit);
    MVCellLayout::add(textBlock, note);
    // Text, note flag and resend button form a chain from left to right. With the note off, its
    // gap and width are 0 and the button stands 0 + 0 + 5 = 5 after the text; with the note on, 5
    // + 13 + 5 = 23 after it.
    auto noteLeft = MVCellLayout::pin(note, A::Left, original, A::Right, 0);
    auto noteWidth = MVCellLayout::fix(note, A::Width, 0);
    MVCellLayout::fix(note, A::Height, kNoteSide);
    MVCellLayout::pin(note, A::Top, original, A::Top, 2);

    auto resend = ui::View::create<ui::Button>();
    resend->setImage(skin("icon_chat_resend"), ui::ControlStateNormal);
    MVCellLayout::add(textBlock, resend);
    auto resendLeft = MVCellLayout::pin(resend, A::Left, note, A::Right, 0);
    auto resendWidth = MVCellLayout::fix(resend, A::Width, 0);
    MVCellLayout::fix(resend, A::Height, kResendSide);
    // The button reaches 1 + 16 = 17 below the top of the text, the note's flag 2 + 13 = 15.
    // Neither is part of the vertical chain, so they add no height to the row.
    MVCellLayout::pin(resend, A::Top, original, A::Top, 1);
    context.connectOutlet(cell, "contentTextOriginalLabel", original);
    context.connectOutlet(cell, "contentTextNoteAppendFlagView", note);
    context.connectOutlet(cell, "contentTextResendButton", resend);
    context.connectOutlet(cell, "contentTextNoteAppendFlagViewLeftCt", noteLeft);
    context.connectOutlet(cell, "contentTextNoteAppendFlagViewWidthCt", noteWidth);
    context.connectOutlet(cell, "contentTextResendButtonLeftCt", resendLeft);
    context.connectOutlet(cell, "contentTextResendButtonWidthCt", resendWidth);
    return original;
}

// Under the text: the divider, the translation and the translating caption; the caption's view, which ends the
// block.
ui::ViewRef buildTranslation(ui::NibContext& context, MVLiveChatCell& cell, const ui::ViewRef& textBlock,
                             const ui::ViewRef& original) {
    auto line = ui::View::create();
    MVCellLayout::add(textBlock, line);
    MVCellLayout::pin(line, A::Left, textBlock, A::Left);
    MVCellLayout::pin(line, A::Right, textBlock, A::Right);
    // The parts under the text each hang from the one above. A part that is off has height 0 or an
    // empty text, so the next one moves up and no constraint has to be removed.
    MVCellLayout::pin(line, A::Top, original, A::Bottom);
    auto lineHeight = MVCellLayout::fix(line, A::Height, 0);
    line->setBackgroundColor(ui::Color::clearColor());
    // A child of the divider's view, so hiding that view hides the rule with it.
    auto rule = ui::View::create();
    rule->setBackgroundColor(MVLiveStyle::kChatRule);
    MVCellLayout::add(line, rule);
    MVCellLayout::pin(rule, A::Left, line, A::Left);
    MVCellLayout::pin(rule, A::Right, line, A::Right);
    MVCellLayout::pin(rule, A::CenterY, line, A::CenterY);
    MVCellLayout::fix(rule, A::Height, 0.5);

    // Like the original text it has no right edge; applyRowWidth() gives it the full text width,
    // since nothing stands beside it.
    auto translated = rowLabel(kTextFontSize, kTranslatedColor, 0);
    MVCellLayout::add(textBlock, translated);
    MVCellLayout::pin(translated, A::Left, textBlock, A::Left);
    MVCellLayout::pin(translated, A::Top, line, A::Bottom);

    auto translating = ui::View::create();
    translating->setBackgroundColor(ui::Color::clearColor());
    MVCellLayout::add(textBlock, translating);
    MVCellLayout::pin(translating, A::Left, textBlock, A::Left);
    MVCellLayout::pin(translating, A::Top, translated, A::Bottom);
    MVCellLayout::fix(translating, A::Width, kTranslatingWidth);
    // 0 unless a translation is under way; setTextIfCan() then opens it to kTranslatingHeight.
    auto translatingHeight = MVCellLayout::fix(translating, A::Height, 0);
    // A button used only to show a caption; buildUI() gives it its title and turns its touches
    // off.
    auto caption = ui::View::create<ui::Button>();
    caption->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    caption->setTitleColor(kTranslatedColor, ui::ControlStateNormal);
    caption->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    MVCellLayout::add(translating, caption);
    MVCellLayout::pin(caption, A::Left, translating, A::Left);
    MVCellLayout::pin(caption, A::Right, translating, A::Right);
    MVCellLayout::pin(caption, A::Top, translating, A::Top);
    MVCellLayout::pin(caption, A::Bottom, translating, A::Bottom);
    context.connectOutlet(cell, "contentTextTranslatedLabel", translated);
    context.connectOutlet(cell, "contentTextLineView", line);
    context.connectOutlet(cell, "contentTextTranslatedFlagView", translating);
    context.connectOutlet(cell, "contentTextTranslatedButton", caption);
    context.connectOutlet(cell, "contentTextLineViewHeightCt", lineHeight);
    context.connectOutlet(cell, "contentTextTranslatedFlagViewHeightCt", translatingHeight);
    return translating;
}

// The text block under the name: the text, then the divider, the translation and the translating caption.
ui::ViewRef buildTextBlock(ui::NibContext& context, MVLiveChatCell& cell, const ui::ViewRef& content,
                           const ui::ViewRef& name) {
    auto textBlock = ui::View::create();
    textBlock->setBackgroundColor(ui::Color::clearColor());
    MVCellLayout::add(content, textBlock);
    MVCellLayout::pin(textBlock, A::Left, content, A::Left, kSide);
    MVCellLayout::pin(textBlock, A::Right, content, A::Right, -kSide);
    // The block starts directly at the bottom of the name.
    auto textTop = MVCellLayout::pin(textBlock, A::Top, name, A::Bottom, 0);

    const auto original = buildTextLine(context, cell, textBlock);
    const auto translating = buildTranslation(context, cell, textBlock, original);
    // The block ends with the translating caption, the last part of the chain. In an image row all
    // its parts are empty or 0 high, so the block collapses and the thumbnail follows the name.
    auto textBottom = MVCellLayout::pin(textBlock, A::Bottom, translating, A::Bottom, 0);

    context.connectOutlet(cell, "contentTextViewTopCt", textTop);
    context.connectOutlet(cell, "contentTextViewBottomCt", textBottom);
    return textBlock;
}

// The thumbnail block under the text block.
void buildThumbnailBlock(ui::NibContext& context, MVLiveChatCell& cell, const ui::ViewRef& content,
                         const ui::ViewRef& textBlock) {
    auto image = ui::View::create<MVImageView>();
    MVCellLayout::add(content, image);
    MVCellLayout::pin(image, A::Left, content, A::Left, kSide);
    auto imageTop = MVCellLayout::pin(image, A::Top, textBlock, A::Bottom, 0);
    // The size stays 0 by 0 until setImageIfCan() sets it, so text rows give the thumbnail no
    // room.
    auto imageWidth = MVCellLayout::fix(image, A::Width, 0);
    auto imageHeight = MVCellLayout::fix(image, A::Height, 0);
    // The thumbnail's bottom margin ends at an empty mark; the row's own padding follows it.
    auto end = ui::View::create();
    end->setUserInteractionEnabled(false);
    MVCellLayout::add(content, end);
    MVCellLayout::pin(end, A::Left, content, A::Left);
    MVCellLayout::fix(end, A::Width, 0);
    MVCellLayout::fix(end, A::Height, 0);
    auto imageBottom = MVCellLayout::pin(end, A::Top, image, A::Bottom, 0);
    // Closes the chain from the top of the content to its bottom, which is what lets the row's
    // height be derived from its parts. A plain text row comes to 5 + name + text + 5; an image
    // row puts 5 + thumbnail + 5 in place of the text.
    MVCellLayout::pin(content, A::Bottom, end, A::Bottom, kRowBottom);

    auto imageNote = ui::View::create<ui::ImageView>(skin("icon_chat_note_flag"));
    imageNote->setContentMode(ui::ContentMode::ScaleAspectFit);
    MVCellLayout::add(content, imageNote);
    // These gaps and sizes are fixed, unlike those in the text line: nothing wraps beside a
    // thumbnail, so hiding is enough. The resend button therefore stands 5 + 13 + 5 = 23 after the
    // picture, with or without the note's flag.
    MVCellLayout::pin(imageNote, A::Left, image, A::Right, kNoteGap);
    MVCellLayout::pin(imageNote, A::Bottom, image, A::Bottom);
    MVCellLayout::fix(imageNote, A::Width, kNoteWidth);
    MVCellLayout::fix(imageNote, A::Height, kNoteSide);

    auto imageResend = ui::View::create<ui::Button>();
    imageResend->setImage(skin("icon_chat_resend"), ui::ControlStateNormal);
    MVCellLayout::add(content, imageResend);
    MVCellLayout::pin(imageResend, A::Left, imageNote, A::Right, kResendGap);
    MVCellLayout::pin(imageResend, A::CenterY, image, A::CenterY);
    MVCellLayout::fix(imageResend, A::Width, kResendSide);
    MVCellLayout::fix(imageResend, A::Height, kResendSide);

    context.connectOutlet(cell, "contentImageImageView", image);
    context.connectOutlet(cell, "contentImageNoteAppendFlagView", imageNote);
    context.connectOutlet(cell, "contentImageResendButton", imageResend);
    context.connectOutlet(cell, "contentImageImageViewTopCt", imageTop);
    context.connectOutlet(cell, "contentImageImageViewBottomCt", imageBottom);
    context.connectOutlet(cell, "contentImageImageViewWidthCt", imageWidth);
    context.connectOutlet(cell, "contentImageImageViewHeightCt", imageHeight);
}

// The order follows the constraints: the text block hangs from the name and the thumbnail from the
// text block. The height of 44 is only a starting frame; heightToFit() works out the real one.
std::vector<ui::ViewRef> buildLiveChatCell(ui::NibContext& context) {
    auto cell = std::make_shared<MVLiveChatCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, 44});
    const auto& content = cell->contentView();
    const auto name = buildNameLine(context, *cell, content);
    const auto textBlock = buildTextBlock(context, *cell, content, name);
    buildThumbnailBlock(context, *cell, content, textBlock);
    return {cell};
}

// A row shows at most this much of a line: laying out a page-long line (the service's system lines are
// written by others) would stall the room for seconds, and nobody reads it in a live chat.
constexpr size_t kMaxShownUnits = 2000;

// A short text is returned unchanged. A longer one is rebuilt up to the limit, run by run so that
// its styles survive, and ends in an ellipsis.
ui::AttributedString shownText(const ui::AttributedString& text) {
    if (text.length() <= kMaxShownUnits)
        return text;
    ui::AttributedString cut;
    const auto& whole = text.string();
    size_t at = 0;
    // Appends the units from `at` up to `to` in one style and moves `at` on. The end is held to
    // the limit, and a `to` at or before `at` appends nothing, so overlapping or empty ranges do
    // no harm.
    auto take = [&](size_t to, const ui::TextAttributes& attributes) {
        to = std::min(to, kMaxShownUnits);
        if (to > at)
            cut.append(platform::utf16::substringWholeCharacters(whole, at, to - at), attributes);
        at = std::max(at, to);
    };
    std::optional<ui::TextAttributes> last;
    for (const auto run : text.runs()) {
        if (at >= kMaxShownUnits)
            break;
        // Text between two runs carries no style and is copied first, then the run itself. A run
        // at 100 with length 50 gives 0 to 100 plain and 100 to 150 styled; a run at 1990 with
        // length 100 gives its first 10 units.
        take(run.location, {});
        take(run.location + run.length, run.attributes);
        last = run.attributes;
    }
    // Copies the plain text after the last run. When the runs already reached the limit, this adds
    // nothing.
    take(kMaxShownUnits, {});
    // The ellipsis takes the style of the last run copied, or none when the text had no runs.
    cut.append("…", last.value_or(ui::TextAttributes{}));
    return cut;
}

// A type of its own for the shared slot, so that the one measuring cell can be found through
// platform::Shared.
struct MeasuringCell {
    std::shared_ptr<MVLiveChatCell> cell;
};

// For a message sent from here the name comes from the signed-in account, not from peerUser. A
// received message without a user gives an empty name.
std::string nicknameOf(const std::shared_ptr<MVChatMessage>& message) {
    if (message->isSend()) {
        auto name = MVAccountManager::sharedManager()->name();
        return name.value_or("");
    }
    return message->peerUser ? message->peerUser->nickname() : std::string();
}

} // namespace

std::shared_ptr<MVLiveChatCell> MVLiveChatCell::cell() {
    return MVCellLayout::load<MVLiveChatCell>(kClassName, buildLiveChatCell);
}

// Made on first use and then kept, so measuring a long list does not build a cell for each row. If
// cell() returned null, the next call tries again.
std::shared_ptr<MVLiveChatCell> MVLiveChatCell::measuringCell() {
    auto& shared = *platform::Shared<MeasuringCell>::get();
    if (!shared.cell)
        shared.cell = cell();
    return shared.cell;
}

// Returns the height of the row at rowWidth(), or 0 when there is no measuring cell. The fill may
// store the styled text in the message, which is why the const is cast away.
double MVLiveChatCell::heightWithMessage(const MVChatMessage& message) {
    auto measuring = measuringCell();
    if (!measuring)
        return 0;
    // Filled as a row is filled (which gives a text its styled form once); the cell does not keep it.
    measuring->setCellWithMessage(
        std::shared_ptr<MVChatMessage>(std::shared_ptr<MVChatMessage>(), const_cast<MVChatMessage*>(&message)));
    // Must follow the fill: the height depends on the parts the fill switched on.
    measuring->heightToFit();
    // The pointer passed in above owns nothing: it only refers to the caller's message. It has to
    // be dropped here, since the shared cell outlives this call and the message may not.
    measuring->message_.reset();
    return measuring->cellHeight();
}

// The width assumed when a row is measured without being on screen. Every orientation other than
// the two portrait ones is treated as landscape and loses kLandscapeInset.
double MVLiveChatCell::rowWidth() {
    const double width = ui::Screen::main().size().width;
    const int orientation = platform::Application::shared().statusBarOrientation();
    const bool portrait =
        orientation == ui::InterfaceOrientationPortrait || orientation == ui::InterfaceOrientationPortraitUpsideDown;
    return portrait ? width : width - kLandscapeInset;
}

ui::Size MVLiveChatCell::imageViewSizeWithImageSize(ui::Size size) {
    // No size at all has no aspect: a square.
    if (!(size.width > 0) && !(size.height > 0))
        return {kThumbnailHeight, kThumbnailHeight};
    // The height is fixed and the width follows the picture's shape, rounded up: a picture twice
    // as wide as high asks for 2 × kThumbnailHeight before the limits apply. A picture with a
    // width but no height gets the greatest width.
    double width = size.height > 0 ? std::ceil(size.width * kThumbnailHeight / size.height) : kThumbnailMaxWidth;
    // Has to come before the limits, because comparisons with a value that is not a number would
    // let it through min and max.
    if (!std::isfinite(width))
        width = kThumbnailMaxWidth;
    width = std::max(std::min(width, kThumbnailMaxWidth), kThumbnailMinWidth);
    return {width, kThumbnailHeight};
}

// The order here is the order in the menu. A text offers either to translate or to hide the
// translation, depending on what the row shows now. An image offers the note to students and
// nothing to others, and further types offer nothing, in which case showMenu() opens no menu.
std::vector<MVLiveChatMenuAction> MVLiveChatCell::menuActionsWithMessage(const MVChatMessage& message, bool isStudent) {
    using Action = MVLiveChatMenuAction;
    if (message.messageType == MVChatMessageTypeText) {
        std::vector<Action> actions;
        if (isStudent)
            actions.push_back(Action::Note);
        actions.push_back(message.isShowTranslatedText ? Action::HideTranslatedText : Action::Translate);
        actions.push_back(Action::Copy);
        return actions;
    }
    if (message.messageType == MVChatMessageTypeImage && isStudent)
        return {Action::Note};
    return {};
}

std::string MVLiveChatCell::menuTitle(MVLiveChatMenuAction action) {
    switch (action) {
    case MVLiveChatMenuAction::Note:
        return platform::localized("添加到笔记");
    case MVLiveChatMenuAction::Translate:
        return platform::localized("翻译");
    case MVLiveChatMenuAction::HideTranslatedText:
        return platform::localized("隐藏翻译");
    case MVLiveChatMenuAction::Copy:
        return platform::localized("复制");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The names must match those the build functions connect. The fill and the width code test each
// member for null, so a part that was not connected is passed over.
MVLiveChatCell::MVLiveChatCell() {
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("nameLabelWidthCt", nameLabelWidthCt_);
    bindOutlet("flagImageView", flagImageView_);
    bindOutlet("flagImageViewLeftCt", flagImageViewLeftCt_);
    bindOutlet("flagImageViewWidthCt", flagImageViewWidthCt_);
    bindOutlet("contentTextOriginalLabel", contentTextOriginalLabel_);
    bindOutlet("contentTextTranslatedLabel", contentTextTranslatedLabel_);
    bindOutlet("contentTextLineView", contentTextLineView_);
    bindOutlet("contentTextTranslatedFlagView", contentTextTranslatedFlagView_);
    bindOutlet("contentTextTranslatedButton", contentTextTranslatedButton_);
    bindOutlet("contentTextNoteAppendFlagView", contentTextNoteAppendFlagView_);
    bindOutlet("contentTextResendButton", contentTextResendButton_);
    bindOutlet("contentTextViewTopCt", contentTextViewTopCt_);
    bindOutlet("contentTextViewBottomCt", contentTextViewBottomCt_);
    bindOutlet("contentTextLineViewHeightCt", contentTextLineViewHeightCt_);
    bindOutlet("contentTextTranslatedFlagViewHeightCt", contentTextTranslatedFlagViewHeightCt_);
    bindOutlet("contentTextNoteAppendFlagViewLeftCt", contentTextNoteAppendFlagViewLeftCt_);
    bindOutlet("contentTextNoteAppendFlagViewWidthCt", contentTextNoteAppendFlagViewWidthCt_);
    bindOutlet("contentTextResendButtonLeftCt", contentTextResendButtonLeftCt_);
    bindOutlet("contentTextResendButtonWidthCt", contentTextResendButtonWidthCt_);
    bindOutlet("contentImageImageView", contentImageImageView_);
    bindOutlet("contentImageNoteAppendFlagView", contentImageNoteAppendFlagView_);
    bindOutlet("contentImageResendButton", contentImageResendButton_);
    bindOutlet("contentImageImageViewTopCt", contentImageImageViewTopCt_);
    bindOutlet("contentImageImageViewBottomCt", contentImageImageViewBottomCt_);
    bindOutlet("contentImageImageViewWidthCt", contentImageImageViewWidthCt_);
    bindOutlet("contentImageImageViewHeightCt", contentImageImageViewHeightCt_);
}

MVLiveChatCell::~MVLiveChatCell() = default;

void MVLiveChatCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

// Runs once per cell. The guard matters because a second run would add the gesture recognizers and
// button actions again, and one tap would then be reported twice.
void MVLiveChatCell::buildUI() {
    if (built_)
        return;
    built_ = true;
    setSeparatorsHidden(true);
    setSeparatorTopHidden(true);
    // A touched row does not light up.
    setContentViewNormalColor(ui::Color::clearColor());
    // Normal and highlighted colours are both clear, so the video shows through in either state.
    setContentViewHighlightedColor(ui::Color::clearColor());

    // The handlers live in views and recognizers the cell owns, so they hold the cell weakly; a
    // strong reference would form a cycle.
    auto weak = weakFrom(this);
    // Wraps a handler without arguments into the callback a recognizer expects, and does nothing
    // once the cell has gone.
    auto call = [weak](void (MVLiveChatCell::*handler)()) {
        return [weak, handler](ui::GestureRecognizer&) {
            if (auto cell = weak.lock())
                (cell.get()->*handler)();
        };
    };
    if (nameLabel_) {
        nameLabel_->setUserInteractionEnabled(true);
        nameLabel_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(call(&MVLiveChatCell::onName)));
    }
    // A long press reports several states, from its beginning through moves to its end. Acting on
    // the first alone opens the menu once per press.
    addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>([weak](ui::GestureRecognizer& press) {
        auto cell = weak.lock();
        if (cell && press.state() == ui::GestureRecognizerState::Began)
            cell->showMenu();
    }));
    // The text and the thumbnail each have a resend button; both lead to onResend(), which checks
    // the message itself.
    for (const auto& button : {contentTextResendButton_, contentImageResendButton_})
        if (button)
            button->addAction(
                [weak](ui::Control&, const ui::Event*) {
                    if (auto cell = weak.lock())
                        cell->onResend();
                },
                ui::ControlEventTouchUpInside);
    // The caption is there to be read, so it must not take the touch from the row.
    if (contentTextTranslatedButton_) {
        contentTextTranslatedButton_->setUserInteractionEnabled(false);
        contentTextTranslatedButton_->setTitle(platform::localized(kTranslatingText), ui::ControlStateNormal);
    }
    if (contentImageImageView_) {
        contentImageImageView_->setBackgroundColor(kThumbnailBackground);
        contentImageImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
        // Needed twice: aspect fill draws past the edges, and the rounded corners cut the picture
        // only when the view clips.
        contentImageImageView_->setClipsToBounds(true);
        contentImageImageView_->layer().setCornerRadius(4);
        contentImageImageView_->setUserInteractionEnabled(true);
        contentImageImageView_->addGestureRecognizer(
            std::make_shared<ui::TapGestureRecognizer>(call(&MVLiveChatCell::onImage)));
    }
}

// --- filling ---

void MVLiveChatCell::setCellWithMessage(const std::shared_ptr<MVChatMessage>& message) {
    // Stored first, because setTextIfCan() and setImageIfCan() read message_ rather than take an
    // argument.
    message_ = message;
    // Clears whatever the row showed before, as the two filling methods only switch parts on. With
    // a null message the fill ends after this.
    prepareForShow();
    if (!message)
        return;
    if (nameLabel_)
        nameLabel_->setText(nicknameOf(message));

    // Identifier 0 marks the anchor and 1 the assistant; any other value gets no flag. The
    // pictures contain words, so their names end in the app's language.
    std::string flag;
    const char* suffix = MVAppConfigManager::isChineseLanguage() ? "_cn" : "_en";
    if (message->liveChatSenderIdentifier == 0)
        flag = std::string("icon_live_chat_anchor_flag") + suffix;
    else if (message->liveChatSenderIdentifier == 1)
        flag = std::string("icon_live_chat_assistant_flag") + suffix;
    auto image = flag.empty() ? nullptr : skin(flag);
    if (flagImageView_) {
        flagImageView_->setImage(image);
        flagImageView_->setHidden(!image);
    }
    // Tests the picture and not the identifier: if the skin has none, the gap and width close up
    // as for an ordinary sender. The width is the picture's own, since it differs between
    // languages.
    if (flagImageViewLeftCt_)
        flagImageViewLeftCt_->setConstant(image ? kFlagGap : 0);
    if (flagImageViewWidthCt_)
        flagImageViewWidthCt_->setConstant(image ? image->size().width : 0);

    // Each of the two returns at once unless the message is of its type, so at most one of them
    // fills the row.
    setTextIfCan();
    setImageIfCan();
    // The wrapping widths depend on what was switched on; the width the row had stays.
    const double width = appliedRowWidth_ > 0 ? appliedRowWidth_ : rowWidth();
    // applyRowWidth() does nothing when the width is unchanged, yet the new message may need other
    // wrapping widths at the same row width. The -1 forces it to run, which is why the old width
    // is read out first.
    appliedRowWidth_ = -1;
    applyRowWidth(width);
    setNeedsLayout();
}

// Puts the row back to the state the builder left it in: switchable parts hidden and their gaps
// and sizes 0. The name and the role flag are not touched here because the fill sets both for
// every message.
void MVLiveChatCell::prepareForShow() {
    for (const auto& label : {contentTextOriginalLabel_, contentTextTranslatedLabel_})
        if (label) {
            // Hiding alone would not do: a hidden label still takes the height of its text in the
            // layout.
            label->setText("");
            label->setHidden(true);
        }
    if (contentImageImageView_) {
        // The address is cleared as well as the picture, so the view is no longer tied to the
        // former message's thumbnail.
        contentImageImageView_->setImageUrl(std::nullopt);
        contentImageImageView_->setImage(nullptr);
        contentImageImageView_->setHidden(true);
    }
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             contentTextLineView_, contentTextTranslatedFlagView_, contentTextNoteAppendFlagView_,
             contentTextResendButton_, contentImageNoteAppendFlagView_, contentImageResendButton_})
        if (view)
            view->setHidden(true);
    // Any constant that setTextIfCan() or setImageIfCan() sets must be in this list, or a reused
    // row keeps the space of a part it no longer shows.
    for (const auto& constraint :
         {contentTextViewTopCt_, contentTextViewBottomCt_, contentTextLineViewHeightCt_,
          contentTextTranslatedFlagViewHeightCt_, contentTextNoteAppendFlagViewLeftCt_,
          contentTextNoteAppendFlagViewWidthCt_, contentTextResendButtonLeftCt_, contentTextResendButtonWidthCt_,
          contentImageImageViewTopCt_, contentImageImageViewBottomCt_, contentImageImageViewWidthCt_,
          contentImageImageViewHeightCt_})
        if (constraint)
            constraint->setConstant(0);
}

// Needs a message in message_. The styled text is made once and stays on the message, so later
// fills and measurements reuse it.
void MVLiveChatCell::setTextIfCan() {
    auto& message = *message_;
    if (message.messageType != MVChatMessageTypeText && message.messageType != MVChatMessageTypeLiveHtml)
        return;
    // A text's own words become styled text as they stand: nothing in them is read as markup.
    if (!message.htmlAttributedString)
        message.htmlAttributedString = std::make_shared<const ui::AttributedString>(message.content.value_or(""));
    if (contentTextOriginalLabel_) {
        // Only the text on screen is shortened; the message keeps the whole of it.
        contentTextOriginalLabel_->setAttributedText(shownText(*message.htmlAttributedString));
        contentTextOriginalLabel_->setHidden(false);
    }
    // Showing a translation and waiting for one are separate states. If both are set, the row
    // grows by the divider's 20, the translated text and the caption's 25.
    if (message.isShowTranslatedText) {
        if (contentTextTranslatedLabel_) {
            contentTextTranslatedLabel_->setText(message.translatedText.value_or(""));
            contentTextTranslatedLabel_->setHidden(false);
        }
        if (contentTextLineView_)
            contentTextLineView_->setHidden(false);
        if (contentTextLineViewHeightCt_)
            contentTextLineViewHeightCt_->setConstant(kDividerHeight);
    }
    if (message.isTranslating) {
        if (contentTextTranslatedFlagView_)
            contentTextTranslatedFlagView_->setHidden(false);
        if (contentTextTranslatedFlagViewHeightCt_)
            contentTextTranslatedFlagViewHeightCt_->setConstant(kTranslatingHeight);
    }
    // The flag takes 5 + 13 = 18 from the line, which applyRowWidth() later takes off the wrapping
    // width.
    if (message.isAppendNote()) {
        if (contentTextNoteAppendFlagView_)
            contentTextNoteAppendFlagView_->setHidden(false);
        if (contentTextNoteAppendFlagViewLeftCt_)
            contentTextNoteAppendFlagViewLeftCt_->setConstant(kNoteGap);
        if (contentTextNoteAppendFlagViewWidthCt_)
            contentTextNoteAppendFlagViewWidthCt_->setConstant(kNoteWidth);
    }
    // The button takes another 5 + 20 = 25 from the line.
    if (message.sendStatus == MVChatSendStatusFailed) {
        if (contentTextResendButton_)
            contentTextResendButton_->setHidden(false);
        if (contentTextResendButtonLeftCt_)
            contentTextResendButtonLeftCt_->setConstant(kResendGap);
        if (contentTextResendButtonWidthCt_)
            contentTextResendButtonWidthCt_->setConstant(kResendWidth);
    }
}

// Needs a message in message_, as setTextIfCan() does, and leaves the row alone unless the message
// is an image.
void MVLiveChatCell::setImageIfCan() {
    auto& message = *message_;
    if (message.messageType != MVChatMessageTypeImage)
        return;
    auto image = message.mvImage();
    if (contentImageImageView_) {
        contentImageImageView_->setImageUrl(image ? image->thumbUrl : std::nullopt);
        contentImageImageView_->setHidden(false);
    }
    // A message without its image model passes 0 by 0 and gets the square, so the row keeps a
    // place to tap and a height.
    const auto size = imageViewSizeWithImageSize(
        image ? ui::Size{static_cast<double>(image->thumbWidth), static_cast<double>(image->thumbHeight)}
              : ui::Size{0, 0});
    if (contentImageImageViewWidthCt_)
        contentImageImageViewWidthCt_->setConstant(size.width);
    if (contentImageImageViewHeightCt_)
        contentImageImageViewHeightCt_->setConstant(size.height);
    if (contentImageImageViewTopCt_)
        contentImageImageViewTopCt_->setConstant(kImageMargin);
    if (contentImageImageViewBottomCt_)
        contentImageImageViewBottomCt_->setConstant(kImageMargin);
    // Sets the hidden state both ways and changes no constant, because the builder gave these two
    // fixed places beside the thumbnail.
    if (contentImageNoteAppendFlagView_)
        contentImageNoteAppendFlagView_->setHidden(!message.isAppendNote());
    if (contentImageResendButton_)
        contentImageResendButton_->setHidden(message.sendStatus != MVChatSendStatusFailed);
}

// Derives all wrapping widths from the row's width and from the constants the fill has set, so it
// must run after them. It is called in every layout pass; returning on an unchanged width avoids
// setting constraints again during layout.
void MVLiveChatCell::applyRowWidth(double width) {
    if (width == appliedRowWidth_)
        return;
    appliedRowWidth_ = width;
    // A row 375 wide leaves 375 - 20 = 355 for text.
    const double textWidth = std::max(0.0, width - 2 * kSide);
    const auto constant = [](const std::shared_ptr<ui::LayoutConstraint>& c) { return c ? c->constant() : 0.0; };
    // What stands after the text is taken off first. From 355, a note flag and a resend button
    // together leave 355 - 18 - 25 = 312; with neither, the text gets all 355. The lower limit of
    // 1 keeps the width positive in a very narrow row.
    if (contentTextOriginalLabel_)
        contentTextOriginalLabel_->setPreferredMaxLayoutWidth(
            std::max(1.0, textWidth - constant(contentTextNoteAppendFlagViewLeftCt_) -
                              constant(contentTextNoteAppendFlagViewWidthCt_) -
                              constant(contentTextResendButtonLeftCt_) - constant(contentTextResendButtonWidthCt_)));
    if (contentTextTranslatedLabel_)
        contentTextTranslatedLabel_->setPreferredMaxLayoutWidth(std::max(1.0, textWidth));
    // A long name gives way to the mark.
    if (nameLabel_ && nameLabelWidthCt_) {
        // With 355 for the line and a flag 30 wide, 355 - 7 - 30 = 318 is left. A name needing 400
        // is held to 318 and cut with an ellipsis, while a short one keeps its own width and the
        // flag follows it closely.
        const double room = std::max(0.0, textWidth - constant(flagImageViewLeftCt_) - constant(flagImageViewWidthCt_));
        nameLabelWidthCt_->setConstant(std::min(nameLabel_->intrinsicContentSize().width, room));
    }
}

// Measures at the width the row is expected to have, for use before it is on screen.
void MVLiveChatCell::heightToFit() {
    heightToFitWithRowWidth(rowWidth());
}

// The wrapping widths go first: the number of lines, and with it the height, depends on them.
void MVLiveChatCell::heightToFitWithRowWidth(double width) {
    applyRowWidth(width);
    heightToFitWithWidth(width);
}

void MVLiveChatCell::layoutSubviews() {
    // On screen the row's own width decides the wrapping, as the measuring did.
    if (bounds().width() > 0)
        applyRowWidth(bounds().width());
    // The base layout runs after the widths are set, so that this same pass already uses them. A
    // row that has no width yet keeps its former wrapping.
    MVTableViewCell::layoutSubviews();
}

// --- taps ---

void MVLiveChatCell::tellDelegate(std::string_view selector, const std::function<void(MVLiveChatCellDelegate&)>& call) {
    // The common way to the delegate for all taps and menu items. Without a delegate or a message
    // nothing is called. An empty selector stands for a method that is called without asking; with
    // a name, the delegate is first asked whether it responds to it.
    auto d = delegate();
    if (!d || !message_)
        return;
    if (!selector.empty() && !d->respondsToSelector(selector))
        return;
    call(*d);
}

void MVLiveChatCell::onName() {
    if (!message_)
        return;
    // The sender's page can be opened from texts and images. A live HTML line must allow it
    // itself, and other types ignore the tap.
    const auto type = message_->messageType;
    const bool allowed = type == MVChatMessageTypeText || type == MVChatMessageTypeImage ||
                         (type == MVChatMessageTypeLiveHtml && message_->liveChatCellCanEnterUserDetail());
    if (allowed) {
        // A copy of the pointer, so that the message stays alive and the same even if the delegate
        // refills this row during the call. The other handlers do likewise.
        auto message = message_;
        tellDelegate({}, [&](MVLiveChatCellDelegate& d) { d.nameClickedAtCell(*this, message); });
    }
}

void MVLiveChatCell::onImage() {
    if (message_ && message_->messageType == MVChatMessageTypeImage) {
        auto message = message_;
        tellDelegate({}, [&](MVLiveChatCellDelegate& d) { d.imageClickedAtCell(*this, message); });
    }
}

void MVLiveChatCell::onResend() {
    // Checked again at the tap and not only at the fill: the message may have been sent since the
    // button was shown, and must not go out twice.
    if (message_ && message_->sendStatus == MVChatSendStatusFailed) {
        auto message = message_;
        tellDelegate({}, [&](MVLiveChatCellDelegate& d) { d.resendClickedAtCell(*this, message); });
    }
}

// Passes on the text and not the message. It needs its own null check because copyText() is called
// before tellDelegate() tests the message.
void MVLiveChatCell::onCopy() {
    if (!message_)
        return;
    const auto text = message_->copyText();
    tellDelegate(MVLiveChatCellDelegate::kCopySelector, [&](MVLiveChatCellDelegate& d) { d.copyAtCell(*this, text); });
}

// No null check is needed here, nor in the next two handlers: tellDelegate() stops when there is
// no message.
void MVLiveChatCell::onTranslate() {
    auto message = message_;
    tellDelegate(MVLiveChatCellDelegate::kTranslateSelector,
                 [&](MVLiveChatCellDelegate& d) { d.translateAtCell(*this, message); });
}

void MVLiveChatCell::onHideTranslatedText() {
    auto message = message_;
    tellDelegate(MVLiveChatCellDelegate::kHideTranslatedTextSelector,
                 [&](MVLiveChatCellDelegate& d) { d.hideTranslatedTextAtCell(*this, message); });
}

void MVLiveChatCell::onNote() {
    auto message = message_;
    tellDelegate(MVLiveChatCellDelegate::kAppendNoteSelector,
                 [&](MVLiveChatCellDelegate& d) { d.appendNoteAtCell(*this, message); });
}

// These are the selector names showMenu() gives its items; a new menu action has to be added in
// both places. Everything else is refused, which keeps the system's own editing items out of the
// menu.
bool MVLiveChatCell::canPerformAction(std::string_view action) const {
    return action == "onTranslate:" || action == "onCopy:" || action == "onHideTranslatedText:" || action == "onNote:";
}

void MVLiveChatCell::showMenu() {
    if (!message_)
        return;
    // Worked out at the moment of the press, so the choice between translating and hiding fits
    // what the message shows now.
    const auto actions = menuActionsWithMessage(*message_, MVAppConfigManager::isStudent());
    if (actions.empty())
        return;
    auto weak = weakFrom(this);
    std::vector<ui::MenuItem> items;
    for (auto action : actions) {
        // Indexed by the action's numeric value, so the order must be that of the enumeration:
        // note, translate, hide, copy.
        static constexpr const char* kSelectors[] = {"onNote:", "onTranslate:", "onHideTranslatedText:", "onCopy:"};
        // The menu is shared by the whole app and may outlast this row, so its items hold the cell
        // weakly and do nothing once it has gone.
        items.push_back({menuTitle(action), kSelectors[static_cast<int>(action)], [weak, action] {
                             auto cell = weak.lock();
                             if (!cell)
                                 return;
                             switch (action) {
                             case MVLiveChatMenuAction::Note:
                                 cell->onNote();
                                 break;
                             case MVLiveChatMenuAction::Translate:
                                 cell->onTranslate();
                                 break;
                             case MVLiveChatMenuAction::HideTranslatedText:
                                 cell->onHideTranslatedText();
                                 break;
                             case MVLiveChatMenuAction::Copy:
                                 cell->onCopy();
                                 break;
                             }
                         }});
    }
    // Must come before the menu is shown: the menu asks the first responder, through
    // canPerformAction(), which items it may offer.
    becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    menu.setMenuItems(std::move(items));
    // The frame is given in the superview's coordinates, so the superview goes with it; the menu
    // then points at this row.
    menu.setTargetRect(frame(), superview());
    menu.setMenuVisible(true, true);
}
