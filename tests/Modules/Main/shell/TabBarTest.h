#pragma once

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"

#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVUserParameterManager.h"

#include "support/NotificationRecorder.h"

#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The shell on the loopback fake with the installation-wide stores of the tab bar, their files and the
// red-dot notifications.
class TabBarStoreTest : public ShellTest {
protected:
    static constexpr int64_t kReviewAccount = 236518;
    static constexpr int64_t kPlainAccount = 1001;

    static std::filesystem::path storeFile(const std::string& className) {
        return platform::Sandbox::documents() / className;
    }

    static std::optional<nlohmann::json> storedJson(const std::string& className) {
        auto text = platform::readFile(storeFile(className));
        if (!text)
            return std::nullopt;
        return nlohmann::json::parse(*text, nullptr, false);
    }

    static void writeStore(const std::string& className, const std::string& text) {
        ASSERT_TRUE(platform::writeFileAtomically(storeFile(className), text));
    }

    // As after a restart of the process: the next sharedManager() loads from the file.
    static void restartStores() {
        platform::Shared<MVBadgeManager>::reset();
        platform::Shared<MVUserParameterManager>::reset();
    }

    // A store build: review mode follows the signed-in account from now on.
    void useStoreChannel() {
        auto folder = bundleRoot.path() / "store";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Info.json") << nlohmann::json{{"ChannelId", "appstore"}}.dump();
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(folder));
    }

    testing_support::TempDir bundleRoot;
};
