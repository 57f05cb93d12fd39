#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBHttpRequest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A request body written once, and the MD5 of its signature text: the text is sent exactly as it was signed.
struct MVSignedBody {
    std::string text;
    std::string signature;
};

// The class object of MVHttpRequest: the signed-in account's id reaches every step, so a refused token while
// an account is present is reported for renewal.
class MVHttpRequestClass : public QBHttpRequestClass {
public:
    int64_t accountMid() const override;
};

// The one way features call the service: a path suffix and parameters. Adds the common body fields, signs
// the body in the query of the address ("?sign=...&v=1") and sends it through QBHttpRequest, whose re-send,
// envelope, errors and notifications it keeps.
class MVHttpRequest : public QBHttpRequest {
public:
    // The older callback form: code, message and data of the error (a cancel arrives as code -999).
    using OldFailure = std::function<void(int64_t errorCode, const std::optional<std::string>& errMessage,
                                          const std::optional<nlohmann::json>& response)>;

    static const QBHttpRequestClass& requestClass();

    // The common fields, made afresh; a missing value leaves its key out.
    static nlohmann::json requestHeader();
    static int64_t accountMid() { return requestClass().accountMid(); }
    // The text that is hashed for a body: its JSON text followed by the salt, the last 10 UTF-16 units
    // moved to the front and the first 10 to the end.
    static std::string signWithParameters(const nlohmann::json& body);
    // The same for a body already written.
    static std::string signatureText(std::string_view bodyText);
    // Writes the body once and signs that text.
    static MVSignedBody signBody(const nlohmann::json& body);
    // The common fields with the parameters set over them; a null parameter removes its key.
    static nlohmann::json signedBody(const nlohmann::json& parameters);
    // The address followed by "?sign=<md5 of the signature text>&v=1".
    static std::string signedAddress(const std::string& address, const nlohmann::json& body);

    // ---- signed requests to full addresses (30 s, at most one re-send for POSTs; 120 s for uploads)

    static std::shared_ptr<QBRequestHandle> post(const std::string& address, const nlohmann::json& parameters,
                                                 Blocks::Success success, Blocks::Failure failure);
    static std::shared_ptr<QBRequestHandle> uploadData(const std::string& address,
                                                       const std::optional<std::string>& data, const std::string& name,
                                                       const std::string& fileName, const std::string& mimeType,
                                                       const nlohmann::json& parameters, Blocks::Success success,
                                                       Blocks::Failure failure);
    static std::shared_ptr<QBRequestHandle> uploadFileUrl(const std::string& address,
                                                          const std::optional<std::filesystem::path>& fileUrl,
                                                          const std::string& name, const std::string& fileName,
                                                          const std::string& mimeType, const nlohmann::json& parameters,
                                                          Blocks::Success success, Blocks::Failure failure);

    // ---- signed requests by path suffix

    static std::shared_ptr<QBRequestHandle> postWithSuffix(const std::string& suffix, bool useHttps,
                                                           const nlohmann::json& parameters,
                                                           Blocks::Success successBlock, Blocks::Failure failureBlock);
    static std::shared_ptr<QBRequestHandle> postWithSuffix(const std::string& suffix, const nlohmann::json& parameters,
                                                           Blocks::Success successBlock, Blocks::Failure failureBlock);
    // The error's message as a failure shows it: empty when the error has none.
    static std::string messageOf(const QBError& error);
    // The reply's data to success, the error to failure: the shape most features take.
    static std::shared_ptr<QBRequestHandle> postForData(const std::string& suffix, const nlohmann::json& parameters,
                                                        std::function<void(const nlohmann::json& data)> success,
                                                        MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle>
    postWithSuffixUseHttpsParametersSuccessFailure(const std::string& suffix, bool useHttps,
                                                   const nlohmann::json& parameters, Blocks::Success success,
                                                   OldFailure failure);
    static std::shared_ptr<QBRequestHandle> postWithSuffixParametersSuccessFailure(const std::string& suffix,
                                                                                   const nlohmann::json& parameters,
                                                                                   Blocks::Success success,
                                                                                   OldFailure failure);

    static std::shared_ptr<QBRequestHandle>
    uploadWithSuffix(const std::string& suffix, bool useHttps, const std::optional<std::string>& data,
                     const std::string& name, const std::string& fileName, const std::string& mimeType,
                     const nlohmann::json& parameters, Blocks::Success successBlock, Blocks::Failure failureBlock);
    static std::shared_ptr<QBRequestHandle>
    uploadWithSuffix(const std::string& suffix, const std::optional<std::string>& data, const std::string& name,
                     const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters,
                     Blocks::Success successBlock, Blocks::Failure failureBlock);
    static std::shared_ptr<QBRequestHandle> uploadWithSuffixUseHttpsDataNameFileNameMimeTypeParametersSuccessFailure(
        const std::string& suffix, bool useHttps, const std::optional<std::string>& data, const std::string& name,
        const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters,
        Blocks::Success success, OldFailure failure);
    static std::shared_ptr<QBRequestHandle> uploadWithSuffixDataNameFileNameMimeTypeParametersSuccessFailure(
        const std::string& suffix, const std::optional<std::string>& data, const std::string& name,
        const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters,
        Blocks::Success success, OldFailure failure);
    // Always the default scheme of the settings.
    static std::shared_ptr<QBRequestHandle>
    uploadWithSuffixFileUrl(const std::string& suffix, const std::optional<std::filesystem::path>& fileUrl,
                            const std::string& name, const std::string& fileName, const std::string& mimeType,
                            const nlohmann::json& parameters, Blocks::Success successBlock,
                            Blocks::Failure failureBlock);

    // An unsigned prepared download of a full URL, without verification or progress; the caller starts it.
    static std::shared_ptr<QBRequestHandle> downloadFileWithURL(const std::string& url,
                                                                Blocks::DownloadSuccess successBlock,
                                                                Blocks::DownloadFailure failureBlock);

    // ---- instance form (for another time-out or re-send limit, or HTTPS by choice)

    bool useHttps() const { return useHttps_; }
    void setUseHttps(bool useHttps) { useHttps_ = useHttps; }

    // Signs, then sends with this object's time-out and re-send limit.
    std::shared_ptr<QBRequestHandle> sendPost(const std::string& address, const nlohmann::json& parameters,
                                              Blocks::Success success, Blocks::Failure failure) override;
    std::shared_ptr<QBRequestHandle> sendPostWithSuffix(const std::string& suffix, const nlohmann::json& parameters,
                                                        Blocks::Success successBlock, Blocks::Failure failureBlock);

    const QBHttpRequestClass& objectClass() const override { return requestClass(); }

private:
    bool useHttps_ = false;
};
