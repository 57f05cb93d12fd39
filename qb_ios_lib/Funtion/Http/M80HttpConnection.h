#pragma once

#include "Funtion/Http/M80URLRequest.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>

class M80HttpOperation;

// One running transfer on the transfer thread. It keeps its operation alive until the transfer ends; the
// operation only watches it, so neither keeps the other past the transfer.
class M80HttpConnection {
public:
    // Nothing when the transfer cannot be set up.
    static std::shared_ptr<M80HttpConnection> open(const std::shared_ptr<M80HttpOperation>& operation,
                                                   const M80URLRequest& request);
    ~M80HttpConnection();
    M80HttpConnection(const M80HttpConnection&) = delete;
    M80HttpConnection& operator=(const M80HttpConnection&) = delete;

    CURL* easy() const { return easy_; }
    // The transfer ended (transfer thread): tells the operation and lets it go.
    void complete(CURLcode result);
    // The transfer was dropped: the operation hears nothing more.
    void detach() { operation_.reset(); }

private:
    explicit M80HttpConnection(std::shared_ptr<M80HttpOperation> operation) : operation_(std::move(operation)) {}
    static size_t onHeader(char* buffer, size_t size, size_t count, void* context);
    static size_t onWrite(char* buffer, size_t size, size_t count, void* context);

    std::shared_ptr<M80HttpOperation> operation_;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    M80HttpResponse response_;
    bool sawStatusLine_ = false;
    bool notHttp_ = false;
    int64_t maxBytes_ = 0;
    int64_t received_ = 0;
    bool tooLarge_ = false;
};
