/*
 * Turns each kind of share into one MVShareRequest and passes it to hand(), which gives it to the
 * installed presenter or, when there is none, stores it. The presenter and the stored requests
 * live in one shared state that installPresenter, hand() and the recorded-request calls all reach.
 * The public methods check for the main loop before they touch it; hand() relies on that and takes
 * no lock. Installing a presenter does not replay requests stored earlier.
 */
#include "Share/MVShareViewHelper.h"

#include "Share/MVShareLink.h"

#include "platform/Log.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace {

// The presenter starts out empty, so requests are recorded until installPresenter is called.
struct ShareEntryState {
    MVShareViewHelper::Presenter presenter;
    std::vector<MVShareRequest> recorded;
};

std::shared_ptr<ShareEntryState> shareEntryState() {
    return platform::Shared<ShareEntryState>::get();
}

// Leaves kind and the two addresses at their defaults. The check-in and live pages set a kind and
// no tip, so they fill a header themselves.
MVSharePageHeader defaultHeader(std::string title, std::string tip, std::string separator) {
    return {.navigationTitle = std::move(title), .tip = std::move(tip), .separator = std::move(separator)};
}

} // namespace

// The true flag offers the chat, and nullopt asks for no page header, unlike the full-page calls
// below.
void MVShareViewHelper::share(std::shared_ptr<const MVShareContent> content, MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(content), true, std::nullopt, std::move(finish)});
}

void MVShareViewHelper::shareWithoutChat(std::shared_ptr<const MVShareContent> content, MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(content), false, std::nullopt, std::move(finish)});
}

// The link object is made here from copies of the strings, so the caller's own need not outlive
// the call; only thumb and finish are moved.
void MVShareViewHelper::shareLinkWithUrl(const std::string& url, const std::string& title,
                                         const std::string& description, ui::ImageRef thumb,
                                         const std::optional<std::string>& thumbUrlString, MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({MVShareLink::initWithUrl(url, title, description, std::move(thumb), thumbUrlString), false, std::nullopt,
          std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithPodcast(std::shared_ptr<const MVShareContent> podcast,
                                                           MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(podcast), true, defaultHeader("分享播客", "成功发布播客", "分享播客，吸引更多学生"),
          std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithCourse(std::shared_ptr<const MVShareContent> course,
                                                          MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(course), true, defaultHeader("分享课程", "成功发布课程", "分享课程，吸引更多学生"),
          std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithTeacher(std::shared_ptr<const MVShareContent> teacher,
                                                           MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(teacher), true, defaultHeader("分享老师", "评分完成", "给小伙伴分享下老师吧"), std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithNote(std::shared_ptr<const MVShareContent> note,
                                                        MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(note), true, defaultHeader("分享笔记", "笔记发布成功", "给小伙伴分享下笔记吧"), std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithCreatedLive(std::shared_ptr<const MVShareContent> live,
                                                               MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    hand({std::move(live), true, defaultHeader("分享直播", "创建成功", "邀请小伙伴们来报名吧"), std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithClockInShare(std::shared_ptr<const MVShareContent> checkIn,
                                                                MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    // No tip is set, so the field keeps its default. Designated initialisers must follow the order
    // of the struct's fields.
    MVSharePageHeader header{
        .kind = MVSharePageHeader::Kind::CheckIn, .navigationTitle = "打卡成功", .separator = "给小伙伴炫耀下吧"};
    hand({std::move(checkIn), true, std::move(header), std::move(finish)});
}

void MVShareViewHelper::showShareViewControllerWithLive(std::shared_ptr<const MVShareContent> live,
                                                        const std::string& imageUrl, const std::string& rulesUrl,
                                                        MVShareFinish finish) {
    MV_CHECK_MAIN_LOOP();
    // Only this page fills imageUrl and rulesUrl.
    MVSharePageHeader header{.kind = MVSharePageHeader::Kind::Live,
                             .navigationTitle = "邀请好友",
                             .separator = "还等什么？立即邀请好友",
                             .imageUrl = imageUrl,
                             .rulesUrl = rulesUrl};
    hand({std::move(live), true, std::move(header), std::move(finish)});
}

void MVShareViewHelper::installPresenter(Presenter presenter) {
    MV_CHECK_MAIN_LOOP();
    shareEntryState()->presenter = std::move(presenter);
}

// Returns a copy, so a later clear or a new request does not change what the caller holds.
std::vector<MVShareRequest> MVShareViewHelper::recordedRequests() {
    MV_CHECK_MAIN_LOOP();
    return shareEntryState()->recorded;
}

void MVShareViewHelper::clearRecordedRequests() {
    MV_CHECK_MAIN_LOOP();
    shareEntryState()->recorded.clear();
}

void MVShareViewHelper::hand(MVShareRequest request) {
    // Tested before the presenter is looked at, so a presenter is not run without content; the
    // request is dropped and its finish is not called.
    if (!request.content) {
        spdlog::warn("share: nothing to share");
        return;
    }
    auto state = shareEntryState();
    if (state->presenter) {
        // A copy: the presenter may install another while it runs.
        auto presenter = state->presenter;
        presenter(request);
        return;
    }
    spdlog::info("share: no share sheet installed; the request is kept");
    // The request moves in together with its finish, which is stored, not called.
    state->recorded.push_back(std::move(request));
}
