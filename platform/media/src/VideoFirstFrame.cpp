/*
 * Fetches the first picture of a video through the shared media engine library; when that library
 * is unavailable, logs why and returns null.
 */
#include "platform/media/VideoFirstFrame.h"

#include "platform/media/MediaEngineLibrary.h"

#include <spdlog/spdlog.h>

namespace platform {

ui::ImageRef videoFirstFrame(const std::filesystem::path& path) {
    auto library = MediaEngineLibrary::shared();
    if (!library.ok()) {
        spdlog::warn("media: no first picture of {}: {}", path.string(), library.error());
        return nullptr;
    }
    return library.value()->videoFirstFrame(path);
}

} // namespace platform
