/*
 * Works out how large a chat bubble is from its row model and the widest space allowed, without
 * creating a view. The size methods are static, so a caller picks the class that matches the row
 * and nothing is dispatched at run time. Where the model turns out to be of another type, the
 * text, image and voice rules fall back to the base rule, while the card, check-in and link rules
 * measure an empty text instead. Beside sizing, the code decides which addresses in a text may be
 * followed and which state a voice clip shows.
 */
#include "Chat/MVChatContentView.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Funtion/Audio/QBLAudioPlayer.h"
#include "Media/MVVoiceModel.h"

#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

ui::Size MVChatContentView::contentViewSizeWithCellModel(const MVChatCellModel&, double maxWidth) {
    return {maxWidth, 0};
}

ui::Size MVChatTextContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatTextCellModel*>(&cellModel);
    if (!model)
        return MVChatContentView::contentViewSizeWithCellModel(cellModel, maxWidth);
    const bool noteMark = model->message() && model->message()->isAppendNote();
    // The fixed 32 and the note mark come off before measuring and go back on afterwards: with 200
    // allowed and a mark, text wraps at 157, and a text 100 wide gives a bubble of 143.
    const double textWidth = maxWidth - 32 - (noteMark ? kNoteMarkWidth : 0);
    const auto font = ui::Font::systemFontOfSize(kFontSize);
    const auto original = UILabelQBAdditions::calculateSizeWithText(model->originalText, font, textWidth);
    const auto translated =
        UILabelQBAdditions::calculateSizeWithText(model->translatedText.value_or(""), font, textWidth);
    const bool showTranslation = model->isShowTranslatedText;
    // The wider of the two texts sets the bubble's width, but a hidden translation counts for
    // neither width nor height.
    double width = (showTranslation && translated.width > original.width) ? translated.width : original.width;
    width += 32 + (noteMark ? kNoteMarkWidth : 0);
    double height = original.height + 20;
    if (showTranslation)
        height += 20 + translated.height;
    return {std::ceil(width), std::ceil(height)};
}

bool MVChatTextContentView::isFollowableLink(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https")
        return false;
    // A web address names a host: "http:foo" or "https://" alone open nothing.
    const auto rest = address.substr(colon + 1);
    if (rest.rfind("//", 0) != 0 || rest.size() == 2)
        return false;
    // A space, control character or DEL anywhere in the address refuses it; bytes above 0x7F pass.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

ui::Size MVChatImageContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatImageCellModel*>(&cellModel);
    if (!model)
        return MVChatContentView::contentViewSizeWithCellModel(cellModel, maxWidth);
    // Without an image the zero size falls under the minimum of 20 checked below, so the bubble
    // becomes 40 by 40.
    if (!model->mvImage)
        return icImageSizeWithImageSize({0, 0});
    return icImageSizeWithImageSize(
        {static_cast<double>(model->mvImage->thumbWidth), static_cast<double>(model->mvImage->thumbHeight)});
}

ui::Size MVChatImageContentView::icImageSizeWithImageSize(ui::Size thumbSize) {
    const double w = thumbSize.width;
    const double h = thumbSize.height;
    if (w < 20 || h < 20)
        return {40, 40};
    const double limit = ui::Screen::main().isPad() ? 180 : 120;
    // A thumb that would fit even at twice its size is not enlarged: with a limit of 120, one of
    // 60 by 60 stays as it is.
    if (2 * w <= limit && 2 * h <= limit)
        return {w, h};
    // With a limit of 120, m is 48 and the ratio bounds are 0.4 and 2.5. A 100 by 400 thumb (0.25)
    // gets width 48 and its height of 192 is cut to 120; a 300 by 200 one (1.5) becomes 120 by 80.
    const double m = 2 * limit / 5;
    const double ratio = w / h;
    double width = 0;
    double height = 0;
    if (ratio < m / limit) {
        width = m;
        height = std::min(limit, h * m / w);
    } else if (ratio < limit / m) {
        if (w < h) {
            width = std::min(limit, w * limit / h);
            height = limit;
        } else {
            width = limit;
            height = std::min(limit, h * limit / w);
        }
    } else {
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
    // Width grows linearly with the length: with 220 allowed, 30 seconds give 150 * 30 / 60 + 70 =
    // 145, and 60 seconds or more fill the 220.
    return {std::ceil((maxWidth - kMinWidth) * static_cast<double>(seconds) / 60 + kMinWidth), kHeight};
}

int64_t MVChatVoiceContentView::voiceStateFor(const std::optional<std::string>& clipUrl,
                                              const std::optional<std::string>& playerUrl, int64_t playerState,
                                              int64_t currentState) {
    // The player may be busy with another clip, so its state counts here only when both addresses
    // exist and match.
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
        return currentState;
    }
}

namespace {

double textHeight(const std::string& text, double fontSize, double width) {
    return UILabelQBAdditions::calculateHeightWithText(text, ui::Font::systemFontOfSize(fontSize), width);
}

} // namespace

ui::Size MVChatCardContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatCardCellModel*>(&cellModel);
    const std::string title = model ? model->title : std::string();
    return {std::ceil(maxWidth), std::ceil(textHeight(title, 15, maxWidth - 28) + 90)};
}

ui::Size MVChatCheckInContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatCheckInCellModel*>(&cellModel);
    const std::string brief = model ? model->brief : std::string();
    return {std::ceil(maxWidth), std::ceil(textHeight(brief, 14, maxWidth - 67) + 62)};
}

ui::Size MVChatTransferContentView::contentViewSizeWithCellModel(const MVChatCellModel&, double maxWidth) {
    return {std::ceil(maxWidth), 90};
}

ui::Size MVChatLinkContentView::contentViewSizeWithCellModel(const MVChatCellModel& cellModel, double maxWidth) {
    const auto* model = dynamic_cast<const MVChatLinkCellModel*>(&cellModel);
    const double inner = maxWidth - 28;
    const double imageHeight = std::ceil(inner / 2);
    // The cap keeps a long title from stretching the bubble: at width 240 the inner width is 212,
    // the image height 106, and the total at most 106 + 36 + 30 = 172.
    const double titleHeight = std::min(kMaxTitleHeight, textHeight(model ? model->title : "", 15, inner));
    return {std::ceil(maxWidth), std::ceil(imageHeight + titleHeight + 30)};
}

ui::Size MVChatCheckInShareContentView::contentViewSizeWithCellModel(const MVChatCellModel&, double) {
    return {248, 135};
}
