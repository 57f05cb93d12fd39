#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace testing_support {

// Routes the default logger into a buffer for the life of the object, then puts the old one back.
class LogCapture {
public:
    explicit LogCapture(size_t capacity = 1024)
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(capacity)), previous_(spdlog::default_logger()) {
        sink_->set_pattern("%v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink_);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged so far, oldest first, without their line ends.
    std::vector<std::string> lines() const {
        auto lines = sink_->last_formatted();
        for (auto& line : lines) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
                line.pop_back();
            }
        }
        return lines;
    }

    // Every line joined by line ends, for messages of failed expectations.
    std::string text() const {
        std::string all;
        for (const auto& line : lines())
            all += line + "\n";
        return all;
    }

    bool contains(const std::string& fragment) const { return text().find(fragment) != std::string::npos; }

    // How many lines hold the fragment.
    size_t count(const std::string& fragment) const {
        size_t n = 0;
        for (const auto& line : lines())
            n += line.find(fragment) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

} // namespace testing_support
