/*
 * Replaces the three inboxes behind the messages tab with in-memory fakes and gives tests a
 * fixture that fills the chat manager's list directly. SetUp installs fresh fakes in
 * MVMessageSources; tests then script them through their fields and read their counters through
 * the pointers the fixture keeps. Clearing or deleting changes the fake first and then posts its
 * owner's notice, which reaches a listening model within the same call. Setting a field posts
 * nothing, so a test has to refresh the model itself afterwards.
 */
#pragma once

#include "Modules/ShellTest.h"

#include "ChatUI/MVMessageSources.h"

#include "Chat/MVChatInfoBase.h"
#include "Chat/MVChatManager.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Inboxes that the messages tab reads, scripted by the tests, counting what the tab asks of them.
struct FakeReviewSource : MVMessageReviewSource {
    std::optional<Notice> notice;
    int64_t unread = 0;
    int64_t pinTime = 0;
    bool pinned = false;
    int cleared = 0;
    int deleted = 0;

    std::optional<Notice> newestNotice() const override { return notice; }
    int64_t unReadCount() const override { return unread; }
    int64_t upTime() const override { return pinTime; }
    bool isUp() const override { return pinned; }
    void clearUnReadCount() override {
        ++cleared;
        unread = 0;
        platform::NotificationCenter::defaultCenter().post(kMVReviewManagerDataChangedNotification);
    }
    void deleteAll() override {
        ++deleted;
        notice.reset();
        platform::NotificationCenter::defaultCenter().post(kMVReviewManagerDataChangedNotification);
    }
    // Pinning only moves the flag: no notice goes out and pinTime keeps its value, so rows change
    // place at the next rebuild.
    void up() override { pinned = true; }
    void unUp() override { pinned = false; }
};

struct FakePodcastSource : MVMessagePodcastSource {
    int64_t unread = 0;
    std::string text;
    int64_t at = 0;
    int cleared = 0;

    int64_t unReadCount() const override { return unread; }
    std::string content() const override { return text; }
    int64_t time() const override { return at; }
    void clearUnReadCount() override {
        ++cleared;
        unread = 0;
        platform::NotificationCenter::defaultCenter().post(kMVPodcastHasNewManagerDataChangedNotification);
    }
};

struct FakeGroupSource : MVMessageGroupSource {
    std::map<int64_t, Detail> details;
    std::optional<Ask> ask;
    int64_t asks = 0;

    Detail detailWithDialogId(int64_t dialogId) const override {
        auto it = details.find(dialogId);
        // An id with no entry yields a default Detail instead of failing, which is how a test
        // scripts a group whose detail has not arrived.
        return it == details.end() ? Detail{} : it->second;
    }
    std::optional<Ask> firstAsk() const override { return ask; }
    int64_t askCount() const override { return asks; }
};

class MessageTabTest : public ShellTest {
protected:
    static constexpr int64_t kMe = 500;

    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        review = std::make_shared<FakeReviewSource>();
        podcast = std::make_shared<FakePodcastSource>();
        groups = std::make_shared<FakeGroupSource>();
        MVMessageSources::setReviewSource(review);
        MVMessageSources::setPodcastSource(podcast);
        MVMessageSources::setGroupSource(groups);
    }

    // A conversation entry at the end of the chat manager's list.
    std::shared_ptr<MVChatInfoBase> addChat(int64_t chatId, const std::string& name, int64_t time, int64_t badge = 0,
                                            int64_t chatType = MVChatTypeSingle) {
        auto entry = MVChatInfoBase::initWithChatId(chatId, chatType);
        entry->name = name;
        entry->content = name + " says hi";
        entry->time = time;
        entry->badge = badge;
        // The entry goes straight into the list and is shared with the caller, so later edits to
        // it show at the next refresh. Call order matters, because entries with equal sort keys
        // stay in list order.
        MVChatManager::sharedManager()->chatInfoList.push_back(entry);
        return entry;
    }

    static void pin(const std::shared_ptr<MVChatInfoBase>& entry, int64_t upTime) {
        entry->isUp = true;
        entry->upTime = upTime;
    }

    std::shared_ptr<FakeReviewSource> review;
    std::shared_ptr<FakePodcastSource> podcast;
    std::shared_ptr<FakeGroupSource> groups;
};
