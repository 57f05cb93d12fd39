/*
 * Posts the two translation calls and turns each JSON answer into plain values for the caller.
 * Both follow one path: the callbacks are moved into the request's closures, the reply is read key
 * by key with an empty string for whatever is lacking, and an error goes to the failure callback
 * unchanged. The returned handle belongs to the request just posted.
 */
#include "Chat/MVTranslateRequest.h"

#include "Base/Device/QBApplication.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

#include <utility>

using nlohmann::json;

namespace {

constexpr bool kUseHttps = false;

} // namespace

std::shared_ptr<QBRequestHandle> MVTranslateRequest::getLanguageListWithSuccess(LanguagesSuccess success,
                                                                                MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "trans/lans", kUseHttps, {{"loc_lan", QBApplication::localeLanguageCode()}},
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            std::vector<std::string> keys;
            std::vector<std::string> names;
            // An answer of [{"lan":"en","name":"English"},{"lan":"fr"}] gives keys {"en","fr"} and
            // names {"English",""}: a language without a name is kept, not skipped.
            for (const auto& language : arrayValueForKey(data, "lans")) {
                // Anything but an object still takes its place, so keys and names stay paired.
                keys.push_back(stringValueForKey(language, "lan").value_or(""));
                names.push_back(stringValueForKey(language, "name").value_or(""));
            }
            // Either callback may be left empty; calling an empty std::function would throw, hence
            // the test.
            if (success)
                success(std::move(keys), std::move(names));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle> MVTranslateRequest::translateWithText(const std::string& text,
                                                                       const std::string& languageKey,
                                                                       TranslateSuccess success,
                                                                       MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "trans/to", kUseHttps, {{"q", text}, {"lan", languageKey}},
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            // A reply without "rs" still counts as a success and hands over an empty text.
            if (success)
                success(stringValueForKey(data, "rs").value_or(""));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
