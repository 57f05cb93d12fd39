/*
 * Serves the wallet's API calls and the HTML payment pages over orders held in the money store. An
 * order is created by requireDepositOrder, moved to paid or cancelled by page(), and credited only
 * when checkDepositOrder next asks about it, so a paid order moves no balance until then. The
 * token made with the order links the two sides: paraStr hands it to the client and page() finds
 * the order by it. Orders and ledger lines are guarded by the store's transactions, while the
 * mutex guards only the refusals that control() sets and the API calls use up.
 */
#include "DemoWallet.h"
#include "DemoClock.h"
#include "DemoJson.h"
#include "DemoMessages.h"

#include "platform/Md5.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <regex>
#include <utility>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_wallet {

constexpr int kRetOrderUnknown = 2;
constexpr int64_t kFirstOrderId = 90001;
constexpr int64_t kTransferChannel = 2;
// These three are the s_code values of checkDepositOrder. kNotSettled covers both an order not yet
// paid and a paid one whose credit the store refused, so the client can ask again in either case.
constexpr int64_t kPaid = 1;
constexpr int64_t kNotSettled = -1;
constexpr int64_t kFailed = 0;
constexpr int64_t kLedgerPageSize = 20;
constexpr char kPartnerId[] = "1900000109";
constexpr char kAlipayPartner[] = "2088000000000000";

// Integer division and remainder keep the text exact: 1005 gives 10 and 5, padded to "10.05". It
// is meant for amounts of zero or more; the callers pass order amounts, which requireDepositOrder
// holds to 1..kMaxAmount.
std::string yuan(int64_t cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return text;
}

// Quotes are escaped as well because walletLink puts the result inside a double-quoted attribute.
// Bytes outside these five characters pass unchanged, so UTF-8 text stays whole.
std::string escapeWalletHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Works byte by byte, so a Chinese character becomes three escapes: "用" gives "%E7%94%A8". The
// loop variable must stay unsigned: a negative char would be invalid for isalnum and would index
// kDigits below zero.
std::string walletPercentEncode(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
        }
    }
    return out;
}

// What the pages echo back into addresses: only what the client's kits make.
const std::regex kToken{"[0-9a-f]{32}"};
const std::regex kWalletAppId{"[A-Za-z0-9]{1,32}"};
const std::regex kScheme{"[a-z][a-z0-9+.-]{0,63}"};
const std::regex kWalletRequestId{"[0-9a-f]{1,32}"};

// A missing key and an empty value look the same to the caller; the patterns used on the results
// demand at least one character, so both fail there.
std::string queryValue(const std::map<std::string, std::string>& query, const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// Only the title is escaped here. The body goes in as markup, so callers must escape any text they
// put into it.
std::string htmlPage(const std::string& title, const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"><title>" + escapeWalletHtml(title) + "</title></head><body>" + body +
           "</body></html>";
}

// Takes the plain address and escapes it itself; an address escaped beforehand would come out with
// "&amp;amp;" and lead elsewhere.
std::string walletLink(const std::string& href, const std::string& text) {
    return "<p><a href=\"" + escapeWalletHtml(href) + "\">" + escapeWalletHtml(text) + "</a></p>";
}

// One answer for return addresses that fail their patterns, an unknown token and a token opened on
// another method's page, so the caller can't tell which it was.
DemoWallet::Page missing() {
    return {404, htmlPage("订单不存在", "<p>订单不存在或已过期</p>")};
}

} // namespace demo_wallet

using namespace demo_wallet;

// ---- the orders

struct DemoWallet::State {
    // The fields stand in the order of the columns in the SELECT statements, because orderOf fills
    // them by position. Moving or adding a field means changing orderOf and every such statement
    // with it.
    struct Order {
        int64_t id = 0;
        int64_t mid = 0;
        int64_t amount = 0;
        int64_t method = 0;
        int64_t payee = 0;
        std::string token;
        std::string state = "created"; // "paid", "cancelled"
        // Separate from state: an order stays "paid" before and after its credit, and forget()
        // spares the ones that are paid with this still false.
        bool credited = false;
        int64_t time = 0;
    };
    struct Refusal {
        int ret = 0;
        std::string msg;
        int64_t times = 0;
    };

    DemoWalletOptions options;
    // Set only when the options named no store; options.money then points into it, so it has to
    // live as long as this state.
    std::unique_ptr<DemoMoneyStore> ownMoney;
    // The refusals asked for; the orders are the store's, whose transactions keep two confirmations at once apart.
    std::mutex mutex;
    // Keyed by API path, with at most one refusal waiting for each; setting another replaces it,
    // remaining count included.
    std::map<std::string, Refusal> refusals;

    DemoMoneyStore& money() const { return *options.money; }

    static json toJson(const Order& o) {
        return {{"order_id", o.id},       {"mid", o.mid},           {"amount", o.amount},
                {"pay_method", o.method}, {"payee", o.payee},       {"token", o.token},
                {"state", o.state},       {"credited", o.credited}, {"time", o.time}};
    }

    // Reads by column position, and std::get throws if a column holds another type than expected,
    // so each query passed here must select the same nine columns in the same order.
    static Order orderOf(const DemoMoneyStore::Row& row) {
        auto n = [&](size_t i) { return std::get<int64_t>(row[i]); };
        return {n(0),      n(1), n(2), n(3), n(4), std::get<std::string>(row[5]), std::get<std::string>(row[6]),
                n(7) != 0, n(8)};
    }

    static std::optional<Order> byId(DemoMoneyStore::Transaction& t, int64_t id) {
        auto rows = t.query("SELECT id, mid, amount, method, payee, token, state, credited, time FROM deposit_orders"
                            " WHERE id = ?",
                            {id});
        return rows.empty() ? std::nullopt : std::optional<Order>(orderOf(rows[0]));
    }

    // The pattern is checked before the query, so an empty or malformed token is simply not found.
    // page() relies on this: a token that finds an order is 32 hex digits and can go into its
    // links.
    static std::optional<Order> byToken(DemoMoneyStore::Transaction& t, const std::string& token) {
        if (!std::regex_match(token, kToken))
            return std::nullopt;
        auto rows = t.query("SELECT id, mid, amount, method, payee, token, state, credited, time FROM deposit_orders"
                            " WHERE token = ?",
                            {token});
        return rows.empty() ? std::nullopt : std::optional<Order>(orderOf(rows[0]));
    }

    // A refusal asked for by a test, used up as it answers.
    std::optional<DemoReply> refusal(const std::string& path) {
        std::lock_guard lock(mutex);
        auto it = refusals.find(path);
        if (it == refusals.end())
            return std::nullopt;
        // The reply is built before the count drops, since erasing the entry destroys the message
        // it is made from. With times at 2, the first call leaves 1 and the second removes the
        // entry.
        DemoReply reply = DemoReply::error(it->second.ret, it->second.msg);
        if (--it->second.times <= 0)
            refusals.erase(it);
        return reply;
    }

    // Keeps the orders bounded: the oldest go first, but never an order paid and not yet credited.
    static void forget(DemoMoneyStore::Transaction& t) {
        // Ids grow with each order, so the highest ones are the newest. With 2001 orders the
        // lowest id goes, unless it is paid and uncredited; such orders can hold the table above
        // kMaxOrdersKept. A dropped order is answered as unknown from then on.
        t.exec("DELETE FROM deposit_orders WHERE id NOT IN (SELECT id FROM deposit_orders ORDER BY id DESC LIMIT ?)"
               " AND NOT (state = 'paid' AND credited = 0)",
               {static_cast<int64_t>(kMaxOrdersKept)});
    }

    // Builds what the client hands to the chosen payment method. Each form carries the order's
    // token, which comes back in the page's query and is read there by payRoadOf.
    std::string paraStr(const Order& o) const {
        switch (o.method) {
        case 1: {
            std::string order = std::string("partner=\"") + kAlipayPartner + "\"&out_trade_no=\"" +
                                std::to_string(o.id) + "\"&subject=\"禾鸥充值\"&total_fee=\"" + yuan(o.amount) +
                                "\"&token=\"" + o.token + "\"";
            // The digest covers the string exactly as built so far, so any field added later must
            // go in before this line. The token="..." part is also what payRoadOf searches for.
            return order + "&sign=\"" + platform::md5Hex(order) + "\"";
        }
        case 2: {
            // Nonce and timestamp are made on each call and go into the digest, so the same order
            // gives a different string each time.
            const std::string nonce = randomHex(8);
            const std::string timestamp = std::to_string(demoWallSeconds(options.now));
            return json{{"appid", options.weChatAppId},
                        {"partnerid", kPartnerId},
                        {"prepayid", o.token},
                        {"packagvalue", "Sign=WXPay"},
                        {"noncestr", nonce},
                        {"timestamp", timestamp},
                        {"sign", platform::md5Hex(o.token + nonce + timestamp)}}
                .dump();
        }
        // Method 3, as requireDepositOrder lets only 1 to 3 through. The "{base}" mark is sent as
        // written; this function does not replace it.
        default:
            return json{{"approval_url", "{base}/pay/paypal?token=" + o.token}}.dump();
        }
    }

    // Checks everything before the store is touched, so a refused request leaves no order behind.
    // A refusal set through control() is used up first, even by a caller who is not logged in.
    DemoReply requireDepositOrder(const json& body, int64_t mid) {
        if (auto refused = refusal("order/requiredepositorder"))
            return *refused;
        auto payer = options.accounts ? options.accounts->account(mid) : std::nullopt;
        // Guests can't pay, and without an accounts object nobody is known, so every request ends
        // here.
        if (mid == 0 || !payer || payer->guest)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t amount = demoInteger(body, "amount", kDemoWholeNumbers, 0);
        const int64_t method = demoInteger(body, "pay_method", kDemoWholeNumbers, 0);
        const int64_t payee = demoInteger(body, "payee", kDemoWholeNumbers, 0);
        const int64_t channel = demoInteger(body, "channel", kDemoWholeNumbers, 0);
        if (amount <= 0 || amount > kMaxAmount)
            return DemoReply::error(kRetBadRequest, "金额不正确");
        if (method < 1 || method > 3)
            return DemoReply::error(kRetBadRequest, "支付方式不正确");
        if (channel != 0 && channel != kTransferChannel)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // The payee and the transfer channel must come together. A body that merely contains
        // "payee", even as 0, is refused without the channel, rather than being taken as a top-up
        // of the payer's own balance.
        if (channel == kTransferChannel || body.contains("payee")) {
            auto receiver = payee > 0 && options.accounts ? options.accounts->account(payee) : std::nullopt;
            if (channel != kTransferChannel || !receiver || receiver->guest || payee == mid)
                return DemoReply::error(kRetBadRequest, "收款人不存在");
        }
        Order o;
        o.mid = mid;
        o.amount = amount;
        o.method = method;
        o.payee = channel == kTransferChannel ? payee : 0;
        // Must yield 32 lowercase hex digits to match kToken; with another length byToken would
        // never find the order and its page could not open.
        o.token = randomHex(16);
        o.time = demoWallSeconds(options.now);
        money().run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            // The id is written into the captured order, because the insert below and, after the
            // transaction, the reply and paraStr all need it.
            o.id = t.nextId("deposit_order", kFirstOrderId);
            t.exec("INSERT INTO deposit_orders (id, mid, amount, method, payee, token, state, credited, time)"
                   " VALUES (?, ?, ?, ?, ?, ?, 'created', 0, ?)",
                   {o.id, o.mid, o.amount, o.method, o.payee, o.token, o.time});
            // Runs after the insert and in the same transaction, so the new order counts towards
            // the limit.
            forget(t);
            return json::object();
        });
        return DemoReply::ok({{"order_id", o.id}, {"para_str", paraStr(o)}});
    }

    // Answers from the order's state and, on the first call after payment, does the crediting. The
    // copy read first only picks the answer; the credit works from a fresh read inside its own
    // transaction.
    DemoReply checkDepositOrder(const json& body, int64_t mid) {
        if (auto refused = refusal("order/checkdepositorder"))
            return *refused;
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::optional<Order> seen;
        money().read([&](DemoMoneyStore::Transaction& t) {
            seen = byId(t, demoInteger(body, "order_id", kDemoWholeNumbers, 0));
        });
        // Another account's order gets the same answer as one that doesn't exist, so ids can't be
        // probed for.
        if (!seen || seen->mid != mid)
            return DemoReply::error(kRetOrderUnknown, "订单不存在");
        if (seen->state == "cancelled")
            return DemoReply::ok({{"s_code", kFailed}, {"message", "支付已取消"}});
        if (seen->state != "paid")
            return DemoReply::ok({{"s_code", kNotSettled}, {"message", "订单尚未支付"}});
        // The credit, its lines and the order's state in one transaction, once per order: a confirmation asked
        // again, at once or after a restart, moves nothing more.
        const int64_t now = demoWallSeconds(options.now);
        // The key names the order, such as "deposit:90001", so its format must stay as it is: a
        // changed key would not match the credits already recorded.
        auto credited = money().once(
            "deposit:" + std::to_string(seen->id), "deposit",
            [&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
                auto o = byId(t, seen->id);
                if (!o || o->state != "paid")
                    return std::nullopt;
                if (o->credited) // by an earlier run, before its orders were kept here
                    return json{{"order_id", o->id}};
                // For a transfer of 500 the payee gains 500, while the payer gets +500 and then
                // -500, a net of zero. The incoming line comes before the outgoing one, so the
                // payer's balance doesn't dip in between.
                if (o->payee > 0) {
                    // The payer paid from outside and sent it on: both lines, so the payer's ledger shows the
                    // transfer and still adds up.
                    if (!t.move(o->payee, {"transfer_in", o->amount, now, o->id, o->mid}) ||
                        !t.move(o->mid, {"transfer_paid", o->amount, now, o->id, o->payee}) ||
                        !t.move(o->mid, {"transfer_out", -o->amount, now, o->id, o->payee}))
                        return std::nullopt;
                } else {
                    if (!t.move(o->mid, {"recharge", o->amount, now, o->id, 0}))
                        return std::nullopt;
                    // The bonus is a line of its own, moved only when above zero; if that move
                    // fails, the whole credit is refused along with the recharge line.
                    if (const int64_t bonus = rewardOf(o->amount, options.rewardTiers);
                        bonus > 0 && !t.move(o->mid, {"reward", bonus, now, o->id, 0}))
                        return std::nullopt;
                }
                // Set last, after every move has succeeded. From here on forget() may drop the
                // order.
                t.exec("UPDATE deposit_orders SET credited = 1 WHERE id = ?", {o->id});
                return json{{"order_id", o->id}, {"payer", o->mid}, {"payee", o->payee}, {"amount", o->amount}};
            });
        if (credited.outcome == DemoMoneyStore::Outcome::Refused)
            return DemoReply::ok({{"s_code", kNotSettled}, {"message", "到账处理中，请稍后查看"}});
        // Called after the transaction has ended and only for the Done outcome, so a repeated
        // confirmation does not announce the transfer again.
        if (credited.outcome == DemoMoneyStore::Outcome::Done && seen->payee > 0 && options.transferred)
            options.transferred(seen->id, seen->mid, seen->payee, seen->amount);
        return DemoReply::ok({{"s_code", kPaid}, {"message", "充值成功"}});
    }

    // Unlike requireDepositOrder, this also answers guests, as long as the account exists. The
    // balance goes out in yuan: 1005 cents become 10.05.
    DemoReply balance(int64_t mid) {
        if (auto refused = refusal("transaction/getuserbalance"))
            return *refused;
        auto a = options.accounts ? options.accounts->account(mid) : std::nullopt;
        if (mid == 0 || !a)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t cents = money().balance(mid);
        json data = {{"balance", static_cast<double>(cents) / 100.0}};
        if (a->cate == 2) {
            data["tip_withdraw"] = "工资将于每月10日发放到您的收款帐号";
            data["tip_salary"] = "收入按月结算";
            // The key is left out altogether when no callback is set or it has no account to give.
            if (auto account = options.withdrawAccountOf ? options.withdrawAccountOf(mid) : std::nullopt)
                data["withdraw_account"] = std::move(*account);
        }
        return DemoReply::ok(data);
    }

    json person(int64_t mid) const { return demoPerson(options.accounts, mid); }

    DemoReply ledgerPage(const json& body, int64_t mid) {
        if (auto refused = refusal("transaction/getusertransactiondetail"))
            return *refused;
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        auto lines = money().lines(mid);
        if (lines.empty()) {
            // An account nothing has moved yet: its balance is all it has.
            const int64_t cents = money().balance(mid);
            // This line exists only in the reply and is not stored, so it disappears once the
            // account has a real line. A zero balance gives an empty list.
            if (cents != 0)
                lines.push_back({"opening", cents, 0, 0, 0});
        }
        std::reverse(lines.begin(), lines.end()); // newest first
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        // The remarks in the language the client reads, as the service's refusals are.
        const bool chinese = demoClientReadsChinese(demoText(body, "h_lc").value_or(""));
        json list = json::array();
        for (int64_t i = offset; i < static_cast<int64_t>(lines.size()) && i < offset + kLedgerPageSize; ++i) {
            const auto& line = lines[static_cast<size_t>(i)];
            // Amounts here stay in cents, although sent as a double; the balance reply divides by
            // 100, so the two must not be mixed up.
            list.push_back({{"amount", static_cast<double>(line.cents)},
                            {"time", line.time},
                            {"user_info", person(line.counterpart > 0 ? line.counterpart : mid)},
                            {"enname", ledgerEnglishNameOf(line.kind)},
                            {"memo", chinese ? ledgerMemoOf(line.kind) : ledgerEnglishMemoOf(line.kind)}});
        }
        // With 45 lines, offset 20 gives next 40 and more true; offset 40 gives next 45 and more
        // false. An offset of 60 gets an empty list and 60 back, because the larger value is sent
        // and the offset never moves backwards.
        const int64_t next = std::min<int64_t>(offset + kLedgerPageSize, static_cast<int64_t>(lines.size()));
        return DemoReply::ok(
            {{"offset", std::max(next, offset)}, {"more", next < static_cast<int64_t>(lines.size())}, {"list", list}});
    }
};

DemoWallet::DemoWallet(DemoWalletOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    // money() dereferences the pointer without a check, so it must be set here before any handler
    // or page runs.
    if (!state_->options.money) {
        state_->ownMoney = std::make_unique<DemoMoneyStore>();
        state_->options.money = state_->ownMoney.get();
    }
}

// With tiers 10000 for 1000 and 5000 for 300, a top-up of 26000 fits the first twice (2000,
// leaving 6000) and the second once (300, leaving 1000), so it earns 2300. The tiers are taken by
// value because they get sorted.
int64_t DemoWallet::rewardOf(int64_t cents, std::vector<std::pair<int64_t, int64_t>> tiers) {
    // As the recharge screen counts it: the largest tier that fits, as often as it fits, then the next.
    std::stable_sort(tiers.begin(), tiers.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int64_t remaining = std::max<int64_t>(cents, 0);
    int64_t bonus = 0;
    for (const auto& [amount, reward] : tiers) {
        // Skipping amounts of zero or less also keeps the division below from dividing by zero. Of
        // two tiers with the same amount the one listed first counts, since the remainder is then
        // too small for the other.
        if (amount <= 0 || amount > remaining)
            continue;
        int64_t earned = 0;
        // A negative reward counts as zero. If the product or the sum overflows, the whole bonus
        // is dropped, not just this tier's share.
        if (__builtin_mul_overflow(remaining / amount, std::max<int64_t>(reward, 0), &earned) ||
            __builtin_add_overflow(bonus, earned, &bonus))
            return 0;
        remaining %= amount;
    }
    return bonus;
}

// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
DemoWallet::~DemoWallet() = default;

void DemoWallet::installHandlers(std::map<std::string, DemoHandler>& handlers) {
    // The handlers keep this raw pointer, so the wallet must outlive the map they are installed
    // in. Their four paths also have to match the ones in refusal() calls and in control()'s list.
    State* s = state_.get();
    handlers["order/requiredepositorder"] = [s](const json& body, int64_t mid) {
        return s->requireDepositOrder(body, mid);
    };
    handlers["order/checkdepositorder"] = [s](const json& body, int64_t mid) {
        return s->checkDepositOrder(body, mid);
    };
    handlers["transaction/getuserbalance"] = [s](const json&, int64_t mid) { return s->balance(mid); };
    handlers["transaction/getusertransactiondetail"] = [s](const json& body, int64_t mid) {
        return s->ledgerPage(body, mid);
    };
}

namespace {

// The payment application a page stands for: the order's token, where the page goes back to once paid or
// cancelled, and its pay step.
struct PayRoad {
    // Taken from the query unchecked; page() looks the order up by it before any of these
    // addresses is shown.
    std::string token;
    // This and backCancelled stay empty for PayPal, whose pages tell the user to close them
    // instead.
    std::string backPaid;
    std::string backCancelled;
    std::string payStep;
};

// Nothing when the page's addresses back are not the application's own.
std::optional<PayRoad> payRoadOf(const std::string& road, const std::map<std::string, std::string>& query) {
    PayRoad r;
    if (road == "wechat") {
        r.token = queryValue(query, "prepayid");
        const std::string appId = queryValue(query, "appid");
        if (!std::regex_match(appId, kWalletAppId))
            return std::nullopt;
        const std::string back = appId + "://pay/?returnKey=" + r.token + "&ret=";
        r.backPaid = back + "0";
        r.backCancelled = back + "-2";
        r.payStep = "/pay/wechat/pay?prepayid=" + r.token + "&appid=" + appId;
    } else if (road == "alipay") {
        // The order string names its token as the service wrote it.
        static const std::regex kOrderToken{"token=\"([0-9a-f]{32})\""};
        std::smatch match;
        const std::string order = queryValue(query, "order");
        // The first page arrives with the whole order string, but the pay link built below carries
        // only the token, so both forms have to be understood.
        r.token = std::regex_search(order, match, kOrderToken) ? match[1].str() : queryValue(query, "token");
        const std::string scheme = queryValue(query, "scheme");
        const std::string request = queryValue(query, "request");
        // Only an application's own scheme: never one a browser would run or fetch.
        static const std::regex kNotAnApplication{"(?:javascript|vbscript|data|file|https?|about|blob)"};
        // kScheme checks the shape first. It admits lowercase only, so the list of excluded names
        // needs no other spellings.
        if (!std::regex_match(scheme, kScheme) || std::regex_match(scheme, kNotAnApplication) ||
            !std::regex_match(request, kWalletRequestId))
            return std::nullopt;
        const std::string back = scheme + "://safepay/?request=" + request + "&resultStatus=";
        r.backPaid = back + "9000";
        r.backCancelled = back + "6001&memo=" + walletPercentEncode("用户中途取消");
        r.payStep = "/pay/alipay/pay?token=" + r.token + "&scheme=" + scheme + "&request=" + request;
    } else {
        // Every road other than the two above ends here, and page() likewise treats it as method
        // 3.
        r.token = queryValue(query, "token");
        r.payStep = "/pay/paypal/pay?token=" + r.token;
    }
    return r;
}

} // namespace

// Finds the order behind the query, applies the step if its state allows it, and renders the
// result. Paying here only marks the order; the money moves in checkDepositOrder.
DemoWallet::Page DemoWallet::page(const std::string& road, const std::string& step,
                                  const std::map<std::string, std::string>& query) {
    const auto payRoad = payRoadOf(road, query);
    if (!payRoad)
        return missing();
    const std::string& token = payRoad->token;
    const std::string& backPaid = payRoad->backPaid;
    const std::string& backCancelled = payRoad->backCancelled;
    const std::string& payStep = payRoad->payStep;
    std::optional<State::Order> found;
    state_->money().read([&](DemoMoneyStore::Transaction& t) { found = State::byToken(t, token); });
    // The method must fit the road, so a token made for WeChat Pay can't be opened or paid on the
    // Alipay page.
    if (!found || found->method != (road == "alipay" ? 1 : road == "wechat" ? 2 : 3))
        return missing();
    // The page's step moves the order on from what the store holds now.
    auto moveOn = [&](const char* from, const char* to) {
        state_->money().run([&](DemoMoneyStore::Transaction& t) -> std::optional<json> {
            // The state is part of the condition, so when pay and cancel arrive together only the
            // first changes the row. The reread that follows shows the other one which of them
            // won.
            t.exec("UPDATE deposit_orders SET state = ? WHERE id = ? AND state = ?",
                   {std::string(to), found->id, std::string(from)});
            found = State::byId(t, found->id);
            return json::object();
        });
    };
    const State::Order* o = &*found;
    const std::string title = road == "wechat" ? "微信支付" : road == "alipay" ? "支付宝" : "PayPal";
    const std::string what =
        std::string(o->payee > 0 ? "禾鸥转账" : "禾鸥账户充值") + "，订单 " + std::to_string(o->id);
    if (step == "pay") {
        // An order already paid skips the update and gets the success page again, so reloading it
        // does no harm.
        if (o->state == "created")
            moveOn("created", "paid");
        // Checked after the update, which also catches a cancel that came in between the first
        // read and this step.
        if (o->state == "cancelled")
            return {409, htmlPage(title, "<p>订单已取消，无法支付</p>")};
        std::string body = "<h2>支付成功</h2><p>" + escapeWalletHtml(what) + "</p><p>￥" + yuan(o->amount) + "</p>";
        body += road == "paypal" ? "<p>请关闭此页面返回禾鸥</p>" : walletLink(backPaid, "返回禾鸥");
        return {200, htmlPage(title, body)};
    }
    if (step == "cancel") {
        if (o->state == "created")
            moveOn("created", "cancelled");
        // A paid order stays paid; the page says so instead of confirming a cancellation.
        return {200,
                htmlPage(title, o->state == "paid" ? "<p>订单已支付</p>" : "<p>已取消支付，请关闭此页面返回禾鸥</p>")};
    }
    if (o->state == "paid")
        return {200, htmlPage(title, "<p>订单已支付</p>" +
                                         (road == "paypal" ? std::string() : walletLink(backPaid, "返回禾鸥")))};
    if (o->state == "cancelled")
        return {200, htmlPage(title, "<p>订单已取消</p>")};
    std::string body = "<h2>" + escapeWalletHtml(title) + "</h2><p>" + escapeWalletHtml(what) +
                       "</p><p><font size=\"6\">￥" + yuan(o->amount) + "</font></p>" + walletLink(payStep, "确认支付");
    // Only PayPal's link runs the cancel step. The other two lead straight back to the application
    // and leave the order "created", so checkDepositOrder keeps answering kNotSettled for it.
    body += walletLink(road == "paypal" ? "/pay/paypal/cancel?token=" + token : backCancelled, "取消");
    return {200, htmlPage(title, body)};
}

// Sets a refusal that the named path gives to its next calls. A path outside the list gets a 400,
// as no handler would ever use it up.
std::pair<int, json> DemoWallet::control(const json& body) {
    static const std::vector<std::string> kPaths = {"order/requiredepositorder", "order/checkdepositorder",
                                                    "transaction/getuserbalance",
                                                    "transaction/getusertransactiondetail"};
    const std::string path = demoText(body, "refuse").value_or("");
    if (std::find(kPaths.begin(), kPaths.end(), path) == kPaths.end())
        return {400, {{"error", "expected {\"refuse\": one of the wallet's paths, \"ret\", \"msg\", \"times\"}"}}};
    State::Refusal refusal;
    refusal.ret = static_cast<int>(
        std::clamp<int64_t>(demoInteger(body, "ret", kDemoWholeNumbers, kRetBadRequest), -100000, 100000));
    // A refusal never goes out with 1; that value is replaced by kRetBadRequest.
    if (refusal.ret == 1)
        refusal.ret = kRetBadRequest;
    refusal.msg = demoText(body, "msg").value_or("演示服务拒绝");
    // A times of zero or less becomes 1, so an accepted request always refuses at least one call.
    refusal.times = std::clamp<int64_t>(demoInteger(body, "times", kDemoWholeNumbers, 1), 1, 1000);
    std::lock_guard lock(state_->mutex);
    state_->refusals[path] = refusal;
    return {200, {{"refused", path}, {"times", refusal.times}}};
}

// Balances, lines and orders come from separate reads, so money moved in between may show in one
// and not in another. Accounts without any ledger line are not listed.
json DemoWallet::describe() const {
    auto& money = state_->money();
    json accounts = json::object();
    const auto balances = money.balances();
    for (const auto& [mid, lines] : money.allLines()) {
        json list = json::array();
        for (const auto& line : lines)
            list.push_back({{"kind", line.kind},
                            {"amount", line.cents},
                            {"time", line.time},
                            {"order_id", line.orderId},
                            {"with", line.counterpart}});
        auto kept = balances.find(mid);
        // An account whose first line came after the balances were read is missing from them, so
        // its balance is asked for singly.
        accounts[std::to_string(mid)] = {{"balance", kept == balances.end() ? money.balance(mid) : kept->second},
                                         {"ledger", std::move(list)}};
    }
    json orders = json::array();
    money.read([&](DemoMoneyStore::Transaction& t) {
        for (const auto& row : t.query("SELECT id, mid, amount, method, payee, token, state, credited, time FROM"
                                       " deposit_orders ORDER BY id")) {
            json entry = State::toJson(State::orderOf(row));
            // The token is what the payment pages find an order by, so it is taken out of the
            // listing.
            entry.erase("token");
            orders.push_back(std::move(entry));
        }
    });
    return {{"accounts", std::move(accounts)}, {"orders", std::move(orders)}};
}

} // namespace demo
