/*
 * Answers row heights from a table and measures through MVChatCellHelper only when no usable entry
 * exists. The key names the message and the bubble width, and the stored fingerprint must also
 * equal one computed from the model now. Each key holds a single height, the latest measured.
 */
#include "ChatRows/MVChatRowHeightCache.h"

#include "Base/Models/MVImageModel.h"
#include "ChatRows/MVChatCellHelper.h"

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The result depends on the order of the calls, so fields have to be combined in the same order
// each time. Unsigned overflow simply wraps.
void combine(size_t& seed, size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

size_t hashText(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

// Which message a row shows; none for rows that have no identity of their own (time tips).
std::optional<std::pair<bool, int64_t>> identityOf(const MVChatMessage& message) {
    // The service id wins over the local id. A message with localId 7 is {false, 7} until it gets
    // messageId 90, then {true, 90}, and its earlier entry is no longer found.
    if (message.messageId > 0)
        return std::pair{true, message.messageId};
    if (message.messageId == 0 && message.localId != 0)
        return std::pair{false, message.localId};
    return std::nullopt;
}

} // namespace

size_t MVChatRowHeightCache::KeyHash::operator()(const Key& key) const {
    size_t seed = std::hash<int64_t>{}(key.id);
    combine(seed, key.numbered);
    combine(seed, std::hash<double>{}(key.width));
    return seed;
}

size_t MVChatRowHeightCache::fingerprint(const MVChatCellModel& model) {
    // Everything the height rules read beyond the width.
    size_t seed = hashText(model.className());
    combine(seed, model.showName());
    // An absent title adds 1 and an empty one adds its hash, which keeps the two apart in
    // practice.
    combine(seed, model.bottomTitle ? hashText(*model.bottomTitle) : 1);
    if (const auto& message = model.message()) {
        combine(seed, message->isSend());
        combine(seed, message->isAppendNote());
        combine(seed, static_cast<size_t>(message->messageType));
    }
    // Other kinds add only the common fields above. Whatever a height rule starts to read must be
    // added here, or a changed row keeps its old height.
    if (const auto* text = dynamic_cast<const MVChatTextCellModel*>(&model)) {
        combine(seed, hashText(text->originalText));
        combine(seed, text->isShowTranslatedText);
        combine(seed, text->translatedText ? hashText(*text->translatedText) : 1);
    } else if (const auto* tip = dynamic_cast<const MVChatTipCellModel*>(&model)) {
        combine(seed, hashText(tip->tipText));
    } else if (const auto* card = dynamic_cast<const MVChatCardCellModel*>(&model)) {
        combine(seed, hashText(card->title));
    } else if (const auto* checkIn = dynamic_cast<const MVChatCheckInCellModel*>(&model)) {
        combine(seed, hashText(checkIn->brief));
    } else if (const auto* link = dynamic_cast<const MVChatLinkCellModel*>(&model)) {
        combine(seed, hashText(link->title));
    } else if (const auto* image = dynamic_cast<const MVChatImageCellModel*>(&model)) {
        combine(seed, image->mvImage ? static_cast<size_t>(image->mvImage->thumbWidth) : 0);
        combine(seed, image->mvImage ? static_cast<size_t>(image->mvImage->thumbHeight) : 0);
    }
    return seed;
}

void MVChatRowHeightCache::removeHeightWithMessage(const MVChatMessage& message) {
    const auto identity = identityOf(message);
    if (!identity)
        return;
    // Scans the whole table, because one message can have entries under several widths.
    std::erase_if(heights_, [&](const auto& entry) {
        return entry.first.numbered == identity->first && entry.first.id == identity->second;
    });
}

double MVChatRowHeightCache::cellHeightWithCellModel(const MVChatCellModel& model) {
    const auto identity = model.message() ? identityOf(*model.message()) : std::nullopt;
    if (!identity) {
        ++measureCount_;
        return MVChatCellHelper::cellHeightWithCellModel(model);
    }
    // The bubble width follows the screen and the row style; the tip row follows the screen alone.
    const Key key{identity->first, identity->second, MVChatBaseCell::maxContentViewWidthWithCellType(model.cellType())};
    const size_t print = fingerprint(model);
    if (auto found = heights_.find(key); found != heights_.end() && found->second.fingerprint == print)
        return found->second.height;
    ++measureCount_;
    const double height = MVChatCellHelper::cellHeightWithCellModel(model);
    // Overwrites an outdated entry; a plain insert would keep the old one and the row would be
    // measured on every call.
    heights_[key] = {print, height};
    return height;
}
