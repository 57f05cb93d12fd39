#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using M80HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What the small HTTP client sends.
struct M80URLRequest {
    std::string url;
    std::string method = "GET";
    M80HttpHeaders headers;
    std::string body;
    double timeoutInterval = 60;
};

struct M80HttpResponse {
    std::string url;
    int64_t statusCode = 0;
    M80HttpHeaders headers;
};

inline constexpr const char* M80HttpDomain = "M80HttpDomain";
// Transport failures keep the transfer library's own code under this domain.
inline constexpr const char* M80HttpTransportDomain = "CURLErrorDomain";

enum M80HttpErrorCode : int64_t {
    M80HttpErrorCodeInvalidRequest = 1, // no request, or one the client cannot send
    M80HttpErrorCodeNotHttpResponse = 2,
};

struct M80HttpError {
    std::string domain;
    int64_t code = 0;
    std::string message;

    std::string description() const;
};
