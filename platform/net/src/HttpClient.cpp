/*
 * Runs HTTP requests through libcurl on one background thread and hands progress and results back
 * on the main run loop. Starting a task puts it in a locked queue and wakes the thread, which
 * builds a transfer for it, drives the running transfers together and posts the response when one
 * ends. A task's atomic state leaves Pending once, for Cancelled or Finished, and whoever makes
 * that change also counts the request as ended. The transfer table belongs to the I/O thread,
 * while the queues and the CA file are shared under the engine's mutex.
 */
#include "platform/net/HttpClient.h"

#include "platform/HttpActivity.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/x509.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace platform {

namespace {

// Compares byte by byte with tolower; the casts to unsigned char matter because tolower is
// undefined for negative values, which a plain char above 127 may have.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The result is a view into the argument, so the text behind it must outlive it. Line ends are cut
// at the back only, where a raw header line carries them.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Several libcurl results fold into one code, so makeError also keeps the raw number.
// CURLE_WRITE_ERROR is what onBody causes by refusing bytes; finish sorts out the over-cap case
// before asking here, which leaves file trouble.
HttpErrorCode codeForCurl(CURLcode result) {
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorCode::TimedOut;
    case CURLE_URL_MALFORMAT:
        return HttpErrorCode::BadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpErrorCode::UnsupportedUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorCode::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return HttpErrorCode::CannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return HttpErrorCode::NetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpErrorCode::TooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpErrorCode::BadServerResponse;
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpErrorCode::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return HttpErrorCode::SecureConnectionFailed;
    case CURLE_READ_ERROR:
        return HttpErrorCode::FileDoesNotExist;
    case CURLE_WRITE_ERROR:
        return HttpErrorCode::CannotWriteToFile;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpErrorCode::Cancelled;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpErrorCode::DataLengthExceedsMaximum;
    default:
        return HttpErrorCode::Unknown;
    }
}

// Leaves reason and bodyCutShort at their defaults; finish fills them in for failures that libcurl
// reported.
HttpError makeError(HttpErrorCode code, std::string message, int curlCode = 0, int systemError = 0) {
    HttpError e;
    e.code = code;
    e.curlCode = curlCode;
    e.systemError = systemError;
    e.message = std::move(message);
    return e;
}

// Each engine calls this, but the global set-up must run once per process and before any other
// libcurl call; call_once also makes a second caller wait until the first is through.
void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// ---- headers, parts, requests, responses

void HttpHeaders::add(std::string name, std::string value) {
    entries_.emplace_back(std::move(name), std::move(value));
}

// The new entry goes to the end of the list, so a replaced header loses its old place in the
// order.
void HttpHeaders::set(std::string name, std::string value) {
    std::erase_if(entries_, [&](const auto& e) { return equalsIgnoringCase(e.first, name); });
    add(std::move(name), std::move(value));
}

// Searches from the back so that the latest entry wins: after add("A", "1") and add("a", "2"),
// get("A") gives "2".
std::optional<std::string> HttpHeaders::get(std::string_view name) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (equalsIgnoringCase(it->first, name))
            return it->second;
    return std::nullopt;
}

// With fileName and filePath left empty, begin sends the part from data and gives it no file name.
MultipartPart MultipartPart::field(std::string name, std::string value) {
    MultipartPart p;
    p.name = std::move(name);
    p.data = std::move(value);
    return p;
}

MultipartPart MultipartPart::bytes(std::string name, std::string fileName, std::string mimeType, std::string data) {
    MultipartPart p;
    p.name = std::move(name);
    p.fileName = std::move(fileName);
    p.mimeType = std::move(mimeType);
    p.data = std::move(data);
    return p;
}

// A filePath that is not empty is what makes begin read the part from disk, and what makes start()
// test that the file opens.
MultipartPart MultipartPart::file(std::string name, std::string fileName, std::string mimeType,
                                  std::filesystem::path path) {
    MultipartPart p;
    p.name = std::move(name);
    p.fileName = std::move(fileName);
    p.mimeType = std::move(mimeType);
    p.filePath = std::move(path);
    return p;
}

HttpRequest HttpRequest::get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

HttpRequest HttpRequest::post(std::string url, std::string body, std::string contentType) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

HttpRequest HttpRequest::upload(std::string url, std::vector<MultipartPart> parts) {
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::move(url);
    r.multipart = std::move(parts);
    return r;
}

HttpRequest HttpRequest::download(std::string url, std::filesystem::path path) {
    HttpRequest r;
    r.url = std::move(url);
    r.downloadPath = std::move(path);
    return r;
}

// For "Text/HTML; charset=utf-8" the cut at the semicolon leaves "Text/HTML" and the result is
// "text/html". Without a semicolon find gives npos and the whole value is kept.
std::string HttpResponse::mimeType() const {
    auto value = headers.get("Content-Type");
    if (!value)
        return {};
    std::string_view v = *value;
    v = trimmed(v.substr(0, v.find(';')));
    std::string out(v);
    for (auto& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<int64_t> HttpResponse::contentLength() const {
    auto value = headers.get("Content-Length");
    if (!value)
        return std::nullopt;
    auto v = trimmed(*value);
    // Eighteen digits reach at most 999,999,999,999,999,999, which fits in int64_t, so the loop
    // below cannot overflow.
    if (v.empty() || v.size() > 18)
        return std::nullopt;
    int64_t n = 0;
    for (char c : v) {
        // Signs and inner blanks are refused too. "120" builds up as 1, 12, 120, while "+120"
        // gives nothing.
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// ---- the I/O thread

struct HttpTransfer {
    // Keeps the request alive as well: libcurl reads a POST body straight from the task's request
    // without copying it.
    std::shared_ptr<HttpTask> task;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* headerList = nullptr;
    // libcurl writes here while the easy handle lives, so the transfer must stay at one address;
    // it is held by unique_ptr and never moved itself.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    HttpProgress lastReported;

    // Download to a file: decided at the first body bytes, from the final reply's status.
    bool bodyDecided = false;
    bool bodyToFile = false;
    std::FILE* file = nullptr;
    std::filesystem::path tmpPath;
    int fileErrno = 0;
    // The body passed its cap: the transfer was stopped.
    bool overCap = false;
    // Some of the reply (a header line or body bytes) arrived: the server has read the request.
    bool replyStarted = false;
    // This is the second attempt, on a fresh connection; there is no third.
    bool retried = false;
    // The trust anchors the first attempt used; a retry keeps them.
    std::filesystem::path caFile;

    // A file still open here belongs to a download that was not put in place, so its temporary
    // file goes too. The easy handle is freed first because it refers to the mime parts and the
    // header list until then.
    ~HttpTransfer() {
        if (file) {
            std::fclose(file);
            std::error_code ec;
            std::filesystem::remove(tmpPath, ec);
        }
        if (easy)
            curl_easy_cleanup(easy);
        if (mime)
            curl_mime_free(mime);
        if (headerList)
            curl_slist_free_all(headerList);
    }

    // Runs on the I/O thread. The slot holds only the newest counts and a delivery is posted only
    // when none is waiting: three reports before the main loop turns give one call with the third
    // one's numbers.
    void reportProgress(const HttpProgress& p) {
        if (!task->wantsProgress_ || p == lastReported || task->isCancelled())
            return;
        lastReported = p;
        bool post = false;
        {
            std::lock_guard lock(task->progressMutex_);
            task->pendingProgress_ = p;
            post = !task->progressQueued_;
            task->progressQueued_ = true;
        }
        if (post)
            RunLoop::main().post([t = task] { t->deliverProgress(); });
    }

    bool openDownloadFile() {
        tmpPath = task->request().downloadPath;
        // Added after the full name, so "a.zip" becomes "a.zip.tmp" in the same directory, which
        // lets the later rename stay within one file system.
        tmpPath += ".tmp";
        std::error_code ec;
        // An error from making the directories is not looked at here; if the directory is still
        // absent, fopen fails and its errno is the one reported.
        if (tmpPath.has_parent_path())
            std::filesystem::create_directories(tmpPath.parent_path(), ec);
        file = std::fopen(tmpPath.c_str(), "wb");
        if (!file)
            fileErrno = errno;
        return file != nullptr;
    }

    // libcurl calls this once per header line. The data has no terminating null, hence the view
    // with a length, and any answer other than n would abort the transfer.
    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        size_t n = size * count;
        t->replyStarted = true;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            // A new reply (interim 1xx or a redirect's target): its headers replace the earlier ones.
            t->response.headers.clear();
            return n;
        }
        auto colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0)
            t->response.headers.add(std::string(trimmed(line.substr(0, colon))),
                                    std::string(trimmed(line.substr(colon + 1))));
        return n;
    }

    // Answering less than n makes libcurl stop with CURLE_WRITE_ERROR; overCap and fileErrno tell
    // finish which refusal it was. A reply without a body never gets here, which is why
    // placeDownload can open the file as well.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<HttpTransfer*>(user);
        size_t n = size * count;
        t->replyStarted = true;
        if (!t->bodyDecided) {
            t->bodyDecided = true;
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            t->bodyToFile = !t->task->request().downloadPath.empty() && status >= 200 && status < 300;
            if (t->bodyToFile && !t->openDownloadFile())
                return 0;
        }
        const int64_t cap = t->bodyToFile ? t->task->maxDownloadBytes_ : t->task->maxReplyBytes_;
        // Subtracting from the cap avoids overflow in the sum. With a cap of 100 and 90 bytes
        // held, 10 more pass (90 > 90 is false) and 11 are refused whole (90 > 89).
        if (t->response.bodyLength > cap - static_cast<int64_t>(n)) {
            t->overCap = true;
            return 0;
        }
        if (t->bodyToFile) {
            if (std::fwrite(data, 1, n, t->file) != n) {
                t->fileErrno = errno;
                return 0;
            }
        } else {
            t->response.body.append(data, n);
        }
        t->response.bodyLength += static_cast<int64_t>(n);
        return n;
    }

    // A non-zero answer aborts the transfer, so a cancelled task can stop here even before the
    // engine takes it from the cancel queue. libcurl gives download counts first, HttpProgress
    // wants the sent ones first.
    static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
        auto* t = static_cast<HttpTransfer*>(user);
        if (t->task->isCancelled())
            return 1;
        t->reportProgress({ulNow, ulTotal, dlNow, dlTotal});
        return 0;
    }
};

// Owns the I/O thread and the libcurl multi handle. The public methods are called from other
// threads and only leave work under the mutex; the private ones run on the I/O thread.
struct HttpEngine {
    HttpEngine() {
        ensureCurlInitialised();
        multi_ = curl_multi_init();
        // Started in the body, when all members are initialised and multi_ is set, because run()
        // uses them at once.
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "http-io");
            run();
        });
    }

    // The thread must be joined before transfers_ is touched from here. Handles are then taken out
    // of the multi handle and freed before the multi handle itself is cleaned up.
    ~HttpEngine() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        for (auto& [task, transfer] : transfers_) {
            curl_multi_remove_handle(multi_, transfer->easy);
            dropped(*transfer->task);
        }
        for (const auto& task : toStart_)
            dropped(*task);
        transfers_.clear();
        curl_multi_cleanup(multi_);
    }

    // A request this engine drops never completes: it has ended all the same for whoever counts requests.
    static void dropped(HttpTask& task) {
        // The exchange succeeds only from Pending, so a task that was cancelled earlier is not
        // counted as ended twice, and its destructor will not count it again.
        auto expected = HttpTask::State::Pending;
        if (task.state_.compare_exchange_strong(expected, HttpTask::State::Cancelled))
            HttpActivity::ended(task.request_.url);
    }

    void setCaFile(std::filesystem::path path) {
        std::lock_guard lock(mutex_);
        caFile_ = std::move(path);
    }
    std::filesystem::path caFile() const {
        std::lock_guard lock(mutex_);
        return caFile_;
    }

    // The wake-up ends the wait in curl_multi_poll; without it a new request could sit for up to a
    // second.
    void add(std::shared_ptr<HttpTask> task) {
        {
            std::lock_guard lock(mutex_);
            toStart_.push_back(std::move(task));
        }
        curl_multi_wakeup(multi_);
    }

    // Holding the task by shared_ptr keeps its address from being reused before drop looks it up,
    // since the address is the key in transfers_.
    void cancel(std::shared_ptr<HttpTask> task) {
        {
            std::lock_guard lock(mutex_);
            toCancel_.push_back(std::move(task));
        }
        curl_multi_wakeup(multi_);
    }

private:
    // Each round empties the queues under the lock, then works without it, so callers on the main
    // loop never wait for network work. The CA file is copied in the same step, and the transfers
    // begun in this round use that copy.
    void run() {
        for (;;) {
            std::vector<std::shared_ptr<HttpTask>> starts;
            std::vector<std::shared_ptr<HttpTask>> cancels;
            std::filesystem::path caFile;
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return;
                starts.swap(toStart_);
                cancels.swap(toCancel_);
                caFile = caFile_;
            }
            for (auto& task : cancels)
                drop(task.get());
            // A task cancelled while queued has no transfer yet, so drop found nothing and this
            // test keeps it from starting. One cancelled after the test is dropped in the next
            // round.
            for (auto& task : starts)
                if (!task->isCancelled())
                    begin(std::move(task), caFile);

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            // finish gets the handle and the result by value, because removing the handle from the
            // multi handle invalidates msg.
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
                if (msg->msg == CURLMSG_DONE)
                    finish(msg->easy_handle, msg->data.result);
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    // Finding nothing is normal: the transfer has ended already or never began. Erasing it
    // destroys the transfer, which also removes a half-written download.
    void drop(const HttpTask* task) {
        auto it = transfers_.find(task);
        if (it == transfers_.end())
            return;
        curl_multi_remove_handle(multi_, it->second->easy);
        transfers_.erase(it);
    }

    // A retry goes out on a fresh connection within what is left of the request's time-out.
    void begin(std::shared_ptr<HttpTask> task, const std::filesystem::path& caFile, bool retry = false,
               double timeoutSeconds = -1) {
        // Allocated on the heap because libcurl keeps the raw pointer for its callbacks; moving
        // the unique_ptr into transfers_ later does not change that address.
        auto t = std::make_unique<HttpTransfer>();
        t->task = std::move(task);
        t->retried = retry;
        t->caFile = caFile;
        const HttpRequest& r = t->task->request();
        CURL* e = curl_easy_init();
        t->easy = e;
        if (!e) {
            complete(*t, makeError(HttpErrorCode::Unknown, "cannot make a transfer"));
            return;
        }
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        // Keeps libcurl from using signals, which are process-wide and unsuitable for a transfer
        // on a side thread.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        CurlTransferPolicy policy;
        policy.allowPlainHttp = t->task->allowPlainRedirect_;
        policy.caFile = caFile;
        // When the length is announced it is not settled whether the body goes to the file or to
        // memory, so the larger cap applies. With the defaults a 40 MiB error reply to a download
        // passes here, and onBody stops it at 32 MiB.
        policy.maxBytes = r.downloadPath.empty() ? t->task->maxReplyBytes_
                                                 : std::max(t->task->maxReplyBytes_, t->task->maxDownloadBytes_);
        // The default of -1 selects the request's own time-out; 0 from a retry is a real value and
        // means no limit.
        policy.timeoutSeconds = timeoutSeconds >= 0 ? timeoutSeconds : r.timeoutSeconds;
        policy.apply(e, r.url);
        if (retry)
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        // Switched on even when nobody wants progress, since onProgress also notices cancellation.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());

        // A copy, because a content type may be added while the task's request must stay as it was
        // for a retry.
        HttpHeaders headers = r.headers;
        if (r.method == HttpMethod::Post) {
            if (!r.multipart.empty()) {
                t->mime = curl_mime_init(e);
                for (const auto& part : r.multipart) {
                    curl_mimepart* m = curl_mime_addpart(t->mime);
                    curl_mime_name(m, part.name.c_str());
                    // A file is read while it is being sent; bytes are copied with their length,
                    // so embedded nulls survive.
                    if (!part.filePath.empty())
                        curl_mime_filedata(m, part.filePath.c_str());
                    else
                        curl_mime_data(m, part.data.data(), part.data.size());
                    // Must follow curl_mime_filedata, which sets the part's file name from the
                    // path; this call replaces it with the one requested.
                    if (!part.fileName.empty())
                        curl_mime_filename(m, part.fileName.c_str());
                    if (!part.mimeType.empty())
                        curl_mime_type(m, part.mimeType.c_str());
                }
                curl_easy_setopt(e, CURLOPT_MIMEPOST, t->mime);
            } else {
                curl_easy_setopt(e, CURLOPT_POST, 1L);
                // The explicit size lets a body with null bytes go out whole; otherwise libcurl
                // would measure it with strlen.
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
                // A Content-Type among the request's headers wins over contentType.
                if (!r.contentType.empty() && !headers.has("Content-Type"))
                    headers.set("Content-Type", r.contentType);
            }
        } else {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        }
        for (const auto& [name, value] : headers.all()) {
            // "Name;" is curl's form of a header sent empty; "Name:" with nothing would remove it.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            // libcurl copies the line into the list, so the local string may go, but the list
            // itself is not copied and must live as long as the easy handle.
            t->headerList = curl_slist_append(t->headerList, line.c_str());
        }
        // Waiting for "100 Continue" only costs a round trip with the servers we talk to.
        t->headerList = curl_slist_append(t->headerList, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

        if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
            complete(*t, makeError(HttpErrorCode::Unknown, "cannot start the transfer"));
            return;
        }
        // Read before t is moved from. A task has at most one entry: start() queues it once, and
        // finish erases the old entry before a retry adds a new one.
        const HttpTask* key = t->task.get();
        transfers_.emplace(key, std::move(t));
    }

    // Takes the transfer out of the table, then either sends it once more or turns libcurl's
    // result into a response. The easy handle lives as long as t, so what is asked of it must be
    // read before t goes.
    void finish(CURL* easy, CURLcode result) {
        HttpTransfer* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        curl_multi_remove_handle(multi_, easy);
        auto it = transfers_.find(raw->task.get());
        std::unique_ptr<HttpTransfer> t = std::move(it->second);
        transfers_.erase(it);

        if (auto remaining = retryTimeout(easy, result, *t)) {
            // Both are copied out first because they live in the transfer that reset() destroys;
            // easy is invalid from then on.
            auto task = t->task;
            auto caFile = t->caFile;
            t.reset();
            begin(std::move(task), caFile, true, *remaining);
            return;
        }

        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t->response.status);
        char* effective = nullptr;
        // The text belongs to the easy handle, so it is copied into the response.
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
            t->response.url = effective;
        curl_off_t sent = 0, toSend = 0, received = 0, toReceive = 0;
        curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &toSend);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &toReceive);
        // libcurl reports an unknown total as -1, which HttpProgress expresses as 0.
        HttpProgress last{sent, std::max<curl_off_t>(0, toSend), received, std::max<curl_off_t>(0, toReceive)};

        std::optional<HttpError> error;
        // Tested first because a body stopped by onBody arrives as CURLE_WRITE_ERROR and would
        // otherwise be reported as a file that cannot be written.
        if (t->overCap || result == CURLE_FILESIZE_EXCEEDED) {
            error = makeError(HttpErrorCode::DataLengthExceedsMaximum, "the reply is larger than allowed", result);
        } else if (result == CURLE_UNSUPPORTED_PROTOCOL && t->response.status >= 300 && t->response.status < 400) {
            // A 3xx status shows that a server answered and its target was refused; the same
            // result without such a status concerns the request's own address and takes the
            // general branch.
            error = makeError(HttpErrorCode::UnsupportedUrl, "a redirect to a plain or unknown address was refused",
                              result);
        } else if (result != CURLE_OK) {
            std::string message = curl_easy_strerror(result);
            if (t->errorBuffer[0])
                message += std::string(": ") + t->errorBuffer;
            int systemError = (result == CURLE_WRITE_ERROR) ? t->fileErrno : 0;
            error = makeError(codeForCurl(result), std::move(message), result, systemError);
            error->reason = failureReason(easy, result, t->errorBuffer);
            // CURLE_PARTIAL_FILE shares the NetworkConnectionLost code with other failures, so
            // this flag is what sets it apart.
            error->bodyCutShort = result == CURLE_PARTIAL_FILE;
        } else {
            // A finished transfer can still fail here. The final counts are reported only once the
            // file is in place, and before the completion is posted.
            error = placeDownload(*t);
            if (!error)
                t->reportProgress(last);
        }
        complete(*t, std::move(error));
    }

    // A kept-alive connection the server closed meanwhile (idle connections are closed after a second or so)
    // fails the request sent on it before any reply: the server never read it, so it goes out once more on a
    // fresh connection, POST included. Every body here is in memory or read again from its file. Never after
    // any reply byte (the server may have acted on it), never after a fresh connection failed, never twice.
    // Answers the time-out the retry gets (0: none), or nothing when the failure stands.
    static std::optional<double> retryTimeout(CURL* easy, CURLcode result, const HttpTransfer& t) {
        if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING)
            return std::nullopt;
        if (t.retried || t.replyStarted || t.overCap || t.task->isCancelled())
            return std::nullopt;
        // Starts at -1 so that a failed query does not pass for 0, the value that means a reused
        // connection.
        long connects = -1, status = 0, headerBytes = 0;
        curl_off_t received = 0;
        curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
        // No new connection was made for it: it went out on a reused one.
        if (connects != 0 || status != 0 || headerBytes != 0 || received != 0)
            return std::nullopt;
        const double timeout = t.task->request().timeoutSeconds;
        // An answer of 0 is still an answer: the retry goes ahead without a limit, as the request
        // asked.
        if (timeout <= 0)
            return 0.0;
        curl_off_t elapsed = 0;
        curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &elapsed);
        // The elapsed time is in microseconds: with a 60 second limit and 1,500,000 elapsed, the
        // retry gets 58.5 seconds.
        const double remaining = timeout - static_cast<double>(elapsed) / 1e6;
        // Too little left to connect again: the failure stands rather than a time-out that hides it.
        if (remaining < 0.001)
            return std::nullopt;
        return remaining;
    }

    // What the log should say about a failure beyond its code: for certificates, the check's verdict.
    static std::string failureReason(CURL* easy, CURLcode result, const char* details) {
        if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CONNECT_ERROR) {
            // libcurl checks the host name itself and then reports no particular verdict.
            std::string_view text(details);
            long verify = X509_V_OK;
            curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
            if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH ||
                text.find("subject name") != std::string_view::npos || text.find("host name") != std::string_view::npos)
                return "certificate does not match the host name";
            // An unspecified verdict says nothing useful, so it falls through to libcurl's own
            // text below.
            if (verify != X509_V_OK && verify != X509_V_ERR_UNSPECIFIED)
                return X509_verify_cert_error_string(verify);
        }
        return details[0] ? std::string(details) : std::string(curl_easy_strerror(result));
    }

    // Moves a finished download into place; an empty 2xx body still makes an (empty) file.
    static std::optional<HttpError> placeDownload(HttpTransfer& t) {
        const auto& target = t.task->request().downloadPath;
        long status = t.response.status;
        if (target.empty() || status < 200 || status >= 300)
            return std::nullopt;
        // No open file at this point means that no body bytes came.
        if (!t.file && !t.openDownloadFile())
            return makeError(HttpErrorCode::CannotWriteToFile, std::strerror(t.fileErrno), 0, t.fileErrno);
        // The order matters: fflush hands the stdio buffer to the system and fsync sends it to the
        // disk, both before the rename, so the final name does not appear ahead of its contents.
        bool written = std::fflush(t.file) == 0 && ::fsync(::fileno(t.file)) == 0;
        // Saved at once, as fclose may change errno.
        int err = written ? 0 : errno;
        std::fclose(t.file);
        // Tells the destructor that there is nothing left to close or remove.
        t.file = nullptr;
        std::error_code ec;
        if (written)
            std::filesystem::rename(t.tmpPath, target, ec);
        if (!written || ec) {
            // Taken before the removal, which overwrites ec.
            int code = written ? ec.value() : err;
            std::filesystem::remove(t.tmpPath, ec);
            return makeError(HttpErrorCode::CannotWriteToFile, std::strerror(code), 0, code);
        }
        return std::nullopt;
    }

    // Moves the response out, so the transfer's copy must not be used afterwards. The posted
    // function holds the task until the main loop has run it; if the task was cancelled meanwhile,
    // deliverCompletion does nothing.
    static void complete(HttpTransfer& t, std::optional<HttpError> error) {
        t.response.error = std::move(error);
        RunLoop::main().post([task = t.task, response = std::move(t.response)]() mutable {
            task->deliverCompletion(std::move(response));
        });
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    // Guards stopping_, both queues and caFile_; mutable so that the const caFile() can lock it.
    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<HttpTask>> toStart_;
    std::vector<std::shared_ptr<HttpTask>> toCancel_;
    std::filesystem::path caFile_;
    // I/O thread only.
    std::unordered_map<const HttpTask*, std::unique_ptr<HttpTransfer>> transfers_;
};

// ---- tasks

HttpTask::HttpTask(std::weak_ptr<HttpEngine> engine, HttpRequest request, Completion completion,
                   ProgressHandler progress)
    : engine_(std::move(engine)), request_(std::move(request)), completion_(std::move(completion)),
      progress_(std::move(progress)), wantsProgress_(static_cast<bool>(progress_)) {}

HttpTask::~HttpTask() {
    // Never completed nor cancelled: its completion was dropped with its run loop's queue, or its client went.
    if (started_ && state_ == State::Pending)
        HttpActivity::ended(request_.url);
}

// From here the request counts as sent, and each way it can end must count it as ended exactly
// once; the change of state_ out of Pending ensures that, with the destructor covering a task that
// never left it.
void HttpTask::start() {
    if (started_ || state_ != State::Pending)
        return;
    started_ = true;
    HttpActivity::sent(request_.url);
    auto self = shared_from_this();
    const auto policy = CurlTransferPolicy::fromSettings();
    // The limits are stored before engine->add; the lock taken there makes them visible to the I/O
    // thread, which has no need to read the settings itself.
    maxReplyBytes_ = policy.maxBytes;
    allowPlainRedirect_ = policy.allowPlainHttp;
    maxDownloadBytes_ =
        std::max<int64_t>(1, Settings::shared().integer("http_max_download_bytes", kHttpDefaultMaxDownloadBytes));
    // A file part that cannot be read fails before anything is sent.
    for (const auto& part : request_.multipart) {
        if (part.filePath.empty())
            continue;
        // Opening the file also catches one that exists but may not be read.
        int fd = ::open(part.filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            int err = errno;
            HttpResponse r;
            r.error = makeError(HttpErrorCode::FileDoesNotExist, std::strerror(err), 0, err);
            // Posted instead of called, so the completion never runs inside start() and the caller
            // can still cancel.
            RunLoop::main().post([self, r]() mutable { self->deliverCompletion(std::move(r)); });
            return;
        }
        ::close(fd);
    }
    // The task holds the engine weakly, so an old handle does not keep the I/O thread running
    // after its client has gone.
    auto engine = engine_.lock();
    if (!engine) {
        HttpResponse r;
        r.error = makeError(HttpErrorCode::Unknown, "the HTTP client has stopped");
        RunLoop::main().post([self, r]() mutable { self->deliverCompletion(std::move(r)); });
        return;
    }
    engine->add(std::move(self));
}

// Whichever of cancel and deliverCompletion changes the state first wins, and the other returns
// without effect.
void HttpTask::cancel() {
    State expected = State::Pending;
    if (!state_.compare_exchange_strong(expected, State::Cancelled))
        return;
    // A task cancelled before start() was never counted as sent.
    if (started_)
        HttpActivity::ended(request_.url);
    // Drop the callbacks now: what they hold may hold this task.
    Completion completion = std::move(completion_);
    ProgressHandler progress = std::move(progress_);
    // A moved-from std::function has no guaranteed value, so it is emptied explicitly.
    completion_ = nullptr;
    progress_ = nullptr;
    if (started_)
        if (auto engine = engine_.lock())
            engine->cancel(shared_from_this());
}

void HttpTask::deliverProgress() {
    std::optional<HttpProgress> p;
    {
        std::lock_guard lock(progressMutex_);
        p.swap(pendingProgress_);
        // Cleared together with taking the counts, so the next report posts a new delivery. The
        // handler runs after the lock is released, and the I/O thread can go on reporting
        // meanwhile.
        progressQueued_ = false;
    }
    if (!p || state_ != State::Pending || !progress_)
        return;
    auto handler = progress_; // the handler may cancel, which clears progress_
    handler(*p);
}

// Runs on the main loop. The state is already Finished when the completion runs, so a cancel()
// from within it does nothing.
void HttpTask::deliverCompletion(HttpResponse response) {
    State expected = State::Pending;
    if (!state_.compare_exchange_strong(expected, State::Finished))
        return;
    HttpActivity::ended(request_.url);
    // Moved to a local, so whatever the callback captured is released on return even if someone
    // keeps the task.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    progress_ = nullptr;
    if (completion)
        completion(response);
}

// ---- client

HttpClient::HttpClient() : engine_(std::make_shared<HttpEngine>()) {}

// Letting go of engine_ stops and joins the I/O thread, since tasks refer to it only weakly.
HttpClient::~HttpClient() = default;

std::shared_ptr<HttpClient> HttpClient::shared() {
    return Shared<HttpClient>::get();
}

void HttpClient::setCaFile(std::filesystem::path path) {
    engine_->setCaFile(std::move(path));
}

std::filesystem::path HttpClient::caFile() const {
    return engine_->caFile();
}

std::shared_ptr<HttpTask> HttpClient::prepare(HttpRequest request, HttpTask::Completion completion,
                                              HttpTask::ProgressHandler progress) {
    // make_shared cannot reach the private constructor; this class can, as a friend.
    return std::shared_ptr<HttpTask>(
        new HttpTask(engine_, std::move(request), std::move(completion), std::move(progress)));
}

std::shared_ptr<HttpTask> HttpClient::send(HttpRequest request, HttpTask::Completion completion,
                                           HttpTask::ProgressHandler progress) {
    auto task = prepare(std::move(request), std::move(completion), std::move(progress));
    // Even an immediate failure is only posted, so the caller has the returned task before its
    // completion runs.
    task->start();
    return task;
}

} // namespace platform
