/*
 * Carries deposit orders from creation through a payment page to the credit of a balance, and
 * keeps the per-account ledger that explains each balance. An order starts as "created", a page
 * visit makes it "paid" or "cancelled", and the confirmation request then moves the money through
 * the balances.move callback and marks the order credited. Request handlers, pages and the control
 * endpoint share one State, whose mutex guards the orders and the refusals, while the ledger book
 * has a lock of its own. Orders and ledger lines go to separate state files; refusals live in
 * memory only.
 */
#include "DemoWallet.h"
#include "DemoJson.h"

#include "DemoStateFile.h"

#include "platform/Md5.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <regex>
#include <utility>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_wallet {

constexpr int kRetOrderUnknown = 2;
// load() never lets the order counter start below this, whatever the saved state says.
constexpr int64_t kFirstOrderId = 90001;
// The request's "channel" value that makes an order a transfer to "payee"; with 0 the order tops
// up the payer's own balance.
constexpr int64_t kTransferChannel = 2;
constexpr int64_t kPaid = 1;
// Answered for an unpaid order and also for a paid one whose credit was refused, so the client can
// ask again in both cases.
constexpr int64_t kNotSettled = -1;
constexpr int64_t kFailed = 0;
constexpr int64_t kLedgerPageSize = 20;
constexpr char kPartnerId[] = "1900000109";
constexpr char kAlipayPartner[] = "2088000000000000";

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t integerOf(const json& body, const char* key, int64_t fallback = 0) {
    return demoInteger(body, key, kDemoWholeNumbers, fallback);
}

// Uses integer division, so nothing is rounded: 1205 cents split into 12 and 05 and give "12.05".
// Expects an amount of zero or more, since a negative remainder would print a sign of its own.
std::string yuan(int64_t cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return text;
}

// Covers both kinds of quote besides the markup characters, so the result fits quoted attributes
// as well as text; link() needs that for its href.
std::string escapeHtml(const std::string& text) {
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

// Works on bytes, so one UTF-8 character becomes several escapes: 用 is E7 94 A8 and comes out as
// %E7%94%A8.
std::string percentEncode(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum is undefined for most negative values and c >> 4 must stay within
    // 0 to 15 to index kDigits.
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
// Letters and digits only, because page() uses the id as the scheme of the return address.
const std::regex kAppId{"[A-Za-z0-9]{1,32}"};
// Lower case only, which lets page() compare a scheme with its list of browser schemes without
// folding case.
const std::regex kScheme{"[a-z][a-z0-9+.-]{0,63}"};
const std::regex kRequestId{"[0-9a-f]{1,32}"};

// An absent parameter reads as an empty string. The token, id, scheme and request patterns all
// reject that, so page() needs no separate test for presence.
std::string queryValue(const std::map<std::string, std::string>& query, const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// A kind without a branch, "opening" among them, gets the opening balance text, so a new ledger
// kind needs a branch here and in englishNameOf().
const char* memoOf(const std::string& kind) {
    if (kind == "recharge")
        return "账户充值";
    if (kind == "transfer_in")
        return "转账收入";
    if (kind == "course")
        return "购买课程";
    if (kind == "transfer_paid")
        return "转账支付";
    if (kind == "transfer_out")
        return "转账支出";
    if (kind == "coupon")
        return "优惠码";
    if (kind == "call")
        return "通话支出";
    if (kind == "call_income")
        return "通话收入";
    return "期初余额";
}

const char* englishNameOf(const std::string& kind) {
    if (kind == "recharge")
        return "Top-up";
    if (kind == "transfer_in")
        return "Transfer received";
    if (kind == "course")
        return "Course purchase";
    if (kind == "transfer_paid")
        return "Transfer paid";
    if (kind == "transfer_out")
        return "Transfer sent";
    if (kind == "coupon")
        return "Coupon";
    if (kind == "call")
        return "Call";
    if (kind == "call_income")
        return "Call income";
    return "Opening balance";
}

// Escapes the title only. The body goes in as markup, so callers must escape the values they put
// into it.
std::string htmlPage(const std::string& title, const std::string& body) {
    return "<html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) + "</title></head><body>" + body +
           "</body></html>";
}

// Callers pass both arguments raw; text escaped beforehand would be escaped twice.
std::string link(const std::string& href, const std::string& text) {
    return "<p><a href=\"" + escapeHtml(href) + "\">" + escapeHtml(text) + "</a></p>";
}

// The same answer serves a malformed parameter, an unknown token and an order of another payment
// method.
DemoWallet::Page missing() {
    return {404, htmlPage("订单不存在", "<p>订单不存在或已过期</p>")};
}

} // namespace demo_wallet

using namespace demo_wallet;

// ---- the ledger

DemoLedgerBook::DemoLedgerBook(std::filesystem::path stateFile) : file_(std::move(stateFile)) {
    // Absent or misshapen state leaves the book empty, while a bad account key or entry is skipped
    // on its own. Whatever is skipped here is gone from the file after the next save().
    auto state = DemoStateFile(file_).load();
    if (!state)
        return;
    auto accounts = state->find("accounts");
    if (accounts == state->end() || !accounts->is_object())
        return;
    for (const auto& [key, list] : accounts->items()) {
        int64_t mid = 0;
        try {
            // stoll throws on a key such as "abc" or one too large for the type; the catch drops
            // that account and goes on with the next.
            mid = std::stoll(key);
        } catch (const std::exception&) {
            continue;
        }
        if (mid <= 0 || !list.is_array())
            continue;
        for (const auto& entry : list) {
            if (!entry.is_object() || !entry.contains("kind") || !entry["kind"].is_string())
                continue;
            // The names have to match those toJson() writes: "amount" holds the cents and "with"
            // the counterpart.
            lines_[mid].push_back({entry["kind"].get<std::string>(), integerOf(entry, "amount"),
                                   integerOf(entry, "time"), integerOf(entry, "order_id"), integerOf(entry, "with")});
        }
    }
}

json DemoLedgerBook::toJson(const DemoLedgerLine& line) {
    return {{"kind", line.kind},
            {"amount", line.cents},
            {"time", line.time},
            {"order_id", line.orderId},
            {"with", line.counterpart}};
}

// Rewrites the whole file from lines_. It takes no lock itself, because record() calls it with
// mutex_ held and that mutex is not recursive.
void DemoLedgerBook::save() const {
    json accounts = json::object();
    for (const auto& [mid, list] : lines_) {
        json entries = json::array();
        for (const auto& line : list)
            entries.push_back(toJson(line));
        accounts[std::to_string(mid)] = std::move(entries);
    }
    DemoStateFile(file_).save({{"accounts", std::move(accounts)}});
}

void DemoLedgerBook::record(int64_t mid, int64_t balanceBefore, const DemoLedgerLine& line) {
    std::lock_guard lock(mutex_);
    auto& list = lines_[mid];
    // A zero balance needs no opening line. With 500 cents before a first top-up of 1000, the list
    // becomes 500 and 1000, which add up to 1500. The opening line takes the time of the movement
    // that follows it.
    if (list.empty() && balanceBefore != 0)
        list.push_back({"opening", balanceBefore, line.time, 0, 0});
    list.push_back(line);
    save();
}

// Kind and order id must match on the same line, so an id recorded under another kind does not
// count.
bool DemoLedgerBook::hasOrder(int64_t mid, const std::string& kind, int64_t orderId) const {
    std::lock_guard lock(mutex_);
    auto it = lines_.find(mid);
    if (it == lines_.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const DemoLedgerLine& line) { return line.kind == kind && line.orderId == orderId; });
}

// Returns a copy made under the lock, so callers may reorder it while other threads record. An
// unknown account gives an empty list and is not added to the map.
std::vector<DemoLedgerLine> DemoLedgerBook::lines(int64_t mid) const {
    std::lock_guard lock(mutex_);
    auto it = lines_.find(mid);
    return it == lines_.end() ? std::vector<DemoLedgerLine>{} : it->second;
}

std::map<int64_t, std::vector<DemoLedgerLine>> DemoLedgerBook::all() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// ---- the orders

struct DemoWallet::State {
    // The state leaves "created" once, for "paid" or "cancelled", and then stays. credited turns
    // true only for a paid order whose move was not refused. payee is 0 for a top-up, and the
    // payment pages find an order by its token, not its id.
    struct Order {
        int64_t id = 0;
        int64_t mid = 0;
        int64_t amount = 0;
        int64_t method = 0;
        int64_t payee = 0;
        std::string token;
        std::string state = "created"; // "paid", "cancelled"
        bool credited = false;
        int64_t time = 0;
    };
    // times counts the answers still to give; the entry is erased when it runs out.
    struct Refusal {
        int ret = 0;
        std::string msg;
        int64_t times = 0;
    };

    DemoWalletOptions options;
    DemoStateFile file;
    // Held through a confirmation's credit, so a confirmation asked twice at once credits once.
    std::mutex mutex;
    int64_t nextOrderId = kFirstOrderId;
    // Oldest at the front, which forget() relies on. byId() and byToken() return pointers into
    // this deque, so these must not be used after the lock is released or an order is erased.
    std::deque<Order> orders;
    std::map<std::string, Refusal> refusals;

    static json toJson(const Order& o) {
        return {{"order_id", o.id},       {"mid", o.mid},           {"amount", o.amount},
                {"pay_method", o.method}, {"payee", o.payee},       {"token", o.token},
                {"state", o.state},       {"credited", o.credited}, {"time", o.time}};
    }

    // Runs from the wallet's constructor, before any handler is installed, and so takes no lock.
    void load() {
        auto saved = file.load();
        if (!saved)
            return;
        nextOrderId = std::max(kFirstOrderId, integerOf(*saved, "next_order_id"));
        auto list = saved->find("orders");
        if (list == saved->end() || !list->is_array())
            return;
        for (const auto& entry : *list) {
            if (!entry.is_object())
                continue;
            Order o;
            o.id = integerOf(entry, "order_id");
            o.mid = integerOf(entry, "mid");
            o.amount = integerOf(entry, "amount");
            o.method = integerOf(entry, "pay_method");
            o.payee = integerOf(entry, "payee");
            o.token = entry.value("token", "");
            o.state = entry.value("state", "created");
            o.credited = entry.value("credited", false);
            o.time = integerOf(entry, "time");
            // An order without a well-formed token is dropped, since byToken() could never find it
            // for a payment page.
            if (o.id <= 0 || !std::regex_match(o.token, kToken))
                continue;
            // Keeps the counter above each loaded id even if the saved counter is behind: an order
            // 90007 makes the next id at least 90008.
            nextOrderId = std::max(nextOrderId, o.id + 1);
            orders.push_back(std::move(o));
        }
    }

    // Callers hold the lock. The counter is saved beside the orders, so numbering goes on after a
    // restart even when the list is empty.
    void save() const {
        json list = json::array();
        for (const auto& o : orders)
            list.push_back(toJson(o));
        file.save({{"next_order_id", nextOrderId}, {"orders", std::move(list)}});
    }

    // Callers hold the lock.
    Order* byId(int64_t id) {
        auto it = std::find_if(orders.begin(), orders.end(), [id](const Order& o) { return o.id == id; });
        return it == orders.end() ? nullptr : &*it;
    }
    Order* byToken(const std::string& token) {
        if (!std::regex_match(token, kToken))
            return nullptr;
        auto it = std::find_if(orders.begin(), orders.end(), [&](const Order& o) { return o.token == token; });
        return it == orders.end() ? nullptr : &*it;
    }

    // A refusal asked for by a test, used up as it answers.
    std::optional<DemoReply> refusal(const std::string& path) {
        // Locks for itself and releases on return, so handlers must call this before they take the
        // mutex, which is not recursive.
        std::lock_guard lock(mutex);
        auto it = refusals.find(path);
        if (it == refusals.end())
            return std::nullopt;
        // Built before the count drops, because the erase may remove the entry it reads from. With
        // times at 2, the first request leaves 1 and the second erases the entry.
        DemoReply reply = DemoReply::error(it->second.ret, it->second.msg);
        if (--it->second.times <= 0)
            refusals.erase(it);
        return reply;
    }

    // Keeps the orders bounded; callers hold the lock.
    void forget() {
        // The oldest go first, but never an order paid and not yet credited.
        while (orders.size() > kMaxOrdersKept) {
            auto it = std::find_if(orders.begin(), orders.end(),
                                   [](const Order& o) { return !(o.state == "paid" && !o.credited); });
            // Only paid orders awaiting their credit are left, so the list may stay above the
            // limit.
            if (it == orders.end())
                break;
            orders.erase(it);
        }
    }

    // Builds what the client needs to pay by the chosen method. Each form carries the token, under
    // a different name, and page() looks the order up by it.
    std::string paraStr(const Order& o) const {
        switch (o.method) {
        case 1: {
            // page() picks the token out of this string with kOrderToken, so the field's name and
            // quotes must stay in step with that pattern. The sign is the MD5 of everything before
            // it.
            std::string order = std::string("partner=\"") + kAlipayPartner + "\"&out_trade_no=\"" +
                                std::to_string(o.id) + "\"&subject=\"禾鸥充值\"&total_fee=\"" + yuan(o.amount) +
                                "\"&token=\"" + o.token + "\"";
            return order + "&sign=\"" + platform::md5Hex(order) + "\"";
        }
        case 2: {
            // The nonce and the timestamp are kept in locals because the values sent must be the
            // very ones hashed; sign joins token, nonce and timestamp in that order with no
            // separator.
            const std::string nonce = randomHex(8);
            const std::string timestamp = std::to_string(nowSeconds());
            return json{{"appid", options.weChatAppId},
                        {"partnerid", kPartnerId},
                        {"prepayid", o.token},
                        {"packagvalue", "Sign=WXPay"},
                        {"noncestr", nonce},
                        {"timestamp", timestamp},
                        {"sign", platform::md5Hex(o.token + nonce + timestamp)}}
                .dump();
        }
        default:
            return json{{"approval_url", "{base}/pay/paypal?token=" + o.token}}.dump();
        }
    }

    DemoReply requireDepositOrder(const json& body, int64_t mid) {
        if (auto refused = refusal("order/requiredepositorder"))
            return *refused;
        // Without an accounts object nobody counts as logged in, so no order can be made. Guests
        // are turned away too.
        auto payer = options.accounts ? options.accounts->account(mid) : std::nullopt;
        if (mid == 0 || !payer || payer->guest)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t amount = integerOf(body, "amount");
        const int64_t method = integerOf(body, "pay_method");
        const int64_t payee = integerOf(body, "payee");
        const int64_t channel = integerOf(body, "channel");
        // Accepts 1 cent up to kMaxAmount, which is 50000.00 yuan.
        if (amount <= 0 || amount > kMaxAmount)
            return DemoReply::error(kRetBadRequest, "金额不正确");
        if (method < 1 || method > 3)
            return DemoReply::error(kRetBadRequest, "支付方式不正确");
        if (channel != 0 && channel != kTransferChannel)
            return DemoReply::error(kRetBadRequest, "请求格式错误");
        // A payee sent without the transfer channel is refused, not ignored, so such a request
        // cannot end up as a top-up of the payer. The receiver must be an existing account, not a
        // guest and not the payer.
        if (channel == kTransferChannel || body.contains("payee")) {
            auto receiver = payee > 0 && options.accounts ? options.accounts->account(payee) : std::nullopt;
            if (channel != kTransferChannel || !receiver || receiver->guest || payee == mid)
                return DemoReply::error(kRetBadRequest, "收款人不存在");
        }
        // Held from taking the id until the order is saved, so two requests at once cannot get the
        // same id.
        std::lock_guard lock(mutex);
        Order o;
        o.id = nextOrderId++;
        o.mid = mid;
        o.amount = amount;
        o.method = method;
        o.payee = channel == kTransferChannel ? payee : 0;
        // Has to match kToken, as byToken() and load() turn away any other shape.
        o.token = randomHex(16);
        o.time = nowSeconds();
        // The deque gets a copy and the reply is made from o, since forget() may erase elements
        // and invalidate pointers into the deque.
        orders.push_back(o);
        forget();
        save();
        return DemoReply::ok({{"order_id", o.id}, {"para_str", paraStr(o)}});
    }

    DemoReply checkDepositOrder(const json& body, int64_t mid) {
        if (auto refused = refusal("order/checkdepositorder"))
            return *refused;
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        std::lock_guard lock(mutex);
        Order* o = byId(integerOf(body, "order_id"));
        // Another account's order gets the same answer as an unknown id, so the reply does not
        // reveal that it exists.
        if (!o || o->mid != mid)
            return DemoReply::error(kRetOrderUnknown, "订单不存在");
        if (o->state == "cancelled")
            return DemoReply::ok({{"s_code", kFailed}, {"message", "支付已取消"}});
        if (o->state != "paid")
            return DemoReply::ok({{"s_code", kNotSettled}, {"message", "订单尚未支付"}});
        // A confirmation repeated after the credit skips the move and answers paid again.
        if (!o->credited) {
            const bool transfer = o->payee > 0;
            DemoMove move;
            move.mid = transfer ? o->payee : o->mid;
            // The line is written from the receiver's side. A transfer of 300 from account 7 to
            // account 9 moves 300 on account 9 with counterpart 7; a top-up by 7 moves it on 7
            // with counterpart 0.
            move.line = {transfer ? "transfer_in" : "recharge", o->amount, nowSeconds(), o->id, transfer ? o->mid : 0};
            // With no move callback the default result is Refused, and the order stays uncredited
            // for a later try. The mutex is held during the call, so the callback must not come
            // back into this wallet.
            auto moved = options.balances.move ? options.balances.move(move) : DemoMoved{};
            if (moved.result == DemoMoveResult::Refused)
                return DemoReply::ok({{"s_code", kNotSettled}, {"message", "到账处理中，请稍后查看"}});
            // AlreadyMoved also gets here. If the service stopped after the move but before this
            // save, the next confirmation marks the order without moving the money again.
            o->credited = true;
            save();
            // Only a fresh move is reported, not one found already made. This callback also runs
            // under the lock.
            if (transfer && moved.result == DemoMoveResult::Moved && options.transferred)
                options.transferred(o->id, o->mid, o->payee, o->amount);
        }
        return DemoReply::ok({{"s_code", kPaid}, {"message", "充值成功"}});
    }

    DemoReply balance(int64_t mid) {
        if (auto refused = refusal("transaction/getuserbalance"))
            return *refused;
        auto a = options.accounts ? options.accounts->account(mid) : std::nullopt;
        if (mid == 0 || !a)
            return DemoReply::error(kRetAccount, "请先登录");
        const int64_t cents = options.balances.balanceOf ? options.balances.balanceOf(mid) : 0;
        // Sent in yuan, so 1234 cents become 12.34, whereas ledgerPage() sends its amounts in
        // cents.
        json data = {{"balance", static_cast<double>(cents) / 100.0}};
        if (a->cate == 2) {
            data["tip_withdraw"] = "工资将于每月10日发放到您的收款帐号";
            data["tip_salary"] = "收入按月结算";
            // The field is left out when there is no callback or it returns nothing.
            if (auto account = options.withdrawAccountOf ? options.withdrawAccountOf(mid) : std::nullopt)
                data["withdraw_account"] = std::move(*account);
        }
        return DemoReply::ok(data);
    }

    // An account that cannot be found still yields an object with its id, so a ledger line keeps
    // its user_info.
    json person(int64_t mid) const {
        auto a = mid > 0 && options.accounts ? options.accounts->account(mid) : std::nullopt;
        if (!a)
            return {{"id", mid}};
        json user = {{"id", a->mid}, {"name", a->name}, {"gender", a->gender}, {"cate", a->cate}};
        if (!a->avatar.empty())
            user["avatar"] = a->avatar;
        return user;
    }

    DemoReply ledgerPage(const json& body, int64_t mid) {
        if (auto refused = refusal("transaction/getusertransactiondetail"))
            return *refused;
        if (mid == 0)
            return DemoReply::error(kRetAccount, "请先登录");
        // A copy, so reversing it below leaves the book's own order alone.
        auto lines = options.ledger ? options.ledger->lines(mid) : std::vector<DemoLedgerLine>{};
        if (lines.empty()) {
            // An account nothing has moved yet: its balance is all it has.
            const int64_t cents = options.balances.balanceOf ? options.balances.balanceOf(mid) : 0;
            if (cents != 0)
                lines.push_back({"opening", cents, 0, 0, 0});
        }
        std::reverse(lines.begin(), lines.end()); // newest first
        const int64_t offset = demoInteger(body, "offset", kDemoCounts, 0);
        json list = json::array();
        for (int64_t i = offset; i < static_cast<int64_t>(lines.size()) && i < offset + kLedgerPageSize; ++i) {
            const auto& line = lines[static_cast<size_t>(i)];
            // user_info describes the counterpart, or the account itself when the line has none.
            list.push_back({{"amount", static_cast<double>(line.cents)},
                            {"time", line.time},
                            {"user_info", person(line.counterpart > 0 ? line.counterpart : mid)},
                            {"enname", englishNameOf(line.kind)},
                            {"memo", memoOf(line.kind)}});
        }
        // With 45 lines and offset 40, next is the smaller of 60 and 45, so the reply says 45 and
        // no more. For an offset past the end, such as 50, the max below keeps 50 instead of
        // stepping back to 45.
        const int64_t next = std::min<int64_t>(offset + kLedgerPageSize, static_cast<int64_t>(lines.size()));
        return DemoReply::ok(
            {{"offset", std::max(next, offset)}, {"more", next < static_cast<int64_t>(lines.size())}, {"list", list}});
    }
};

DemoWallet::DemoWallet(DemoWalletOptions options) : state_(std::make_unique<State>()) {
    // The order matters: the options are moved first, the file path is then read from their new
    // place, and load() needs the file set.
    state_->options = std::move(options);
    state_->file = DemoStateFile(state_->options.stateFile);
    state_->load();
}

DemoWallet::~DemoWallet() = default;

void DemoWallet::installHandlers(std::map<std::string, DemoHandler>& handlers) {
    // The handlers keep this raw pointer, so they must not be called once the wallet is destroyed.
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

DemoWallet::Page DemoWallet::page(const std::string& road, const std::string& step,
                                  const std::map<std::string, std::string>& query) {
    // Held for the whole call, because o below points into the orders and its state may be changed
    // and saved.
    std::lock_guard lock(state_->mutex);
    std::string token;
    std::string backPaid, backCancelled, payStep;
    if (road == "wechat") {
        token = queryValue(query, "prepayid");
        const std::string appId = queryValue(query, "appid");
        if (!std::regex_match(appId, kAppId))
            return missing();
        // The token is not checked yet at this point. The addresses built from it must stay unused
        // until byToken() has accepted it as 32 hex digits.
        const std::string back = appId + "://pay/?returnKey=" + token + "&ret=";
        backPaid = back + "0";
        backCancelled = back + "-2";
        payStep = "/pay/wechat/pay?prepayid=" + token + "&appid=" + appId;
    } else if (road == "alipay") {
        // The order string names its token as the service wrote it.
        static const std::regex kOrderToken{"token=\"([0-9a-f]{32})\""};
        std::smatch match;
        const std::string order = queryValue(query, "order");
        // The first page gets the whole order string, but the link it makes for the pay step
        // carries a plain token, hence the second source.
        token = std::regex_search(order, match, kOrderToken) ? match[1].str() : queryValue(query, "token");
        const std::string scheme = queryValue(query, "scheme");
        const std::string request = queryValue(query, "request");
        // Only an application's own scheme: never one a browser would run or fetch.
        static const std::regex kNotAnApplication{"(?:javascript|vbscript|data|file|https?|about|blob)"};
        if (!std::regex_match(scheme, kScheme) || std::regex_match(scheme, kNotAnApplication) ||
            !std::regex_match(request, kRequestId))
            return missing();
        const std::string back = scheme + "://safepay/?request=" + request + "&resultStatus=";
        backPaid = back + "9000";
        backCancelled = back + "6001&memo=" + percentEncode("用户中途取消");
        payStep = "/pay/alipay/pay?token=" + token + "&scheme=" + scheme + "&request=" + request;
    } else {
        token = queryValue(query, "token");
        payStep = "/pay/paypal/pay?token=" + token;
    }
    State::Order* o = state_->byToken(token);
    // The order's method has to agree with the road, so an order made for one kind of payment
    // cannot be paid on another's page. Any road besides the two named counts as PayPal.
    if (!o || o->method != (road == "alipay" ? 1 : road == "wechat" ? 2 : 3))
        return missing();
    const std::string title = road == "wechat" ? "微信支付" : road == "alipay" ? "支付宝" : "PayPal";
    const std::string what =
        std::string(o->payee > 0 ? "禾鸥转账" : "禾鸥账户充值") + "，订单 " + std::to_string(o->id);
    if (step == "pay") {
        if (o->state == "cancelled")
            return {409, htmlPage(title, "<p>订单已取消，无法支付</p>")};
        // A repeated visit changes nothing and shows the success page again. No balance moves
        // here; checkDepositOrder() does that once the client asks.
        if (o->state != "paid") {
            o->state = "paid";
            state_->save();
        }
        std::string body = "<h2>支付成功</h2><p>" + escapeHtml(what) + "</p><p>￥" + yuan(o->amount) + "</p>";
        // The PayPal road has no return address, as backPaid stays empty there, so the page asks
        // the user to close it.
        body += road == "paypal" ? "<p>请关闭此页面返回禾鸥</p>" : link(backPaid, "返回禾鸥");
        return {200, htmlPage(title, body)};
    }
    if (step == "cancel") {
        // Only an order still "created" can be cancelled; a paid one stays paid and the page says
        // so.
        if (o->state == "created") {
            o->state = "cancelled";
            state_->save();
        }
        return {200,
                htmlPage(title, o->state == "paid" ? "<p>订单已支付</p>" : "<p>已取消支付，请关闭此页面返回禾鸥</p>")};
    }
    if (o->state == "paid")
        return {200,
                htmlPage(title, "<p>订单已支付</p>" + (road == "paypal" ? std::string() : link(backPaid, "返回禾鸥")))};
    if (o->state == "cancelled")
        return {200, htmlPage(title, "<p>订单已取消</p>")};
    std::string body = "<h2>" + escapeHtml(title) + "</h2><p>" + escapeHtml(what) + "</p><p><font size=\"6\">￥" +
                       yuan(o->amount) + "</font></p>" + link(payStep, "确认支付");
    // On the PayPal road this link comes back to the service and cancels the order. On the other
    // two it leads straight to the application, and the order stays "created".
    body += link(road == "paypal" ? "/pay/paypal/cancel?token=" + token : backCancelled, "取消");
    return {200, htmlPage(title, body)};
}

std::pair<int, json> DemoWallet::control(const json& body) {
    static const std::vector<std::string> kPaths = {"order/requiredepositorder", "order/checkdepositorder",
                                                    "transaction/getuserbalance",
                                                    "transaction/getusertransactiondetail"};
    const std::string path = body.is_object() ? body.value("refuse", "") : "";
    if (std::find(kPaths.begin(), kPaths.end(), path) == kPaths.end())
        return {400, {{"error", "expected {\"refuse\": one of the wallet's paths, \"ret\", \"msg\", \"times\"}"}}};
    State::Refusal refusal;
    // Clamped as a 64-bit number first, so the cast to int cannot change the value.
    refusal.ret = static_cast<int>(std::clamp<int64_t>(integerOf(body, "ret", kRetBadRequest), -100000, 100000));
    if (refusal.ret == 1)
        refusal.ret = kRetBadRequest;
    refusal.msg = body.contains("msg") && body["msg"].is_string() ? body["msg"].get<std::string>() : "演示服务拒绝";
    // At least 1, because refusal() answers once before it looks at the count.
    refusal.times = std::clamp<int64_t>(integerOf(body, "times", 1), 1, 1000);
    std::lock_guard lock(state_->mutex);
    // Replaces a refusal still waiting for the same path; the counts are not added up.
    state_->refusals[path] = refusal;
    return {200, {{"refused", path}, {"times", refusal.times}}};
}

json DemoWallet::describe() const {
    json accounts = json::object();
    if (state_->options.ledger)
        for (const auto& [mid, lines] : state_->options.ledger->all()) {
            json list = json::array();
            for (const auto& line : lines)
                list.push_back(DemoLedgerBook::toJson(line));
            const int64_t balance = state_->options.balances.balanceOf ? state_->options.balances.balanceOf(mid) : 0;
            accounts[std::to_string(mid)] = {{"balance", balance}, {"ledger", std::move(list)}};
        }
    json orders = json::array();
    {
        // Taken only for the orders, after the balance callbacks above are done, so those never
        // run under this mutex.
        std::lock_guard lock(state_->mutex);
        for (const auto& o : state_->orders) {
            json entry = State::toJson(o);
            // Left out because the token is what the payment pages accept to pay or cancel the
            // order.
            entry.erase("token");
            orders.push_back(std::move(entry));
        }
    }
    return {{"accounts", std::move(accounts)}, {"orders", std::move(orders)}};
}

} // namespace demo
