#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"

#include "platform/Reachability.h"
#include "platform/SharedInstances.h"

#include <utility>

QBHttpRequestManager::QBHttpRequestManager() : acceptableContentTypes_{"text/plain", "text/html"} {}

std::string QBHttpRequestManager::jsonText(const nlohmann::json& parameters) {
    return parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<QBHttpRequestOperation> QBHttpRequestManager::POST(const std::string& url,
                                                                   const nlohmann::json& parameters,
                                                                   QBHttpRequestOperation::Success success,
                                                                   QBHttpRequestOperation::Failure failure) {
    auto request = platform::HttpRequest::post(url, jsonText(parameters), "application/json");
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
    request.timeoutSeconds = timeoutInterval_;
    auto operation = QBHttpRequestOperation::make(std::move(request), QBHttpRequestOperation::ResponseKind::Json,
                                                  acceptableContentTypes_);
    operation->setCompletionBlocks(std::move(success), std::move(failure));
    operation->start();
    return operation;
}

std::shared_ptr<QBHttpRequestManager> QBHttpRequestManagerProvider::sharedRequestManager() {
    return platform::Shared<QBHttpRequestManager>::get([] {
        platform::Reachability::shared().startMonitoring();
        return std::make_shared<QBHttpRequestManager>();
    });
}
