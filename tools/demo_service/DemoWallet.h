#pragma once

#include "DemoAccounts.h"
#include "DemoDiscovery.h"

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

// One movement of an account's money.
struct DemoLedgerLine {
    // "opening" (the balance before the first movement kept here), "recharge", "transfer_in", "course", "call" (a
    // per-minute call's charge), "call_income" (a teacher's earnings from a call).
    std::string kind;
    int64_t cents = 0; // signed: money in is positive
    int64_t time = 0;  // seconds since 1970
    int64_t orderId = 0;
    int64_t counterpart = 0; // the other account of a transfer or a purchase; 0 for none
};

// Every account's movements, kept in the state folder. The first movement of an account is preceded by its opening
// balance, so an account's lines always add up to its balance. Thread-safe.
class DemoLedgerBook {
public:
    // Empty: memory only.
    explicit DemoLedgerBook(std::filesystem::path stateFile = {});

    // Writes the line after the account's opening balance (balanceBefore) when it is the account's first.
    void record(int64_t mid, int64_t balanceBefore, const DemoLedgerLine& line);
    // Whether the account has a line of the kind for the order.
    bool hasOrder(int64_t mid, const std::string& kind, int64_t orderId) const;
    // Oldest first.
    std::vector<DemoLedgerLine> lines(int64_t mid) const;
    std::map<int64_t, std::vector<DemoLedgerLine>> all() const;

    static nlohmann::json toJson(const DemoLedgerLine& line);

private:
    void save() const;

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    std::map<int64_t, std::vector<DemoLedgerLine>> lines_;
};

// A change to an account's balance, with the ledger line that explains it.
struct DemoMove {
    int64_t mid = 0;
    DemoLedgerLine line;
};
enum class DemoMoveResult { Moved, AlreadyMoved, Refused };
struct DemoMoved {
    DemoMoveResult result = DemoMoveResult::Refused;
    int64_t balance = 0; // cents, after the move
};

// How the wallet reads and moves a balance: the courses keep the balances (a purchase takes from them), the wallet
// credits top-ups and transfers through the same state. A move of an order already in the account's ledger is not
// made again.
struct DemoBalances {
    std::function<int64_t(int64_t mid)> balanceOf;
    std::function<DemoMoved(const DemoMove& move)> move;
};

struct DemoWalletOptions {
    // The deposit orders, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    DemoAccounts* accounts = nullptr;
    DemoLedgerBook* ledger = nullptr;
    DemoBalances balances;
    // The WeChat id the orders name; the client registers with it before paying.
    std::string weChatAppId = "wx90c1e67fd2a84c05";
    // Told once of each transfer credited to its payee: the order, the payer, the payee and the cents.
    std::function<void(int64_t orderId, int64_t payer, int64_t payee, int64_t cents)> transferred;
    // A teacher's withdrawal account for the balance reply; nothing before one was set.
    std::function<std::optional<nlohmann::json>(int64_t mid)> withdrawAccountOf;
};

// The wallet's paths: deposit orders ("order/requiredepositorder") for Alipay (1), WeChat Pay (2) and PayPal (3),
// paid on the service's payment pages, and their confirmation ("order/checkdepositorder": -1 until the page was
// paid, 1 once paid, 0 when cancelled), which credits the balance once per order (the payee's for a transfer);
// the balance ("transaction/getuserbalance") and the ledger ("transaction/getusertransactiondetail").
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

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace demo
