#pragma once

#include "ui/Image.h"

#include <filesystem>

namespace platform {

// The first picture of a local video file, upright (the track's display rotation applied); nothing when the
// file is missing, is not a video in a container the phone records, or has no picture that decodes. Only the
// file itself is read: no other protocol or file it names is ever opened. Any thread.
ui::ImageRef videoFirstFrame(const std::filesystem::path& path);

} // namespace platform
