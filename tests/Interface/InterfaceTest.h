#pragma once

#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace testing_support {

// A phone-sized white window driven by the test driver. Screenshots go to the screenshot folder to be looked at.
class InterfaceTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = testing_support::makePhoneWindow();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->runUntilIdle();
    }
    void TearDown() override {
        driver.reset();
        window.reset();
        PlatformTest::TearDown();
    }

    // Lays the window out and writes it as "<name>.png"; the path, or empty on failure.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = screenshotPath(name + ".png");
        if (!driver->savePng(path))
            return {};
        return path;
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace testing_support
