#pragma once

#include "Share/MVShareContent.h"
#include "Share/MVShareHooks.h"
#include "Share/MVSharePlatform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The one entry for sharing: every screen that shares hands its content here. The share controller shows its
// sheets through the presenter it installs; until one is installed, each request is kept, in order, for the
// test that asked for it to read. Main run loop only.
class MVShareViewHelper {
public:
    using Presenter = MVSharePresenter;

    MVShareViewHelper() = delete;

    // A content without a share page (null) is refused with a log line.
    static void share(std::shared_ptr<const MVShareContent> content, MVShareFinish finish);
    static void shareWithoutChat(std::shared_ptr<const MVShareContent> content, MVShareFinish finish);
    // A free link, shared as an MVShareLink without the chat.
    static void shareLinkWithUrl(const std::string& url, const std::string& title, const std::string& description,
                                 ui::ImageRef thumb, const std::optional<std::string>& thumbUrlString,
                                 MVShareFinish finish);

    // Full-page sheets, each offering the chat first.
    static void showShareViewControllerWithPodcast(std::shared_ptr<const MVShareContent> podcast, MVShareFinish finish);
    static void showShareViewControllerWithCourse(std::shared_ptr<const MVShareContent> course, MVShareFinish finish);
    static void showShareViewControllerWithTeacher(std::shared_ptr<const MVShareContent> teacher, MVShareFinish finish);
    static void showShareViewControllerWithNote(std::shared_ptr<const MVShareContent> note, MVShareFinish finish);
    static void showShareViewControllerWithCreatedLive(std::shared_ptr<const MVShareContent> live,
                                                       MVShareFinish finish);
    static void showShareViewControllerWithClockInShare(std::shared_ptr<const MVShareContent> checkIn,
                                                        MVShareFinish finish);
    static void showShareViewControllerWithLive(std::shared_ptr<const MVShareContent> live, const std::string& imageUrl,
                                                const std::string& rulesUrl, MVShareFinish finish);

    // An empty presenter goes back to keeping the requests.
    static void installPresenter(Presenter presenter);
    // The requests kept while no presenter was installed, oldest first.
    static std::vector<MVShareRequest> recordedRequests();
    static void clearRecordedRequests();

private:
    static void hand(MVShareRequest request);
};
