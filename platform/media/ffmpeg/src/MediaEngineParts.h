#pragma once

#include "ui/Image.h"

#include <filesystem>

namespace platform {

// The first picture of a local video file (see platform/media/VideoFirstFrame.h, which reaches it through the
// library's entry).
ui::ImageRef decodeVideoFirstFrame(const std::filesystem::path& path);

} // namespace platform
