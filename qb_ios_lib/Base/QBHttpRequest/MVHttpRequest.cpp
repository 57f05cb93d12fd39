/*
 * Builds the signed requests that features send to the service. Parameters are laid over a freshly
 * made set of common fields, the result is written to JSON text once, and an MD5 over that text
 * and a salt goes into the address query. The text that was signed is then moved into the request,
 * because writing the JSON a second time could give text the signature no longer fits. The suffix
 * forms turn a path into a full address and end in the full-address forms, which hand over to the
 * class object of QBHttpRequest for sending and reply handling. Downloads bypass the signing.
 */
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "Base/Device/QBApplication.h"
#include "Base/Device/QBDevice.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"
#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBAppConfigService.h"

#include "platform/Calendar.h"
#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/Utf16.h"
#include "platform/Utf8.h"

#include <string_view>
#include <utility>

namespace {

constexpr double kHttpRequestDefaultTimeout = 30.0;
// Counts re-sends after a time-out, not sends: 1 allows two sends in all.
constexpr int64_t kHttpRequestDefaultMaxCountOfTry = 1;
// UTF-16 units taken from each end of the signature text, so a text needs 20 units to be cut. One
// unit takes at most 3 bytes in UTF-8, so 60 bytes (6 * 10) are sure to hold 20 units, and the
// slower unit count is needed just for shorter texts.
constexpr size_t kSignCut = 10;

// Missing texts leave their keys out.
void setBodyText(nlohmann::json& body, const char* key, const std::optional<std::string>& value) {
    // An empty text counts as missing too, so the service sees no key rather than an empty value.
    if (value && !value->empty())
        body[key] = *value;
}

// Adapts the three-argument callback to the one that takes a QBError. The error's type and cancel
// flag are dropped on the way.
MVHttpRequest::Blocks::Failure olderFailure(MVHttpRequest::OldFailure failure) {
    if (!failure)
        return {};
    // The empty case has to return an empty function above: wrapped in this lambda it would pass
    // the later "if (failure)" tests and then throw when called.
    return [failure = std::move(failure)](const QBError& error) {
        failure(error.errorCode, error.errMessage, error.response);
    };
}

} // namespace

// Asked when a reply is processed, not when the request is sent, so an account change in between
// counts. A result of 0 keeps ret -11 and HTTP 401 from posting the token refresh notification.
int64_t MVHttpRequestClass::accountMid() const {
    return QBAccountService::shared()->mid();
}

// The callbacks of running requests keep a plain pointer to this object, so it has to outlive
// them; a function static lasts until the program ends.
const QBHttpRequestClass& MVHttpRequest::requestClass() {
    static const MVHttpRequestClass cls;
    return cls;
}

// Holds the time of the call, so two calls give different bodies and therefore different
// signatures. Build the body once per request and use that one for both signing and sending.
nlohmann::json MVHttpRequest::requestHeader() {
    auto account = QBAccountService::shared();
    auto config = QBAppConfigService::shared();
    // Read once, so that the time stamp and the zone offset below belong to the same moment, even
    // around a change of daylight saving time.
    double now = platform::now();

    nlohmann::json header = nlohmann::json::object();
    setBodyText(header, "h_av", QBApplication::applicationVersion());
    setBodyText(header, "h_bu", config->buildVersion());
    header["h_dt"] = 1;
    setBodyText(header, "h_did", QBDevice::deviceID());
    header["h_nt"] = QBDevice::netStatus();
    setBodyText(header, "h_ch", config->channelId());
    header["h_p"] = static_cast<int32_t>(QBApplication::processIdentifier());
    header["h_m"] = account->mid();
    setBodyText(header, "token", account->token());
    setBodyText(header, "h_lc", QBApplication::currentLanguage());
    header["cate"] = config->currectIdentityType();
    header["h_src"] = 3;
    // Seconds to whole milliseconds, the rest cut off: 12.3456 becomes 12345.
    header["h_ts"] = static_cast<uint64_t>(now * 1000.0);
    // The offset in seconds, not hours: a zone eight hours ahead of GMT gives 28800.
    header["zone"] = static_cast<int64_t>(platform::Calendar::secondsFromGMT(now));
    return header;
}

namespace {

// A usual body with its salt is a few hundred bytes.
constexpr size_t kUsualBodyBytes = 512;

std::string freshSignSalt() {
    // The body text is UTF-8 by construction (the writer replaces bad bytes); the salt is made so too, so the
    // cuts counted over the bytes are the cuts in UTF-16 units.
    std::string salt = platform::Settings::shared().string("sign_salt");
    // The usual salt passes unchanged; the round trip through UTF-16 below is for one with
    // malformed bytes.
    if (platform::utf8::isValid(salt))
        return salt;
    return platform::utf16::toUtf8(platform::utf16::toUtf16(salt));
}

// The salt is read again only when the settings have changed, not for every request. Requests are signed on the
// main run loop, but nothing stops another thread from signing: each thread keeps its own copy, so no lock.
const std::string& signSalt() {
    struct Kept {
        uint64_t generation = 0; // the settings' generations start above it
        std::string salt;
    };
    thread_local Kept kept;
    const uint64_t generation = platform::Settings::generation();
    // A thread's first call finds generation 0, which no settings generation equals, so the salt
    // is read then as well.
    if (kept.generation != generation) {
        // Read after the generation: a change in between is caught by the next request.
        kept.salt = freshSignSalt();
        kept.generation = generation;
    }
    // The reference points into this thread's copy, and a later call on the same thread may
    // overwrite it after a settings change. Use it at once or copy it.
    return kept.salt;
}

// Both places are byte offsets into the UTF-8 text, found by counting UTF-16 units. A cut may fall
// between the two halves of a surrogate pair, where no byte offset can express it; splitsPair
// marks that case.
struct SignatureCuts {
    platform::utf16::UnitCut head;
    platform::utf16::UnitCut tail;
};

// Where S (body text and salt) is cut; nothing when S is too short to cut.
std::optional<SignatureCuts> signatureCuts(std::string_view s) {
    // The body always holds the common fields, so S is longer than both cuts; short text is left as it is.
    if (s.size() < 6 * kSignCut && platform::utf16::length(s) < 2 * kSignCut)
        return std::nullopt;
    // With the 26 letters a to z as S, head lies at byte 10 and tail at byte 16. S has at least 20
    // units here, so head is not behind tail; at exactly 20 they meet and the middle is empty.
    return SignatureCuts{platform::utf16::cutAtUnit(s, kSignCut), platform::utf16::cutAtUnitFromEnd(s, kSignCut)};
}

// Puts the last piece first, the middle next and the first piece last: a to z becomes "qrstuvwxyz"
// + "klmnop" + "abcdefghij". Works for cuts inside a surrogate pair as well, which plain byte
// slices can't do.
std::string rearranged(std::string_view s, const SignatureCuts& cuts) {
    const platform::utf16::UnitCut start;
    const platform::utf16::UnitCut end{s.size(), false};
    std::string r;
    // A few bytes more than S, since the halves of a split pair written apart take more room than
    // the four bytes of the whole character.
    r.reserve(s.size() + 6);
    platform::utf16::appendBetweenCuts(r, s, cuts.tail, end);
    platform::utf16::appendBetweenCuts(r, s, cuts.head, cuts.tail);
    platform::utf16::appendBetweenCuts(r, s, start, cuts.head);
    return r;
}

} // namespace

// Gives as a string what signBody hashes piece by piece. The two must stay in step: the signature
// of a body is the MD5 of this text, including the short case where S is left uncut.
std::string MVHttpRequest::signatureText(std::string_view bodyText) {
    std::string s;
    const std::string& salt = signSalt();
    s.reserve(bodyText.size() + salt.size());
    s.append(bodyText).append(salt);
    const auto cuts = signatureCuts(s);
    return cuts ? rearranged(s, *cuts) : s;
}

std::string MVHttpRequest::signWithParameters(const nlohmann::json& body) {
    return signatureText(QBHttpRequestManager::jsonText(body));
}

// Writes the body, adds the salt, hashes the rearranged text and removes the salt, all in one
// buffer. The result must equal the MD5 of signatureText for the same body.
MVSignedBody MVHttpRequest::signBody(const nlohmann::json& body) {
    MVSignedBody result;
    // The manager's writer, into room for a usual body and the salt: one allocation instead of one a doubling.
    result.text.reserve(kUsualBodyBytes);
    platform::appendJsonText(result.text, body);
    // S is the sent text with the salt behind it: lent for the digest and taken off again, never copied.
    const size_t bodySize = result.text.size();
    result.text += signSalt();
    // A view into result.text, so that string must not change until the digest is made; growing it
    // could move the bytes away from under the view.
    const std::string_view s = result.text;
    const auto cuts = signatureCuts(s);
    if (!cuts) {
        result.signature = platform::md5Hex(s);
    } else if (cuts->head.splitsPair || cuts->tail.splitsPair) {
        // A half of a surrogate pair has no bytes of its own in the text, so this rare case builds
        // the rearranged string in full.
        result.signature = platform::md5Hex(rearranged(s, *cuts));
    } else {
        const size_t head = cuts->head.byteOffset;
        const size_t tail = cuts->tail.byteOffset;
        // The same order as in rearranged: tail, middle, head. Hashing the three slices as one
        // text saves building the joined string.
        result.signature = platform::md5HexOfJoined({s.substr(tail), s.substr(head, tail - head), s.substr(0, head)});
    }
    // Must come after the digest and before the return: the salt goes into the signature but must
    // not be sent with the body.
    result.text.resize(bodySize);
    return result;
}

// Despite the name, no signature is made here; signBody does that with the result. Parameters that
// aren't a JSON object, null included, leave just the common fields.
nlohmann::json MVHttpRequest::signedBody(const nlohmann::json& parameters) {
    nlohmann::json body = requestHeader();
    if (parameters.is_object()) {
        for (const auto& [key, value] : parameters.items()) {
            // Null is a way to take out a common field: {"token": null} sends the body without a
            // token, and no null reaches the service from the top level. Nulls nested deeper stay
            // as they are.
            if (value.is_null())
                body.erase(key);
            else
                body[key] = value;
        }
    }
    return body;
}

// Keeps the signature and drops the written text, so a caller has to send text equal to what
// signBody wrote for this body. The senders below use withSignature instead and write the body
// once.
std::string MVHttpRequest::signedAddress(const std::string& address, const nlohmann::json& body) {
    return address + "?sign=" + signBody(body).signature + "&v=1";
}

namespace {

// Adds "?" without looking at the address, which is therefore expected to come without a query of
// its own.
std::string withSignature(const std::string& address, const MVSignedBody& body) {
    return address + "?sign=" + body.signature + "&v=1";
}

} // namespace

// ---- signed requests to full addresses: the body is written once, and that text is signed and sent.

std::shared_ptr<QBRequestHandle> MVHttpRequest::post(const std::string& address, const nlohmann::json& parameters,
                                                     Blocks::Success success, Blocks::Failure failure) {
    auto body = signBody(signedBody(parameters));
    // The order in which the arguments are evaluated doesn't matter: withSignature reads the
    // signature, and the move empties just the text.
    return requestClass().post(withSignature(address, body), QBRequestBody::withText(std::move(body.text)),
                               kHttpRequestDefaultTimeout, kHttpRequestDefaultMaxCountOfTry, std::move(success),
                               std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadData(const std::string& address, const std::optional<std::string>& data, const std::string& name,
                          const std::string& fileName, const std::string& mimeType, const nlohmann::json& parameters,
                          Blocks::Success success, Blocks::Failure failure) {
    // The signature covers the JSON text, which travels as the form field "json". The bytes of the
    // file are not part of it.
    auto body = signBody(signedBody(parameters));
    return requestClass().uploadData(withSignature(address, body), data, name, fileName, mimeType,
                                     QBRequestBody::withText(std::move(body.text)), std::move(success),
                                     std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVHttpRequest::uploadFileUrl(const std::string& address, const std::optional<std::filesystem::path>& fileUrl,
                             const std::string& name, const std::string& fileName, const std::string& mimeType,
                             const nlohmann::json& parameters, Blocks::Success success, Blocks::Failure failure) {
    // Signed before the file is looked at. For an unreadable file the failure block runs before
    // this call returns, so it must not count on the returned handle.
    auto body = signBody(signedBody(parameters));
    return requestClass().uploadFileUrl(withSignature(address, body), fileUrl, name, fileName, mimeType,
                                        QBRequestBody::withText(std::move(body.text)), std::move(success),
                                        std::move(failure));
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
    // False leaves the scheme to the settings; it does not ask for plain HTTP.
    return postWithSuffix(suffix, false, parameters, std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::postForData(const std::string& suffix, const nlohmann::json& parameters,
                                                            std::function<void(const nlohmann::json& data)> success,
                                                            MVErrorFailure failure) {
    // Drops the reply's message and passes on the data.
    return postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            // The wrapper itself is never empty, so the test for a missing callback has to be made
            // here.
            if (success)
                success(data);
        },
        std::move(failure));
}

std::string MVHttpRequest::messageOf(const QBError& error) {
    return error.errMessage.value_or("");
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
    // No signature and no common fields are added, so account data doesn't go out to whatever host
    // the URL names. False means that the reply's verification header isn't asked for.
    return QBHttpRequest::downloadFileWithURL(url, false, {}, std::move(successBlock), std::move(failureBlock));
}

// ---- instance form

std::shared_ptr<QBRequestHandle> MVHttpRequest::sendPost(const std::string& address, const nlohmann::json& parameters,
                                                         Blocks::Success success, Blocks::Failure failure) {
    auto body = signBody(signedBody(parameters));
    // Goes through the virtual objectClass, so a subclass with its own class object is respected,
    // and takes time-out and re-send limit from this object instead of the constants above.
    return objectClass().post(withSignature(address, body), QBRequestBody::withText(std::move(body.text)),
                              timeoutInterval(), tryTimes(), std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVHttpRequest::sendPostWithSuffix(const std::string& suffix,
                                                                   const nlohmann::json& parameters,
                                                                   Blocks::Success successBlock,
                                                                   Blocks::Failure failureBlock) {
    // Here the object's own switch picks the scheme, where the static forms take it as an argument
    // or leave it to the settings. sendPost is virtual, so an override also sees requests made by
    // suffix.
    return sendPost(MVUrlManager::mainUrlWithSuffix(suffix, useHttps_), parameters, std::move(successBlock),
                    std::move(failureBlock));
}
