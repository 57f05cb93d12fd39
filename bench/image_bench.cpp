// The avatar paths of a list screen: decoding 100 fetched avatars, and showing 100 avatars whose images are
// already in memory (the path every scroll takes), beside assigning the same images straight to views.
#include "Interface/ImageView/MVAvatarImageView.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAvatars = 100;

// Red, green and blue repeat every 7, 5 and 3 pictures, so a colour comes back only after 105 and
// the 100 avatars all differ. Picture 8, for example, is filled with (1/7, 3/5, 2/3) behind the
// white disc.
std::vector<std::string> avatarBytes(bool jpeg) {
    std::vector<std::string> all;
    for (int i = 0; i < kAvatars; ++i) {
        auto image = ui::Image::draw({140, 140}, 1, true, [i](cairo_t* cr) {
            cairo_set_source_rgb(cr, (i % 7) / 7.0, (i % 5) / 5.0, (i % 3) / 3.0);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_arc(cr, 70, 55, 25, 0, 6.2832);
            cairo_fill(cr);
        });
        all.push_back(jpeg ? *image->jpegData(0.8) : *image->pngData());
    }
    return all;
}

// The same text is the key an image is stored under and the address a view later asks for, so both
// must come from here for a memory hit.
std::string urlOf(int i) {
    return "https://img.example.invalid/avatar/" + std::to_string(i) + ".png";
}

// Drawing and encoding are done before the loop, so only decoding is timed: argument 0 takes PNG
// bytes, 1 takes JPEG.
void BM_DecodeAvatars(benchmark::State& state) {
    const auto all = avatarBytes(state.range(0) == 1);
    for (auto _ : state) {
        for (const auto& bytes : all) {
            MVWebImageError error{};
            // The decoded image is otherwise unused; this keeps the compiler from dropping the
            // work.
            benchmark::DoNotOptimize(MVWebImageManager::decodeImageData(bytes, error));
        }
    }
    state.SetItemsProcessed(state.iterations() * kAvatars);
    state.SetLabel(state.range(0) == 1 ? "jpeg" : "png");
}
BENCHMARK(BM_DecodeAvatars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A fresh sandbox and main loop, as the application has them, for the disk half of the cache.
struct Environment {
    // The process id keeps two runs at once out of each other's folder.
    Environment() : root(std::filesystem::temp_directory_path() / ("image-bench-" + std::to_string(::getpid()))) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Sandbox::setRoot(root);
    }
    ~Environment() {
        // Shared objects go first, while the folder they may use still exists.
        platform::SharedInstances::resetAll();
        std::error_code ec;
        // The error code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

void BM_AvatarsFromMemory(benchmark::State& state) {
    // Declared first, so it is destroyed last, after the views and images below.
    Environment environment;
    auto manager = MVWebImageManager::sharedManager();
    const auto all = avatarBytes(false);
    std::vector<ui::ImageRef> images;
    for (int i = 0; i < kAvatars; ++i) {
        MVWebImageError error{};
        images.push_back(*MVWebImageManager::decodeImageData(all[i], error));
        // The cost is the bitmap's size at four bytes a pixel: 78,400 each, 7,840,000 for all 100.
        manager->memoryCache()->setObject(images.back(), urlOf(i), 140 * 140 * 4);
    }
    std::vector<std::shared_ptr<MVAvatarImageView>> views;
    for (int i = 0; i < kAvatars; ++i)
        views.push_back(std::make_shared<MVAvatarImageView>(ui::Rect{0, 0, 40, 40}));
    const bool viaCache = state.range(0) == 1;
    for (auto _ : state) {
        for (int i = 0; i < kAvatars; ++i) {
            if (viaCache)
                views[i]->setAvatarUrl(urlOf(i));
            else
                views[i]->setImage(images[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAvatars);
    state.SetLabel(viaCache ? "setAvatarUrl, memory hit" : "setImage");
}
BENCHMARK(BM_AvatarsFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
