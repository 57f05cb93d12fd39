#pragma once

// What the share screens' tests share: a phone or pad window with a navigation stack, a signed-in account, the
// share controller installed over a scripted social service, and the pictures they leave to be looked at.

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/Screenshots.h"

#include "ShareUI/MVShareController.h"
#include "ShareUI/MVShareSocialService.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"
#include "Share/MVShareViewHelper.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Answers the installed checks as told and keeps each share asked of it, for the test to answer.
struct ScriptedSocial {
    struct Share {
        std::shared_ptr<const MVShareContent> content;
        MVSharePlatformType platform;
        MVShareSocialService::Result result;
        MVShareSocialService::ThumbReady thumbReady;
    };
    bool wechat = false;
    bool qq = false;
    std::vector<Share> shares;
};

// One finish call of a share.
struct FinishCall {
    bool success;
    MVSharePlatformType platform;
    std::optional<std::string> error;
};

class ShareUITest : public ShellTest, public testing_support::NavigationWindow {
protected:
    static constexpr int64_t kMe = 2001;

    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        account->tokenValue = "token";
        account->userSignIn = true;
        social = std::make_shared<ScriptedSocial>();
        std::weak_ptr<ScriptedSocial> weak = social;
        MVShareSocialService service;
        service.isWXAppInstalled = [weak] { return weak.lock() && weak.lock()->wechat; };
        service.isQQInstalled = [weak] { return weak.lock() && weak.lock()->qq; };
        service.shareContent = [weak](const std::shared_ptr<const MVShareContent>& content,
                                      MVSharePlatformType platform, MVShareSocialService::Result result,
                                      MVShareSocialService::ThumbReady thumbReady) {
            if (auto script = weak.lock())
                script->shares.push_back({content, platform, std::move(result), std::move(thumbReady)});
        };
        MVShareSocialService::install(std::move(service));
        MVShareController::install();
        useScreen(375, false);
    }
    void TearDown() override {
        closeScreen();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

    MVShareFinish recorder() {
        return [this](bool success, MVSharePlatformType platform, const std::optional<std::string>& error) {
            finishes.push_back({success, platform, error});
        };
    }

    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            if (toast->textLabel())
                texts.push_back(toast->textLabel()->text());
        return texts;
    }

    void save(const std::string& name) { driver->savePng(testing_support::screenshotPath(name)); }

    std::shared_ptr<ScriptedSocial> social;
    std::vector<FinishCall> finishes;
};
