#pragma once

#include "support/FakeService.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "Interface/Toast/MVNoticePresenter.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"

#include <memory>
#include <string>

// A fresh process with the API on a loopback fake, a plain account fake and Chinese interface texts.
class ShellTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service = std::make_unique<testing_support::FakeService>();
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        setChinese(true);
        // As the shell does at start-up: the cores' toasts, waits and alerts show on the test's window.
        MVNoticePresenter::install();
    }

    void TearDown() override {
        // A toast's timer goes with the run loop's reset: one left in a window that outlives its test (still held
        // by work in flight) would be read by the next test.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        service.reset();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    static void setChinese(bool chinese) {
        platform::StringTable::shared().setPreferredLanguages({chinese ? "zh-Hans-CN" : "en-US"});
    }

    static std::string apiPath(const std::string& suffix) { return "/mrapi/" + suffix; }

    std::shared_ptr<testing_support::FakeAccountService> account;
    std::unique_ptr<testing_support::FakeService> service;
};
