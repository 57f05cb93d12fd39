/*
 * Sends the wallet's two special-offer requests and reduces each reply to what its caller's
 * callback takes. Both methods return the request's handle and hand the failure callback to the
 * request as it is.
 */
#include "Wallet/MVCouponRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAppConfigService.h"

#include <utility>

using nlohmann::json;

std::shared_ptr<QBRequestHandle> MVSpecialOfferRequest::userCoupon(const std::string& code, Success success,
                                                                   Failure failure) {
    return MVHttpRequest::postWithSuffix(
        kCouponPath, {{"coupon_code", code}},
        [success = std::move(success)](const json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVSpecialOfferRequest::getHongbaoInfoWithSuccess(HongbaoSuccess success,
                                                                                  Failure failure) {
    return MVHttpRequest::postWithSuffix(
        kHongbaoPath, {{"type", kRegHongbaoType}},
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            if (!success)
                return;
            // The language is looked up when the reply arrives, not when the request is sent, so a
            // switch in between decides which text is shown. The other fields have one key for
            // both languages.
            const char* messageKey = QBAppConfigService::shared()->isChineseLanguage() ? "message" : "message_en";
            success(stringValueForKey(data, "title"), stringValueForKey(data, "link"),
                    stringValueForKey(data, messageKey), stringValueForKey(data, "linkinfo"),
                    int64ValueForKey(data, "amount"));
        },
        std::move(failure));
}
