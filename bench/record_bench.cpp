// Recording costs: 60 s of speech-like 16 kHz mono samples encoded to AAC (ADTS) through the recorder, fed
// and metered on 60 display frames a second as the application drives it, beside bare libavcodec/libavformat
// encoding the same samples into the same kind of file. Read the two CPU times as a ratio of one run.
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/media/AudioRecorder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kSeconds = 60;

const std::vector<int16_t>& speech() {
    // Built on the first call and shared afterwards, so the recorder and the bare encoder get
    // identical input: 60 × 16,000 = 960,000 samples.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(static_cast<size_t>(kSeconds * kRate));
        double phase = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The pitch glides between 140 and 300 Hz. Adding up the phase step by step keeps the
            // wave continuous while the frequency changes; computing it from t and the current
            // frequency would distort the glide.
            phase += 2 * M_PI * (220 + 80 * std::sin(t * 1.7)) / kRate;
            // The loudness factor moves between 0.2 and 1.0, so peaks stay within ±9,000, well
            // inside the 16-bit range.
            s[i] = static_cast<int16_t>(9000 * (0.6 + 0.4 * std::sin(t * 3.1)) * std::sin(phase));
        }
        return s;
    }();
    return samples;
}

std::filesystem::path outputPath(const char* name) {
    // The process id keeps two simultaneous runs apart, and the name keeps the two benchmarks of
    // one run apart.
    return std::filesystem::temp_directory_path() /
           (std::string("moravin-bench-record-") + std::to_string(::getpid()) + "-" + name + ".aac");
}

// The prepared samples handed out as the clock runs, as a capture device would.
class SpeechInput final : public platform::AudioInput {
public:
    bool start(const platform::AudioFormat&, std::string&) override {
        // Every start hands out the samples from the beginning again.
        given_ = 0;
        return true;
    }
    void take(double elapsed, std::vector<int16_t>& out) override {
        const auto& s = speech();
        // elapsed is the total time, not the step since the last call, so rounding does not add
        // up. At 1/60 s 266 samples are due and at 2/60 s 533, so the second call gives 267. The
        // small addend keeps a product that falls just under a whole number from losing a sample,
        // and the minimum stops at the end of the minute.
        const auto due = std::min(s.size(), static_cast<size_t>(elapsed * kRate + 1e-6));
        if (due > given_)
            out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(given_),
                       s.begin() + static_cast<std::ptrdiff_t>(due));
        // Never moves back, so an elapsed time smaller than an earlier one cannot hand out samples
        // twice.
        given_ = std::max(given_, due);
    }

private:
    size_t given_ = 0;
};

void BM_LayerRecordsOneMinute(benchmark::State& state) {
    // Time on this clock moves only through advance, so a minute of audio is recorded as fast as
    // the processor allows.
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
    platform::AudioRecorder::setInputFactory([] { return std::make_unique<SpeechInput>(); });
    const auto path = outputPath("layer");
    platform::AudioRecorderSettings settings;
    settings.sampleRate = kRate;
    for (auto _ : state) {
        auto recorder = platform::AudioRecorder::create("file://" + path.string(), settings);
        recorder->setMeteringEnabled(true);
        recorder->record();
        auto& loop = platform::RunLoop::main();
        // 3,600 steps of 1/60 s make up the minute, with the meters read on each one as a level
        // display would.
        for (int frame = 0; frame < static_cast<int>(kSeconds * 60); ++frame) {
            loop.advance(1.0 / 60);
            recorder->updateMeters();
            benchmark::DoNotOptimize(recorder->averagePowerForChannel(0));
        }
        recorder->stop();
        // Work still queued on the main loop after the stop is run inside the iteration, so its
        // cost is counted here and not carried into the next one.
        loop.runUntilIdle();
    }
    state.counters["audio_seconds"] = kSeconds;
    platform::AudioRecorder::setInputFactory(nullptr);
    std::filesystem::remove(path);
}
// Process CPU time includes other threads, so encoding done away from the calling thread still
// counts and the ratio to the bare encoder stays fair.
BENCHMARK(BM_LayerRecordsOneMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same samples straight through libavcodec's AAC encoder into an ADTS file, in its own frame size.
void BM_BareEncodesOneMinute(benchmark::State& state) {
    av_log_set_level(AV_LOG_QUIET);
    const auto path = outputPath("bare");
    platform::AudioRecorderSettings settings;
    settings.sampleRate = kRate;
    const auto& samples = speech();
    for (auto _ : state) {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        AVFormatContext* format = nullptr;
        avformat_alloc_output_context2(&format, nullptr, "adts", nullptr);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        AVStream* stream = avformat_new_stream(format, nullptr);
        context->sample_rate = kRate;
        av_channel_layout_default(&context->ch_layout, 1);
        // libavcodec's own AAC encoder takes planar float, which is why the 16-bit samples pass
        // through a converter below.
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // Taken from the same settings type as the recorder, so both encoders work at the same bit
        // rate.
        context->bit_rate = settings.bitRate();
        context->time_base = AVRational{1, kRate};
        avcodec_open2(context, codec, nullptr);
        // Has to follow avcodec_open2, because opening the encoder fills in data that the stream's
        // parameters must carry.
        avcodec_parameters_from_context(stream->codecpar, context);
        stream->time_base = context->time_base;
        SwrContext* swr = nullptr;
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        // Layout and rate are equal on both sides, so only the sample format changes and n samples
        // in give n samples out.
        swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLTP, kRate, &mono, AV_SAMPLE_FMT_S16, kRate, 0, nullptr);
        swr_init(swr);
        avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(format, nullptr) < 0) {
            state.SkipWithError("the ADTS header could not be written");
            break;
        }
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        // Sends one frame, then takes packets until the encoder wants more input or is finished.
        // One frame may yield no packet or several, so the two counts are not tied together.
        auto drain = [&](AVFrame* input) {
            avcodec_send_frame(context, input);
            while (avcodec_receive_packet(context, packet) == 0) {
                // Writing the header may change the stream's time base, so timestamps are
                // converted instead of being assumed equal.
                av_packet_rescale_ts(packet, context->time_base, stream->time_base);
                packet->stream_index = stream->index;
                av_interleaved_write_frame(format, packet);
            }
        };
        const size_t size = static_cast<size_t>(context->frame_size);
        // The AAC encoder's frame holds 1,024 samples, so the 960,000 samples make 937 full frames
        // and a last one of 512.
        for (size_t at = 0; at < samples.size(); at += size) {
            const size_t n = std::min(size, samples.size() - at);
            frame->nb_samples = static_cast<int>(n);
            frame->format = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
            frame->sample_rate = kRate;
            // Allocates according to the sample count, format and layout, so those must be set
            // first.
            av_frame_get_buffer(frame, 0);
            const auto* in = reinterpret_cast<const uint8_t*>(samples.data() + at);
            swr_convert(swr, frame->data, static_cast<int>(n), &in, static_cast<int>(n));
            // The time base is one sample, so the timestamp is simply the index of the frame's
            // first sample: 0, 1,024, 2,048 and so on.
            frame->pts = static_cast<int64_t>(at);
            drain(frame);
            // Drops the buffer so that the next round can allocate a new one into the same frame.
            av_frame_unref(frame);
        }
        // A null frame tells the encoder that input has ended and releases the packets it was
        // holding back. This must come before the trailer, or the end of the audio would be
        // missing.
        drain(nullptr);
        av_write_trailer(format);
        // Freeing the format context does not close the file, so it is closed here, after the
        // trailer is written.
        avio_closep(&format->pb);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        av_channel_layout_uninit(&mono);
        avcodec_free_context(&context);
        avformat_free_context(format);
    }
    state.counters["audio_seconds"] = kSeconds;
    std::filesystem::remove(path);
}
BENCHMARK(BM_BareEncodesOneMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
