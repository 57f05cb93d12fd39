#pragma once

#include "Modules/ShellTest.h"

#include "AppConfig/MVAppConfigManager.h"

#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

// The shell with a stored server configuration and, when a test needs one, a property list of its own.
class ResourceTest : public ShellTest {
protected:
    // A fresh process for the next case of a table: sandbox, settings, fake service and shared objects.
    void restart() {
        TearDown();
        SetUp();
    }

    // Stores a configuration reply as a previous fetch would have, for the next configuration manager made.
    void storeConfig(const nlohmann::json& responseDic) {
        platform::Shared<MVAppConfigManager>::reset();
        const nlohmann::json stored = {{"version", 1}, {"responseDic", responseDic}};
        ASSERT_TRUE(
            platform::writeFileAtomically(platform::Sandbox::documents() / "MVAppConfigManager", stored.dump()));
    }

    // The resources folder with the test's own property list; the other resource files are the real ones.
    void useInfo(const nlohmann::json& info) {
        auto folder = bundleRoot.path() / std::to_string(bundles++);
        std::filesystem::create_directories(folder);
        std::filesystem::copy(platform::Bundle::main().resourceFolder(), folder,
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove(folder / "Info.json");
        std::ofstream(folder / "Info.json") << info.dump();
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(folder));
    }

    testing_support::TempDir bundleRoot;
    int bundles = 0;
};
