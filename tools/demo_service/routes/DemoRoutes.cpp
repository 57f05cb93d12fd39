#include "DemoServiceImpl.h"

#include <string>

namespace demo {

using nlohmann::json;

// The client's paths: the signed API, the push route, uploads, files and the web pages.
void DemoService::Impl::routeClientPaths() {
    server->Post(R"(/mrapi/([a-z0-9_/]{1,128}))",
                 [this](const httplib::Request& req, httplib::Response& res) { handleApi(req, res); });
    server->Get("/mrapi/route/route",
                [this](const httplib::Request& req, httplib::Response& res) { handleRoute(req, res); });
    server->Get(R"(/uploads/([0-9a-f]{32}\.(?:jpg|wav|m4a|aac|bin)))",
                [this](const httplib::Request& req, httplib::Response& res) { handleUploadFile(req, res); });
    server->Get(R"(/files/([A-Za-z0-9_.-]{1,64}))",
                [this](const httplib::Request& req, httplib::Response& res) { handleFile(req, res); });
    // Help, rule and share pages: one page of our own stands for all of them.
    server->Get("/vosel/web/.*", [this](const httplib::Request& req, httplib::Response& res) {
        auto it = files.find("web_page.html");
        res.set_content(it == files.end() ? std::string() : it->second, "text/html; charset=utf-8");
        record(req, "none", res.status, std::nullopt);
    });
    // The payment pages stand for the payment applications' own screens.
    server->Get(R"(/pay/(wechat|alipay|paypal)(?:/(pay|cancel))?)",
                [this](const httplib::Request& req, httplib::Response& res) { handlePayPage(req, res); });
}

// The social applications' pages and services that this service stands for.
void DemoService::Impl::routeSocialPaths() {
    // WeChat's pages and its OAuth2 token interface stand for the WeChat application and WeChat's service.
    server->Get(R"(/social/((?:wechat|qq|weibo)/(?:share|auth|auth/allow)))",
                [this](const httplib::Request& req, httplib::Response& res) {
                    std::map<std::string, std::string> query(req.params.begin(), req.params.end());
                    auto page = social->page(req.matches[1].str(), query);
                    res.status = page.status;
                    res.set_content(page.body, page.contentType);
                    record(req, "none", res.status, std::nullopt);
                });
    server->Post("/social/wechat/message", [this](const httplib::Request& req, httplib::Response& res) {
        auto page = social->message(req.body);
        res.status = page.status;
        res.set_content(page.body, page.contentType);
        record(req, "none", res.status, std::nullopt);
    });
    server->Post("/social/qq/message", [this](const httplib::Request& req, httplib::Response& res) {
        auto page = social->qqMessage(req.body);
        res.status = page.status;
        res.set_content(page.body, page.contentType);
        record(req, "none", res.status, std::nullopt);
    });
    server->Get("/sns/oauth2/access_token", [this](const httplib::Request& req, httplib::Response& res) {
        std::map<std::string, std::string> query(req.params.begin(), req.params.end());
        auto page = social->accessToken(query);
        res.status = page.status;
        res.set_content(page.body, page.contentType);
        record(req, "none", res.status, std::nullopt);
    });
}

void DemoService::Impl::handlePayPage(const httplib::Request& req, httplib::Response& res) {
    std::map<std::string, std::string> query;
    for (const auto& [key, value] : req.params)
        query.emplace(key, value);
    auto page = wallet->page(req.matches[1].str(), req.matches.size() > 2 ? req.matches[2].str() : "", query);
    res.status = page.status;
    res.set_content(page.html, "text/html; charset=utf-8");
    record(req, "none", res.status, std::nullopt);
}

// The push route: a bare JSON object, unsigned.
void DemoService::Impl::handleRoute(const httplib::Request& req, httplib::Response& res) {
    json route = {{"heart", options.heartSeconds}, {"ip", options.host}, {"port", push->port()}, {"connect", "tls"}};
    res.set_content(route.dump(), kReplyType);
    record(req, "none", 200, std::nullopt);
}

void DemoService::Impl::handleFile(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches.size() > 1 ? req.matches[1].str() : std::string();
    // Only the files loaded at start: the name never reaches the file system.
    auto it = files.find(name);
    if (it == files.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    } else {
        // Clips say what they are (the player reads them in byte ranges either way).
        const auto dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        const char* type = extension == ".m4a"   ? "audio/mp4"
                           : extension == ".aac" ? "audio/aac"
                           : extension == ".mp3" ? "audio/mpeg"
                           : extension == ".mp4" ? "video/mp4"
                           : extension == ".png" ? "image/png"
                                                 : "application/octet-stream";
        res.set_content(it->second, type);
    }
    record(req, "none", res.status, std::nullopt);
}

} // namespace demo
