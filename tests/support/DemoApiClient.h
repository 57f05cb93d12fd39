#pragma once
// The demo service's API spoken directly over HTTPS and signed as the program signs it, for the service's own
// tests: they read its whole envelope, send what the program never would, or send from other threads.

#include "DemoService.h"
#include "DemoSignature.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/DemoClient.h"

#include "platform/Json.h"
#include "platform/Md5.h"

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// A connection to the API that checks the service's certificate against its own authority.
inline std::unique_ptr<httplib::SSLClient> demoConnection(uint16_t port, const std::filesystem::path& caFile) {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    client->set_ca_cert_path(caFile.c_str());
    client->enable_server_certificate_verification(true);
    return client;
}
inline std::unique_ptr<httplib::SSLClient> demoConnection(const demo::DemoService& service) {
    return demoConnection(service.apiPort(), service.caFile());
}

// Where a request with that body goes, signed with the service's salt.
inline std::string demoSignedPath(const std::string& suffix, const std::string& text, const std::string& salt) {
    return "/mrapi/" + suffix + "?sign=" + platform::md5Hex(demo::signatureText(text, salt)) + "&v=1";
}

// The program's body for those parameters, as that account (nobody when blank).
inline nlohmann::json demoSignedBody(const nlohmann::json& parameters, const DemoAccount& who = {}) {
    auto body = MVHttpRequest::signedBody(parameters);
    body["h_m"] = who.mid;
    body["token"] = who.token;
    return body;
}

// The service's envelope; null unless it answered 200.
inline nlohmann::json demoEnvelope(const httplib::Result& reply) {
    return reply && reply->status == 200 ? platform::parseJson(reply->body) : nlohmann::json();
}

// Posts that body signed; the envelope, or null unless the service answered 200.
inline nlohmann::json demoPostSigned(httplib::SSLClient& client, const std::string& salt, const std::string& suffix,
                                     const nlohmann::json& body) {
    const std::string text = body.dump();
    return demoEnvelope(client.Post(demoSignedPath(suffix, text, salt), text, "application/json"));
}

// The id and token an envelope that signs someone in names; a blank account for none.
inline DemoAccount demoAccountInEnvelope(const nlohmann::json& envelope) {
    if (!envelope.is_object() || !envelope.contains("data") || !envelope["data"].is_object())
        return {};
    return {envelope["data"].value("mid", int64_t{0}), envelope["data"].value("token", std::string())};
}

// Signs in with the demo password over that connection; a blank account when refused.
inline DemoAccount demoSignInSigned(httplib::SSLClient& client, const std::string& salt, const char* phone, int cate) {
    return demoAccountInEnvelope(demoPostSigned(
        client, salt, "account/login",
        demoSignedBody({{"phone", phone},
                        {"area", demo::DemoAccounts::kDemoArea},
                        {"cate", cate},
                        {"pw", demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword)}})));
}

} // namespace testing_support
