// Scrolling the photo picker's grid over a library of 5,000 photos: one frame is a step of the offset (a fling's
// speed), the grid's layout with the cells it brings in, and the main loop's ready work, the thumbnail
// deliveries among them. Thumbnails are decoded on the library's workers and kept by the picker, so a frame
// never waits for a decode; the goal is under 8 ms a frame in a release build.
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "Interface/Navigation/MVNavigationController.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "ui/Image.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kLibraryPhotos = 5000;

struct Environment {
    Environment() : root(fs::temp_directory_path() / ("picker-bench-" + std::to_string(::getpid()))) {
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
        platform::Sandbox::setRoot(root);
        platform::PermissionsStandIn::installed()->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary,
                                                                          platform::PermissionStatus::Authorized);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        const fs::path folder = root / "Library5000";
        fs::create_directories(folder);
        for (int i = 0; i < kLibraryPhotos; ++i) {
            auto image = ui::Image::withColor(ui::Color{(i % 7) / 7.0, (i % 5) / 5.0, 0.5, 1}, {320, 240});
            std::ofstream(folder / ("IMG_" + std::to_string(i) + ".jpg"), std::ios::binary) << *image->jpegData(0.8);
        }
        library = std::make_shared<platform::PhotoLibrary>(folder);
        platform::PhotoLibrary::setShared(library);
    }
    ~Environment() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
    std::shared_ptr<platform::PhotoLibrary> library;
};

void BM_PickerGridScrollFrame(benchmark::State& state) {
    Environment env;
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
    auto picker = QBAssetsMultiSelectionViewController::initWithMaximumSelectCount(9);
    window->setRootViewController(std::make_shared<MVNavigationController>(picker));
    window->makeKeyAndVisible();
    auto& loop = platform::RunLoop::main();
    loop.runUntil([&] { return picker->assetPhotos().size() >= kLibraryPhotos; }, 120);
    window->layoutIfNeeded();
    auto grid = picker->collectionView();
    if (!grid || picker->assetPhotos().size() < kLibraryPhotos) {
        state.SkipWithError("the library did not list");
        return;
    }
    const double end = grid->contentSize().height - grid->bounds().height();
    double offset = 0;
    for (auto _ : state) {
        offset += 40; // about 2,400 points a second at 60 frames a second
        if (offset > end)
            offset = 0;
        grid->setContentOffset({0, offset});
        window->layoutIfNeeded();
        loop.runUntilIdle();
    }
    env.library->waitForPendingWork();
    loop.runUntilIdle();
    state.counters["cells"] = static_cast<double>(grid->visibleCells().size());
}
BENCHMARK(BM_PickerGridScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
