// Block upload throughput of the large-file uploader to the loopback fake service.
#include "Base/QBHttpRequest/Upload/MVLargeFileUploader.h"
#include "support/FakeService.h"

#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

using testing_support::FakeReply;
using testing_support::FakeService;

// Times whole uploads of one generated file, each by a fresh uploader, against replies scripted on
// a loopback service. The service, settings and file are prepared once, outside the timed loop;
// each iteration then pumps the main run loop until a callback sets done or the wait gives up.
void BM_BlockUpload(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / "moravin-upload-bench";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    platform::Sandbox::setRoot(root);
    platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);

    FakeService service;
    auto& settings = platform::Settings::shared();
    settings.set("api_host", "127.0.0.1:" + std::to_string(service.port()));
    settings.set("api_scheme", "http");
    settings.set("allow_plain_http", true);
    settings.set("sign_salt", "abcdefghij0123456789");
    // One block is 1048576 bytes, so the 8 MiB file divides into 8 of them and the 32 MiB file
    // into 32.
    const int64_t blockSize = 1 << 20;
    service.on("/mrapi/upload/samplecheck", FakeReply::envelope({{"issame", 0}}));
    service.on("/mrapi/upload/blockinit", FakeReply::envelope({{"uploadid", 7}, {"bsize", blockSize}}));
    service.on("/mrapi/upload/blockdata", FakeReply::envelope());
    service.on("/mrapi/upload/blockcomplete", FakeReply::envelope({{"uri", "v/done.mp4"}, {"md5", "m"}}));

    const int64_t size = state.range(0) << 20;
    std::string bytes(static_cast<size_t>(size), '\0');
    // The fixed seed gives the same file content on every run, which keeps results comparable.
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = static_cast<char>(random());
    const auto file = root / "clip.mp4";
    // The temporary stream closes at the end of this statement, so the bytes are flushed before an
    // uploader opens the file.
    std::ofstream(file, std::ios::binary) << bytes;

    for (auto _ : state) {
        bool done = false;
        bool ok = false;
        std::string failure;
        auto uploader = std::make_shared<MVLargeFileUploader>();
        uploader->uploadFile(
            file.string(), "bench", [&](const std::optional<MVUploadResult>&) { done = ok = true; },
            [&](const UploadError& error) {
                done = true;
                failure = error.errMessage.value_or("") + " (" + std::to_string(error.errorCode) + ")";
            });
        platform::RunLoop::main().runUntil([&] { return done; }, 60);
        service.clearLog();
        // Still false after the failure callback, and also when the wait ended with neither
        // callback; failure is then empty.
        if (!ok) {
            state.SkipWithError(("upload failed: " + failure).c_str());
            break;
        }
    }
    // Ten iterations at 8 MiB count as 83886080 bytes.
    state.SetBytesProcessed(state.iterations() * size);
    std::filesystem::remove_all(root);
}
// Rates use wall time, because this thread's CPU time would leave out waiting for replies.
BENCHMARK(BM_BlockUpload)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
