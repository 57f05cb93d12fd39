/*
 * Remembers measured row heights so that the same row need not be measured again. An entry is
 * found by database id and bubble width, then used only if a fingerprint of the model's content
 * still matches; otherwise the row is measured anew and the entry replaced.
 */
#include "Chat/MVChatRowHeightCache.h"

#include "Chat/MVChatCellHelper.h"

#include <functional>
#include <string_view>

namespace {

// The result depends on order, so equal values in different fields do not cancel out as they would
// with a plain xor.
void combine(size_t& seed, size_t value) {
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

size_t hashText(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

} // namespace

size_t MVChatRowHeightCache::KeyHash::operator()(const Key& key) const {
    size_t seed = std::hash<int64_t>{}(key.dbId);
    combine(seed, std::hash<double>{}(key.width));
    return seed;
}

size_t MVChatRowHeightCache::fingerprint(const MVChatCellModel& model) {
    // Everything the height rules read beyond the width.
    size_t seed = hashText(model.className());
    combine(seed, model.showName());
    // An absent title mixes in 1 instead of the hash of an empty text, as does an absent
    // translation below.
    combine(seed, model.bottomTitle ? hashText(*model.bottomTitle) : 1);
    if (const auto& message = model.message()) {
        combine(seed, message->isSend());
        combine(seed, message->isAppendNote());
        combine(seed, static_cast<size_t>(message->messageType));
    }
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
    }
    return seed;
}

// One message can have entries for several widths, so the whole map is searched by id alone.
void MVChatRowHeightCache::removeHeightWithDbId(int64_t dbId) {
    std::erase_if(heights_, [dbId](const auto& entry) { return entry.first.dbId == dbId; });
}

double MVChatRowHeightCache::cellHeightWithCellModel(const MVChatCellModel& model) {
    const int64_t dbId = model.message() ? model.message()->dbId : 0;
    // Rows without a stored id would all share the key for id 0 and overwrite each other, so they
    // are measured on each call and never cached.
    if (dbId == 0) {
        ++measureCount_;
        return MVChatCellHelper::cellHeightWithCellModel(model);
    }
    // The bubble width follows the screen and the row style; the tip row follows the screen alone.
    const Key key{dbId, MVChatBaseCell::maxContentViewWidthWithCellType(model.cellType())};
    const size_t print = fingerprint(model);
    if (auto found = heights_.find(key); found != heights_.end() && found->second.fingerprint == print)
        return found->second.height;
    ++measureCount_;
    const double height = MVChatCellHelper::cellHeightWithCellModel(model);
    // Also replaces an entry whose print no longer matches, for example after a translation was
    // opened.
    heights_[key] = {print, height};
    return height;
}
