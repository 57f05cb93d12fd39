#pragma once

#include "DemoAccounts.h"
#include "DemoDiscovery.h"
#include "DemoMoneyStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoWalletOptions {
    // The deposit orders, their credits and the ledger; none: a store in memory of the wallet's own.
    DemoMoneyStore* money = nullptr;
    DemoAccounts* accounts = nullptr;
    // The top-up tiers (cents paid, cents of bonus), as the recharge screen shows them: a top-up is credited the
    // bonus its amount earns, tier by tier from the largest, with its own line.
    std::vector<std::pair<int64_t, int64_t>> rewardTiers;
    // The WeChat id the orders name; the client registers with it before paying.
    std::string weChatAppId = "wx90c1e67fd2a84c05";
    // Told of a transfer once it is credited to its payee (both accounts' lines are kept with the credit): the
    // order, the payer, the payee and the cents.
    std::function<void(int64_t orderId, int64_t payer, int64_t payee, int64_t cents)> transferred;
    // A teacher's withdrawal account for the balance reply; nothing before one was set.
    std::function<std::optional<nlohmann::json>(int64_t mid)> withdrawAccountOf;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// The wallet's paths: deposit orders ("order/requiredepositorder") for Alipay (1), WeChat Pay (2) and PayPal (3),
// paid on the service's payment pages, and their confirmation ("order/checkdepositorder": -1 until the page was
// paid, 1 once paid, 0 when cancelled), which credits the balance once per order (the payee's for a transfer);
// the balance ("transaction/getuserbalance") and the ledger ("transaction/getusertransactiondetail"). A
// confirmation credits the top-up with its tier's bonus, or the transfer to its payee with the payer's two lines,
// and marks the order credited in one transaction of the money store, once per order.
//
// The payment pages (GET, answered as HTML; every value they echo is checked and escaped):
//   /pay/wechat?prepayid=P&appid=A       pay: /pay/wechat/pay?...  then "<A>://pay/?returnKey=P&ret=0";
//                                        cancel: "<A>://pay/?returnKey=P&ret=-2"
//   /pay/alipay?order=O&scheme=S&request=R   pay: /pay/alipay/pay?...  then
//                                        "<S>://safepay/?request=R&resultStatus=9000"; cancel: ...6001
//   /pay/paypal?token=T                  pay: /pay/paypal/pay?token=T; cancel: /pay/paypal/cancel?token=T
//
// For tests, on the API port from loopback: POST /control/wallet {"refuse": path, "ret": n, "msg": text,
// "times": n} refuses the next requests to one of the wallet's paths; GET /control/wallet answers every account's
// balance and ledger lines and the orders.
class DemoWallet {
public:
    explicit DemoWallet(DemoWalletOptions options);
    ~DemoWallet();
    DemoWallet(const DemoWallet&) = delete;
    DemoWallet& operator=(const DemoWallet&) = delete;

    void installHandlers(std::map<std::string, DemoHandler>& handlers);

    struct Page {
        int status = 200;
        std::string html;
    };
    // road: "wechat", "alipay" or "paypal"; step: "" (the page), "pay" or "cancel".
    Page page(const std::string& road, const std::string& step, const std::map<std::string, std::string>& query);

    // The control endpoint's POST; the answer's status and body.
    std::pair<int, nlohmann::json> control(const nlohmann::json& body);
    nlohmann::json describe() const;

    static constexpr int64_t kMaxAmount = 5000000; // cents
    static constexpr size_t kMaxOrdersKept = 2000;

    // The bonus a top-up of that many cents earns.
    static int64_t rewardOf(int64_t cents, std::vector<std::pair<int64_t, int64_t>> tiers);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace demo
