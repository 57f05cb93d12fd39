#pragma once

#include "DemoProfile.h"

#include <map>
#include <string>

namespace demo {

// A group's picture ("upload/avatar", part "data", for a signed-in caller): kept as any picture upload is, and
// answered with its small and original forms, whose addresses "im/group/create" and "im/group/avatar" then take.
void installGroupAvatarUpload(std::map<std::string, DemoUploadHandler>& uploads, DemoFileStore store);

} // namespace demo
