/*
 * Builds the two look-up addresses of the push connection, sends the requests and reads the route
 * reply. QBPushServiceSession takes its addresses from QBPushConfig and hands the raw route reply
 * to its caller, who builds a QBRouteResponsed from it. Wrongly typed or missing fields do not
 * raise an error there: they leave defaults, so the caller has to judge the route before using it.
 */
#include "Push/PushService/QBPushConfig.h"

#include "Base/Device/QBApplication.h"
#include "Base/Device/QBDevice.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVUrlManager.h"

#include "platform/Hex.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Seconds between 1970-01-01 and 2001-01-01, UTC.
constexpr double kReferenceDateOffset = 978307200.0;

// RFC 3986 unreserved characters stay as they are.
std::string percentEncode(std::string_view text) {
    return platform::percentEncode(text, "~");
}

// Converting a double outside the range of int64_t is undefined in C++, so NaN and both ends are
// settled before the cast.
int64_t saturatingTruncate(double value) {
    if (std::isnan(value))
        return 0;
    // As a double, the largest int64_t rounds up to 2^63, which no longer fits. The comparison
    // must therefore include equality.
    if (value >= static_cast<double>(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int64_t>::min()))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

} // namespace

std::string QBPushConfig::pushAppId() {
    return QBApplication::applicationBundleIdentifier();
}

std::string QBPushConfig::installId() {
    std::string uuid = QBDevice::deviceUUID();
    // std::remove only moves the kept characters forward; erase then cuts the leftover tail.
    uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
    return uuid;
}

// For example, 978307300.9 gives 100. Times from January 2069 on exceed 32 bits and stay at the
// maximum instead of wrapping.
int32_t QBPushConfig::routeTimestamp(double unixSeconds) {
    double since2001 = unixSeconds - kReferenceDateOffset;
    if (std::isnan(since2001))
        return 0;
    if (since2001 >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (since2001 <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(since2001);
}

std::string QBPushConfig::pushRouteUrl() {
    // Both values are encoded before they are joined, so a reserved character in them cannot be
    // read as a separator of the query.
    std::string query = "installid=" + percentEncode(installId()) +
                        "&tls=true&bare=true&app=" + percentEncode(pushAppId()) +
                        "&ts=" + std::to_string(routeTimestamp(platform::now()));
    return MVUrlManager::mainUrlWithSuffix("route/route?" + query);
}

std::string QBPushConfig::pushClientIdUrl() {
    return MVUrlManager::mainUrlWithSuffix("route/installid/" + percentEncode(pushAppId()));
}

int64_t QBRouteResponsed::integerReading(const nlohmann::json& value) {
    // is_number_integer is true for unsigned values too. Those above the int64_t maximum are
    // capped, since reading them as signed would make them negative.
    if (value.is_number_integer())
        return value.is_number_unsigned()
                   ? static_cast<int64_t>(std::min<uint64_t>(
                         value.get<uint64_t>(), static_cast<uint64_t>(std::numeric_limits<int64_t>::max())))
                   : value.get<int64_t>();
    if (value.is_number_float())
        return saturatingTruncate(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_string())
        return 0;
    // Leading blanks and a sign, then the digits up to the first other character.
    const auto& text = value.get_ref<const std::string&>();
    // " -42ms" gives -42, "12.9" gives 12, and "abc" gives 0 because no digit follows.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t result = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        int digit = text[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a 7 still fits and gives the maximum; an 8 saturates.
        if (result > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

// Each field is read on its own, so one bad field does not spoil the others. A missing port stays
// 0 and a missing address stays empty.
QBRouteResponsed::QBRouteResponsed(const nlohmann::json& dictionary) {
    if (!dictionary.is_object())
        return;
    // The heartbeat period goes through the integer reading as well, so 4.5 becomes 4 and the text
    // "30" becomes 30.
    if (auto it = dictionary.find("heart"); it != dictionary.end())
        heartCycle_ = static_cast<double>(integerReading(*it));
    if (auto it = dictionary.find("ip"); it != dictionary.end() && it->is_string())
        serverIp_ = it->get<std::string>();
    if (auto it = dictionary.find("port"); it != dictionary.end())
        serverPort_ = integerReading(*it);
    if (auto it = dictionary.find("connect"); it != dictionary.end() && it->is_string())
        connect_ = it->get<std::string>();
}

std::string QBRouteResponsed::description() const {
    return "heart: " + std::to_string(static_cast<int64_t>(heartCycle_)) + "\nip: " + serverIp_.value_or("(none)") +
           "\nport: " + std::to_string(serverPort_);
}

// The wrappers let a caller pass an empty function for either outcome; calling an empty
// std::function would throw.
std::shared_ptr<QBRequestHandle> QBPushServiceSession::routeWithSuccessBlock(RouteSuccess success, Failure failure) {
    return QBHttpRequest::getWithUrl(
        QBPushConfig::pushRouteUrl(),
        [success = std::move(success)](const nlohmann::json& reply) {
            if (success)
                success(reply);
        },
        [failure = std::move(failure)](const QBTransportError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle> QBPushServiceSession::requestInstallIdWithSuccessBlock(TextSuccess success,
                                                                                        Failure failure) {
    // Both callbacks are copied into the first lambda, since failure is needed by the second one
    // too.
    return QBHttpRequest::getWithUrl(
        QBPushConfig::pushClientIdUrl(),
        [success, failure](const nlohmann::json& reply) {
            // A reply that arrives without a non-empty "installid" counts as a failure. It is
            // reported under this class's own domain with code 0, which sets it apart from errors
            // handed on by the transport.
            auto installId = stringValueForKey(reply, "installid");
            if (installId && !installId->empty()) {
                if (success)
                    success(*installId);
                return;
            }
            if (failure) {
                QBTransportError error;
                error.domain = kErrorDomain;
                error.code = 0;
                failure(error);
            }
        },
        [failure](const QBTransportError& error) {
            if (failure)
                failure(error);
        });
}
