// A program that ends as an edition program does while a call's reply is still queued on the main loop: the
// queued work holds the call's engine adapter, whose destructor logs. It must go before the logger does.

#include "AppLaunch.h"

#include "Call/MVRtcAgoraKit.h"

#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

int main() {
    // The loop first, then the logger, as a program's start makes them: the logger is the first to go at exit.
    auto& loop = platform::RunLoop::main();
    spdlog::info("ending with a reply in flight");
    auto kit = MVRtcAgoraKit::create({});
    loop.post([kit] { spdlog::info("the close report's reply"); });
    kit.reset();
    moravin_app::shutDown();
    return 0;
}
