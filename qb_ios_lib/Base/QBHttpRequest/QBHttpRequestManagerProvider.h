#pragma once

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include "platform/net/HttpClient.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// The JSON body of a request, written once: a signed request sends exactly the text it signed, and a
// re-send sends the same text again without writing it anew.
class QBRequestBody {
public:
    // Writes the parameters with QBHttpRequestManager::jsonText.
    QBRequestBody(const nlohmann::json& parameters); // NOLINT(google-explicit-constructor): parameters are bodies
    static QBRequestBody withText(std::string text);

    const std::string& text() const { return *text_; }

private:
    explicit QBRequestBody(std::shared_ptr<const std::string> text) : text_(std::move(text)) {}
    std::shared_ptr<const std::string> text_;
};

// Builds and starts the operations of JSON requests: bodies are the compact JSON text of the parameters,
// replies are JSON accepted only as "text/plain" or "text/html".
class QBHttpRequestManager {
public:
    QBHttpRequestManager();

    // The time-out of the requests built from now on; each send sets it just before it builds its request.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    const std::set<std::string>& acceptableContentTypes() const { return acceptableContentTypes_; }

    // The one JSON writer of request bodies: compact, keys in the writer's order, never throws (text that is
    // not UTF-8 is written with replacement characters). Signing uses it too, so the signed text is the
    // text sent.
    static std::string jsonText(const nlohmann::json& parameters);

    // Each starts its operation at once.
    std::shared_ptr<QBHttpRequestOperation> POST(const std::string& url, const QBRequestBody& body,
                                                 QBHttpRequestOperation::Success success,
                                                 QBHttpRequestOperation::Failure failure);
    std::shared_ptr<QBHttpRequestOperation> POSTMultipart(const std::string& url,
                                                          std::vector<platform::MultipartPart> parts,
                                                          QBHttpRequestOperation::Success success,
                                                          QBHttpRequestOperation::Failure failure);
    std::shared_ptr<QBHttpRequestOperation> GET(const std::string& url, QBHttpRequestOperation::Success success,
                                                QBHttpRequestOperation::Failure failure);

private:
    std::shared_ptr<QBHttpRequestOperation> start(platform::HttpRequest request,
                                                  QBHttpRequestOperation::Success success,
                                                  QBHttpRequestOperation::Failure failure);

    double timeoutInterval_ = 60.0;
    std::set<std::string> acceptableContentTypes_;
};

class QBHttpRequestManagerProvider {
public:
    // The process-wide manager of every JSON and multipart request, made on first use; making it starts the
    // network reachability monitor that the error texts read.
    static std::shared_ptr<QBHttpRequestManager> sharedRequestManager();
};
