#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Measures the peer's sound as it is played, one second at a time (48 kHz mono): its main frequency by zero
// crossings and its level in dBFS, handed to report as a line. For checking a call's sound path where no one
// listens (the setting "rtc_audio_probe"); any thread.
class MVCallAudioProbe {
public:
    static constexpr size_t kSampleRate = 48000;

    explicit MVCallAudioProbe(std::function<void(const std::string& line)> report) : report_(std::move(report)) {}

    void add(const int16_t* samples, size_t count);

    // "heard <Hz> Hz at <dBFS> dBFS" of one second's figures.
    static std::string line(double frequency, double levelDb);

private:
    std::function<void(const std::string&)> report_;
    std::mutex mutex_;
    size_t samples_ = 0;
    size_t crossings_ = 0;
    double energy_ = 0;
    bool negative_ = false;
};
