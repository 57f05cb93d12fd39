// Playback costs beside bare baselines in the same program, so each reads as a ratio of one run:
// - decoding and resampling a 10-minute AAC file through the layer (the decoder adapter the decoding thread
//   runs, and the whole engine: thread, buffer and null sink) against bare libavformat/libavcodec/libswresample;
// - one minute through the null sink beyond decoding, as a share of one core;
// - the first audible sample of a local file after play, on the null sink's clock.
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioEncoder.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/media/MediaPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Rate of the generated clips. The benchmarks also divide decoded frames by it to get seconds,
// which holds only while it equals the rate in kOutput.
constexpr int kRate = 44100;
const platform::AudioFormat kOutput{44100, 2};

// CPU time of all threads of the process together, so work done on the engine's own decoding
// thread is counted as well as the caller's.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The generated clips, removed when the program ends.
struct Clips {
    // The process id in the name keeps two runs at the same time out of each other's folder. The
    // constructor body creates the folder after this initializer has named it.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("moravin-bench-media-" + std::to_string(::getpid()));
    Clips() { std::filesystem::create_directories(folder); }
    ~Clips() {
        // The overload taking an error code does not throw on a file system error, which matters
        // in a destructor that runs at program exit.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Speech-like: a tone whose pitch and level wander, so the encoder has work like a real clip.
std::filesystem::path clip(double seconds) {
    // Made at the first call and destroyed at normal exit, so a clip lives across benchmarks and
    // is encoded once per length. The file name drops fractions: 5 and 5.5 seconds would both be
    // 5.aac.
    static Clips clips;
    const auto path = clips.folder / (std::to_string(static_cast<int>(seconds)) + ".aac");
    if (std::filesystem::exists(path))
        return path;
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kRate));
    double phase = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The phase is summed step by step because the pitch moves between 140 and 300 Hz; each
        // sample continues from the last one without a jump.
        phase += 2 * M_PI * (220 + 80 * std::sin(t * 1.7)) / kRate;
        // The level factor runs from 0.2 to 1.0, so peaks lie between 1800 and 9000, well inside
        // 16 bits.
        samples[i] = static_cast<int16_t>(9000 * (0.6 + 0.4 * std::sin(t * 3.1)) * std::sin(phase));
    }
    platform::AudioEncoder::Options options;
    options.sampleRate = kRate;
    options.channels = 1;
    platform::AudioEncoder::writeFile(path, samples, options);
    return path;
}

void resetLoop() {
    // With a manual clock, playback time moves by the benchmarks' calls to advance, so minutes of
    // audio need not take minutes to run. Each pass calls this before it makes its engine.
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
    platform::NotificationCenter::defaultCenter().reset();
}

// ---- decoding

int64_t bareDecode(const std::filesystem::path& path) {
    AVFormatContext* format = nullptr;
    avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    avformat_find_stream_info(format, nullptr);
    const AVCodec* decoder = nullptr;
    // Besides the stream index this hands back the decoder for that stream, which the codec
    // context below is allocated for.
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    avcodec_open2(codec, decoder, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout out{};
    av_channel_layout_default(&out, kOutput.channels);
    // Converts whatever the decoder yields to interleaved 16-bit stereo, the same output format
    // layerDecode asks for, so both sides do comparable work.
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kOutput.sampleRate, &codec->ch_layout, codec->sample_fmt,
                        codec->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<int16_t> buffer;
    int64_t frames = 0;
    auto drain = [&] {
        // One packet may give no frame or several. The loop ends when the decoder wants more
        // input, or at the end of the stream after the flush.
        while (avcodec_receive_frame(codec, frame) == 0) {
            // An upper bound that includes samples the resampler still holds. The buffer is reused
            // and overwritten for each frame, since only the count is kept.
            const int capacity = swr_get_out_samples(swr, frame->nb_samples);
            buffer.resize(static_cast<size_t>(capacity) * kOutput.channels);
            auto* target = reinterpret_cast<uint8_t*>(buffer.data());
            // The return value counts samples per channel, so ten minutes at 44100 Hz come to
            // about 26,460,000 whatever the number of channels.
            frames += swr_convert(swr, &target, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream)
            avcodec_send_packet(codec, packet);
        // The packet still belongs to the caller after sending, and packets of other streams need
        // releasing too.
        av_packet_unref(packet);
        drain();
    }
    // A null packet puts the decoder into draining, and the second drain collects frames it still
    // held back; without it they would be missing from the count.
    avcodec_send_packet(codec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

int64_t layerDecode(const std::filesystem::path& path) {
    // Declared before the decoder so that it is destroyed after it, as the decoder reads from it.
    platform::FileByteSource source(path);
    platform::AudioDecoder decoder;
    platform::AudioDecoder::Options options;
    options.output = kOutput;
    decoder.open(source, options);
    std::vector<int16_t> samples;
    double start = 0;
    int64_t frames = 0;
    // Any result other than Samples ends the loop. The samples are interleaved, so 2048 values in
    // stereo count as 1024 frames.
    while (decoder.decode(samples, start) == platform::AudioDecoder::Result::Samples)
        frames += static_cast<int64_t>(samples.size() / kOutput.channels);
    return frames;
}

void BM_BareDecodeTenMinutes(benchmark::State& state) {
    // Fetched before the timed loop, so generating and encoding the clip stays out of the figure.
    const auto path = clip(600);
    int64_t frames = 0;
    for (auto _ : state)
        frames = bareDecode(path);
    state.counters["audio_seconds"] = static_cast<double>(frames) / kRate;
}
// Process CPU time covers all threads, which keeps this figure comparable with the engine
// benchmark, where decoding runs on another thread.
BENCHMARK(BM_BareDecodeTenMinutes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_LayerDecodeTenMinutes(benchmark::State& state) {
    const auto path = clip(600);
    int64_t frames = 0;
    for (auto _ : state)
        frames = layerDecode(path);
    // The same counter as in the bare benchmark: both should read about 600, which shows that the
    // two decoded the same amount of audio.
    state.counters["audio_seconds"] = static_cast<double>(frames) / kRate;
}
BENCHMARK(BM_LayerDecodeTenMinutes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole engine: open, decode on its thread into the buffer, the null sink taking ten minutes of virtual
// time in its 10-ms steps, the end notification.
void BM_EnginePlaysTenMinutes(benchmark::State& state) {
    const auto path = clip(600);
    for (auto _ : state) {
        resetLoop();
        platform::FfmpegMediaEngine::Options options;
        options.output = platform::FfmpegMediaEngine::Output::NullSink;
        auto engine = std::make_shared<platform::FfmpegMediaEngine>(options);
        auto item = platform::MediaItem::itemWithURL("file://" + path.string(), engine);
        auto player = platform::MediaPlayer::playerWithItem(item);
        bool ended = false;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            platform::MediaItem::DidPlayToEndTimeNotification, nullptr, [&](const auto&) { ended = true; });
        // Opening finishes asynchronously, so the loop runs until the status leaves Unknown, and
        // only then does playback start.
        platform::RunLoop::main().runUntil([&] { return item->status() != platform::MediaItem::Status::Unknown; });
        player->play();
        while (!ended)
            platform::RunLoop::main().advance(10);
    }
}
BENCHMARK(BM_EnginePlaysTenMinutes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

// ---- the null sink beyond decoding

void BM_NullSinkOneMinuteBeyondDecoding(benchmark::State& state) {
    const auto path = clip(60);
    double decodeCpu = 0;
    {
        // The baseline is the mean of five decodes through the layer, taken before the timed loop
        // and subtracted from the playback cost at the end.
        const double before = processCpuSeconds();
        for (int i = 0; i < 5; ++i)
            benchmark::DoNotOptimize(layerDecode(path));
        decodeCpu = (processCpuSeconds() - before) / 5;
    }
    double playCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        resetLoop();
        platform::FfmpegMediaEngine::Options options;
        options.output = platform::FfmpegMediaEngine::Output::NullSink;
        auto engine = std::make_shared<platform::FfmpegMediaEngine>(options);
        // Read after the engine is constructed, so its construction is left out, while opening the
        // item, decoding and playing are counted.
        const double before = processCpuSeconds();
        auto item = platform::MediaItem::itemWithURL("file://" + path.string(), engine);
        auto player = platform::MediaPlayer::playerWithItem(item);
        auto observer =
            player->addPeriodicTimeObserverForInterval(platform::MediaTime::fromSeconds(1), [](platform::MediaTime) {});
        platform::RunLoop::main().runUntil([&] { return item->status() != platform::MediaItem::Status::Unknown; });
        player->play();
        // One second more than the clip's 60, so playback reaches the end within this call.
        platform::RunLoop::main().advance(61);
        // Player and item are let go before the clock is read again, so the cost of releasing them
        // here falls inside the measurement.
        player.reset();
        item.reset();
        playCpu += processCpuSeconds() - before;
        ++runs;
    }
    // Both means are in seconds until scaled for display. For example, 0.150 s for playing and
    // 0.120 s for decoding leave 0.030 s, which over 60 s of audio is 0.05 percent of a core.
    // Noise can push a small difference below zero.
    state.counters["decode_cpu_ms"] = decodeCpu * 1000;
    state.counters["play_cpu_ms"] = playCpu / runs * 1000;
    // Percent of one core over the minute spent beyond decoding.
    state.counters["sink_core_percent"] = (playCpu / runs - decodeCpu) / 60 * 100;
}
BENCHMARK(BM_NullSinkOneMinuteBeyondDecoding)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- first audible sample

void BM_FirstAudibleSampleOfAFile(benchmark::State& state) {
    const auto path = clip(5);
    double latency = 0;
    double openToReady = 0;
    int runs = 0;
    for (auto _ : state) {
        resetLoop();
        std::optional<double> heard;
        platform::FfmpegMediaEngine::Options options;
        options.output = platform::FfmpegMediaEngine::Output::NullSink;
        // Stays empty until the sink reports its first audible sample; the loop after play waits
        // for that, and the reported time is used directly as the latency.
        options.firstAudibleSample = [&](double at) { heard = at; };
        auto engine = std::make_shared<platform::FfmpegMediaEngine>(options);
        // Opening is measured in real elapsed time, unlike the first audible sample, which is on
        // the sink's virtual clock; the two counters should not be added up.
        const auto opened = std::chrono::steady_clock::now();
        auto item = platform::MediaItem::itemWithURL("file://" + path.string(), engine);
        auto player = platform::MediaPlayer::playerWithItem(item);
        platform::RunLoop::main().runUntil([&] { return item->status() != platform::MediaItem::Status::Unknown; });
        openToReady += std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        player->play();
        // Steps of one virtual millisecond stop the run soon after the sample is heard, instead of
        // playing the clip further than needed.
        while (!heard)
            platform::RunLoop::main().advance(0.001);
        latency += *heard;
        ++runs;
    }
    state.counters["first_audible_ms"] = latency / runs * 1000;
    state.counters["open_to_ready_ms"] = openToReady / runs * 1000;
}
BENCHMARK(BM_FirstAudibleSampleOfAFile)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
