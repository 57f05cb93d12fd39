/*
 * Turns the chat list and the inbox sources into the sections of the messages tab. Change
 * notifications from the chats, groups, reviews and podcasts all lead to reloadData, which builds
 * fresh rows, sorts them, adds the fixed ones and tells the delegate last. infoModelAtIndexPath
 * then serves rows from sections_. Nothing is patched in place, so a row object kept from before a
 * reload no longer follows the list.
 */
#include "ChatUI/MVMessageViewModel.h"

#include "ChatUI/MVMessageSources.h"
#include "ChatUI/MVMessagesStyle.h"

#include "Chat/MVChatManager.h"
#include "People/MVUserInfoManager.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"

#include <algorithm>

namespace {

using platform::localized;

ui::AttributedString specialDetail(const std::string& text) {
    return ui::AttributedString(text, {.font = ui::Font::systemFontOfSize(MVMessageViewModel::kSpecialDetailFontSize),
                                       .color = MVMessagesStyle::kSpecialDetail});
}

std::string timeString(int64_t time) {
    return MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(time));
}

std::shared_ptr<MVMessageInfoViewModel> rowOfType(MVMessageInfoType type) {
    auto row = std::make_shared<MVMessageInfoViewModel>();
    row->type = type;
    return row;
}

// A one-to-one entry takes its person's picture when it is made; the person cache may get one only later (a
// history reply, a chat opened from the person's page), and then the row shows that.
std::string avatarOf(const MVChatInfoBase& entry) {
    // Falls back to the entry's own address in three cases: the person is not cached, has no
    // thumbnail, or has an empty one. Other chat types skip the lookup.
    if (entry.chatType == MVChatTypeSingle)
        if (const auto cached = MVUserInfoManager::sharedManager()->userWithUserId(entry.chatId);
            cached && cached->avatarThumbUrl && !cached->avatarThumbUrl->empty())
            return *cached->avatarThumbUrl;
    return entry.avatarUrl;
}

// Fills in what the entry alone can tell; reloadData adds the featured flag and the group marks
// afterwards. The entry must not be null.
std::shared_ptr<MVMessageInfoViewModel> chatRow(const std::shared_ptr<MVChatInfoBase>& entry) {
    auto row = rowOfType(MVMessageInfoTypeChat);
    row->chatInfo = entry;
    row->avatarUrl = avatarOf(*entry);
    row->specialTypeImageUrl = entry->specialTypeImageUrl;
    row->title = entry->name;
    row->detail = MVMessageViewModel::previewText(*entry);
    row->time = entry->messageTime();
    row->timeString = timeString(row->time);
    row->badge = entry->badge;
    row->upTime = entry->upTime;
    row->isUp = entry->isUp;
    return row;
}

// The fixed rows' round icons carry a character of their subject: a letter in the English interface.
ui::ImageRef rowIcon(const std::string& key) {
    // Outside the Chinese interface icon_group_notice becomes icon_group_notice_en, so each key
    // used here needs a skin image under both names.
    return QBSkin::sharedManager()->imageForKey(MVAppConfigManager::isChineseLanguage() ? key : key + "_en");
}

} // namespace

// The mark and the body are appended as two runs with the same font, so that the mark can have its
// own colour.
ui::AttributedString MVMessageViewModel::previewText(const MVChatInfoBase& entry) {
    MV_CHECK_MAIN_LOOP();
    const auto preview = entry.preview();
    const auto font = ui::Font::systemFontOfSize(kPreviewFontSize);
    ui::AttributedString text;
    text.append(preview.mark, {.font = font, .color = MVMessagesStyle::kPreviewMark});
    text.append(preview.body, {.font = font, .color = MVMessagesStyle::kPreview});
    return text;
}

// Only subscribes; the list stays empty until the first reloadData. The handlers capture a bare
// this, so the subscriptions held in tokens_ must not outlast the object.
MVMessageViewModel::MVMessageViewModel(const std::shared_ptr<MVMessageViewModelDelegate>& delegate)
    : delegate_(delegate) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kMVChatManagerChatInfoChangedNotification, kMVChatGroupManagerChangedNotification,
                             kMVChatGroupManagerAskChangedNotification, kMVReviewManagerDataChangedNotification,
                             kMVPodcastHasNewManagerDataChangedNotification})
        tokens_.push_back(center.addObserver(name, nullptr, [this](const platform::Notification&) { reloadData(); }));
}

// The order of the steps decides the order of the rows. Chats and the review row are sorted first,
// and the fixed rows are put in front afterwards, so sorting cannot move them. As each goes to the
// very front, the last one inserted ends up first: featured chat, podcasts, group requests, then
// pinned rows.
void MVMessageViewModel::reloadData() {
    MV_CHECK_MAIN_LOOP();
    sections_.clear();
    Section top;
    Section others;
    std::shared_ptr<MVMessageInfoViewModel> featured;

    const int64_t featuredId = MVAppConfigManager::featuredPodcastUserId();
    // A copy: nothing below should change the list, but a row must never outlive an entry it was made from.
    const auto entries = MVChatManager::sharedManager()->chatInfoList;
    for (const auto& entry : entries) {
        if (!entry)
            continue;
        auto row = chatRow(entry);
        // The type is checked along with the id, so a group whose dialog id equals featuredId is
        // not mistaken for it. The row is held back from both lists, which keeps its place
        // independent of its pin and its time.
        if (entry->chatType == MVChatTypeSingle && entry->chatId == featuredId) {
            row->isFeatured = true;
            featured = row;
            continue;
        }
        if (entry->chatType == MVChatTypeGroup) {
            // Until the detail has arrived its defaults leave all three marks off. The group
            // manager's change notification triggers another reload that can set them.
            const auto detail = MVMessageSources::group().detailWithDialogId(entry->chatId);
            row->isShowGroupFlag = detail.chatType == MVChatTypeGroup;
            row->isShowMutexGroupFlag = detail.chatType == MVChatTypeCheckInGroup;
            row->isShowMuteFlag = detail.quiet;
        }
        (row->isUp ? top : others).push_back(row);
    }

    auto& review = MVMessageSources::review();
    // Without a notice there is no review row. With one, it is pinned, split and sorted just like
    // a chat, so it must be added before the sorting below.
    if (auto notice = review.newestNotice()) {
        auto row = rowOfType(MVMessageInfoTypeReview);
        row->avatarImage = rowIcon("icon_message_podcoat_review");
        row->title = localized("评论");
        row->detail = specialDetail(notice->nickname + notice->text);
        row->time = notice->createdTime;
        row->timeString = timeString(row->time);
        row->badge = review.unReadCount();
        row->upTime = review.upTime();
        row->isUp = review.isUp();
        (row->isUp ? top : others).push_back(row);
    }

    sortInfos(top);
    sortInfos(others);

    auto& group = MVMessageSources::group();
    // The text names only the first request while the badge counts them all: with three pending,
    // one person is named and the badge is 3.
    if (auto ask = group.firstAsk()) {
        auto row = rowOfType(MVMessageInfoTypeGroupAsk);
        row->avatarImage = rowIcon("icon_group_notice");
        row->title = localized("群通知");
        row->detail =
            specialDetail(platform::fillPlaceholders(localized("%@请求加入“%@”"), {ask->nickname, ask->groupName}));
        row->time = ask->askTime;
        row->timeString = timeString(row->time);
        row->badge = group.askCount();
        top.insert(top.begin(), row);
    }

    auto& podcast = MVMessageSources::podcast();
    // Added on every reload, even with nothing new, so the top section is never empty.
    auto podcastRow = rowOfType(MVMessageInfoTypeFavouritePodcast);
    podcastRow->avatarImage = rowIcon("icon_message_podcoat");
    podcastRow->title = localized("关注的播客");
    podcastRow->badge = podcast.unReadCount();
    // Without a post the row shows a hint and no time. Its time stays 0, which does not matter
    // because the row is inserted after sorting.
    if (const auto content = podcast.content(); !content.empty()) {
        podcastRow->detail = specialDetail(content);
        podcastRow->time = podcast.time();
        podcastRow->timeString = timeString(podcastRow->time);
    } else {
        podcastRow->detail = ui::AttributedString(localized("点击查看关注播客"));
    }
    top.insert(top.begin(), podcastRow);

    if (featured)
        top.insert(top.begin(), featured);

    // The search row has section 0 to itself and the top rows are section 1. The separator and the
    // other rows come as a pair, so there are four sections when unpinned rows exist and two when
    // they do not.
    sections_.push_back({rowOfType(MVMessageInfoTypeSearchBar)});
    sections_.push_back(std::move(top));
    if (!others.empty()) {
        sections_.push_back({rowOfType(MVMessageInfoTypeSeparator)});
        sections_.push_back(std::move(others));
    }

    // Comes last, so the delegate can read the finished sections at once. The delegate is held
    // weakly, and if it is gone the sections are still up to date.
    if (auto delegate = delegate_.lock())
        delegate->messageViewModelChangedWithViewModel(*this);
}

// Returns null for a position outside the list, such as section 2 when there are only two
// sections. An index path taken before a reload can end up there, so callers must check.
std::shared_ptr<MVMessageInfoViewModel> MVMessageViewModel::infoModelAtIndexPath(long section, long row) const {
    MV_CHECK_MAIN_LOOP();
    if (section < 0 || static_cast<size_t>(section) >= sections_.size())
        return nullptr;
    const auto& rows = sections_[static_cast<size_t>(section)];
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return nullptr;
    return rows[static_cast<size_t>(row)];
}

// Pending group requests keep their count, since their source offers no way to clear it. Rows
// already built also keep their old badges until the next reloadData.
void MVMessageViewModel::clearChatBadge() {
    MV_CHECK_MAIN_LOOP();
    MVChatManager::sharedManager()->clearAllBadge();
    MVMessageSources::podcast().clearUnReadCount();
    MVMessageSources::review().clearUnReadCount();
}

// Newest first by sortKey(), the later of time and upTime: a row with time 100 and upTime 300
// comes before one with time 200 and upTime 0. The stable sort keeps equal rows in the order they
// were added, so they do not swap places between reloads of an unchanged list.
void MVMessageViewModel::sortInfos(Section& infos) {
    MV_CHECK_MAIN_LOOP();
    std::stable_sort(infos.begin(), infos.end(),
                     [](const auto& a, const auto& b) { return a->sortKey() > b->sortKey(); });
}
