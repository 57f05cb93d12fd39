// The demuxer and decoder adapter on any bytes from memory: open, decode, seek and decode again, never more
// than a bounded amount of output. Failures are answers; crashes, hangs and leaks are findings.
#include "platform/media/AudioDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    platform::AudioDecoder decoder;
    platform::AudioDecoder::Options options;
    options.output = {22050, 2};
    options.exactDurationMaxBytes = 1 << 20;
    if (!decoder.open(source, options))
        return 0;
    std::vector<int16_t> samples;
    double start = 0;
    size_t total = 0;
    for (int i = 0; i < 512 && total < (8u << 20); ++i) {
        if (decoder.decode(samples, start) != platform::AudioDecoder::Result::Samples)
            break;
        total += samples.size();
    }
    if (decoder.seek(decoder.duration() / 2))
        for (int i = 0; i < 16; ++i)
            if (decoder.decode(samples, start) != platform::AudioDecoder::Result::Samples)
                break;
    return 0;
}
