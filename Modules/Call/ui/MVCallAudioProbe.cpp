#include "CallUI/MVCallAudioProbe.h"

#include <cmath>
#include <cstdio>

void MVCallAudioProbe::add(const int16_t* samples, size_t count) {
    if (!samples)
        return;
    std::string ready;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < count; ++i) {
            const bool negative = samples[i] < 0;
            if (samples_ > 0 && negative != negative_)
                ++crossings_;
            negative_ = negative;
            energy_ += static_cast<double>(samples[i]) * samples[i];
            if (++samples_ < kSampleRate)
                continue;
            const double rms = std::sqrt(energy_ / static_cast<double>(samples_)) / 32768.0;
            ready = line(static_cast<double>(crossings_) / 2.0, rms > 0 ? 20 * std::log10(rms) : -200);
            samples_ = crossings_ = 0;
            energy_ = 0;
        }
    }
    if (!ready.empty() && report_)
        report_(ready);
}

std::string MVCallAudioProbe::line(double frequency, double levelDb) {
    char text[64];
    std::snprintf(text, sizeof text, "heard %.0f Hz at %.1f dBFS", frequency, levelDb);
    return text;
}
