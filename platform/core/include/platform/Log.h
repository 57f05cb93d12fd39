#pragma once

#include "platform/Clock.h"

#include <nlohmann/json_fwd.hpp>
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform::log {

// A file sink that starts a new file, named by its start time, once the current file has been open for the
// roll interval, and keeps only the newest files. Time comes from the given clock so tests can jump days.
// Files are named "<baseName>-YYYYMMDDTHHMMSSZ.log" (UTC), so name order is age order.
class RollingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RollingFileSink(std::filesystem::path folder, std::string baseName, std::shared_ptr<const Clock> clock,
                    double rollInterval = 86400.0, size_t maxFiles = 7);
    ~RollingFileSink() override;

    // The file being written; empty before the first line.
    std::filesystem::path currentFile();
    // Our log files in the folder, oldest first.
    std::vector<std::filesystem::path> files();

    static std::string fileNameFor(std::string_view baseName, double startTime);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void openFile();
    void roll();
    void prune();
    std::vector<std::filesystem::path> listFiles() const;
    std::optional<double> startTimeOf(const std::filesystem::path& file) const;

    std::filesystem::path folder_;
    std::string baseName_;
    std::shared_ptr<const Clock> clock_;
    double rollInterval_;
    size_t maxFiles_;
    spdlog::details::file_helper file_;
    bool open_ = false;
    double rollDeadline_ = 0; // on the clock's monotonic scale
};

struct Options {
    bool console = true;
    bool file = true;
    // Empty: Library/Caches/Logs in the sandbox.
    std::filesystem::path folder;
    std::string fileBaseName = "moravin";
    double rollInterval = 86400.0;
    size_t maxFiles = 7;
    // Empty: the main run loop's clock at the time of start().
    std::shared_ptr<const Clock> clock;
    spdlog::level::level_enum level = spdlog::level::info;
    spdlog::level::level_enum flushLevel = spdlog::level::info;
    // Mask sensitive values (see redact) in every line before it reaches a sink.
    bool redactLines = true;
};

// Installs the application's default logger (console and rolling file). Calling it again replaces it.
void start(const Options& options = {});
// Flushes and puts back the default logger that was there before start().
void stop();
// The rolling file sink of the running logger, if any.
std::shared_ptr<RollingFileSink> fileSink();

// True for keys whose values never reach a log line: token, password, passwd, pwd, sign, signature, secret,
// access_token, pw, old_pw, passwordHash, nonce, key, code, hash_code, in any letter case.
bool isSensitiveKey(std::string_view key);
// Masks the values of sensitive keys in query strings ("token=abc&x=1" -> "token=***&x=1") and JSON-ish text
// ("\"token\":\"abc\"" -> "\"token\":\"***\""), including JSON quoted inside a string (\"token\":\"abc\").
std::string redact(std::string_view text);
// A copy of a JSON value with every non-null value under a sensitive key replaced by "***", at any depth;
// other strings go through redact() so addresses with secrets in their query are masked too.
nlohmann::json redactJson(const nlohmann::json& value);

} // namespace platform::log
