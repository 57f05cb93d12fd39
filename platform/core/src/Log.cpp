/*
 * Puts a default spdlog logger in place that writes to the console, to rolling files, or both, and
 * masks the values of sensitive keys on the way. A logged line goes from the logger to each sink's
 * formatter, where redact finds a separator, reads the key before it and replaces the value after
 * it; the file sink then picks or rolls its file and writes the line. start and stop share one
 * state behind a mutex, and start first undoes an earlier start, so the logger to restore stays
 * the one from before. redactJson applies the same key list to JSON values.
 */
#include "platform/Log.h"

#include "platform/RunLoop.h"
#include "platform/Sandbox.h"

#include <nlohmann/json.hpp>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <ctime>
#include <system_error>

namespace platform::log {

namespace {

// The log's registry is made as this library loads, before any static of the program: statics go in the reverse
// order of their making, so it outlives them all, and a client or session that logs as it is destroyed at exit
// (an HTTP transfer still in flight, work still queued) never reaches a registry already gone.
[[maybe_unused]] const spdlog::logger* const kRegistryMadeFirst = spdlog::default_logger_raw();

// The same three characters whatever the value, so the masked text does not show how long the
// value was.
constexpr std::string_view kMask = "***";
// Only the level, between %^ and %$, is coloured; %t is the thread id and %v the message, already
// masked when redaction is on.
constexpr std::string_view kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%t] %v";

bool isKeyChar(char c) {
    // isalnum is undefined for negative values, which a plain char holds for bytes of UTF-8 text,
    // hence the cast.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where an unquoted value ends: query separators, JSON punctuation, quotes and blanks.
bool endsBareValue(char c) {
    static constexpr std::string_view kEnds = "&,;}])#\"'\\<>";
    return isBlank(c) || kEnds.find(c) != std::string_view::npos;
}

// The key written just before the separator at `separator`: a bare run of key characters, or one in quotes
// (plain or backslash-escaped, for JSON quoted inside a string). Empty when there is none.
std::string_view keyBefore(std::string_view text, size_t separator) {
    size_t end = separator;
    while (end > 0 && isBlank(text[end - 1]))
        --end;
    if (end == 0)
        return {};
    // For "token":"abc" the separator is at 7 and the closing quote at 6, so keyEnd is 6, start
    // walks back to 1, and the key is the five characters from there.
    if (text[end - 1] == '"') {
        const bool escaped = end >= 2 && text[end - 2] == '\\';
        const size_t keyEnd = end - (escaped ? 2 : 1);
        size_t start = keyEnd;
        while (start > 0 && isKeyChar(text[start - 1]))
            --start;
        // Key characters must reach right back to the opening quote: "my token" in quotes yields
        // no key, while my token without quotes yields token.
        if (start == keyEnd || start == 0 || text[start - 1] != '"')
            return {};
        // Both quotes must be escaped alike; a backslash before the closing one alone means the
        // run is not a key.
        if (escaped && (start < 2 || text[start - 2] != '\\'))
            return {};
        return text.substr(start, keyEnd - start);
    }
    size_t start = end;
    while (start > 0 && isKeyChar(text[start - 1]))
        --start;
    return text.substr(start, end - start);
}

// Half-open offsets into the text being scanned: begin is the first character to mask, end the
// first one to keep.
struct Range {
    size_t begin;
    size_t end;
};

// The part of the value after `separator` to mask, if any. Quotes stay; an unterminated quoted value is
// masked to the end of the text. Empty values, null and nested objects or arrays are left alone.
std::optional<Range> valueAfter(std::string_view text, size_t separator) {
    size_t start = separator + 1;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    if (start >= text.size())
        return std::nullopt;
    const char first = text[start];
    if (first == '"') {
        size_t i = start + 1;
        // A backslash skips the character after it, so an escaped quote does not end the value. If
        // the text ends in a backslash, i lands one past the end, which the min below brings back.
        while (i < text.size() && text[i] != '"')
            i += text[i] == '\\' ? 2 : 1;
        return Range{start + 1, std::min(i, text.size())};
    }
    if (first == '\\' && start + 1 < text.size() && text[start + 1] == '"') {
        const size_t close = text.find("\\\"", start + 2);
        return Range{start + 2, close == std::string_view::npos ? text.size() : close};
    }
    if (first == '\'') {
        const size_t close = text.find('\'', start + 1);
        return Range{start + 1, close == std::string_view::npos ? text.size() : close};
    }
    // redact then moves on by one character only, so the keys inside the object or array are still
    // judged one by one.
    if (first == '{' || first == '[')
        return std::nullopt;
    size_t end = start;
    while (end < text.size() && !endsBareValue(text[end]))
        ++end;
    const std::string_view bare = text.substr(start, end - start);
    if (bare.empty() || bare == "null")
        return std::nullopt;
    return Range{start, end};
}

// Formats lines with their sensitive values masked. Wraps the pattern formatter so each sink keeps its own.
class RedactingFormatter final : public spdlog::formatter {
public:
    explicit RedactingFormatter(std::unique_ptr<spdlog::formatter> inner) : inner_(std::move(inner)) {}

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        const std::string_view payload(msg.payload.data(), msg.payload.size());
        // Without a colon or an equals sign there is no key and value to find, so the line is
        // spared the copy.
        if (payload.find_first_of(":=") == std::string_view::npos) {
            inner_->format(msg, dest);
            return;
        }
        const std::string masked = redact(payload);
        // The copied message only views its payload, so masked has to stay alive until the inner
        // formatter has returned.
        spdlog::details::log_msg copy = msg;
        copy.payload = spdlog::string_view_t(masked.data(), masked.size());
        inner_->format(copy, dest);
        // The colour sink reads the level's colour range from the message it passed in.
        msg.color_range_start = copy.color_range_start;
        msg.color_range_end = copy.color_range_end;
    }

    std::unique_ptr<spdlog::formatter> clone() const override {
        // The inner formatter is cloned as well, because each copy must own the one it formats
        // through.
        return std::make_unique<RedactingFormatter>(inner_->clone());
    }

private:
    std::unique_ptr<spdlog::formatter> inner_;
};

// Everything here is guarded by mutex. While started is true, previous holds the default logger
// that was in place before start, and file is null if no file sink was asked for.
struct LogState {
    std::mutex mutex;
    bool started = false;
    std::shared_ptr<spdlog::logger> previous;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<RollingFileSink> file;
};

LogState& logState() {
    static LogState state;
    return state;
}

// The caller holds state.mutex. Does nothing when not started, so start can call it
// unconditionally and stop can be called twice.
void stopLocked(LogState& state) {
    if (!state.started)
        return;
    // Flushed while the sinks are still held, so buffered lines are written out before the logger
    // is let go.
    if (state.logger)
        state.logger->flush();
    spdlog::set_default_logger(state.previous);
    state.previous.reset();
    state.logger.reset();
    state.file.reset();
    state.started = false;
}

} // namespace

// ---- Rolling file sink

RollingFileSink::RollingFileSink(std::filesystem::path folder, std::string baseName, std::shared_ptr<const Clock> clock,
                                 double rollInterval, size_t maxFiles)
    : folder_(std::move(folder)), baseName_(std::move(baseName)), clock_(std::move(clock)), rollInterval_(rollInterval),
      maxFiles_(std::max<size_t>(maxFiles, 1)) {
    // A null clock falls back to the main run loop's, so the other methods can use clock_ without
    // a check.
    if (!clock_)
        clock_ = RunLoop::main().sharedClock();
}

RollingFileSink::~RollingFileSink() = default;

// The stamp is UTC and of fixed width, so names sorted as text are also sorted by time. With base
// name app, 86400.9 is floored to 86400 and gives app-19700102T000000Z.log.
std::string RollingFileSink::fileNameFor(std::string_view baseName, double startTime) {
    const auto seconds = static_cast<std::time_t>(std::floor(startTime));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%SZ", &utc);
    return std::string(baseName) + "-" + stamp.data() + ".log";
}

// The inverse of fileNameFor, and the test for which files belong to this sink: nullopt means the
// name is someone else's, and such a file is neither reopened nor pruned.
std::optional<double> RollingFileSink::startTimeOf(const std::filesystem::path& file) const {
    const std::string name = file.filename().string();
    const std::string prefix = baseName_ + "-";
    constexpr std::string_view kSuffix = ".log";
    constexpr size_t kStampLength = 16; // YYYYMMDDTHHMMSSZ
    // The exact length is checked first, which keeps the offsets below in range. For base name app
    // it is 4 + 16 + 4 = 24 characters.
    if (name.size() != prefix.size() + kStampLength + kSuffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return std::nullopt;
    const std::string_view stamp = std::string_view(name).substr(prefix.size(), kStampLength);
    for (size_t i = 0; i < kStampLength; ++i) {
        // Once this loop has passed, number can subtract '0' without checking for digits again.
        const bool ok = i == 8    ? stamp[i] == 'T'
                        : i == 15 ? stamp[i] == 'Z'
                                  : std::isdigit(static_cast<unsigned char>(stamp[i]));
        if (!ok)
            return std::nullopt;
    }
    auto number = [&](size_t from, size_t length) {
        int value = 0;
        for (size_t i = from; i < from + length; ++i)
            value = value * 10 + (stamp[i] - '0');
        return value;
    };
    std::tm utc{};
    // tm counts years from 1900 and months from 0, so 19700102T000000Z becomes year 70, month 0,
    // day 2. timegm reads the fields as UTC, where mktime would shift them by the local offset,
    // and returns 86400.
    utc.tm_year = number(0, 4) - 1900;
    utc.tm_mon = number(4, 2) - 1;
    utc.tm_mday = number(6, 2);
    utc.tm_hour = number(9, 2);
    utc.tm_min = number(11, 2);
    utc.tm_sec = number(13, 2);
    return static_cast<double>(timegm(&utc));
}

// Oldest first. A folder that is missing or can't be read gives an empty list instead of an
// exception. Takes no lock, so callers must already hold mutex_.
std::vector<std::filesystem::path> RollingFileSink::listFiles() const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && startTimeOf(it->path()))
            found.push_back(it->path());
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return found;
}

std::filesystem::path RollingFileSink::currentFile() {
    std::lock_guard lock(mutex_);
    // Files are opened by the first line written, so before that the path is empty.
    return open_ ? std::filesystem::path(file_.filename()) : std::filesystem::path();
}

std::vector<std::filesystem::path> RollingFileSink::files() {
    std::lock_guard lock(mutex_);
    return listFiles();
}

void RollingFileSink::openFile() {
    // After a restart, carry on in the newest file while it is still within its interval.
    const auto existing = listFiles();
    if (!existing.empty()) {
        // The dereference holds because listFiles only returns names that startTimeOf can read. A
        // negative age, from a file stamped later than the present clock, leads to a new file.
        const double age = clock_->now() - *startTimeOf(existing.back());
        if (age >= 0 && age < rollInterval_) {
            file_.open(existing.back().string(), false);
            open_ = true;
            // Only the rest of the interval is left: with an interval of 3600 and an age of 600,
            // the next roll is due in 3000 seconds.
            rollDeadline_ = clock_->monotonic() + (rollInterval_ - age);
            prune();
            return;
        }
    }
    roll();
}

void RollingFileSink::roll() {
    if (open_) {
        file_.close();
        open_ = false;
    }
    // Deadlines run on the monotonic reading so a wall-clock change neither stalls nor hurries a roll.
    const double start = clock_->now();
    // False means append: two rolls within one second produce the same name, and the second must
    // not wipe the first. If opening throws, open_ is still false and the next line tries again
    // through openFile.
    file_.open((folder_ / fileNameFor(baseName_, start)).string(), false);
    open_ = true;
    rollDeadline_ = clock_->monotonic() + rollInterval_;
    prune();
}

// Deletes from the oldest until maxFiles_ remain, which the constructor keeps at 1 or more. With
// five files and a limit of three, the first two go. A file that can't be removed stays counted,
// so the next one is tried in its place.
void RollingFileSink::prune() {
    auto existing = listFiles();
    const std::filesystem::path current = file_.filename();
    size_t remaining = existing.size();
    for (const auto& file : existing) {
        if (remaining <= maxFiles_)
            break;
        // The open file need not be last in the list, since the wall clock may have been set back,
        // so it is skipped by path.
        if (file == current)
            continue;
        std::error_code ec;
        if (std::filesystem::remove(file, ec))
            --remaining;
    }
}

// The sink's base class holds mutex_ around this and flush_, so neither locks it again. Rolling is
// decided only when a line arrives, so an idle program makes no empty files.
void RollingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    if (!open_)
        openFile();
    else if (clock_->monotonic() >= rollDeadline_)
        roll();
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    file_.write(formatted);
}

void RollingFileSink::flush_() {
    if (open_)
        file_.flush();
}

// ---- Default logger

void start(const Options& options) {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    // Puts the original logger back before previous is read again below; otherwise a second start
    // would save the first one's logger as the one to restore.
    stopLocked(state);

    std::vector<spdlog::sink_ptr> sinks;
    if (options.console)
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>());
    std::shared_ptr<RollingFileSink> file;
    if (options.file) {
        const auto folder = options.folder.empty() ? Sandbox::libraryCaches() / "Logs" : options.folder;
        file = std::make_shared<RollingFileSink>(folder, options.fileBaseName, options.clock, options.rollInterval,
                                                 options.maxFiles);
        sinks.push_back(file);
    }
    auto logger = std::make_shared<spdlog::logger>("moravin", sinks.begin(), sinks.end());
    auto pattern = std::make_unique<spdlog::pattern_formatter>(std::string(kPattern));
    // The formatter is set on the logger after it has its sinks, because the logger hands it on to
    // the sinks it holds at that moment.
    if (options.redactLines)
        logger->set_formatter(std::make_unique<RedactingFormatter>(std::move(pattern)));
    else
        logger->set_formatter(std::move(pattern));
    logger->set_level(options.level);
    // Lines at this level or above are flushed at once; lower ones may wait in the file's buffer.
    logger->flush_on(options.flushLevel);

    state.previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    state.logger = std::move(logger);
    state.file = std::move(file);
    state.started = true;
}

void stop() {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    stopLocked(state);
}

// Null before start, after stop, or when no file sink was asked for. The caller shares ownership,
// so the sink outlives a stop while it is still in use.
std::shared_ptr<RollingFileSink> fileSink() {
    auto& state = logState();
    std::lock_guard lock(state.mutex);
    return state.file;
}

// ---- Redaction

bool isSensitiveKey(std::string_view key) {
    // The size must equal the number of entries: a spare slot would be an empty key, which matches
    // the empty result of keyBefore and would mask values that have no key.
    static constexpr std::array<std::string_view, 15> kKeys = {
        "token", "password", "passwd", "pwd", "sign", "signature", "secret", "access_token",
        // The account's password hashes, renewal nonce and key, and verification codes.
        "pw", "old_pw", "passwordhash", "nonce", "key", "code", "hash_code"};
    // Only the given key is lowered, so entries must be written in lower case. The whole key has
    // to match: Token does, token_count does not.
    return std::any_of(kKeys.begin(), kKeys.end(), [&](std::string_view sensitive) {
        return key.size() == sensitive.size() &&
               std::equal(key.begin(), key.end(), sensitive.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
}

// copied marks how much of the input is already in out. In user=ann&token=abc&x=1 the second
// equals sign is at 14 and the value spans 15 to 18, so the text up to 15 is copied, the mask
// added, and the rest taken from 18.
std::string redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if ((c == '=' || c == ':') && isSensitiveKey(keyBefore(text, i))) {
            if (const auto value = valueAfter(text, i)) {
                out.append(text.substr(copied, value->begin - copied));
                out.append(kMask);
                copied = value->end;
                // Jumping to the end of the value keeps separators inside it, as in token=a:b,
                // from being read as new keys.
                i = std::max(value->end, i + 1);
                continue;
            }
        }
        ++i;
    }
    out.append(text.substr(std::min(copied, text.size())));
    return out;
}

// Builds a masked copy and leaves the input as it was. Unlike in text, a sensitive member is
// replaced whole even if it is a number, object or array; null stays null.
nlohmann::json redactJson(const nlohmann::json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, item] : value.items())
            out[key] = isSensitiveKey(key) && !item.is_null() ? nlohmann::json(std::string(kMask)) : redactJson(item);
        return out;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : value)
            out.push_back(redactJson(item));
        return out;
    }
    // A string may itself hold a query or quoted JSON, so it is scanned as text.
    if (value.is_string())
        return redact(value.get_ref<const std::string&>());
    return value;
}

} // namespace platform::log
