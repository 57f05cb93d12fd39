/*
 * Turns a URL and its payload into a running HTTP operation. The three request methods differ only
 * in the platform request they build; each hands it to start, which adds the manager's settings
 * and the callbacks and launches it. Body text is fixed earlier, in QBRequestBody, so nothing here
 * serializes parameters at send time.
 */
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"

#include "platform/Json.h"
#include "platform/Reachability.h"
#include "platform/SharedInstances.h"

#include <utility>

QBHttpRequestManager::QBHttpRequestManager() : acceptableContentTypes_{"text/plain", "text/html"} {}

std::string QBHttpRequestManager::jsonText(const nlohmann::json& parameters) {
    return platform::jsonText(parameters);
}

// The text sits behind a shared pointer to const, so copying a body for a re-send copies a
// pointer, and no copy can alter the text.
QBRequestBody::QBRequestBody(const nlohmann::json& parameters)
    : text_(std::make_shared<const std::string>(QBHttpRequestManager::jsonText(parameters))) {}

// Takes the text as it stands, without checking that it is JSON; POST still labels it
// application/json.
QBRequestBody QBRequestBody::withText(std::string text) {
    return QBRequestBody(std::make_shared<const std::string>(std::move(text)));
}

std::shared_ptr<QBHttpRequestOperation> QBHttpRequestManager::POST(const std::string& url, const QBRequestBody& body,
                                                                   QBHttpRequestOperation::Success success,
                                                                   QBHttpRequestOperation::Failure failure) {
    auto request = platform::HttpRequest::post(url, body.text(), "application/json");
    return start(std::move(request), std::move(success), std::move(failure));
}

std::shared_ptr<QBHttpRequestOperation> QBHttpRequestManager::POSTMultipart(const std::string& url,
                                                                            std::vector<platform::MultipartPart> parts,
                                                                            QBHttpRequestOperation::Success success,
                                                                            QBHttpRequestOperation::Failure failure) {
    auto request = platform::HttpRequest::upload(url, std::move(parts));
    return start(std::move(request), std::move(success), std::move(failure));
}

std::shared_ptr<QBHttpRequestOperation> QBHttpRequestManager::GET(const std::string& url,
                                                                  QBHttpRequestOperation::Success success,
                                                                  QBHttpRequestOperation::Failure failure) {
    return start(platform::HttpRequest::get(url), std::move(success), std::move(failure));
}

std::shared_ptr<QBHttpRequestOperation> QBHttpRequestManager::start(platform::HttpRequest request,
                                                                    QBHttpRequestOperation::Success success,
                                                                    QBHttpRequestOperation::Failure failure) {
    // Copied into this request, so a later setTimeoutInterval leaves it alone. The setting
    // persists: after setTimeoutInterval(120), later requests also get 120 s, not the initial 60,
    // until it is set again.
    request.timeoutSeconds = timeoutInterval_;
    auto operation = QBHttpRequestOperation::make(std::move(request), QBHttpRequestOperation::ResponseKind::Json,
                                                  acceptableContentTypes_);
    // Attached before start, so that an operation that ends quickly already has its callbacks.
    operation->setCompletionBlocks(std::move(success), std::move(failure));
    operation->start();
    return operation;
}

std::shared_ptr<QBHttpRequestManager> QBHttpRequestManagerProvider::sharedRequestManager() {
    return platform::Shared<QBHttpRequestManager>::get([] {
        // Runs only when the shared manager is made; a QBHttpRequestManager constructed directly
        // does not start monitoring.
        platform::Reachability::shared().startMonitoring();
        return std::make_shared<QBHttpRequestManager>();
    });
}
