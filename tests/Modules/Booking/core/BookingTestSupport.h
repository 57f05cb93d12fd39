#pragma once

#include "Modules/ShellTest.h"

#include "platform/Calendar.h"

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace booking_test {

// 2024-03-06 10:00 in Shanghai, a Wednesday (02:00 in London).
constexpr int64_t kNow = 1709690400;
constexpr int64_t kTeacher = 3100;
constexpr int64_t kStudent = 2001;
constexpr int64_t kOtherStudent = 2002;

inline nlohmann::json slotJson(int64_t stamp, int64_t occupy = 0, bool open = true, int64_t owner = kTeacher) {
    return {{"uid", owner}, {"occupy", occupy}, {"stamp", stamp}, {"open", open}};
}

inline nlohmann::json personJson(int64_t id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"cate", id == kTeacher ? 2 : 1}, {"avatar", "http://img/" + name + ".jpg"}};
}

} // namespace booking_test

// The loopback fake as the API, the clock at kNow and the phone in Shanghai; the zone goes back to the host's
// afterwards.
class BookingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        clock().set(static_cast<double>(booking_test::kNow));
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
    }
    void TearDown() override {
        platform::Calendar::setDefaultTimeZone("");
        ShellTest::TearDown();
    }
};
