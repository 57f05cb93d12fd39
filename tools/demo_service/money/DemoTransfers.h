#pragma once

#include "DemoAccounts.h"
#include "DemoChat.h"
#include "DemoWallet.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoTransfersOptions {
    // The withdrawal accounts, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    DemoAccounts* accounts = nullptr;
    // Where a coupon's credit is kept with its redemption; none: a store in memory of its own.
    DemoMoneyStore* money = nullptr;
    // Puts the transfer card into the conversation.
    DemoChatServicePost post;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// What the wallet does besides payments: a paid transfer's card in both accounts' conversation (the wallet keeps
// its lines), a teacher's withdrawal account
// ("trade/withdraw/account/set", sent back with the teacher's balance), the coupon codes
// ("specialoffer/couponcode": kValidCoupon gives each account 10 yuan once, kUsedCoupon is spent already) and the
// registration red packet ("specialoffer/gethongbaoinfo"). Account numbers, names and codes are never logged.
// Thread-safe.
class DemoTransfers {
public:
    static constexpr const char* kValidCoupon = "MORAVIN10";
    static constexpr const char* kUsedCoupon = "WELCOME2025";
    static constexpr int64_t kCouponCents = 1000;
    static constexpr size_t kMaxAccountBytes = 100;
    static constexpr size_t kMaxNameBytes = 60;
    static constexpr size_t kMaxCodeBytes = 64;

    explicit DemoTransfers(DemoTransfersOptions options);
    ~DemoTransfers();
    DemoTransfers(const DemoTransfers&) = delete;
    DemoTransfers& operator=(const DemoTransfers&) = delete;

    void installHandlers(std::map<std::string, DemoHandler>& handlers);
    // A transfer order the wallet has just credited to the payee: its card.
    void transferred(int64_t orderId, int64_t payer, int64_t payee, int64_t cents);
    // The teacher's account as the balance reply sends it; nothing before one was set.
    std::optional<nlohmann::json> withdrawAccountOf(int64_t mid) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace demo
