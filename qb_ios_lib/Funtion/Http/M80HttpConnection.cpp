/*
 * Sets up one libcurl easy handle from a request and turns libcurl's callbacks into events for the
 * operation. Header lines build up a response that is reported when its block ends, and body bytes
 * are then passed on piece by piece. A callback can end the transfer only through its return
 * value, so it leaves a flag that complete reads to choose the final event. After detach or
 * complete the operation pointer is empty and the callbacks report nothing more.
 */
#include "Funtion/Http/M80HttpConnection.h"

#include "Funtion/Http/M80HttpOperation.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace {

// The result is a view into the caller's text, so it must not outlive it. The cast matters because
// isspace is undefined for negative char values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::shared_ptr<M80HttpConnection> M80HttpConnection::open(const std::shared_ptr<M80HttpOperation>& operation,
                                                           const M80URLRequest& request) {
    // The constructor is private, which rules out make_shared. Once easy_ is set, the destructor
    // releases the handle on every path.
    std::shared_ptr<M80HttpConnection> connection(new M80HttpConnection(operation));
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    connection->easy_ = easy;
    connection->response_.url = request.url;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // This is a copy: the request's own timeout goes into this transfer and leaves the operation's
    // policy as it was.
    auto policy = operation->transferPolicy();
    policy.timeoutSeconds = request.timeoutInterval;
    policy.apply(easy, request.url);
    connection->maxBytes_ = policy.maxBytes;
    // Keeps libcurl from using signals for timeouts, which do not mix with several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    // Let a reply without a status line through to the body callback, which refuses it as not HTTP.
    curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 1L);
    // libcurl keeps these raw pointers, so the connection must outlive the transfer; shared
    // ownership and the deleted copy keep its address fixed.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, connection->errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &M80HttpConnection::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &M80HttpConnection::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection.get());

    const std::string& method = request.method;
    if (method.empty() || method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST")
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        // A POST without a body still comes here, so that libcurl gets an explicit size of 0.
        // Other methods attach a body only when there is one.
        if (method == "POST" || !request.body.empty()) {
            // The size must be set before the copy: libcurl then copies that many bytes, where it
            // would otherwise stop at the first zero byte.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        }
    }
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // A failed append returns null and leaves the old list intact, so the head is replaced
        // only on success.
        if (auto* appended = curl_slist_append(connection->headers_, line.c_str()))
            connection->headers_ = appended;
    }
    // libcurl does not copy this list; it has to live as long as the handle uses it.
    if (connection->headers_)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection->headers_);
    return connection;
}

M80HttpConnection::~M80HttpConnection() {
    // The handle goes first because it still refers to the header list.
    if (easy_)
        curl_easy_cleanup(easy_);
    if (headers_)
        curl_slist_free_all(headers_);
}

// libcurl calls this once per header line; returning anything but the full length would abort the
// transfer.
size_t M80HttpConnection::onHeader(char* buffer, size_t size, size_t count, void* context) {
    auto* self = static_cast<M80HttpConnection*>(context);
    std::string_view line(buffer, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new header block: an interim reply, a redirect or the final one.
        self->sawStatusLine_ = true;
        self->response_.headers.clear();
        auto space = line.find(' ');
        // For "HTTP/1.1 200 OK" the space is at 8, so the three characters from 9 give 200.
        // Without a space the code is 0.
        self->response_.statusCode = space == std::string_view::npos
                                         ? 0
                                         : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    } else if (trimmed(line).empty()) {
        // A blank line closes the block. Interim replies such as 100 are not reported; a
        // redirect's block is, and the next block's report replaces it.
        if (self->sawStatusLine_ && self->response_.statusCode >= 200 && self->operation_) {
            char* effective = nullptr;
            if (curl_easy_getinfo(self->easy_, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
                self->response_.url = effective;
            self->operation_->connectionDidReceiveResponse(self->response_);
        }
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Splits at the first colon only: "Host: a:80" gives "Host" and "a:80". Repeated names
        // stay separate entries in order of arrival.
        self->response_.headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                             std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
}

size_t M80HttpConnection::onWrite(char* buffer, size_t size, size_t count, void* context) {
    auto* self = static_cast<M80HttpConnection*>(context);
    if (!self->sawStatusLine_) {
        self->notHttp_ = true;
        return 0; // ends the transfer
    }
    // The body is kept in memory: a reply that outgrows the cap ends the transfer.
    self->received_ += static_cast<int64_t>(size * count);
    // A cap of 0 means no limit. With a cap of 10, two pieces of 6 bytes make 12: the first was
    // passed on, the second is refused whole. Exactly 10 bytes still pass.
    if (self->maxBytes_ > 0 && self->received_ > self->maxBytes_) {
        self->tooLarge_ = true;
        return 0;
    }
    if (self->operation_)
        self->operation_->connectionDidReceiveData(std::string_view(buffer, size * count));
    return size * count;
}

void M80HttpConnection::complete(CURLcode result) {
    // Moving the pointer out makes a second call do nothing and drops the connection's hold on the
    // operation when this returns.
    auto operation = std::move(operation_);
    if (!operation)
        return;
    // The flags come before the result, because a refusal in onWrite reaches this point as a plain
    // libcurl write error.
    if (notHttp_) {
        operation->connectionDidReceiveNonHttpResponse();
    } else if (tooLarge_) {
        operation->connectionDidFailWithError({M80HttpTransportDomain, static_cast<int64_t>(CURLE_FILESIZE_EXCEEDED),
                                               curl_easy_strerror(CURLE_FILESIZE_EXCEEDED)});
    } else if (result == CURLE_OK) {
        operation->connectionDidFinishLoading();
    } else {
        // libcurl may leave the buffer empty; the general text for the code then stands in.
        std::string message = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result);
        operation->connectionDidFailWithError({M80HttpTransportDomain, static_cast<int64_t>(result), message});
    }
}
