#pragma once

#include "DemoComments.h"
#include "DemoDiscovery.h"

#include <map>
#include <memory>
#include <string>

namespace demo {

// What the note pages need of the comments: the note detail and the note lists ("ugc/note/detail",
// "ugc/note/get") carry each note's comment count ("replycn") as the comments stand now, and a comment on a note
// that does not exist (any more) is refused with the note's own code. Install after the notes and the comments.
void installNoteCommentCounts(std::map<std::string, DemoHandler>& handlers, std::shared_ptr<DemoComments> comments);

// A comment on an audio post or a program that does not exist (any more) is refused with that object's own code and
// message ("ugc/live/reply" as "ugc/live/detail" answers, "ugc/prog/reply" as "ugc/prog/detail"). Install after
// the comments, the audio posts and the programs.
void installCommentedObjectChecks(std::map<std::string, DemoHandler>& handlers);

} // namespace demo
