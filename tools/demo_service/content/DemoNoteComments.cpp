/*
 * Wraps handlers that are already in the map, so that note replies carry current comment counts
 * and comments on vanished objects are refused. A wrapper keeps a copy of the handler it replaces,
 * calls it, and then either edits its reply or, for comments, asks the object's detail handler
 * first. Since the copies are taken at installation, a path registered or replaced later does not
 * pass through these wrappers.
 */
#include "DemoNoteComments.h"

#include "DemoJson.h"
#include "DemoNotes.h"
#include "DemoPodcasts.h"
#include "DemoPrograms.h"

#include <utility>

using nlohmann::json;

namespace demo {

namespace demo_note_comments {

void countReplies(json& note, const DemoComments& comments) {
    if (!note.is_object())
        return;
    // A note without a usable "lid" keeps whatever "replycn" it already had.
    if (auto id = demoInteger(note, "lid", kDemoIds))
        note["replycn"] = comments.count(DemoCommentKind::Note, *id);
}

// The comment path answered as before, unless the object's own detail says it is gone: then with the detail's code.
void refuseGoneObjects(std::map<std::string, DemoHandler>& handlers, const std::string& replyPath,
                       const std::string& detailPath, int goneCode) {
    // Both handlers must exist; otherwise the comment path stays as it is, without the check.
    auto reply = handlers.find(replyPath);
    auto detailFound = handlers.find(detailPath);
    if (reply == handlers.end() || !reply->second || detailFound == handlers.end() || !detailFound->second)
        return;
    reply->second = [inner = reply->second, detail = detailFound->second, goneCode](const json& body, int64_t mid) {
        // Requests without a signed-in user skip the check and get the comment handler's own
        // answer.
        if (mid > 0) {
            const auto lid = body.find("lid");
            // A missing "lid" is passed on as null, leaving it to the detail handler to judge.
            const DemoReply object = detail({{"lid", lid == body.end() ? json() : *lid}}, mid);
            // Only the gone code stops the comment. Any other failure of the detail falls through
            // to the comment handler.
            if (object.ret == goneCode)
                return DemoReply::error(goneCode, object.msg);
        }
        return inner(body, mid);
    };
}

} // namespace demo_note_comments

// Without a comment store nothing is wrapped, and the check for gone notes is not installed
// either.
void installNoteCommentCounts(std::map<std::string, DemoHandler>& handlers, std::shared_ptr<DemoComments> comments) {
    if (!comments)
        return;
    // The reference to the map is used only during installation; the stored handler captures
    // copies of the old handler and of the wrapping function.
    auto wrap = [&handlers](const std::string& path, auto with) {
        auto found = handlers.find(path);
        if (found == handlers.end() || !found->second)
            return;
        handlers[path] = [inner = found->second, with](const json& body, int64_t mid) {
            return with(inner, body, mid);
        };
    };
    auto countInfo = [comments](const DemoHandler& inner, const json& body, int64_t mid) {
        DemoReply reply = inner(body, mid);
        if (reply.ret == 1)
            if (auto ent = reply.data.find("ent"); ent != reply.data.end() && ent->is_object())
                if (auto info = ent->find("info"); info != ent->end())
                    demo_note_comments::countReplies(*info, *comments);
        return reply;
    };
    wrap("ugc/note/detail", countInfo);
    // A changed note keeps its comments.
    wrap("ugc/note/change", countInfo);
    // The list has its notes in the array "ent.items" where the detail has a single "ent.info", so
    // each item is counted separately.
    wrap("ugc/note/get", [comments](const DemoHandler& inner, const json& body, int64_t mid) {
        DemoReply reply = inner(body, mid);
        if (reply.ret == 1)
            if (auto ent = reply.data.find("ent"); ent != reply.data.end() && ent->is_object())
                if (auto items = ent->find("items"); items != ent->end() && items->is_array())
                    for (auto& item : *items)
                        demo_note_comments::countReplies(item, *comments);
        return reply;
    });
    // Asked of the detail as installed: a gone note takes no comments.
    demo_note_comments::refuseGoneObjects(handlers, "ugc/note/reply", "ugc/note/detail", kRetNoteDeleted);
}

void installCommentedObjectChecks(std::map<std::string, DemoHandler>& handlers) {
    demo_note_comments::refuseGoneObjects(handlers, "ugc/live/reply", "ugc/live/detail", kRetPodcastDeleted);
    demo_note_comments::refuseGoneObjects(handlers, "ugc/prog/reply", "ugc/prog/detail", kRetProgramMissing);
}

} // namespace demo
