/*
 * Serves the /control paths, by which a test or a script reads and changes the wallet, push
 * connections, calls, call clock and sign-ins of a running service. Every handler asks
 * refuseRemote first and stops if it says true. The GET paths describe the present state, and the
 * POST paths act on a JSON body. Sign-out joins two parts: the accounts end the sign-in, then the
 * push server tells the devices.
 */
#include "DemoServiceImpl.h"

#include "platform/Json.h"

namespace demo {

using nlohmann::json;

// A test's or a script's hands on the service: loopback callers only.
void DemoService::Impl::routeControlPaths() {
    server->Post("/control/wallet", [this](const httplib::Request& req, httplib::Response& res) {
        if (refuseRemote(req, res))
            return;
        // The wallet chooses both the status and the body, so its errors reach the caller
        // unchanged.
        auto [status, answer] = wallet->control(platform::parseJson(req.body));
        res.status = status;
        res.set_content(answer.dump(), "application/json");
    });
    server->Get("/control/wallet", [this](const httplib::Request& req, httplib::Response& res) {
        if (!refuseRemote(req, res))
            res.set_content(wallet->describe().dump(), "application/json");
    });
    server->Post("/control/push",
                 [this](const httplib::Request& req, httplib::Response& res) { handleControlPush(req, res); });
    server->Post("/control/signout",
                 [this](const httplib::Request& req, httplib::Response& res) { handleControlSignOut(req, res); });
    server->Get("/control/push", [this](const httplib::Request& req, httplib::Response& res) {
        if (!refuseRemote(req, res))
            res.set_content(push->describe().dump(), "application/json");
    });
    server->Post("/control/call",
                 [this](const httplib::Request& req, httplib::Response& res) { handleControlCall(req, res); });
    server->Post("/control/clock",
                 [this](const httplib::Request& req, httplib::Response& res) { handleControlClock(req, res); });
    server->Get("/control/call", [this](const httplib::Request& req, httplib::Response& res) {
        if (!refuseRemote(req, res))
            res.set_content(calls->describe().dump(), "application/json");
    });
    server->Get("/control/log", [this](const httplib::Request& req, httplib::Response& res) {
        if (!refuseRemote(req, res))
            res.set_content(logCopy().dump(), "application/json");
    });
}

namespace {

bool isLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

} // namespace

bool DemoService::Impl::refuseRemote(const httplib::Request& req, httplib::Response& res) {
    if (isLoopback(req.remote_addr))
        return false;
    // The refusal is written here in full, so a caller that gets true must return without touching
    // the response.
    res.status = 403;
    res.set_content("control endpoints answer loopback callers only", "text/plain");
    return true;
}

void DemoService::Impl::handleControlPush(const httplib::Request& req, httplib::Response& res) {
    if (refuseRemote(req, res))
        return;
    json body = platform::parseJson(req.body);
    auto notice = body.is_object() ? body.find("notice") : body.end();
    // The order of the tests matters: notice may be looked into only once it is known not to be
    // the end iterator.
    if (!body.is_object() || notice == body.end() || !notice->is_object()) {
        res.status = 400;
        res.set_content(R"({"error":"expected {\"mid\":..,\"notice\":{..}}"})", "application/json");
        return;
    }
    const int64_t mid = demoInteger(body, "mid", kDemoIds, 0);
    json message = *notice;
    // The client drops notices meant for another account.
    if (mid != 0 && !message.contains("mid"))
        message["mid"] = mid;
    auto sent = push->sendNotice(mid, message, demoFlag(body, "gzip").value_or(false));
    res.set_content(json{{"msgid", sent.messageId}, {"sent", sent.connections}}.dump(), "application/json");
}

// A forced sign-out: the account's sign-in ends here, and its phone hears of it through notice 3001.
void DemoService::Impl::handleControlSignOut(const httplib::Request& req, httplib::Response& res) {
    if (refuseRemote(req, res))
        return;
    json body = platform::parseJson(req.body);
    const int64_t mid = body.is_object() ? demoInteger(body, "mid", kDemoIds, 0) : 0;
    // A body that is not an object, a missing mid and an account the service does not know all end
    // in the same 404. The sign-in is already over before the first notice goes out.
    auto ended = mid != 0 ? accounts->endSignIn(mid) : std::nullopt;
    if (!ended) {
        res.status = 404;
        res.set_content(R"({"error":"no such account"})", "application/json");
        return;
    }
    // One notice per sign-in ended: each device knows its own identity only.
    DemoPushServer::Sent sent;
    for (const auto& ident : *ended) {
        json notice = {
            {"type", 3001},
            {"mid", mid},
            {"data", {{"loginident", ident}, {"msg", demoText(body, "msg").value_or("您的账号已在其他设备登录")}}}};
        auto one = push->sendNotice(mid, notice, false);
        sent.messageId = one.messageId;
        // Connections are added up over the notices, while the message id is that of the last one.
        // Two notices reaching two connections each give "sent": 4, so this counts deliveries, not
        // devices.
        sent.connections += one.connections;
    }
    res.set_content(json{{"msgid", sent.messageId}, {"sent", sent.connections}}.dump(), "application/json");
}

// A test's hand on a call: {"roomid", "close": true} makes the room's next tick answer "close".
void DemoService::Impl::handleControlCall(const httplib::Request& req, httplib::Response& res) {
    if (refuseRemote(req, res))
        return;
    json body = platform::parseJson(req.body);
    const int64_t room = body.is_object() ? demoInteger(body, "roomid", kDemoIds, 0) : 0;
    // closeAtNextTick comes last because it acts on the room: a request without "close": true must
    // be turned away before it. A missing flag is unequal to true as well, so it is refused like
    // false.
    if (!body.is_object() || demoFlag(body, "close") != true || !calls->closeAtNextTick(room)) {
        res.status = 404;
        res.set_content(R"({"error":"no such room"})", "application/json");
        return;
    }
    res.set_content(R"({"close":true})", "application/json");
}

// A test's hand on the calls' clock: {"advance": seconds} moves it on, never back.
void DemoService::Impl::handleControlClock(const httplib::Request& req, httplib::Response& res) {
    if (refuseRemote(req, res))
        return;
    json body = platform::parseJson(req.body);
    const auto advance = demoDecimal(body, "advance");
    // Written as a negated range so that a NaN, which fails every comparison, is refused too. The
    // limit holds for one request, not for the total: two requests of 86400 move the clock by
    // 172800 seconds.
    if (!options.callClockControl || !advance || !(*advance >= 0 && *advance <= 86400)) {
        res.status = 400;
        res.set_content(R"({"error":"expected {\"advance\": 0 to 86400 seconds} with the clock under control"})",
                        "application/json");
        return;
    }
    // fetch_add returns the offset from before, so the step is added again for the answer: 3600 on
    // top of 100 reports 3700. Requests at the same time lose no step, and each reports the offset
    // its own step led to.
    const double offset = callClockOffset.fetch_add(*advance) + *advance;
    res.set_content(json{{"offset", offset}}.dump(), "application/json");
}

} // namespace demo
