#pragma once

#include "Chat/MVChatInfoBase.h"

#include "ui/Image.h"
#include "ui/Text.h"

#include <cstdint>
#include <memory>
#include <string>

// What a row of the messages tab stands for.
enum MVMessageInfoType : int64_t {
    MVMessageInfoTypeChat = 0,
    MVMessageInfoTypeGroupAsk = 1,
    MVMessageInfoTypeFavouritePodcast = 2,
    MVMessageInfoTypeSeparator = 3,
    MVMessageInfoTypeSearchBar = 4,
    MVMessageInfoTypeReview = 5,
};

// One row of the messages tab: the texts and marks its cell shows and the actions on it. Rebuilt on every
// change of the list; main run loop only.
class MVMessageInfoViewModel {
public:
    MVMessageInfoType type = MVMessageInfoTypeChat;
    // The conversation of a chat row; none for the other kinds.
    std::shared_ptr<MVChatInfoBase> chatInfo;
    // The one-to-one conversation with the featured-podcast account.
    bool isFeatured = false;

    ui::ImageRef avatarImage;
    std::string avatarUrl;
    std::string specialTypeImageUrl;
    std::string title;
    ui::AttributedString detail;
    std::string timeString;
    bool isShowGroupFlag = false;
    bool isShowMutexGroupFlag = false;
    bool isShowMuteFlag = false;
    int64_t badge = 0;
    int64_t time = 0;
    int64_t upTime = 0;
    bool isUp = false;

    bool isSearchBarType() const { return type == MVMessageInfoTypeSearchBar; }
    bool isSeparatorType() const { return type == MVMessageInfoTypeSeparator; }
    bool canEdit() const { return type == MVMessageInfoTypeChat || type == MVMessageInfoTypeReview; }
    bool canOnlyDelete() const { return isFeatured; }
    bool canUp() const { return canEdit(); }
    // The later of the activity and the pin change; the list sorts by it.
    int64_t sortKey() const { return std::max(time, upTime); }

    void doDelete();
    void doUp(bool up);
    // Pushes what the row stands for onto the screen the user looks at.
    void doSelect();
};
