#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Translation of chat texts by the service. Stateless; callbacks run on the main run loop.
class MVTranslateRequest {
public:
    // Two lists of one length, paired by position.
    using LanguagesSuccess = std::function<void(std::vector<std::string> keys, std::vector<std::string> names)>;
    using TranslateSuccess = std::function<void(const std::string& text)>;

    // The target languages, named in the phone's language.
    static std::shared_ptr<QBRequestHandle> getLanguageListWithSuccess(LanguagesSuccess success,
                                                                       MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> translateWithText(const std::string& text, const std::string& languageKey,
                                                              TranslateSuccess success, MVErrorFailure failure);
};
