/*
 * Streams a web address into a memory buffer through libcurl, so a demuxer can read and seek in it
 * like a file. One easy handle at a time runs inside a multi handle, and it moves only while open,
 * read or pump call drive, or when a drained buffer resumes it. libcurl then calls onHeader and
 * onBody, which judge the reply and append its bytes to buffer_, and read takes them out again. A
 * full buffer pauses the transfer, and a seek outside the buffered bytes replaces it. The handles
 * and the buffer have no lock, so these calls belong on one thread; other threads see only the
 * atomics.
 */
#include "HttpByteSource.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

extern "C" {
#include <libavutil/error.h>
}

namespace platform {

namespace {

// A steady clock keeps stall times right when the wall clock is changed; only differences between
// two values mean anything.
double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The result points into the caller's bytes and must not outlive them.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<int64_t> parseCount(std::string_view text) {
    // Eighteen digits always fit in int64_t, so the loop below cannot overflow. A total of "*"
    // fails the digit test and counts as unknown.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The texts a person sees when a web item fails, after the phone's URL errors.
std::string describe(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return "The request timed out.";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return "unsupported URL";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "A server with the specified hostname could not be found.";
    case CURLE_COULDNT_CONNECT:
        return "Could not connect to the server.";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return "The network connection was lost.";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many HTTP redirects";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The certificate for this server is invalid.";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case CURLE_FILESIZE_EXCEEDED:
        return "The media file is too large.";
    default:
        return curl_easy_strerror(code);
    }
}

constexpr double kPollSlice = 0.05; // seconds; how soon an abort is noticed

} // namespace

HttpByteSource::HttpByteSource(std::string url, Config config, std::shared_ptr<std::atomic<bool>> abort)
    : url_(std::move(url)), config_(std::move(config)), abort_(std::move(abort)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // With a flag of its own in place of a null one, the loops below can load it without a test.
    if (!abort_)
        abort_ = std::make_shared<std::atomic<bool>>(false);
    multi_ = curl_multi_init();
}

HttpByteSource::~HttpByteSource() {
    // The easy handle has to leave the multi handle before that is freed.
    stopTransfer();
    if (multi_)
        curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Keeps the first reason, since a later one is usually a consequence of it. The false result lets
// callers write "return fail(...)".
bool HttpByteSource::fail(std::string reason) {
    if (reason_.empty())
        reason_ = std::move(reason);
    stopTransfer();
    return false;
}

// Can be called repeatedly, as easy_ is null after the first time. buffer_ and done_ are left
// alone, so bytes already received stay readable.
void HttpByteSource::stopTransfer() {
    if (easy_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy_));
        curl_easy_cleanup(static_cast<CURL*>(easy_));
        easy_ = nullptr;
    }
    running_ = false;
    paused_ = false;
}

bool HttpByteSource::startTransfer(int64_t offset) {
    stopTransfer();
    if (!multi_)
        return fail("The media could not be read.");
    CURL* easy = curl_easy_init();
    if (!easy)
        return fail("The media could not be read.");
    // Stored at once so that fail() frees the handle if a later step goes wrong.
    easy_ = easy;
    buffer_.clear();
    readIndex_ = 0;
    position_ = offset;
    // position_ moves on with every read, while this stays at the start of the request, which
    // onBody needs to place the reply.
    requestOffset_ = offset;
    skip_ = 0;
    done_ = false;
    doneResult_ = 0;
    headerChecked_ = false;
    contentRangeSeen_ = false;
    contentRangeTotal_ = -1;
    acceptRanges_ = false;
    // Can move backwards here, when a seek goes to an earlier offset.
    receivedEnd_.store(offset);

    curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
    config_.policy.apply(easy, url_);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // At least 1 ms, because libcurl takes 0 as its own default timeout. The default 15 seconds
    // becomes 15000.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     std::max(1L, static_cast<long>(config_.connectTimeoutSeconds * 1000.0)));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpByteSource::writeCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpByteSource::headerCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (offset > 0) {
        // Offset 1000 gives "1000-", from that byte to the end. libcurl copies the string, so the
        // local may go out of scope.
        const std::string range = std::to_string(offset) + "-";
        curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    }
    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK)
        return fail("The media could not be read.");
    running_ = true;
    // From here only body bytes or a resume renew this time, so the stall limit also covers
    // connecting and waiting for headers.
    lastActivity_ = steadyNow();
    return true;
}

size_t HttpByteSource::headerCallback(char* data, size_t size, size_t count, void* self) {
    static_cast<HttpByteSource*>(self)->onHeader(std::string_view(data, size * count));
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

void HttpByteSource::onHeader(std::string_view line) {
    line = trim(line);
    // Each response of a redirect chain starts again.
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        contentRangeSeen_ = false;
        contentRangeTotal_ = -1;
        acceptRanges_ = false;
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const auto name = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (equalsNoCase(name, "Accept-Ranges")) {
        acceptRanges_ = equalsNoCase(value, "bytes");
    } else if (equalsNoCase(name, "Content-Range")) {
        // "bytes first-last/total"
        contentRangeSeen_ = true;
        if (auto slash = value.rfind('/'); slash != std::string_view::npos)
            if (auto total = parseCount(value.substr(slash + 1)))
                contentRangeTotal_ = *total;
    }
}

size_t HttpByteSource::writeCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpByteSource*>(self)->onBody(data, size * count);
}

// Takes one chunk from libcurl. Returning the full length accepts it, and 0 ends the transfer with
// a write error. Failures set reason_ directly, because fail() would free the handle inside its
// own callback.
size_t HttpByteSource::onBody(const char* data, size_t length) {
    CURL* easy = static_cast<CURL*>(easy_);
    if (!headerChecked_) {
        headerChecked_ = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299) {
            reason_ = "The server answered with status " + std::to_string(status) + ".";
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // For a request from 500 whose range has no total, a content length of 500 gives 500 + 500
        // = 1000.
        if (status == 206 && contentRangeSeen_) {
            rangesSupported_ = true;
            total_ = contentRangeTotal_ > 0 ? contentRangeTotal_ : (length >= 0 ? requestOffset_ + length : -1);
        } else {
            // The whole body: a range asked for was ignored, so what comes before it is dropped.
            skip_ = requestOffset_;
            if (requestOffset_ == 0)
                rangesSupported_ = acceptRanges_;
            total_ = length >= 0 ? static_cast<int64_t>(length) : -1;
        }
        // An unknown total of -1 passes here; the check on end below then stops the body once it
        // grows past the limit.
        if (config_.policy.maxBytes > 0 && total_ > config_.policy.maxBytes) {
            reason_ = "The media file is too large.";
            return 0;
        }
        totalAtomic_.store(total_);
    }
    // Set before the skipping, so a long run of dropped bytes does not count as a stall.
    lastActivity_ = steadyNow();
    size_t used = 0;
    if (skip_ > 0) {
        // With 1000 to skip and chunks of 400, two are dropped whole, then 200 bytes of the third
        // are dropped and 200 kept. That third chunk must not be paused: libcurl would deliver all
        // of it again, with skip_ already at 0.
        used = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(length)));
        skip_ -= static_cast<int64_t>(used);
        if (used == length)
            return length;
    }
    // Read-ahead is full: libcurl keeps this data and gives it again once resumed.
    if (used == 0 && static_cast<int64_t>(buffer_.size() - readIndex_) >= config_.readAheadBytes) {
        paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Absolute offset after this chunk: position 1000 with 300 bytes unread and 200 new ones gives
    // 1500.
    const int64_t end =
        position_ + static_cast<int64_t>(buffer_.size() - readIndex_) + static_cast<int64_t>(length - used);
    if (config_.policy.maxBytes > 0 && end > config_.policy.maxBytes) {
        reason_ = "The media file is too large.";
        return 0;
    }
    buffer_.append(data + used, length - used);
    receivedEnd_.store(end);
    return length;
}

bool HttpByteSource::drive(double seconds) {
    if (!running_)
        return false;
    CURLM* multi = static_cast<CURLM*>(multi_);
    int stillRunning = 0;
    // The callbacks run inside this call, so buffer_, paused_ and reason_ may have changed when it
    // returns.
    curl_multi_perform(multi, &stillRunning);
    int queued = 0;
    // The multi handle holds a single transfer, so a DONE message can only be about the current
    // one.
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            done_ = true;
            doneResult_ = message->data.result;
        }
    }
    if (done_) {
        running_ = false;
        return false;
    }
    // Returns early when the socket has something to do. The 1 ms minimum keeps a tiny remainder
    // from becoming a zero wait.
    if (!paused_)
        curl_multi_poll(multi, nullptr, 0, std::max(1, static_cast<int>(seconds * 1000.0)), nullptr);
    return true;
}

void HttpByteSource::resumeIfDrained() {
    // Resuming only below half avoids switching on and off at each read: with the default 4 MiB,
    // reading restarts under 2 MiB.
    if (paused_ && static_cast<int64_t>(buffer_.size() - readIndex_) < config_.readAheadBytes / 2) {
        // Cleared first, because curl_easy_pause may call onBody at once, and that may set it
        // again. The fresh activity time keeps the pause from counting as a stall.
        paused_ = false;
        lastActivity_ = steadyNow();
        curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_CONT);
    }
}

bool HttpByteSource::open() {
    if (!startTransfer(0))
        return false;
    uint8_t probe = 0;
    // Waits for the reply: its status and first bytes, or its failure.
    while (buffer_.size() == readIndex_) {
        if (abort_->load())
            return fail("cancelled");
        if (!drive(kPollSlice))
            break;
        if (steadyNow() - lastActivity_ > config_.stallTimeoutSeconds)
            return fail("The request timed out.");
    }
    (void)probe;
    // A short file may arrive and end in the same round; its bytes are in the buffer then, and
    // open succeeds.
    if (buffer_.size() == readIndex_ && done_) {
        // Comes before the libcurl code, which would only tell of a write error when onBody
        // refused the reply.
        if (!reason_.empty())
            return fail(reason_);
        if (doneResult_ != CURLE_OK)
            return fail(describe(static_cast<CURLcode>(doneResult_)));
        // A reply without a body never reaches onBody, so its status is checked here.
        long status = 0;
        curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status > 299)
            return fail("The server answered with status " + std::to_string(status) + ".");
        return fail("The media file is empty.");
    }
    return true;
}

// Returns what is buffered, up to size, and waits only when nothing is. Errors and abort are
// therefore noticed only after the buffered bytes have been handed out.
int HttpByteSource::read(uint8_t* buffer, int size) {
    if (size <= 0)
        return 0;
    while (buffer_.size() == readIndex_) {
        if (!reason_.empty() && !running_)
            return AVERROR(EIO);
        // Leaves the transfer and reason_ as they are, so an abort is not recorded as a failure.
        if (abort_->load())
            return AVERROR_EXIT;
        if (!running_) {
            if (!done_)
                return AVERROR_EOF;
            if (!reason_.empty() || doneResult_ != CURLE_OK) {
                fail(reason_.empty() ? describe(static_cast<CURLcode>(doneResult_)) : reason_);
                return AVERROR(EIO);
            }
            // A body shorter than its announced length is a lost connection, not an end.
            if (total_ > 0 && position_ < total_) {
                fail("The network connection was lost.");
                return AVERROR(EIO);
            }
            return AVERROR_EOF;
        }
        waiting_.store(true);
        drive(kPollSlice);
        waiting_.store(false);
        if (buffer_.size() == readIndex_ && running_ && !paused_ &&
            steadyNow() - lastActivity_ > config_.stallTimeoutSeconds) {
            fail("The request timed out.");
            return AVERROR(ETIMEDOUT);
        }
    }
    const size_t available = buffer_.size() - readIndex_;
    const size_t n = std::min(available, static_cast<size_t>(size));
    std::memcpy(buffer, buffer_.data() + readIndex_, n);
    readIndex_ += n;
    position_ += static_cast<int64_t>(n);
    // Drops read bytes only when they exceed 1 MiB and outnumber the unread ones, so each erase
    // moves less than it frees: 3 MiB read of 4 moves 1 MiB.
    if (readIndex_ > (1u << 20) && readIndex_ * 2 > buffer_.size()) {
        buffer_.erase(0, readIndex_);
        readIndex_ = 0;
    }
    // Comes after the index and position are updated, since resuming may append to buffer_ through
    // onBody.
    resumeIfDrained();
    return static_cast<int>(n);
}

int64_t HttpByteSource::seek(int64_t offset) {
    // While the total is unknown, the upper bound cannot be checked and any offset from 0 up is
    // let through.
    if (offset < 0 || (total_ >= 0 && offset > total_))
        return -1;
    if (offset == position_)
        return offset;
    // Within what has arrived and not been dropped: no new request.
    const int64_t bufferedEnd = position_ + static_cast<int64_t>(buffer_.size() - readIndex_);
    // At position 1000 with 300 bytes unread, offsets up to 1300 are served in place. A step back
    // always needs a new request, even if the bytes are still in buffer_.
    if (offset > position_ && offset <= bufferedEnd) {
        readIndex_ += static_cast<size_t>(offset - position_);
        position_ = offset;
        resumeIfDrained();
        return offset;
    }
    // After a failure no new request is made, though seeks within the buffer still work.
    if (!reason_.empty())
        return -1;
    // Only starts the request; whether the server accepts the offset shows in a later read.
    if (!startTransfer(offset))
        return -1;
    return offset;
}

void HttpByteSource::pump(double seconds) {
    const double until = steadyNow() + seconds;
    // Stops early once the read-ahead is full, as only a read or a seek can resume the transfer.
    while (running_ && !paused_ && !abort_->load()) {
        const double left = until - steadyNow();
        if (left <= 0)
            break;
        // Short slices let an abort end a long pump soon.
        drive(std::min(left, kPollSlice));
    }
}

} // namespace platform
