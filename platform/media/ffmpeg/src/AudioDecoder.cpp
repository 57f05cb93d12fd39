#include "platform/media/AudioDecoder.h"

#include "platform/media/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// ---- byte sources

int MemoryByteSource::read(uint8_t* buffer, int size) {
    if (size <= 0 || offset_ >= bytes_.size())
        return 0;
    const size_t n = std::min(bytes_.size() - offset_, static_cast<size_t>(size));
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return static_cast<int>(n);
}

int64_t MemoryByteSource::seek(int64_t offset) {
    if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size())
        return -1;
    offset_ = static_cast<size_t>(offset);
    return offset;
}

FileByteSource::FileByteSource(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        reason_ = errno == ENOENT ? "The file does not exist." : "The file could not be opened.";
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason_ = "The file could not be opened.";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    size_ = info.st_size;
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0)
        ::close(fd_);
}

int FileByteSource::read(uint8_t* buffer, int size) {
    if (fd_ < 0)
        return AVERROR(EBADF);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(std::max(size, 0)));
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EINTR) {
            reason_ = "The file could not be read.";
            return AVERROR(EIO);
        }
    }
}

int64_t FileByteSource::seek(int64_t offset) {
    if (fd_ < 0 || offset < 0)
        return -1;
    return ::lseek(fd_, offset, SEEK_SET);
}

// ---- decoder

namespace {

// Containers of sound: nothing that refers to other addresses (playlists, concatenations) or carries pictures.
constexpr char kAudioFormats[] = "aac,mp3,mov,wav,ogg,flac,matroska,amr,caf";
constexpr int kIoBufferSize = 32 * 1024;
// Packets the decoder refuses in a row before the stream counts as broken.
constexpr int kMaxRefusedPackets = 64;
constexpr int kMaxChannels = 8;
constexpr int kMaxSampleRate = 384000;
// The most frames one decoded piece holds, whatever rate a header claims: a frame resampled from a tiny rate
// comes out in several pieces rather than in one allocation of its whole length.
constexpr int kMaxPieceFrames = 16384;
// Below this many bits per second no audio codec sounds: a length that would need fewer bits than the file
// holds comes from a damaged header.
constexpr double kMinBitsPerSecond = 100;
constexpr char kNoSoundReason[] = "The media contains no audio that can be played.";

void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

struct AudioDecoder::Impl {
    ByteSource* source = nullptr;
    Options options;
    media::IoContextPtr io;
    media::InputFormatPtr format;
    media::CodecContextPtr codec;
    media::ResamplerPtr swr;
    media::PacketPtr packet;
    media::FramePtr frame;
    int stream = -1;
    AVRational timeBase{1, 1};
    double duration = 0;
    double startOffset = 0;
    double seekTarget = -1;
    double nextPosition = 0;
    bool inputEnded = false;
    bool swrFlushed = false;
    // The converter holds output the last call had no room for (a piece was full).
    bool swrPending = false;
    int refusedInARow = 0;
    // Whether any sound was decoded since the source was opened: a stream that ends without any failed.
    bool decodedSound = false;
    // Container seconds times this are real seconds; not 1 when the media's own clock is plainly wrong.
    double clockFix = 1;
    // The last swr input shape, so a stream that changes shape mid-way gets a new converter.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};
    std::string reason;
    int64_t bytePosition = 0;

    ~Impl() { close(); }

    void close() {
        swr.reset();
        av_channel_layout_uninit(&swrLayout);
        swrFormat = -1;
        codec.reset();
        // The input reads through the IO context: closed before it.
        format.reset();
        io.reset();
        packet.reset();
        frame.reset();
        stream = -1;
    }

    static int readPacket(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<Impl*>(opaque);
        const int n = self->source->read(buffer, size);
        if (n == 0)
            return AVERROR_EOF;
        if (n > 0)
            self->bytePosition += n;
        return n;
    }

    static int64_t seekBytes(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(opaque);
        const int64_t size = self->source->size();
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return size >= 0 ? size : AVERROR(ENOSYS);
        int64_t target = -1;
        if (whence == SEEK_SET)
            target = offset;
        else if (whence == SEEK_CUR)
            target = self->bytePosition + offset;
        else if (whence == SEEK_END && size >= 0)
            target = size + offset;
        if (target < 0)
            return AVERROR(EINVAL);
        const int64_t result = self->source->seek(target);
        if (result < 0)
            return AVERROR(EIO);
        self->bytePosition = result;
        return result;
    }

    bool failWith(std::string text) {
        const std::string sourceReason = source ? source->failureReason() : std::string();
        reason = sourceReason.empty() ? std::move(text) : sourceReason;
        close();
        return false;
    }

    bool openOnce() {
        close();
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
        if (!packet || !frame || !buffer) {
            av_free(buffer);
            return failWith("The media could not be read.");
        }
        io.reset(avio_alloc_context(buffer, kIoBufferSize, 0, this, &Impl::readPacket, nullptr,
                                    source->isSeekable() ? &Impl::seekBytes : nullptr));
        if (!io) {
            av_free(buffer);
            return failWith("The media could not be read.");
        }
        io->seekable = source->isSeekable() ? AVIO_SEEKABLE_NORMAL : 0;
        AVFormatContext* input = avformat_alloc_context();
        if (!input)
            return failWith("The media could not be read.");
        input->pb = io.get();
        input->flags |= AVFMT_FLAG_CUSTOM_IO;
        input->io_open = &refuseNestedOpen;
        AVDictionary* formatOptions = nullptr;
        av_dict_set(&formatOptions, "format_whitelist", kAudioFormats, 0);
        // A failed open frees the context itself.
        const int opened = avformat_open_input(&input, nullptr, nullptr, &formatOptions);
        av_dict_free(&formatOptions);
        if (opened < 0) {
            if (source->size() == 0)
                return failWith("The media file is empty.");
            return failWith("The media is not audio in a format that can be played.");
        }
        format.reset(input);
        if (avformat_find_stream_info(format.get(), nullptr) < 0)
            return failWith("The media is not audio in a format that can be played.");
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            return failWith(stream == AVERROR_DECODER_NOT_FOUND ? "The audio format is not supported."
                                                                : "The media contains no audio.");
        for (unsigned i = 0; i < format->nb_streams; ++i)
            format->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        AVStream* audio = format->streams[stream];
        timeBase = audio->time_base;
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), audio->codecpar) < 0)
            return failWith("The audio format is not supported.");
        codec->pkt_timebase = audio->time_base;
        codec->thread_count = 1;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
            return failWith("The audio format is not supported.");
        if (codec->ch_layout.nb_channels < 1 || codec->ch_layout.nb_channels > kMaxChannels ||
            codec->sample_rate <= 0 || codec->sample_rate > kMaxSampleRate)
            return failWith("The audio format is not supported.");
        startOffset = audio->start_time != AV_NOPTS_VALUE ? audio->start_time * av_q2d(timeBase) : 0.0;
        if (!std::isfinite(startOffset))
            startOffset = 0;
        duration = 0;
        if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = static_cast<double>(format->duration) / AV_TIME_BASE;
        else if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
            duration = audio->duration * av_q2d(timeBase);
        if (!std::isfinite(duration) || duration < 0)
            duration = 0;
        inputEnded = false;
        swrFlushed = false;
        swrPending = false;
        refusedInARow = 0;
        decodedSound = false;
        clockFix = 1;
        seekTarget = -1;
        nextPosition = 0;
        return true;
    }

    // What an MP4's sample table says, counted in the codec's own frames rather than in the container's clock,
    // which a damaged header can make anything: the seconds of the samples that lie inside the file, and the
    // same span by the samples' timestamps. Nothing for other containers or when a sample's length is unknown.
    struct TableFacts {
        double seconds = 0;
        double stampedSeconds = 0;
        double countedSpan = 0;
    };
    std::optional<TableFacts> readSampleTable() const {
        if (!format->iformat || std::strncmp(format->iformat->name, "mov", 3) != 0)
            return std::nullopt;
        AVStream* audio = format->streams[stream];
        const AVCodecParameters* parameters = audio->codecpar;
        const int entries = avformat_index_get_entries_count(audio);
        if (entries <= 0 || parameters->sample_rate <= 0)
            return std::nullopt;
        const int64_t size = source->size();
        int64_t frames = 0;
        int64_t lastFrames = 0;
        int64_t first = INT64_MAX;
        int64_t last = INT64_MIN;
        for (int i = 0; i < entries; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(audio, i);
            if (!entry || (entry->flags & AVINDEX_DISCARD_FRAME))
                continue;
            const int length = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(parameters), entry->size);
            if (length <= 0)
                return std::nullopt;
            // A sample the table places beyond the file's end never plays.
            if (size >= 0 && (entry->pos < 0 || entry->pos > size || entry->size > size - entry->pos))
                continue;
            frames += length;
            lastFrames = length;
            first = std::min(first, entry->timestamp);
            last = std::max(last, entry->timestamp);
        }
        TableFacts facts;
        facts.seconds = static_cast<double>(frames) / parameters->sample_rate;
        if (frames > 0) {
            facts.countedSpan = static_cast<double>(frames - lastFrames) / parameters->sample_rate;
            facts.stampedSeconds = static_cast<double>(last - first) * av_q2d(timeBase);
        }
        return facts;
    }

    static bool disagree(double claimed, double counted) {
        return !std::isfinite(claimed) || std::fabs(claimed - counted) > std::max(0.5, 0.05 * counted);
    }

    // The length and the clock checked against what the file can hold. False with the reason when nothing of
    // it can sound.
    bool checkLength() {
        if (auto table = readSampleTable()) {
            if (table->seconds <= 0)
                return failWith(kNoSoundReason);
            if (duration <= 0 || disagree(duration, table->seconds))
                duration = table->seconds;
            if (table->countedSpan > 0 && table->stampedSeconds > 0 &&
                disagree(table->stampedSeconds, table->countedSpan))
                clockFix = table->countedSpan / table->stampedSeconds;
            startOffset *= clockFix;
            return true;
        }
        const int64_t size = source->size();
        if (size > 0 && duration > static_cast<double>(size) * 8 / kMinBitsPerSecond)
            duration = 0; // unknown rather than believed
        return true;
    }

    // The length as the sum of the packets, for containers that only estimate it from the bit rate.
    std::optional<double> scanDuration() {
        double end = 0;
        double running = 0;
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index == stream) {
                const double length = packet->duration > 0 ? packet->duration * av_q2d(timeBase) : 0.0;
                if (packet->pts != AV_NOPTS_VALUE)
                    end = std::max(end, packet->pts * av_q2d(timeBase) - startOffset + length);
                running += length;
            }
            av_packet_unref(packet.get());
        }
        end = std::max(end, running);
        if (!std::isfinite(end) || end <= 0)
            return std::nullopt;
        return end;
    }

    bool ensureConverter() {
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                                                  : codec->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0)
            return false;
        if (inLayout.nb_channels < 1 || inLayout.nb_channels > kMaxChannels || frame->sample_rate <= 0 ||
            frame->sample_rate > kMaxSampleRate) {
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        if (swr && swrFormat == frame->format && swrRate == frame->sample_rate &&
            av_channel_layout_compare(&swrLayout, &inLayout) == 0) {
            av_channel_layout_uninit(&inLayout);
            return true;
        }
        swr.reset();
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, options.output.channels);
        SwrContext* made = nullptr;
        const int set = swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_S16, options.output.sampleRate, &inLayout,
                                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        swr.reset(made);
        if (set < 0 || !swr || swr_init(swr.get()) < 0) {
            swr.reset();
            av_channel_layout_uninit(&inLayout);
            return false;
        }
        av_channel_layout_uninit(&swrLayout);
        swrLayout = inLayout;
        swrFormat = frame->format;
        swrRate = frame->sample_rate;
        return true;
    }

    enum class Feed { Frame, Drain, Flush };
    // Converts the frame in `frame` (Frame), what the converter holds from before (Drain), or that and its
    // tail at the end (Flush): at most one piece's worth, the rest stays in the converter for the next call.
    int convert(std::vector<int16_t>& out, Feed feed) {
        const int channels = options.output.channels;
        const int inSamples = feed == Feed::Frame ? frame->nb_samples : 0;
        int capacity = swr_get_out_samples(swr.get(), inSamples);
        // Negative: more than an int counts.
        if (capacity < 0 || capacity > kMaxPieceFrames)
            capacity = kMaxPieceFrames;
        if (capacity == 0) {
            swrPending = false;
            return 0;
        }
        out.resize(static_cast<size_t>(capacity) * channels);
        auto* target = reinterpret_cast<uint8_t*>(out.data());
        // No input at all means the end to the converter; an empty input only takes out what it holds.
        const uint8_t* noInput[AV_NUM_DATA_POINTERS] = {};
        const uint8_t** input = feed == Feed::Frame   ? const_cast<const uint8_t**>(frame->extended_data)
                                : feed == Feed::Drain ? noInput
                                                      : nullptr;
        const int made = swr_convert(swr.get(), &target, capacity, input, inSamples);
        if (made < 0) {
            out.clear();
            swrPending = false;
            return -1;
        }
        swrPending = made == capacity;
        out.resize(static_cast<size_t>(made) * channels);
        return made;
    }

    // The end of the stream: a stream that never gave any sound was no audio at all.
    Result endOfStream() {
        if (decodedSound)
            return Result::End;
        reason = kNoSoundReason;
        return Result::Error;
    }

    // Drops what lies before a seek's target; false when nothing is left of the piece.
    bool trimToSeekTarget(std::vector<int16_t>& out, double& start) {
        if (seekTarget < 0)
            return true;
        const int rate = options.output.sampleRate;
        const int channels = options.output.channels;
        const auto frames = static_cast<int64_t>(out.size() / channels);
        const double end = start + static_cast<double>(frames) / rate;
        if (end <= seekTarget)
            return false;
        if (start < seekTarget) {
            const auto drop =
                std::min<int64_t>(frames, static_cast<int64_t>(std::llround((seekTarget - start) * rate)));
            out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(drop * channels));
            start = seekTarget;
        }
        seekTarget = -1;
        return !out.empty();
    }
};

AudioDecoder::AudioDecoder() : impl_(std::make_unique<Impl>()) {
    quietLibraries();
}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(ByteSource& source, const Options& options) {
    auto& d = *impl_;
    d.source = &source;
    d.options = options;
    d.reason.clear();
    if (d.options.output.channels < 1 || d.options.output.channels > 2 || d.options.output.sampleRate < 8000 ||
        d.options.output.sampleRate > kMaxSampleRate)
        return d.failWith("The output format is not supported.");
    d.bytePosition = 0;
    if (source.isSeekable() && source.seek(0) < 0)
        return d.failWith("The media could not be read.");
    if (!d.openOnce())
        return false;
    const int64_t size = source.size();
    if (!d.checkLength())
        return false;
    if (options.exactDurationMaxBytes > 0 && source.isSeekable() && size > 0 && size <= options.exactDurationMaxBytes &&
        d.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        auto exact = d.scanDuration();
        if (!source.failureReason().empty())
            return d.failWith("The media could not be read.");
        // Read again from the start, so the scan leaves no trace in the demuxer.
        d.bytePosition = 0;
        if (source.seek(0) < 0 || !d.openOnce())
            return d.reason.empty() ? d.failWith("The media could not be read.") : false;
        if (exact)
            d.duration = *exact;
        else if (!d.checkLength())
            return false;
    }
    return true;
}

double AudioDecoder::duration() const {
    return impl_->duration;
}

const std::string& AudioDecoder::failureReason() const {
    return impl_->reason;
}

const AudioFormat& AudioDecoder::outputFormat() const {
    return impl_->options.output;
}

AudioDecoder::Result AudioDecoder::decode(std::vector<int16_t>& out, double& startSeconds) {
    auto& d = *impl_;
    out.clear();
    if (!d.format || !d.codec)
        return Result::Error;
    const int rate = d.options.output.sampleRate;
    const int channels = d.options.output.channels;
    // A piece that follows the one before it: the rest of a long frame, or the converter's tail.
    auto continued = [&](int made) {
        double start = d.nextPosition;
        d.nextPosition += static_cast<double>(made) / rate;
        if (made <= 0 || !d.trimToSeekTarget(out, start))
            return false;
        startSeconds = start;
        return true;
    };
    for (;;) {
        if (d.swrPending) {
            const int made = d.convert(out, d.swrFlushed ? Impl::Feed::Flush : Impl::Feed::Drain);
            if (made < 0) {
                d.reason = "The audio data is damaged.";
                return Result::Error;
            }
            if (continued(made))
                return Result::Samples;
            out.clear();
            continue;
        }
        const int received = avcodec_receive_frame(d.codec.get(), d.frame.get());
        if (received == 0) {
            d.refusedInARow = 0;
            if (d.frame->nb_samples > 0)
                d.decodedSound = true;
            const int made = d.ensureConverter() ? d.convert(out, Impl::Feed::Frame) : -1;
            const int64_t pts = d.frame->best_effort_timestamp;
            av_frame_unref(d.frame.get());
            if (made < 0) {
                d.reason = "The audio data is damaged.";
                return Result::Error;
            }
            double start = d.nextPosition;
            if (pts != AV_NOPTS_VALUE) {
                const double stamped = pts * av_q2d(d.timeBase) * d.clockFix - d.startOffset;
                if (std::isfinite(stamped))
                    start = std::max(0.0, stamped);
            }
            const double length = static_cast<double>(out.size() / channels) / rate;
            d.nextPosition = start + length;
            if (out.empty() || !d.trimToSeekTarget(out, start))
                continue;
            startSeconds = start;
            return Result::Samples;
        }
        if (received == AVERROR_EOF) {
            if (!d.swrFlushed && d.swr) {
                d.swrFlushed = true;
                d.swrPending = true;
                continue;
            }
            out.clear();
            return d.endOfStream();
        }
        if (received != AVERROR(EAGAIN)) {
            d.reason = "The audio data is damaged.";
            return Result::Error;
        }
        if (d.inputEnded) {
            // A decoder that wants input after the end was signalled: nothing more will come.
            return d.endOfStream();
        }
        const int read = av_read_frame(d.format.get(), d.packet.get());
        if (read < 0) {
            const std::string sourceReason = d.source->failureReason();
            if (!sourceReason.empty()) {
                d.reason = sourceReason;
                return Result::Error;
            }
            // The demuxer met the end inside a packet: a cut file. What came before has played.
            if (read != AVERROR_EOF) {
                d.reason = "The media file is incomplete.";
                return Result::Error;
            }
            d.inputEnded = true;
            avcodec_send_packet(d.codec.get(), nullptr);
            continue;
        }
        if (d.packet->stream_index != d.stream) {
            av_packet_unref(d.packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(d.codec.get(), d.packet.get());
        av_packet_unref(d.packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // A damaged packet is skipped, as players do; a stream of nothing else is broken.
            if (++d.refusedInARow > kMaxRefusedPackets) {
                d.reason = "The audio data is damaged.";
                return Result::Error;
            }
        }
    }
}

bool AudioDecoder::seek(double seconds) {
    auto& d = *impl_;
    if (!d.format || !d.codec)
        return false;
    double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    if (d.duration > 0)
        target = std::min(target, d.duration);
    // The stream's own units, kept to what its timestamps can hold: any farther is past its end anyway.
    const double units = std::floor((target + d.startOffset) / d.clockFix / av_q2d(d.timeBase));
    if (!std::isfinite(units))
        return false;
    constexpr double kMostUnits = 4.0e18;
    const auto timestamp = static_cast<int64_t>(std::clamp(units, -kMostUnits, kMostUnits));
    int sought = av_seek_frame(d.format.get(), d.stream, timestamp, AVSEEK_FLAG_BACKWARD);
    if (sought < 0)
        sought = avformat_seek_file(d.format.get(), d.stream, INT64_MIN, timestamp, INT64_MAX, 0);
    if (sought < 0)
        return false;
    avcodec_flush_buffers(d.codec.get());
    d.swr.reset();
    d.swrFormat = -1;
    d.inputEnded = false;
    d.swrFlushed = false;
    d.swrPending = false;
    d.refusedInARow = 0;
    d.seekTarget = target;
    d.nextPosition = target;
    return true;
}

} // namespace platform
