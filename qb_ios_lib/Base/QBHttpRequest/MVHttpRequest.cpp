#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "Base/Device/QBApplication.h"
#include "Base/Device/QBDevice.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"
#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBAppConfigService.h"

#include "platform/Calendar.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Utf16.h"

#include <utility>

namespace {

constexpr double kDefaultTimeout = 30.0;
constexpr int64_t kDefaultMaxCountOfTry = 1;
constexpr size_t kSignCut = 10;

// Missing texts leave their keys out.
void setText(nlohmann::json& body, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty())
        body[key] = *value;
}

MVHttpRequest::Blocks::Failure olderFailure(MVHttpRequest::OldFailure failure) {
    if (!failure)
        return {};
    return [failure = std::move(failure)](const QBError& error) {
        failure(error.errorCode, error.errMessage, error.response);
    };
}

} // namespace

int64_t MVHttpRequestClass::accountMid() const {
    return QBAccountService::shared()->mid();
}

const QBHttpRequestClass& MVHttpRequest::requestClass() {
    static const MVHttpRequestClass cls;
    return cls;
}

nlohmann::json MVHttpRequest::requestHeader() {
    auto account = QBAccountService::shared();
    auto config = QBAppConfigService::shared();
    double now = platform::now();

    nlohmann::json header = nlohmann::json::object();
    setText(header, "h_av", QBApplication::applicationVersion());
    setText(header, "h_bu", config->buildVersion());
    header["h_dt"] = 1;
    setText(header, "h_did", QBDevice::deviceID());
    header["h_nt"] = QBDevice::netStatus();
    setText(header, "h_ch", config->channelId());
    header["h_p"] = static_cast<int32_t>(QBApplication::processIdentifier());
    header["h_m"] = account->mid();
    setText(header, "token", account->token());
    setText(header, "h_lc", QBApplication::currentLanguage());
    header["cate"] = config->currectIdentityType();
    header["h_src"] = 3;
    header["h_ts"] = static_cast<uint64_t>(now * 1000.0);
    header["zone"] = static_cast<int64_t>(platform::Calendar::secondsFromGMT(now));
    return header;
}

std::string MVHttpRequest::signWithParameters(const nlohmann::json& body) {
    std::u16string s = platform::utf16::toUtf16(QBHttpRequestManager::jsonText(body) +
                                                platform::Settings::shared().string("sign_salt"));
    // The body always holds the common fields, so S is longer than both cuts; short text is left as it is.
    if (s.size() < 2 * kSignCut)
        return platform::utf16::toUtf8(s);
    std::u16string r;
    r.reserve(s.size());
    r.append(s, s.size() - kSignCut, kSignCut);
    r.append(s, kSignCut, s.size() - 2 * kSignCut);
    r.append(s, 0, kSignCut);
    return platform::utf16::toUtf8(r);
}

nlohmann::json MVHttpRequest::signedBody(const nlohmann::json& parameters) {
    nlohmann::json body = requestHeader();
    if (parameters.is_object()) {
        for (const auto& [key, value] : parameters.items()) {
            if (value.is_null())
                body.erase(key);
            else
                body[key] = value;
        }
    }
    return body;
}

std::string MVHttpRequest::signedAddress(const std::string& address, const nlohmann::json& body) {
    return address + "?sign=" + platform::md5Hex(signWithParameters(body)) + "&v=1";
}

// ---- signed requests to full addresses

std::shared_ptr<QBRequestHandle> MVHttpRequest::post(const std::string& address, const nlohmann::json& parameters,
                                                     Blocks::Success success, Blocks::Failure failure) {
    auto body = signedBody(parameters);
    return requestClass().post(signedAddress(address, body), body, kDefaultTimeout, kDefaultMaxCountOfTry,
                               std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadData(const std::string& address, const std::optional<std::string>& data, const std::string& name,
                          const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters,
                          Blocks::Success success, Blocks::Failure failure) {
    auto body = signedBody(parameters);
    return requestClass().uploadData(signedAddress(address, body), data, name, fileName, mimeType, body,
                                     std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadFileUrl(const std::string& address, const std::optional<std::filesystem::path>& fileUrl,
                             const std::string& name, const std::string& fileName, const std::string& mimeType,
                             const nlohmann::json& parameters, Blocks::Success success, Blocks::Failure failure) {
    auto body = signedBody(parameters);
    return requestClass().uploadFileUrl(signedAddress(address, body), fileUrl, name, fileName, mimeType, body,
                                        std::move(success), std::move(failure));
}

// ---- by path suffix

std::shared_ptr<QBRequestHandle> MVHttpRequest::postWithSuffix(const std::string& suffix, bool useHttps,
                                                               const nlohmann::json& parameters,
                                                               Blocks::Success successBlock,
                                                               Blocks::Failure failureBlock) {
    return post(MVUrlManager::mainUrlWithSuffix(suffix, useHttps), parameters, std::move(successBlock),
                std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::postWithSuffix(const std::string& suffix,
                                                               const nlohmann::json& parameters,
                                                               Blocks::Success successBlock,
                                                               Blocks::Failure failureBlock) {
    return postWithSuffix(suffix, false, parameters, std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::postWithSuffixUseHttpsParametersSuccessFailure(const std::string& suffix, bool useHttps,
                                                              const nlohmann::json& parameters, Blocks::Success success,
                                                              OldFailure failure) {
    return postWithSuffix(suffix, useHttps, parameters, std::move(success), olderFailure(std::move(failure)));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::postWithSuffixParametersSuccessFailure(const std::string& suffix,
                                                                                       const nlohmann::json& parameters,
                                                                                       Blocks::Success success,
                                                                                       OldFailure failure) {
    return postWithSuffix(suffix, false, parameters, std::move(success), olderFailure(std::move(failure)));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadWithSuffix(const std::string& suffix, bool useHttps, const std::optional<std::string>& data,
                                const std::string& name, const std::string& fileName, const std::string& mimeType,
                                const nlohmann::json& parameters, Blocks::Success successBlock,
                                Blocks::Failure failureBlock) {
    return uploadData(MVUrlManager::mainUrlWithSuffix(suffix, useHttps), data, name, fileName, mimeType, parameters,
                      std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadWithSuffix(const std::string& suffix, const std::optional<std::string>& data,
                                const std::string& name, const std::string& fileName, const std::string& mimeType,
                                const nlohmann::json& parameters, Blocks::Success successBlock,
                                Blocks::Failure failureBlock) {
    return uploadWithSuffix(suffix, false, data, name, fileName, mimeType, parameters, std::move(successBlock),
                            std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadWithSuffixUseHttpsDataNameFileNameMimeTypeParametersSuccessFailure(
    const std::string& suffix, bool useHttps, const std::optional<std::string>& data, const std::string& name,
    const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters, Blocks::Success success,
    OldFailure failure) {
    return uploadWithSuffix(suffix, useHttps, data, name, fileName, mimeType, parameters, std::move(success),
                            olderFailure(std::move(failure)));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::uploadWithSuffixDataNameFileNameMimeTypeParametersSuccessFailure(
    const std::string& suffix, const std::optional<std::string>& data, const std::string& name,
    const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters, Blocks::Success success,
    OldFailure failure) {
    return uploadWithSuffix(suffix, false, data, name, fileName, mimeType, parameters, std::move(success),
                            olderFailure(std::move(failure)));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadWithSuffixFileUrl(const std::string& suffix, const std::optional<std::filesystem::path>& fileUrl,
                                       const std::string& name, const std::string& fileName,
                                       const std::string& mimeType, const nlohmann::json& parameters,
                                       Blocks::Success successBlock, Blocks::Failure failureBlock) {
    return uploadFileUrl(MVUrlManager::mainUrlWithSuffix(suffix, false), fileUrl, name, fileName, mimeType, parameters,
                         std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::downloadFileWithURL(const std::string& url,
                                                                    Blocks::DownloadSuccess successBlock,
                                                                    Blocks::DownloadFailure failureBlock) {
    return QBHttpRequest::downloadFileWithURL(url, false, {}, std::move(successBlock), std::move(failureBlock));
}

// ---- instance form

std::shared_ptr<QBRequestHandle> MVHttpRequest::sendPost(const std::string& address, const nlohmann::json& parameters,
                                                         Blocks::Success success, Blocks::Failure failure) {
    auto body = signedBody(parameters);
    return objectClass().post(signedAddress(address, body), body, timeoutInterval(), tryTimes(), std::move(success),
                              std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::sendPostWithSuffix(const std::string& suffix,
                                                                   const nlohmann::json& parameters,
                                                                   Blocks::Success successBlock,
                                                                   Blocks::Failure failureBlock) {
    return sendPost(MVUrlManager::mainUrlWithSuffix(suffix, useHttps_), parameters, std::move(successBlock),
                    std::move(failureBlock));
}
