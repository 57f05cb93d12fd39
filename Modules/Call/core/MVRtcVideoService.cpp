#include "Call/MVRtcVideoService.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/RunLoop.h"

#include <memory>
#include <string>
#include <utility>

using nlohmann::json;

namespace {

// A request whose answer goes to the engine: the reply's data, else why not.
template <class T>
void ask(const std::string& suffix, json parameters, std::function<void(platform::Result<T>)> answer,
         std::function<platform::Result<T>(const json& data)> read) {
    platform::RunLoop::main().post(
        [suffix, parameters = std::move(parameters), answer = std::move(answer), read = std::move(read)]() mutable {
            auto once = std::make_shared<std::function<void(platform::Result<T>)>>(std::move(answer));
            MVHttpRequest::postForData(
                suffix, parameters, [once, read](const json& data) { (*once)(read(data)); },
                [once, suffix](const QBError& error) {
                    const std::string message = error.errMessage.value_or("");
                    (*once)(platform::failure(message.empty() ? suffix + " failed" : message));
                });
        });
}

} // namespace

void MVRtcVideoService::publish(uint64_t room, std::function<void(platform::Result<Address>)> answer) {
    ask<Address>("rtc/video/publish", {{"roomid", room}}, std::move(answer),
                 [](const json& data) -> platform::Result<Address> {
                     const auto ip = stringValueForKey(data, "ip");
                     const int64_t port = int64ValueForKey(data, "port");
                     if (!ip || ip->empty() || port <= 0 || port > 65535)
                         return platform::failure("rtc/video/publish answered without an address");
                     return Address{*ip, static_cast<uint16_t>(port)};
                 });
}

void MVRtcVideoService::forward(uint64_t room, uint16_t port, std::function<void(platform::Result<bool>)> answer) {
    ask<bool>("rtc/video/forward", {{"roomid", room}, {"port", port}}, std::move(answer),
              [](const json& data) -> platform::Result<bool> { return boolValueForKey(data, "forwarding"); });
}
