/*
 * Holds the three inbox sources in one shared struct and hands them out by reference. A getter
 * answers with the installed source, or with a static empty one while the pointer is null, so
 * callers need no null check. The struct has no lock; getters and setters rely on being called on
 * the main loop.
 */
#include "ChatUI/MVMessageSources.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

namespace {

// Having no notice makes the messages list leave out the review row altogether.
class EmptyReviewSource : public MVMessageReviewSource {
public:
    std::optional<Notice> newestNotice() const override { return std::nullopt; }
    int64_t unReadCount() const override { return 0; }
    int64_t upTime() const override { return 0; }
    bool isUp() const override { return false; }
    void clearUnReadCount() override {}
    void deleteAll() override {}
    void up() override {}
    void unUp() override {}
};

class EmptyPodcastSource : public MVMessagePodcastSource {
public:
    int64_t unReadCount() const override { return 0; }
    std::string content() const override { return {}; }
    int64_t time() const override { return 0; }
    void clearUnReadCount() override {}
};

// The default detail has an empty groupId, so tapping a group row opens nothing, and its row gets
// no group or quiet mark.
class EmptyGroupSource : public MVMessageGroupSource {
public:
    Detail detailWithDialogId(int64_t) const override { return {}; }
    std::optional<Ask> firstAsk() const override { return std::nullopt; }
    int64_t askCount() const override { return 0; }
};

struct Installed {
    std::shared_ptr<MVMessageReviewSource> review;
    std::shared_ptr<MVMessagePodcastSource> podcast;
    std::shared_ptr<MVMessageGroupSource> group;
};

// Looked up on each call and not cached, because the shared instances can be dropped and a kept
// pointer would still lead to the old set.
std::shared_ptr<Installed> installed() {
    return platform::Shared<Installed>::get();
}

} // namespace

// Fetch the reference anew instead of storing it: setReviewSource gives up the struct's hold on
// the previous source.
MVMessageReviewSource& MVMessageSources::review() {
    MV_CHECK_MAIN_LOOP();
    static EmptyReviewSource empty;
    auto& source = installed()->review;
    return source ? *source : empty;
}

MVMessagePodcastSource& MVMessageSources::podcast() {
    MV_CHECK_MAIN_LOOP();
    static EmptyPodcastSource empty;
    auto& source = installed()->podcast;
    return source ? *source : empty;
}

MVMessageGroupSource& MVMessageSources::group() {
    MV_CHECK_MAIN_LOOP();
    static EmptyGroupSource empty;
    auto& source = installed()->group;
    return source ? *source : empty;
}

// Posts no notification; the list reads the new source at its next reloadData.
void MVMessageSources::setReviewSource(std::shared_ptr<MVMessageReviewSource> source) {
    MV_CHECK_MAIN_LOOP();
    installed()->review = std::move(source);
}

void MVMessageSources::setPodcastSource(std::shared_ptr<MVMessagePodcastSource> source) {
    MV_CHECK_MAIN_LOOP();
    installed()->podcast = std::move(source);
}

void MVMessageSources::setGroupSource(std::shared_ptr<MVMessageGroupSource> source) {
    MV_CHECK_MAIN_LOOP();
    installed()->group = std::move(source);
}
