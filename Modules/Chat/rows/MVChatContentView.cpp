/*
 * Measures, fills and lays out the bubbles of a chat row, one view class for each kind of content.
 * The size methods work from a model and a maximum width without touching a view, so a row's
 * height can be known before its bubble exists. Later setContentViewWithCellModel copies the model
 * into the subviews, stores side gaps that depend on whether the message was sent, and requests a
 * layout; layoutSubviews then places everything from the bounds and those gaps. Margins and font
 * sizes therefore appear in both the measuring and the layout code and have to be changed
 * together.
 */
#include "ChatRows/MVChatContentView.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/MVUtils.h"
#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Chat/MVCheckInShareModel.h"
#include "ChatRows/MVChatStyle.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "Media/MVVoiceModel.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVUserModel.h"
#include "RoutingUI/MVActionWebViewController.h"

#include "platform/Localized.h"
#include "platform/StringTable.h"
#include "platform/Utf16.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

ui::Size MVChatContentView::contentViewSizeWithCellModel(const MVChatCellModel&, double maxWidth) {
    // The text, image and voice bubbles fall back to this zero height when handed a model of
    // another kind.
    return {maxWidth, 0};
}

ui::Size MVChatTextContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatTextCellModel*>(&cellModel);
    if (!model)
        return MVChatContentView::contentViewSizeWithCellModel(cellModel, maxWidth);
    const bool noteMark = model->message() && model->message()->isAppendNote();
    // 32 is the sum of the side gaps, 12 and 20, which swap sides between sent and received. With
    // a maximum of 240 and no note mark, text wraps at 208. The mark takes its width from the
    // text, not from outside the bubble.
    const double textWidth = maxWidth - 32 - (noteMark ? kNoteMarkWidth : 0);
    const auto font = ui::Font::systemFontOfSize(kFontSize);
    const auto original = UILabelQBAdditions::calculateSizeWithText(model->originalText, font, textWidth);
    const auto translated =
        UILabelQBAdditions::calculateSizeWithText(model->translatedText.value_or(""), font, textWidth);
    const bool showTranslation = model->isShowTranslatedText;
    // The bubble shrinks to its widest visible text. A hidden translation is measured too, but
    // must not widen the bubble.
    double width = (showTranslation && translated.width > original.width) ? translated.width : original.width;
    width += 32 + (noteMark ? kNoteMarkWidth : 0);
    // 20 is the 10 points above and below the text. A translation adds 20 more for the gaps on
    // either side of the dividing line. Texts 40 and 20 high give 40 + 20 + 20 + 20 = 100.
    double height = original.height + 20;
    if (showTranslation)
        height += 20 + translated.height;
    return {std::ceil(width), std::ceil(height)};
}

bool MVChatTextContentView::isFollowableLink(const std::string& address) {
    // Both a missing colon and a leading one leave no scheme to compare, so they are refused.
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme = address.substr(0, colon);
    // Schemes ignore case, so "HTTPS" has to match too. The character goes in as unsigned because
    // tolower is undefined for negative values, which bytes of non-ASCII text can be where char is
    // signed.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https")
        return false;
    // A web address names a host: "http:foo" or "https://" alone open nothing.
    const auto rest = address.substr(colon + 1);
    if (rest.rfind("//", 0) != 0 || rest.size() == 2)
        return false;
    // Refuses spaces, control characters and DEL anywhere in the address. The unsigned type
    // matters: as signed values, the bytes of non-ASCII characters would be negative and fail the
    // first test as well.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

ui::Size MVChatImageContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatImageCellModel*>(&cellModel);
    if (!model)
        return MVChatContentView::contentViewSizeWithCellModel(cellModel, maxWidth);
    // Without an image, a zero size goes through the same rules and comes out as the 40 by 40
    // tile.
    if (!model->mvImage)
        return icImageSizeWithImageSize({0, 0});
    return icImageSizeWithImageSize(
        {static_cast<double>(model->mvImage->thumbWidth), static_cast<double>(model->mvImage->thumbHeight)});
}

ui::Size MVChatImageContentView::icImageSizeWithImageSize(ui::Size thumbSize) {
    const double w = thumbSize.width;
    const double h = thumbSize.height;
    // Also covers zero or negative sizes from a record, so the divisions by w and h below never
    // meet zero.
    if (w < 20 || h < 20)
        return {40, 40};
    const double limit = ui::Screen::main().isPad() ? 180 : 120;
    // A thumbnail at most half the limit on both sides keeps its own size: on a phone, 50 by 40
    // stays 50 by 40. Larger ones are scaled to the limits, which can also enlarge them: 70 by 30
    // becomes 120 by 52.
    if (2 * w <= limit && 2 * h <= limit)
        return {w, h};
    // The short side's minimum, 48 on a phone and 72 on a pad. It keeps very long or very tall
    // pictures from shrinking to a sliver.
    const double m = 2 * limit / 5;
    const double ratio = w / h;
    double width = 0;
    double height = 0;
    // Narrower than 2 to 5. The width is held at m and the height stops at the limit, so the frame
    // no longer has the picture's proportions: 100 by 400 on a phone gives 48 by 120. The image
    // view fills and clips to hide the difference.
    if (ratio < m / limit) {
        width = m;
        height = std::min(limit, h * m / w);
    } else if (ratio < limit / m) {
        // Between 2 to 5 and 5 to 2 the proportions are kept, with the longer side at the limit.
        // On a phone 300 by 400 becomes 90 by 120, and 400 by 300 becomes 120 by 90.
        if (w < h) {
            width = std::min(limit, w * limit / h);
            height = limit;
        } else {
            width = limit;
            height = std::min(limit, h * limit / w);
        }
    } else {
        // The wide counterpart of the first case: 600 by 100 on a phone would be 288 wide at a
        // height of 48, so the width is cut to 120.
        width = std::min(limit, w * m / h);
        height = m;
    }
    return {std::ceil(width), std::ceil(height)};
}

ui::Size MVChatVoiceContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatVoiceCellModel*>(&cellModel);
    if (!model)
        return MVChatContentView::contentViewSizeWithCellModel(cellModel, maxWidth);
    // A negative length from a bad record shows as the shortest clip.
    const int64_t seconds = model->mvVoice ? std::clamp<int64_t>(model->mvVoice->duration, 0, 60) : 0;
    // Width grows in proportion to length: 0 seconds gives kMinWidth, 30 the midpoint between
    // kMinWidth and maxWidth, and 60 or more the full maxWidth.
    return {std::ceil((maxWidth - kMinWidth) * static_cast<double>(seconds) / 60 + kMinWidth), kHeight};
}

int64_t MVChatVoiceContentView::voiceStateFor(const std::optional<std::string>& clipUrl,
                                              const std::optional<std::string>& playerUrl, int64_t playerState,
                                              int64_t currentState) {
    // The player is shared, so its state concerns this bubble only while it holds the same clip.
    // Two missing addresses don't count as a match; otherwise a clip without an address would
    // follow an empty player.
    if (!clipUrl || !playerUrl || *clipUrl != *playerUrl)
        return MVChatVoiceStateIdle;
    switch (playerState) {
    case QBLAudioPlayerStateBuffering:
        return MVChatVoiceStateLoading;
    case QBLAudioPlayerStatePlaying:
        return MVChatVoiceStatePlaying;
    case QBLAudioPlayerStateStopped:
    case QBLAudioPlayerStatePaused:
        return MVChatVoiceStateIdle;
    default:
        // A player state not listed above leaves the bubble as it was.
        return currentState;
    }
}

namespace {

double textHeight(const std::string& text, double fontSize, double width) {
    // Returns the wrapped height at that width, unrounded; callers round up after adding their
    // margins.
    return UILabelQBAdditions::calculateHeightWithText(text, ui::Font::systemFontOfSize(fontSize), width);
}

} // namespace

ui::Size MVChatCardContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatCardCellModel*>(&cellModel);
    const std::string title = model ? model->title : std::string();
    // 28 is the two side gaps, 10 and 18. 90 is everything but the title: 12 above it, 14 below
    // it, the 50 point avatar and 14 at the bottom. A model of another kind is measured as if its
    // title were empty.
    return {std::ceil(maxWidth), std::ceil(textHeight(title, 15, maxWidth - 28) + 90)};
}

ui::Size MVChatCheckInContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatCheckInCellModel*>(&cellModel);
    const std::string brief = model ? model->brief : std::string();
    // 62 is the 40 points above the brief, which hold the title line, and 22 below it.
    return {std::ceil(maxWidth), std::ceil(textHeight(brief, 14, maxWidth - 67) + 62)};
}

ui::Size MVChatTransferContentView::contentViewSizeWithCellModel(const MVChatCellModel&, double maxWidth) {
    // Fixed height, because the comment, amount and foot text each get a single line.
    return {std::ceil(maxWidth), 90};
}

ui::Size MVChatLinkContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatLinkCellModel*>(&cellModel);
    const double inner = maxWidth - 28;
    // The picture's area is twice as wide as it is high, whatever the real picture's shape, so the
    // height is known before it loads.
    const double imageHeight = std::ceil(inner / 2);
    const double titleHeight = std::min(kMaxTitleHeight, textHeight(model ? model->title : "", 15, inner));
    // 30 is three gaps of 10: above the title, between title and picture, and below the picture.
    // With a maximum width of 228 and a title 20 high, that is 100 + 20 + 30 = 150.
    return {std::ceil(maxWidth), std::ceil(imageHeight + titleHeight + 30)};
}

ui::Size MVChatCheckInShareContentView::contentViewSizeWithCellModel(const MVChatCellModel&, double) {
    // Ignores the maximum width: the layout below uses fixed rows that end at 126, so this height
    // must grow if a row is added.
    return {248, 135};
}

// --- the bubble views ---

namespace {

std::shared_ptr<ui::Label> makeLabel(double fontSize, ui::Color color, int lines = 1) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(fontSize));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

bool isSent(const MVChatCellModel& model) {
    // A model without a message counts as received, so it gets the left-hand layout.
    return model.message() && model.message()->isSend();
}

bool isAppendNote(const MVChatCellModel& model) {
    return model.message() && model.message()->isAppendNote();
}

constexpr double kTextTop = 10;
constexpr double kTranslationGap = 10;
constexpr double kNoteFlagSize = 11;

} // namespace

MVChatContentView::MVChatContentView() {
    setUserInteractionEnabled(true);
}

void MVChatContentView::setContentViewWithCellModel(const MVChatCellModel&) {}

bool MVChatContentView::canPerformAction(std::string_view action) const {
    // With no block set, every action is refused.
    return canPerformActionBlock_ && canPerformActionBlock_(action);
}

// Text

MVChatTextContentView::MVChatTextContentView() {
    auto makeLinkLabel = [this] {
        auto label = ui::View::create<ui::LinkLabel>();
        label->setFont(ui::Font::systemFontOfSize(kFontSize));
        label->setNumberOfLines(0);
        label->setDetectsLinks(true);
        // The handler captures nothing, so the label doesn't hold a reference back to this view.
        label->setLinkTapHandler([](const std::string& url) { openLink(url); });
        addSubview(label);
        return label;
    };
    originalTextLabel_ = makeLinkLabel();
    translatedTextLabel_ = makeLinkLabel();
    lineView_ = addPart(ui::View::create<ui::View>());
    appendNoteFlagImageView_ = addPart(ui::View::create<ui::ImageView>(skinImage("icon_chat_note_flag")));
}

std::shared_ptr<MVChatTextContentView> MVChatTextContentView::chatContentView() {
    return ui::View::create<MVChatTextContentView>();
}

bool MVChatTextContentView::openLink(const std::string& address) {
    // Links are detected in message text, so the address is checked here before a page is built
    // for it.
    if (!isFollowableLink(address))
        return false;
    auto page = std::make_shared<MVActionWebViewController>(address, address);
    auto current = QBViewControllerUtils::currentViewController();
    // Pushing keeps the chat on the back stack. Without a navigation controller, the page is
    // wrapped in a new one and presented over the top controller instead.
    if (current && current->navigationController()) {
        current->navigationController()->pushViewController(page, true);
        return true;
    }
    auto top = QBViewControllerUtils::topViewController();
    // With nothing on screen to present from, the page is dropped and the caller is told that no
    // link was opened.
    if (!top)
        return false;
    top->presentViewController(std::make_shared<MVNavigationController>(page), true, nullptr);
    return true;
}

void MVChatTextContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatTextCellModel*>(&cellModel);
    // The view keeps its previous content when the model is of another kind; the other bubbles
    // here do the same.
    if (!model)
        return;
    const bool sent = isSent(cellModel);
    originalTextLabel_->setTextColor(model->textColor);
    translatedTextLabel_->setTextColor(model->textColor);
    originalTextLabel_->setText(model->originalText);
    translatedTextLabel_->setText(model->translatedText.value_or(""));
    // The wider gap lies on the tail's side. Either way the two add up to the 32 used in
    // measuring.
    const double left = sent ? 12 : 20;
    const double right = sent ? 20 : 12;
    originalTextLabelLeftGapCt = translatedTextLabelLeftGapCt = lineViewLeftGapCt = left;
    originalTextLabelRightGapCt = translatedTextLabelRightGapCt = lineViewRightGapCt = right;
    appendNoteFlagImageViewRightGapCt = sent ? 13 : 5;
    const bool showTranslation = model->isShowTranslatedText;
    translatedTextLabel_->setHidden(!showTranslation);
    lineView_->setHidden(!showTranslation);
    lineView_->setBackgroundColor(sent ? MVChatStyle::kSentTranslationLine : MVChatStyle::kTranslationLine);
    const bool noteMark = isAppendNote(cellModel);
    appendNoteFlagImageView_->setHidden(!noteMark);
    // The extra width is added to gaps assigned afresh just above. Without that reset, a reused
    // view would gain another kNoteMarkWidth each time it was filled.
    if (noteMark) {
        originalTextLabelRightGapCt += kNoteMarkWidth;
        translatedTextLabelRightGapCt += kNoteMarkWidth;
        lineViewRightGapCt += kNoteMarkWidth;
    }
    setNeedsLayout();
}

void MVChatTextContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    const auto font = ui::Font::systemFontOfSize(kFontSize);
    const double textWidth = std::max(0.0, size.width - originalTextLabelLeftGapCt - originalTextLabelRightGapCt);
    // Measured again with the font and width used for sizing, since the line and the translation
    // are placed below the result. A different font here would make them overlap or leave a gap.
    const double originalHeight =
        std::ceil(UILabelQBAdditions::calculateHeightWithText(originalTextLabel_->text(), font, textWidth));
    originalTextLabel_->setFrame({originalTextLabelLeftGapCt, kTextTop, textWidth, originalHeight});
    const double lineY = kTextTop + originalHeight + kTranslationGap;
    lineView_->setFrame(
        {lineViewLeftGapCt, lineY, std::max(0.0, size.width - lineViewLeftGapCt - lineViewRightGapCt), 0.5});
    const double translatedWidth =
        std::max(0.0, size.width - translatedTextLabelLeftGapCt - translatedTextLabelRightGapCt);
    // The translation gets what is left of the height less a 10 point bottom margin. In a bubble
    // 100 high with an original of 40, the line is at 60 and the translation runs from 70 to 90.
    // When the translation is hidden the rest is negative, hence the floor at 0.
    translatedTextLabel_->setFrame({translatedTextLabelLeftGapCt, lineY + kTranslationGap, translatedWidth,
                                    std::max(0.0, size.height - lineY - 2 * kTranslationGap)});
    appendNoteFlagImageView_->setFrame(
        {size.width - appendNoteFlagImageViewRightGapCt - kNoteFlagSize, kTextTop, kNoteFlagSize, 13});
}

// Image

MVChatImageContentView::MVChatImageContentView() {
    imageView_ = addPart(ui::View::create<MVImageView>());
    // Fill and clip belong together: the frame can differ from the picture's proportions, and
    // without clipping the overflow would be drawn outside the bubble.
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    noteFlagImageView_ = addPart(ui::View::create<ui::ImageView>(skinImage("icon_chat_note_flag")));
}

std::shared_ptr<MVChatImageContentView> MVChatImageContentView::chatContentView() {
    return ui::View::create<MVChatImageContentView>();
}

void MVChatImageContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatImageCellModel*>(&cellModel);
    if (!model)
        return;
    // Passes an empty address for a missing image, instead of skipping the call and leaving the
    // last row's address in place.
    imageView_->setImageUrl(model->mvImage ? model->mvImage->thumbUrl : std::nullopt);
    noteFlagImageView_->setHidden(!isAppendNote(cellModel));
}

void MVChatImageContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    imageView_->setFrame({0, 0, size.width, size.height});
    noteFlagImageView_->setFrame({size.width - kNoteFlagSize - 12, 4, kNoteFlagSize, 13});
}

// Voice

MVChatVoiceContentView::MVChatVoiceContentView() {
    // Builds the parts for both sides, because whether the message was sent is not known until the
    // first model arrives. Until then durationLabel_, imageView_ and loadingImageView_ are null.
    rightDurationLabel_ = addPart(makeLabel(14, MVChatStyle::kSentDuration));
    rightDurationLabel_->setTextAlignment(ui::TextAlignment::Right);
    rigntImageView_ = addPart(ui::View::create<ui::ImageView>());
    rigntLoadingImageView_ = addPart(ui::View::create<ui::ImageView>());
    leftDurationLabel_ = addPart(makeLabel(14, MVChatStyle::kCaption));
    leftImageView_ = addPart(ui::View::create<ui::ImageView>());
    leftLoadingImageView_ = addPart(ui::View::create<ui::ImageView>());
    for (const auto& view : {rigntImageView_, rigntLoadingImageView_, leftImageView_, leftLoadingImageView_})
        view->setContentMode(ui::ContentMode::Center);
}

std::shared_ptr<MVChatVoiceContentView> MVChatVoiceContentView::chatContentView() {
    return ui::View::create<MVChatVoiceContentView>();
}

void MVChatVoiceContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatVoiceCellModel*>(&cellModel);
    if (!model)
        return;
    if (!durationLabel_) {
        // The side is chosen once: rows are reused per side, so it never changes.
        const bool sent = isSent(cellModel);
        const std::string side = sent ? "right" : "left";
        durationLabel_ = sent ? rightDurationLabel_ : leftDurationLabel_;
        imageView_ = sent ? rigntImageView_ : leftImageView_;
        loadingImageView_ = sent ? rigntLoadingImageView_ : leftLoadingImageView_;
        durationLabel_->setTextColor(sent ? MVChatStyle::kSentDuration : MVChatStyle::kCaption);
        // The third wave is the still picture shown when not playing; the animation runs through
        // all three in one second.
        imageView_->setImage(skinImage("icon_chat_" + side + "_sound3"));
        imageView_->setAnimationImages({skinImage("icon_chat_" + side + "_sound1"),
                                        skinImage("icon_chat_" + side + "_sound2"),
                                        skinImage("icon_chat_" + side + "_sound3")});
        imageView_->setAnimationDuration(1);
        loadingImageView_->setImage(skinImage(sent ? "icon_loading_green" : "icon_loading_grey"));
        // Hides the whole unused side. On the used side this also reveals the spinner, so
        // setVoiceState has to run afterwards to choose between spinner and waves.
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{rightDurationLabel_, rigntImageView_,
                                                                                 rigntLoadingImageView_})
            view->setHidden(!sent);
        for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{leftDurationLabel_, leftImageView_,
                                                                                 leftLoadingImageView_})
            view->setHidden(sent);
    }
    const int64_t duration = model->mvVoice ? model->mvVoice->duration : 0;
    // Shows the real length of a long clip, although the bubble stops widening at 60 seconds.
    durationLabel_->setText(MVUtils::durationByMinAndSecondStringWithDuration(duration));
    auto player = MVAudioPlayer::sharedInstance();
    const std::optional<std::string> clipUrl = model->mvVoice ? model->mvVoice->url() : std::nullopt;
    // A reused row may now hold another clip, so the state is worked out again from the player.
    // Without a player, the address is missing and the bubble goes idle.
    setVoiceState(voiceStateFor(clipUrl, player ? player->audioUrl() : std::nullopt,
                                player ? player->state() : QBLAudioPlayerStateStopped, voiceState_));
    setNeedsLayout();
}

void MVChatVoiceContentView::setVoiceState(int64_t voiceState) {
    // Stored before the null check, so a state set before the first model is remembered and can
    // serve as the current state when that model arrives.
    voiceState_ = voiceState;
    if (!imageView_ || !loadingImageView_)
        return;
    switch (voiceState) {
    // The braces give the local variables their own scope; without them the later case labels
    // would jump past their initialization, which C++ rejects.
    case MVChatVoiceStateLoading: {
        loadingImageView_->setHidden(false);
        auto& layer = loadingImageView_->layer();
        // The other states hide the spinner without removing its rotation, so the old one is
        // cleared here before a new one is added. Resetting the transform makes the turn start
        // upright.
        layer.removeAllAnimations();
        loadingImageView_->setTransform(ui::AffineTransform::identity());
        auto rotate = ui::Animation::basic("transform.rotation.z");
        rotate->fromValue = 0.0;
        // One full turn a second at linear speed ends where it began, so the repeat shows no jump.
        rotate->toValue = 2 * M_PI;
        rotate->duration = 1;
        rotate->timingFunction = ui::TimingFunction::Linear;
        rotate->repeatCount = ui::Animation::kRepeatForever;
        rotate->cumulative = true;
        rotate->removedOnCompletion = false;
        layer.addAnimation(rotate, "rotateAnimation");
        imageView_->stopAnimating();
        imageView_->setHidden(true);
        break;
    }
    case MVChatVoiceStatePlaying:
        loadingImageView_->setHidden(true);
        imageView_->setHidden(false);
        imageView_->startAnimating();
        break;
    case MVChatVoiceStateIdle:
        loadingImageView_->setHidden(true);
        imageView_->setHidden(false);
        imageView_->stopAnimating();
        break;
    // An unknown state is stored but leaves the pictures as they are.
    default:
        break;
    }
}

void MVChatVoiceContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    constexpr double kIcon = 20;
    const double y = (size.height - kIcon) / 2;
    // Sent clips read right to left from the tail: waves at the right, the length outside them.
    rigntImageView_->setFrame({size.width - 18 - kIcon, y, kIcon, kIcon});
    rigntLoadingImageView_->setFrame(rigntImageView_->frame());
    rightDurationLabel_->setFrame({8, 0, std::max(0.0, size.width - 18 - kIcon - 12), size.height});
    leftImageView_->setFrame({18, y, kIcon, kIcon});
    leftLoadingImageView_->setFrame(leftImageView_->frame());
    // The mirror image: at the same width the waves run from 18 to 38 and the length from 42 to
    // 92.
    leftDurationLabel_->setFrame({18 + kIcon + 4, 0, std::max(0.0, size.width - 18 - kIcon - 12), size.height});
}

// Card

MVChatCardContentView::MVChatCardContentView() {
    titleLabel_ = addPart(makeLabel(15, MVChatStyle::kMessageText, 0));
    briefLabel_ = addPart(makeLabel(13, MVChatStyle::kCaption, 2));
    avatarImageView_ = addPart(ui::View::create<MVAvatarImageView>());
}

std::shared_ptr<MVChatCardContentView> MVChatCardContentView::chatContentView() {
    return ui::View::create<MVChatCardContentView>();
}

void MVChatCardContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatCardCellModel*>(&cellModel);
    if (!model)
        return;
    titleLabel_->setText(model->title);
    briefLabel_->setText(model->brief);
    avatarImageView_->setAvatarUrl(model->imageUrl);
    const bool sent = isSent(cellModel);
    // The gaps swap with the side but always total 28, the amount taken off when measuring. That
    // keeps the title's line breaks the same for both sides.
    titleLabelLeftCt = sent ? 10 : 18;
    titleLabelRightCt = sent ? 18 : 10;
    setNeedsLayout();
}

void MVChatCardContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    const double width = std::max(0.0, size.width - titleLabelLeftCt - titleLabelRightCt);
    // Takes the title's height back out of the bubble's instead of measuring again: a height of
    // 110 leaves 20 for the title, and the avatar runs from 46 to 96. The 90 has to match the one
    // in the size method.
    const double titleHeight = std::max(0.0, size.height - 90);
    titleLabel_->setFrame({titleLabelLeftCt, 12, width, titleHeight});
    constexpr double kAvatar = 50;
    avatarImageView_->setFrame({titleLabelLeftCt, 12 + titleHeight + 14, kAvatar, kAvatar});
    briefLabel_->setFrame(
        {titleLabelLeftCt + kAvatar + 10, 12 + titleHeight + 14, std::max(0.0, width - kAvatar - 10), kAvatar});
}

// Check-in

MVChatCheckInContentView::MVChatCheckInContentView() {
    titleLabel_ = addPart(makeLabel(16, MVChatStyle::kCardHighlight));
    briefLabel_ = addPart(makeLabel(14, MVChatStyle::kCardBody, 0));
    avatarImageView_ = addPart(ui::View::create<ui::ImageView>(skinImage("icon_checkin_logo")));
    avatarImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
}

std::shared_ptr<MVChatCheckInContentView> MVChatCheckInContentView::chatContentView() {
    return ui::View::create<MVChatCheckInContentView>();
}

void MVChatCheckInContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatCheckInCellModel*>(&cellModel);
    if (!model)
        return;
    titleLabel_->setText(model->title);
    briefLabel_->setText(model->brief);
    const bool sent = isSent(cellModel);
    // Left and right gaps always total 38, part of the 67 taken off when the brief is measured.
    imageViewLeftCt = sent ? 15 : 23;
    titleLabelRightCt = sent ? 23 : 15;
    setNeedsLayout();
}

void MVChatCheckInContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    // The brief is measured at the width less 67: both side gaps (38), the image (24) and its gap (5).
    constexpr double kImage = 24;
    avatarImageView_->setFrame({imageViewLeftCt, 14, kImage, kImage});
    const double textX = imageViewLeftCt + kImage + 5;
    // Works out to the bubble's width less 67 on either side, so the brief wraps just as it was
    // measured.
    const double textWidth = std::max(0.0, size.width - textX - titleLabelRightCt);
    titleLabel_->setFrame({textX, 12, textWidth, 22});
    // The inverse of the size method: a brief 34 high makes a bubble of 96, which gives 34 back
    // here.
    briefLabel_->setFrame({textX, 40, textWidth, std::max(0.0, size.height - 62)});
}

// Transfer

MVChatTransferContentView::MVChatTransferContentView() {
    imageView_ = addPart(ui::View::create<MVImageView>());
    commentLabel_ = addPart(makeLabel(15, MVChatStyle::kMessageText));
    amountLabel_ = addPart(makeLabel(15, MVChatStyle::kCardHighlight));
    footLabel_ = addPart(makeLabel(11, MVChatStyle::kCaption));
}

std::shared_ptr<MVChatTransferContentView> MVChatTransferContentView::chatContentView() {
    return ui::View::create<MVChatTransferContentView>();
}

void MVChatTransferContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatTransferCellModel*>(&cellModel);
    if (!model)
        return;
    imageView_->setImageUrl(model->imageUrl);
    commentLabel_->setText(model->comment);
    amountLabel_->setText(model->amount);
    footLabel_->setText(model->footText);
    const bool sent = isSent(cellModel);
    // Only the left gap also serves the foot line below, which uses it on both sides.
    imageViewLeftCt = sent ? 15 : 23;
    commentLabelRightCt = sent ? 23 : 15;
    setNeedsLayout();
}

void MVChatTransferContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    constexpr double kImage = 40;
    imageView_->setFrame({imageViewLeftCt, 12, kImage, kImage});
    const double textX = imageViewLeftCt + kImage + 10;
    const double textWidth = std::max(0.0, size.width - textX - commentLabelRightCt);
    // The comment and amount lines, 20 high each, together span exactly the 40 points of the
    // picture beside them.
    commentLabel_->setFrame({textX, 12, textWidth, 20});
    amountLabel_->setFrame({textX, 32, textWidth, 20});
    // Placed from the bottom edge: at the fixed height of 90 it runs from 66 to 84, clear of the
    // picture that ends at 52.
    footLabel_->setFrame({imageViewLeftCt, size.height - 24, std::max(0.0, size.width - 2 * imageViewLeftCt), 18});
}

// Link

MVChatLinkContentView::MVChatLinkContentView() {
    titleLabel_ = addPart(makeLabel(15, MVChatStyle::kMessageText, 2));
    imageView_ = addPart(ui::View::create<MVImageView>());
    // The frame is always 2 to 1, so a picture of another shape is cropped by fill and clip
    // instead of distorted.
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
}

std::shared_ptr<MVChatLinkContentView> MVChatLinkContentView::chatContentView() {
    return ui::View::create<MVChatLinkContentView>();
}

void MVChatLinkContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatLinkCellModel*>(&cellModel);
    if (!model)
        return;
    titleLabel_->setText(model->title);
    imageView_->setImageUrl(model->imageUrl);
    const bool sent = isSent(cellModel);
    // As in the card bubble, the gaps total 28 on either side, so the title and picture keep the
    // width they were measured for.
    titleLabelLeftCt = sent ? 10 : 18;
    titleLabelRightCt = sent ? 18 : 10;
    setNeedsLayout();
}

void MVChatLinkContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    const double inner = std::max(0.0, size.width - titleLabelLeftCt - titleLabelRightCt);
    const double imageHeight = std::ceil(inner / 2);
    // What remains after the picture and the three gaps goes to the title: a bubble of 228 by 150
    // has a picture 100 high and leaves 20. A title beyond the height cap is limited to that cap
    // here too.
    const double titleHeight = std::max(0.0, size.height - imageHeight - 30);
    titleLabel_->setFrame({titleLabelLeftCt, 10, inner, titleHeight});
    imageView_->setFrame({titleLabelLeftCt, 10 + titleHeight + 10, inner, imageHeight});
}

// Check-in share

ui::AttributedString MVChatCheckInShareContentView::countTextWithFormat(const std::string& format, int64_t number) {
    // The number is kept as text so that the same digits can be found again after filling; a
    // translation may put them anywhere in the sentence.
    const std::string digits = std::to_string(number);
    const std::string text = platform::fillPlaceholders(format, {digits});
    ui::AttributedString attributed(
        text, ui::TextAttributes{.font = ui::Font::systemFontOfSize(kTextFontSize), .color = MVChatStyle::kCardBody});
    if (const auto at = text.find(digits); at != std::string::npos) {
        // Ranges count UTF-16 units: the text before the number may be Chinese.
        const size_t location = platform::utf16::length(std::string_view(text).substr(0, at));
        attributed.addAttributes(location, digits.size(),
                                 ui::TextAttributes{.font = ui::Font::systemFontOfSize(kNumberFontSize),
                                                    .color = MVChatStyle::kCardHighlight});
    }
    return attributed;
}

MVChatCheckInShareContentView::MVChatCheckInShareContentView() {
    logoImageView_ = addPart(ui::View::create<ui::ImageView>());
    avatarImageView_ = addPart(ui::View::create<MVAvatarImageView>());
    nameLabel_ = addPart(makeLabel(14, MVChatStyle::kMessageText));
    dayLabel_ = addPart(makeLabel(kTextFontSize, MVChatStyle::kCardBody));
    timeLabel_ = addPart(makeLabel(kTextFontSize, MVChatStyle::kCardBody));
    waveImageView_ = addPart(ui::View::create<ui::ImageView>());
}

std::shared_ptr<MVChatCheckInShareContentView> MVChatCheckInShareContentView::chatContentView() {
    return ui::View::create<MVChatCheckInShareContentView>();
}

void MVChatCheckInShareContentView::setContentViewWithCellModel(const MVChatCellModel& cellModel) {
    MVChatContentView::setContentViewWithCellModel(cellModel);
    const auto* model = dynamic_cast<const MVChatCheckInShareCellModel*>(&cellModel);
    if (!model)
        return;
    const bool sent = isSent(cellModel);
    // The 5 points are reserved on the tail's side; the content is centred in the rest of the
    // bubble.
    leftCt = sent ? 0 : 5;
    rightCt = sent ? 5 : 0;
    // Chosen on every fill rather than in the constructor, so a reused bubble follows the language
    // setting at that moment.
    logoImageView_->setImage(
        skinImage(MVAppConfigManager::isChineseLanguage() ? "icon_checkin_logo" : "icon_checkin_logo_en"));
    avatarImageView_->setAvatarUrl(model->user ? model->user->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(model->user ? model->user->realname() : "");
    // The corner radius rounds the picture only because clipping is on.
    waveImageView_->setClipsToBounds(true);
    waveImageView_->layer().setCornerRadius(4);
    // The image is dereferenced to make the tiled version, so a missing one has to be skipped.
    // With zero insets the whole picture is the tile, repeated across the strip instead of
    // stretched.
    if (auto wave = skinImage("icon_checkin_wave"))
        waveImageView_->setImage(wave->resizableWithCapInsets(ui::EdgeInsets{0, 0, 0, 0}, ui::ImageResizingMode::Tile));
    auto localized = [](const char* key) { return platform::StringTable::shared().localizedString(key); };
    const int64_t days = model->checkInShare ? model->checkInShare->dayCount : 0;
    // Whole minutes, rounded down: 150 seconds shows 2 and 59 shows 0.
    const int64_t minutes = model->checkInShare ? model->checkInShare->totalSecCount / 60 : 0;
    // The Chinese sentences are the string table's keys. A translation must keep the placeholder,
    // or there is no number to fill in and highlight.
    dayLabel_->setAttributedText(countTextWithFormat(localized("累积打卡%@天"), days));
    timeLabel_->setAttributedText(countTextWithFormat(localized("一共练习口语%@分钟"), minutes));
    setNeedsLayout();
}

void MVChatCheckInShareContentView::layoutSubviews() {
    MVChatContentView::layoutSubviews();
    const auto size = bounds().size;
    const double x = leftCt + 12;
    // In the fixed bubble of 248 this is 219 on either side: 5 for the tail and 12 at each edge.
    const double width = std::max(0.0, size.width - leftCt - rightCt - 24);
    logoImageView_->setFrame({x, 10, 48, 18});
    avatarImageView_->setFrame({x, 36, 36, 36});
    // 44 is the avatar's 36 plus a gap of 8. The name and day lines sit beside the avatar, while
    // the minutes line starts below it at the full width.
    nameLabel_->setFrame({x + 44, 36, width - 44, 18});
    dayLabel_->setFrame({x + 44, 56, width - 44, 22});
    timeLabel_->setFrame({x, 80, width, 22});
    waveImageView_->setFrame({x, 106, width, 20});
}
