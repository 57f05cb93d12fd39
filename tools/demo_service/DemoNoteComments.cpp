/*
 * Puts comment counts on the replies of note handlers already in the map, and refuses a reply to a
 * deleted note. Each wrapped path gets a new handler that holds the previous one and calls it, so
 * the note handlers must be installed before this runs. Counts are read from the shared comments
 * at each request and written only into the outgoing reply.
 */
#include "DemoNoteComments.h"

#include "DemoJson.h"
#include "DemoNotes.h"

#include <utility>

using nlohmann::json;

namespace demo {

namespace demo_note_comments {

// A value that is no object, or has no usable "lid", is left as it came, without a count.
void countReplies(json& note, const DemoComments& comments) {
    if (!note.is_object())
        return;
    if (auto id = demoInteger(note, "lid", kDemoIds))
        note["replycn"] = comments.count(DemoCommentKind::Note, *id);
}

} // namespace demo_note_comments

void installNoteCommentCounts(std::map<std::string, DemoHandler>& handlers, std::shared_ptr<DemoComments> comments) {
    if (!comments)
        return;
    // A path that is absent or holds an empty handler is skipped, so a wrapper has something to
    // call.
    auto wrap = [&handlers](const std::string& path, auto with) {
        auto found = handlers.find(path);
        if (found == handlers.end() || !found->second)
            return;
        // The old handler is copied into the closure before the assignment replaces it; a
        // reference to the map entry would make the wrapper call itself.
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
    auto found = handlers.find("ugc/note/detail");
    // A copy: replacing the detail handler in the map later does not change this check.
    DemoHandler detail = found == handlers.end() ? DemoHandler() : found->second;
    wrap("ugc/note/reply", [detail](const DemoHandler& inner, const json& body, int64_t mid) {
        if (detail && mid > 0) {
            // Only the deleted code stops the request here; after any other failure the inner
            // handler still runs and gives its own answer.
            const DemoReply note = detail({{"lid", body.value("lid", json())}}, mid);
            if (note.ret == kRetNoteDeleted)
                return DemoReply::error(kRetNoteDeleted, note.msg);
        }
        return inner(body, mid);
    });
}

} // namespace demo
