#pragma once

#include "Base/QBHttpRequest/QBHttpRequest.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Identities and addresses of the push connection.
class QBPushConfig {
public:
    // The application's bundle identifier.
    static std::string pushAppId();
    // The device UUID without its dashes: 32 hexadecimal characters in the UUID's letter case.
    static std::string installId();
    // "route/route?installid=..&tls=true&bare=true&app=..&ts=.." on the API address; ts is taken now, in whole
    // seconds since 2001-01-01 UTC.
    static std::string pushRouteUrl();
    static std::string pushClientIdUrl();

    // Seconds since 2001-01-01 00:00:00 UTC, truncated toward zero and saturated to 32 bits.
    static int32_t routeTimestamp(double unixSeconds);
};

// The route reply {"heart", "ip", "port", "connect"}, read without checks.
class QBRouteResponsed {
public:
    QBRouteResponsed() = default;
    explicit QBRouteResponsed(const nlohmann::json& dictionary);

    // Only "bare" turns TLS off.
    bool useTLS() const { return connect_ != "bare"; }
    double heartCycle() const { return heartCycle_; }
    const std::optional<std::string>& serverIp() const { return serverIp_; }
    int64_t serverPort() const { return serverPort_; }
    void setHeartCycle(double seconds) { heartCycle_ = seconds; }
    void setServerIp(std::optional<std::string> ip) { serverIp_ = std::move(ip); }
    void setServerPort(int64_t port) { serverPort_ = port; }

    std::string description() const;

    // A number truncated toward zero, or a text's leading decimal digits; 0 for anything else.
    static int64_t integerReading(const nlohmann::json& value);

private:
    double heartCycle_ = 0;
    std::optional<std::string> serverIp_;
    int64_t serverPort_ = 0;
    std::optional<std::string> connect_;
};

// Look-ups of the push connection over the API address, as plain JSON GETs without envelope or signature.
class QBPushServiceSession {
public:
    using RouteSuccess = std::function<void(const nlohmann::json& reply)>;
    using TextSuccess = std::function<void(const std::string& installId)>;
    using Failure = std::function<void(const QBTransportError& error)>;

    static constexpr const char* kErrorDomain = "QBPushServiceSession";

    static std::shared_ptr<QBRequestHandle> routeWithSuccessBlock(RouteSuccess success, Failure failure);
    static std::shared_ptr<QBRequestHandle> requestInstallIdWithSuccessBlock(TextSuccess success, Failure failure);
};
