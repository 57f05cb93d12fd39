/*
 * Keeps guest, phone and social-service accounts in memory, mirrored to a state database, and
 * answers requests to register, sign in, renew tokens, and change profiles or push bindings.
 * Public operations lock mutex_, look the account up in accounts_ (directly or through users_),
 * change it, build the reply and write the record before answering. The mutex is not recursive, so
 * account ids and other locking calls come before an operation takes it. Tokens are stored as
 * digests, and each sign-in belongs to one device. Nonces and failed sign-in counts live in memory
 * alone.
 */
#include "DemoAccounts.h"
#include "DemoClock.h"
#include "DemoJson.h"
#include "DemoNames.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <sys/stat.h>

namespace demo {

using nlohmann::json;

namespace {

// The limit counts bytes, not characters: a common Chinese character takes 3 bytes in UTF-8, so 85
// of them (255 bytes) fit and 86 do not.
constexpr size_t kMaxTextBytes = 256;

// Empty text fails. The lambda takes unsigned char because std::isdigit is undefined for negative
// values, which bytes above 127 become where char is signed.
bool isDigits(const std::string& s, size_t maxLength) {
    return !s.empty() && s.size() <= maxLength &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Exactly 16 lower-case hexadecimal digits; upper-case ones are refused. This checks the form
// alone, since the server receives the hash and not the password.
bool isPasswordHash(const std::string& s) {
    return s.size() == 16 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not tell
// how much of a guess was right. The lengths must match first, because it reads a.size() bytes
// from both buffers.
bool equalSecrets(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Tokens are kept only as their digest: the kept state never holds a usable token.
std::string tokenDigest(const std::string& token) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0xA7 becomes "a7". SHA-256 yields 32 bytes, so
    // a stored digest is 64 characters long.
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// This refusal has its own code, which tells the client to renew its token or start a new guest,
// so ordinary account errors must use kRetAccount instead.
const DemoReply kTokenRefused = DemoReply::error(kRetTokenRefused, "登录已过期，请重新登录");
const DemoReply kBadPhone = DemoReply::error(kRetBadRequest, "请输入正确的手机号");
const DemoReply kBadPassword = DemoReply::error(kRetBadRequest, "密码格式不正确");
const DemoReply kBadCode = DemoReply::error(kRetAccount, "验证码错误");

} // namespace

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    // Anything but 1 means the buffer was not filled with random bytes. Throwing keeps a token,
    // nonce or secret from being made out of the zero bytes it was created with.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no randomness from the system");
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Reading the bytes as unsigned keeps both indexes within 0 to 15; a negative char shifted
    // right would index before the start of hex.
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Must stay the same calculation as the client's, because signIn compares the client's result with
// the stored one directly.
std::string DemoAccounts::passwordHashOf(const std::string& password) {
    return platform::md5Hex(password).substr(0, 16);
}

// file_ is declared before area_, so it is already set when area_ is built from it; the parameter
// itself has been moved from by then. No lock is taken here, as no other thread can hold the
// object yet.
DemoAccounts::DemoAccounts(std::filesystem::path file, Clock clock, IdSource ids)
    : file_(std::move(file)), area_(file_, {{{"accounts", DemoAreaLayout::byNumber("mid")}}, {"push_clients"}}),
      ids_(std::move(ids)), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] { return demoSteadySeconds({}); };
    // Kept state is loaded and topped up; only when there is none are the demo accounts made.
    // Either way a failed write throws, so the service does not start with accounts it could not
    // keep.
    if (auto state = area_.load()) {
        load(*state);
        bool changed = seedDemoTeacher();
        // A state from before the demo accounts had pictures gets them.
        for (auto& [mid, a] : accounts_) {
            // Pictures already set are left alone, so one chosen through updateProfile survives a
            // restart.
            if (!a.avatar.empty() || a.guest)
                continue;
            if (mid == kDemoTeacherMid)
                a.avatar = kDemoTeacherAvatar;
            else if (a.area == kDemoArea && a.phone == kDemoPhone)
                a.avatar = a.cate == 2 ? kDemoPhoneTeacherAvatar : kDemoStudentAvatar;
            // Only accounts whose avatar was empty get this far, so a non-empty one here was
            // filled just now. Without such a change the start writes nothing.
            changed = changed || !a.avatar.empty();
        }
        if (changed && !saveAll())
            throw std::runtime_error("cannot keep the accounts in the state folder of " + file_.string());
    } else {
        seed();
        if (!saveAll())
            throw std::runtime_error("cannot keep the accounts in the state folder of " + file_.string());
    }
}

// Makes a student (1) and a teacher (2) on the same phone number, which is possible because the
// edition is part of the users_ key. Saving is left to the constructor.
void DemoAccounts::seed() {
    for (int64_t cate : {1, 2}) {
        // Calls the id source directly rather than through freshId, as the constructor holds no
        // lock. When there is a source but it gives no id, the start fails instead of falling back
        // to the own counter.
        const auto id = ids_ ? ids_(nextMid_) : std::nullopt;
        if (ids_ && !id)
            throw std::runtime_error("no account id for the demo accounts");
        auto& a = addAccount(false, cate, id);
        a.area = kDemoArea;
        a.phone = kDemoPhone;
        a.passwordHash = passwordHashOf(kDemoPassword);
        a.name = cate == 2 ? "演示老师" : "演示学生";
        a.avatar = cate == 2 ? kDemoPhoneTeacherAvatar : kDemoStudentAvatar;
        // The demo teacher's profile is complete, so signing in goes straight to the tab bar.
        if (cate == 2) {
            a.sign = "欢迎来上我的英语课！";
            a.audioBrief = "{base}/files/demo_speech_1.m4a";
        }
        a.gender = 1;
        indexUser(a);
    }
    seedDemoTeacher();
}

// Does nothing when the number already has a teacher or the fixed id is taken, so it can run at
// every start without overwriting anyone. It bypasses addAccount because the id is given, and
// leaves nextMid_ as it is. The caller must save when it answers true.
bool DemoAccounts::seedDemoTeacher() {
    if (findUser(kDemoArea, kDemoTeacherPhone, 2) || accounts_.count(kDemoTeacherMid))
        return false;
    DemoAccount a;
    a.mid = kDemoTeacherMid;
    a.guest = false;
    a.cate = 2;
    a.area = kDemoArea;
    a.phone = kDemoTeacherPhone;
    a.passwordHash = passwordHashOf(kDemoPassword);
    a.name = kDemoTeacherName;
    a.sign = "Let's chat in English!";
    a.audioBrief = "{base}/files/demo_speech_2.m4a";
    a.avatar = kDemoTeacherAvatar;
    a.gender = 2;
    // Indexing comes before the move below, which empties the strings the key is built from.
    indexUser(a);
    accounts_[a.mid] = std::move(a);
    return true;
}

// Fills the maps from the stored document. A missing next_mid, account list or mid throws, while
// most other absent fields take a default, so records written with fewer fields still load.
void DemoAccounts::load(const json& state) {
    // Always throws, so the code after a call may rely on the check having passed, as the
    // dereferences of next and mid do.
    auto fail = [&](const std::string& why) {
        throw std::runtime_error("the accounts kept for " + file_.string() + " " + why +
                                 "; put back the state folder's state.db as it was");
    };
    auto next = demoInteger(state, "next_mid", kDemoIds);
    auto list = state.find("accounts");
    if (!next || list == state.end() || !list->is_array())
        fail("lack next_mid or accounts");
    nextMid_ = *next;
    for (const auto& item : *list) {
        if (!item.is_object())
            fail("hold an account that is not an object");
        DemoAccount a;
        auto mid = demoInteger(item, "mid", kDemoIds);
        if (!mid || *mid <= 0)
            fail("hold an account without a mid");
        a.mid = *mid;
        a.guest = item.value("guest", true);
        a.cate = demoInteger(item, "cate", kDemoCodes).value_or(1);
        a.area = demoText(item, "area").value_or("");
        a.phone = demoText(item, "phone").value_or("");
        a.passwordHash = demoText(item, "pw_hash").value_or("");
        if (auto signIns = item.find("sign_ins"); signIns != item.end() && signIns->is_array()) {
            for (const auto& s : *signIns)
                if (s.is_object())
                    a.signIns.push_back({demoText(s, "device").value_or(""), demoText(s, "loginident").value_or(""),
                                         demoText(s, "token_digest").value_or(""),
                                         demoText(s, "previous_token_digest").value_or("")});
        } else if (auto token = demoText(item, "token_digest"); token && !token->empty()) {
            // A state of one sign-in per account: that sign-in, on a device not known.
            a.signIns.push_back({"", demoText(item, "loginident").value_or(""), *token,
                                 demoText(item, "previous_token_digest").value_or("")});
        }
        a.name = demoText(item, "name").value_or("");
        a.sign = demoText(item, "sign").value_or("");
        a.title = demoText(item, "title").value_or("");
        a.audioBrief = demoText(item, "audiobrief").value_or("");
        a.audioLength = demoInteger(item, "audiolength", kDemoSeconds).value_or(0);
        a.avatar = demoText(item, "avatar").value_or("");
        a.originAvatar = demoText(item, "origavatar").value_or("");
        a.gender = demoInteger(item, "gender", kDemoCodes).value_or(1);
        a.birthday = demoInteger(item, "birthday", kDemoStamps).value_or(0);
        // Lifts the counter past every loaded id, even if the stored next_mid lags behind: with
        // next_mid 100001 and an account 100007, the next id is 100008.
        nextMid_ = std::max(nextMid_, a.mid + 1);
        indexUser(a);
        accounts_[a.mid] = std::move(a);
    }
    if (auto clients = state.find("push_clients"); clients != state.end() && clients->is_object())
        for (const auto& [clientId, mid] : clients->items())
            if (mid.is_number_integer())
                pushClients_[clientId] = mid.get<int64_t>();
}

// The keys here must match those load reads; a key renamed on one side alone would come back as
// its default after a restart. The token fields hold digests, hence the names of their keys.
json DemoAccounts::recordOf(const DemoAccount& a) {
    json signIns = json::array();
    for (const auto& s : a.signIns)
        signIns.push_back({{"device", s.device},
                           {"loginident", s.loginIdent},
                           {"token_digest", s.token},
                           {"previous_token_digest", s.previousToken}});
    return {{"mid", a.mid},
            {"guest", a.guest},
            {"cate", a.cate},
            {"area", a.area},
            {"phone", a.phone},
            {"pw_hash", a.passwordHash},
            {"sign_ins", std::move(signIns)},
            {"name", a.name},
            {"sign", a.sign},
            {"title", a.title},
            {"audiobrief", a.audioBrief},
            {"audiolength", a.audioLength},
            {"avatar", a.avatar},
            {"origavatar", a.originAvatar},
            {"gender", a.gender},
            {"birthday", a.birthday}};
}

// Writes one account together with next_mid, so a stored account never appears without the counter
// that moved past it. With an alongside, both areas' changes go into one joint write.
bool DemoAccounts::save(const DemoAccount& a, const Alongside& alongside) const {
    // Password hashes and token digests: the state folder's database is owner-only.
    auto changes = area_.changes();
    changes.put("accounts", recordOf(a)).set("next_mid", nextMid_);
    if (!alongside.area || !alongside.changes)
        return area_.write(changes);
    // Called while the accounts' mutex is held, so the callback must not call a public operation
    // of this class that locks, or it would deadlock.
    const auto other = alongside.changes(a.mid);
    return DemoAreaState::writeTogether({{&area_, &changes}, {alongside.area, &other}});
}

// Rewrites every account and push binding. The constructor uses it after seeding or topping up;
// later operations write just the record they changed.
bool DemoAccounts::saveAll() const {
    auto changes = area_.changes();
    for (const auto& [mid, a] : accounts_)
        changes.put("accounts", recordOf(a));
    for (const auto& [clientId, mid] : pushClients_)
        changes.put("push_clients", clientId, mid);
    changes.set("next_mid", nextMid_);
    return area_.write(changes);
}

// The caller must hold mutex_ and keep it while using the pointer. Adding other accounts does not
// move this one, since std::map nodes stay in place, but erasing it ends the pointer.
DemoAccount* DemoAccounts::find(int64_t mid) {
    auto it = accounts_.find(mid);
    return it == accounts_.end() ? nullptr : &it->second;
}

const DemoAccount* DemoAccounts::find(int64_t mid) const {
    auto it = accounts_.find(mid);
    return it == accounts_.end() ? nullptr : &it->second;
}

// The key reads like "86 13800000000 1". The spaces keep area and phone apart: without them area 8
// with phone 613 and area 86 with phone 13 would give the same key. Guests have no phone and are
// left out.
void DemoAccounts::indexUser(const DemoAccount& a) {
    if (!a.guest)
        users_[a.area + " " + a.phone + " " + std::to_string(a.cate)] = a.mid;
}

// The index only suggests an account; its own fields decide. An entry that no longer matches the
// account it points to counts as not found. The caller must hold mutex_.
DemoAccount* DemoAccounts::findUser(const std::string& area, const std::string& phone, int64_t cate) {
    auto it = users_.find(area + " " + phone + " " + std::to_string(cate));
    auto* a = it == users_.end() ? nullptr : find(it->second);
    return a && !a->guest && a->area == area && a->phone == phone && a->cate == cate ? a : nullptr;
}

// Nothing can mean either that there is no id source or that the source failed; callers tell them
// apart with "ids_ && !id". The lock covers only the read of nextMid_ and is released before the
// source is called, so callers must not hold it.
std::optional<int64_t> DemoAccounts::freshId() {
    if (!ids_)
        return std::nullopt;
    int64_t atLeast = 0;
    {
        std::lock_guard lock(mutex_);
        atLeast = nextMid_;
    }
    return ids_(atLeast);
}

DemoAccount& DemoAccounts::addAccount(bool guest, int64_t cate, std::optional<int64_t> id) {
    DemoAccount a;
    // The offered id is used only if it is positive and free, since another request may have taken
    // it after freshId. Otherwise nextMid_ serves, which the next line keeps above each id given
    // here: id 100005 moves the counter to 100006.
    a.mid = id && *id > 0 && !accounts_.count(*id) ? *id : nextMid_;
    nextMid_ = std::max(nextMid_, a.mid + 1);
    a.guest = guest;
    // Any edition other than 2 becomes a student. The account is neither indexed nor saved here;
    // the caller does both as needed.
    a.cate = cate == 2 ? 2 : 1;
    return accounts_[a.mid] = std::move(a);
}

// Empty texts and a zero audio length are left out, so the client sees a missing key rather than a
// blank value. Edition, gender and birthday are always present.
json DemoAccounts::memberInfo(const DemoAccount& a) {
    json info = {{"cate", a.cate}, {"gender", a.gender}, {"birthday", a.birthday}};
    if (!a.name.empty())
        info["name"] = a.name;
    if (!a.sign.empty())
        info["sign"] = a.sign;
    if (!a.title.empty())
        info["title"] = a.title;
    if (!a.audioBrief.empty())
        info["audiobrief"] = a.audioBrief;
    if (a.audioLength > 0)
        info["audiolength"] = a.audioLength;
    if (!a.avatar.empty())
        info["avatar"] = a.avatar;
    if (!a.originAvatar.empty())
        info["origavatar"] = a.originAvatar;
    return info;
}

// Carries no token, because the sign-in holds just its digest; newSignIn adds the clear text.
json DemoAccounts::signInReply(const DemoAccount& a, const DemoSignIn& signIn) const {
    json reply = {{"mid", a.mid}, {"loginident", signIn.loginIdent}, {"member_info", memberInfo(a)}};
    if (!a.guest) {
        reply["area"] = a.area;
        reply["phone"] = a.phone;
    }
    return reply;
}

// Compares the digest of the given token with the current and previous digests of every sign-in,
// so a token works whichever device it was issued to. It locks, so it cannot be called with mutex_
// held.
bool DemoAccounts::authenticate(int64_t mid, const std::string& token) const {
    std::lock_guard lock(mutex_);
    const auto* a = find(mid);
    if (!a || token.empty())
        return false;
    auto digest = tokenDigest(token);
    return std::any_of(a->signIns.begin(), a->signIns.end(), [&](const DemoSignIn& s) {
        return (!s.token.empty() && equalSecrets(digest, s.token)) ||
               (!s.previousToken.empty() && equalSecrets(digest, s.previousToken));
    });
}

// Returns a copy, which the caller can read after the lock is gone while other threads change the
// account.
std::optional<DemoAccount> DemoAccounts::account(int64_t mid) const {
    std::lock_guard lock(mutex_);
    if (const auto* a = find(mid))
        return *a;
    return std::nullopt;
}

std::optional<DemoAccount> DemoAccounts::phoneAccount(const std::string& area, const std::string& phone,
                                                      int64_t cate) const {
    std::lock_guard lock(mutex_);
    auto it = users_.find(area + " " + phone + " " + std::to_string(cate));
    const auto* a = it == users_.end() ? nullptr : find(it->second);
    if (a && !a->guest && a->area == area && a->phone == phone && a->cate == cate)
        return *a;
    return std::nullopt;
}

size_t DemoAccounts::accountCount() const {
    std::lock_guard lock(mutex_);
    return accounts_.size();
}

// The edition is not compared, so both the student and the teacher on a demo number count.
bool DemoAccounts::isDemoAccount(int64_t mid) const {
    std::lock_guard lock(mutex_);
    const auto* a = find(mid);
    return a && !a->guest && a->area == kDemoArea && (a->phone == kDemoPhone || a->phone == kDemoTeacherPhone);
}

namespace {
// A fresh token for the sign-in: stored as its digest, returned in clear for the reply.
std::string issueToken(DemoSignIn& s, bool keepPrevious) {
    std::string token = randomHex(16);
    // The old digest must be saved before token is overwritten. After renewals T1, T2, T3 the
    // sign-in accepts T3 and T2, and T1 is refused.
    s.previousToken = keepPrevious ? s.token : std::string();
    s.token = tokenDigest(token);
    return token;
}
} // namespace

// Drops the device's earlier sign-in before counting, so signing in again on a known device pushes
// no other out. Clients that send no device id, or one longer than 128 bytes, share a single slot.
// The reference returned holds only until signIns changes again.
DemoSignIn& DemoAccounts::signInOn(DemoAccount& a, const std::string& device) {
    const std::string kept = device.size() <= kMaxDeviceBytes ? device : std::string();
    std::erase_if(a.signIns, [&](const DemoSignIn& s) { return s.device == kept; });
    // Makes room before adding: with 8 sign-ins the oldest goes, leaving 7, and the new one makes
    // 8 again.
    while (a.signIns.size() >= kMaxSignIns)
        a.signIns.erase(a.signIns.begin());
    a.signIns.push_back({kept, randomHex(8), "", ""});
    return a.signIns.back();
}

// Builds the reply but does not save; callers must save before sending it, or a restart would
// forget a token the client already holds.
json DemoAccounts::newSignIn(DemoAccount& a, const std::string& device) {
    auto& signIn = signInOn(a, device);
    std::string token = issueToken(signIn, false);
    json reply = signInReply(a, signIn);
    reply["token"] = token;
    return reply;
}

namespace {
const DemoReply kUnavailable = DemoReply::error(kRetAccount, "服务暂时不可用");
} // namespace

DemoReply DemoAccounts::registerGuest(int64_t cate, const std::string& device) {
    // Taken before the lock, because freshId locks the same mutex.
    const auto id = freshId();
    std::lock_guard lock(mutex_);
    if (ids_ && !id)
        return kUnavailable;
    auto& a = addAccount(true, cate, id);
    // A guest has no password; this secret stands in for it so the guest can renew its token.
    a.passwordHash = randomHex(8);
    json reply = newSignIn(a, device);
    reply["pw"] = a.passwordHash;
    if (!save(a)) {
        // Takes the unsaved guest back out, so memory holds no account the client was never told
        // of. The counter is not turned back, so that id is simply skipped.
        accounts_.erase(a.mid);
        return kUnavailable;
    }
    return DemoReply::ok(std::move(reply));
}

// Walks from the oldest nonce and stops at the first that is still valid while there is room. At
// 10000 waiting nonces even valid ones go, until 9999 remain and one more fits. Names of used
// nonces are no longer in nonces_ and are just popped. Expiry follows queue order because all
// nonces live equally long.
void DemoAccounts::dropStaleNonces(double now) {
    while (!nonceOrder_.empty()) {
        auto it = nonces_.find(nonceOrder_.front());
        if (it != nonces_.end() && it->second.expires > now && nonces_.size() < kMaxNonces)
            break;
        if (it != nonces_.end())
            nonces_.erase(it);
        nonceOrder_.pop_front();
    }
}

DemoReply DemoAccounts::tokenNonce(int64_t mid) {
    std::lock_guard lock(mutex_);
    const double now = clock_();
    dropStaleNonces(now);
    // Answered for any mid, so the nonce request never looks like a refused token.
    std::string nonce = randomHex(16);
    nonces_[nonce] = {mid, now + kNonceLifetime};
    nonceOrder_.push_back(nonce);
    return DemoReply::ok({{"nonce", nonce}});
}

DemoReply DemoAccounts::renewToken(int64_t mid, const std::string& key, const std::string& nonce,
                                   const std::optional<std::string>& loginIdent, const std::string& device) {
    std::lock_guard lock(mutex_);
    dropStaleNonces(clock_());
    auto issued = nonces_.find(nonce);
    if (issued == nonces_.end())
        return kTokenRefused;
    // Copied because the erase on the next line destroys the entry, while its mid is still needed
    // for the check after it.
    const IssuedNonce expected = issued->second;
    nonces_.erase(issued); // used once, whatever the outcome
    auto* a = find(mid);
    if (!a || expected.mid != mid)
        return kTokenRefused;
    // The client proves it knows the password hash without sending it: the key is the MD5 of hash,
    // nonce and mid joined in that order. As the nonce serves once, a key seen in transit cannot
    // be used again.
    const std::string expectedKey = platform::md5Hex(a->passwordHash + nonce + std::to_string(mid));
    if (!equalSecrets(key, expectedKey))
        return kTokenRefused;
    // A user's sign-in is the one its identity names: once ended (by a new sign-in on that device, a new password
    // or the service) it stays over. Otherwise the device's.
    const bool byIdent = !a->guest && loginIdent;
    auto signIn = std::find_if(a->signIns.begin(), a->signIns.end(), [&](const DemoSignIn& s) {
        return byIdent ? equalSecrets(s.loginIdent, *loginIdent) : s.device == device;
    });
    if (signIn == a->signIns.end())
        return kTokenRefused;
    std::string token = issueToken(*signIn, true);
    // If the write fails the client does not get the new token, but the one it holds has become
    // previousToken and is still accepted.
    if (!save(*a))
        return kUnavailable;
    return DemoReply::ok({{"mid", a->mid}, {"token", token}});
}

DemoReply DemoAccounts::verifyCode(const std::string& area, const std::string& phone, const std::string& vtype,
                                   int64_t cate) {
    if (!isDigits(phone, 20) || !isDigits(area, 6))
        return kBadPhone;
    std::lock_guard lock(mutex_);
    // Looks at one edition only: a number registered as a student can still get a code to register
    // as a teacher.
    bool known = findUser(area, phone, cate) != nullptr;
    if ((vtype == "register" || vtype == "upphone") && known)
        return DemoReply::error(kRetAccount, "该手机号已注册");
    if (vtype == "reset_passwd" && !known)
        return DemoReply::error(kRetAccount, "该手机号未注册");
    if (vtype != "register" && vtype != "upphone" && vtype != "reset_passwd")
        return DemoReply::error(kRetBadRequest, "验证码类型不正确");
    // The client checks the typed code against this before it goes on.
    return DemoReply::ok({{"hash_code", platform::md5Hex(std::string(kDemoVerifyCode) + phone)}});
}

// Refuses while now is before waitUntil and lets the attempt through at that exact moment. signIn
// returns on a refusal before checking the password, so attempts made during the wait do not
// lengthen it.
std::optional<DemoReply> DemoAccounts::throttled(const std::string& number, double now) const {
    auto it = signInFailures_.find(number);
    if (it == signInFailures_.end() || now >= it->second.waitUntil)
        return std::nullopt;
    return DemoReply::error(kRetAccount, "密码错误次数太多，请稍后再试");
}

void DemoAccounts::failedSignIn(const std::string& number, double now) {
    // Only a number not yet remembered needs room, so a full table never drops an entry to count
    // another failure of a known number.
    if (!signInFailures_.count(number) && signInFailures_.size() >= kMaxThrottledNumbers)
        signInFailures_.erase(
            std::min_element(signInFailures_.begin(), signInFailures_.end(),
                             [](const auto& a, const auto& b) { return a.second.last < b.second.last; }));
    auto& failures = signInFailures_[number];
    // The cap keeps the counter from overflowing and the power of two below finite; the wait has
    // reached its longest well before 64.
    failures.count = std::min(failures.count + 1, 64);
    failures.last = now;
    // Four failures cost nothing. The fifth sets a wait of 1 second, the sixth 2, the thirteenth
    // 256, and from the fourteenth on (512) the limit of 300 applies.
    if (failures.count >= kFreeSignInFailures)
        failures.waitUntil = now + std::min(kLongestSignInWait, std::ldexp(1.0, failures.count - kFreeSignInFailures));
}

DemoReply DemoAccounts::signIn(const std::string& area, const std::string& phone, int64_t cate, const std::string& pw,
                               const std::string& device) {
    std::lock_guard lock(mutex_);
    // Counted per number whatever the edition or whether it is registered, so guessing gains nothing anywhere.
    const std::string number = area + " " + phone;
    const double now = clock_();
    if (auto refused = throttled(number, now))
        return *refused;
    auto* a = findUser(area, phone, cate);
    // An unknown number and a wrong password count alike and get the same answer, so the reply
    // does not tell which numbers are registered.
    if (!a || !equalSecrets(pw, a->passwordHash)) {
        failedSignIn(number, now);
        return DemoReply::error(kRetAccount, "手机号或密码错误");
    }
    signInFailures_.erase(number);
    json reply = newSignIn(*a, device);
    if (!save(*a))
        return kUnavailable;
    return DemoReply::ok(std::move(reply));
}

DemoReply DemoAccounts::signInSocialUser(std::optional<int64_t> linkedMid, int64_t cate, const std::string& name,
                                         const std::string& device, const Alongside& alongside) {
    // The id is taken before the lock: the money's counter asks the accounts for opening balances under its own.
    const auto linked = linkedMid ? account(*linkedMid) : std::nullopt;
    const auto id = linked && !linked->guest ? std::nullopt : freshId();
    std::lock_guard lock(mutex_);
    DemoAccount* a = linkedMid ? find(*linkedMid) : nullptr;
    const bool made = !a || a->guest;
    if (made) {
        if (ids_ && !id)
            return kUnavailable;
        a = &addAccount(false, cate, id);
        a->passwordHash = randomHex(8);
        // A name that is too long is dropped rather than refused, as it comes from the social
        // service and should not block the sign-in.
        a->name = name.size() > kMaxTextBytes ? std::string() : name;
    }
    json reply = newSignIn(*a, device);
    // No password here: this secret stands in for it, as a guest's does, to renew the token and key its calls.
    reply["pw"] = a->passwordHash;
    // The account and what the caller links to it are kept together: a kill between them would leave an account
    // no sign-in reaches, and the next sign-in would make another.
    if (!save(*a, alongside)) {
        // A new account is withdrawn whole, and erasing it is enough because it was never put in
        // users_. An account that existed before stays.
        if (made)
            accounts_.erase(a->mid);
        return kUnavailable;
    }
    return DemoReply::ok(std::move(reply));
}

DemoReply DemoAccounts::registerUser(int64_t guestMid, const std::string& guestToken, const json& body,
                                     const std::string& device) {
    const auto area = demoText(body, "area").value_or("");
    const auto phone = demoText(body, "phone").value_or("");
    const auto pw = demoText(body, "pw").value_or("");
    const auto cate = demoInteger(body, "cate", kDemoCodes).value_or(1);
    if (!isDigits(phone, 20) || !isDigits(area, 6))
        return kBadPhone;
    if (!isPasswordHash(pw))
        return kBadPassword;
    if (demoText(body, "code").value_or("") != kDemoVerifyCode)
        return kBadCode;
    const auto name = demoText(body, "name").value_or("");
    if (name.size() > kMaxTextBytes)
        return DemoReply::error(kRetBadRequest, "昵称太长");
    if (auto refused = demoNicknameRefusal(name))
        return DemoReply::error(kRetBadRequest, *refused);
    // Both calls lock, so they run before this method takes the mutex. An id is asked for only
    // when no valid guest is there to be turned into the user.
    const bool guestOk = authenticate(guestMid, guestToken);
    const auto guestAccount = guestOk ? account(guestMid) : std::nullopt;
    const bool keepsGuest = guestAccount && guestAccount->guest;
    const auto id = keepsGuest ? std::nullopt : freshId();
    std::lock_guard lock(mutex_);
    // Checked under the same lock that later covers indexUser, so two registrations of one number
    // at the same moment cannot both succeed.
    if (findUser(area, phone, cate))
        return DemoReply::error(kRetAccount, "该手机号已注册");
    // The guest that registers becomes the user, keeping its id.
    DemoAccount* a = nullptr;
    // The guest is examined again because another request may have made it a user since the first
    // look. It is then not reused: with an id source the answer is unavailable, as no id was
    // taken, and without one a separate account is made.
    if (auto* guest = find(guestMid); guest && guest->guest && guestOk)
        a = guest;
    else if (ids_ && !id)
        return kUnavailable;
    else
        a = &addAccount(false, cate, id);
    // Must be cleared before indexUser, which ignores guests; otherwise the new user could not be
    // found by phone.
    a->guest = false;
    a->cate = cate == 2 ? 2 : 1;
    a->area = area;
    a->phone = phone;
    a->passwordHash = pw;
    a->name = name;
    a->gender = std::clamp<int64_t>(demoInteger(body, "gender", kDemoCodes).value_or(1), 0, 2);
    a->birthday = demoInteger(body, "birthday", kDemoStamps).value_or(0);
    // The guest's own sign-in ends with it.
    a->signIns.clear();
    indexUser(*a);
    json reply = newSignIn(*a, device);
    if (!save(*a))
        return kUnavailable;
    return DemoReply::ok(std::move(reply));
}

DemoReply DemoAccounts::resetPassword(const std::string& area, const std::string& phone, int64_t cate,
                                      const std::string& code, const std::string& pw, const std::string& device) {
    if (!isDigits(phone, 20) || !isDigits(area, 6))
        return kBadPhone;
    if (!isPasswordHash(pw))
        return kBadPassword;
    if (code != kDemoVerifyCode)
        return kBadCode;
    std::lock_guard lock(mutex_);
    auto* a = findUser(area, phone, cate);
    if (!a)
        return DemoReply::error(kRetAccount, "该手机号未注册");
    a->passwordHash = pw;
    // Clearing first leaves newSignIn's entry as the only one, so tokens issued under the old
    // password stop working on the other devices.
    a->signIns.clear();
    json reply = newSignIn(*a, device);
    if (!save(*a))
        return kUnavailable;
    return DemoReply::ok(std::move(reply));
}

// Only keys present in the body change their fields. The reply carries the whole resulting
// profile, not just what changed.
DemoReply DemoAccounts::updateProfile(int64_t mid, const json& body) {
    std::lock_guard lock(mutex_);
    auto* a = find(mid);
    if (!a)
        return kTokenRefused;
    for (const char* key : {"name", "sign", "title"}) {
        if (auto value = demoText(body, key)) {
            if (value->size() > kMaxTextBytes)
                return DemoReply::error(kRetBadRequest, "内容太长");
            if (auto refused = std::string(key) == "name" ? demoNicknameRefusal(*value) : std::nullopt)
                return DemoReply::error(kRetBadRequest, *refused);
            (std::string(key) == "name" ? a->name : std::string(key) == "sign" ? a->sign : a->title) = *value;
        }
    }
    if (auto gender = demoInteger(body, "gender", kDemoCodes)) {
        // A value outside 0 to 2 is refused here, whereas registerUser brings it into that range.
        if (*gender < 0 || *gender > 2)
            return DemoReply::error(kRetBadRequest, "性别不正确");
        a->gender = *gender;
    }
    if (auto birthday = demoInteger(body, "birthday", kDemoStamps))
        a->birthday = *birthday;
    for (const char* key : {"avatar", "origavatar", "audiobrief"})
        if (auto value = demoText(body, key))
            (std::string(key) == "avatar"       ? a->avatar
             : std::string(key) == "origavatar" ? a->originAvatar
                                                : a->audioBrief) = *value;
    if (auto length = demoInteger(body, "audiolength", kDemoSeconds))
        a->audioLength = *length;
    if (!save(*a))
        return kUnavailable;
    return DemoReply::ok({{"mid", a->mid}, {"member_info", memberInfo(*a)}});
}

DemoReply DemoAccounts::changePassword(int64_t mid, const std::string& pw, const std::string& oldPw) {
    if (!isPasswordHash(pw))
        return kBadPassword;
    std::lock_guard lock(mutex_);
    auto* a = find(mid);
    if (!a)
        return kTokenRefused;
    if (a->guest || !equalSecrets(oldPw, a->passwordHash))
        return DemoReply::error(kRetAccount, "原密码错误");
    // From here on renewToken expects keys built from the new hash, so a client still using the
    // old one is refused at its next renewal.
    a->passwordHash = pw;
    if (!save(*a))
        return kUnavailable;
    // The client keeps the hash the reply carries, for its next token renewal.
    return DemoReply::ok({{"mid", a->mid}, {"pw", pw}});
}

// The identities are collected before the list is cleared, so the caller can tell which sign-ins
// ended. An account with none gives an empty list, an unknown one nothing. A failed write is only
// logged: the sign-ins are over in memory all the same.
std::optional<std::vector<std::string>> DemoAccounts::endSignIn(int64_t mid) {
    std::lock_guard lock(mutex_);
    auto* a = find(mid);
    if (!a)
        return std::nullopt;
    std::vector<std::string> ended;
    for (const auto& s : a->signIns)
        ended.push_back(s.loginIdent);
    a->signIns.clear();
    if (!save(*a))
        spdlog::error("demo service: cannot keep the ended sign-ins of {}", mid);
    return ended;
}

void DemoAccounts::bindPushClient(const std::string& clientId, int64_t mid) {
    std::lock_guard lock(mutex_);
    auto it = pushClients_.find(clientId);
    // A client that reconnects under the same account changes nothing, so the database write is
    // skipped.
    if (it != pushClients_.end() && it->second == mid)
        return;
    pushClients_[clientId] = mid;
    if (!area_.write(area_.changes().put("push_clients", clientId, mid)))
        spdlog::error("demo service: cannot keep the push client of {}", mid);
}

void DemoAccounts::unbindPushClient(const std::string& clientId) {
    std::lock_guard lock(mutex_);
    // The database is touched only if the binding existed, since erase answers 0 for an unknown
    // client and the condition stops there.
    if (pushClients_.erase(clientId) && !area_.write(area_.changes().erase("push_clients", clientId)))
        spdlog::error("demo service: cannot keep a push client's end");
}

std::optional<int64_t> DemoAccounts::pushClientMid(const std::string& clientId) const {
    std::lock_guard lock(mutex_);
    auto it = pushClients_.find(clientId);
    if (it == pushClients_.end())
        return std::nullopt;
    return it->second;
}

json demoPerson(const DemoAccount& account) {
    json person = {{"id", account.mid}, {"name", account.name}, {"gender", account.gender}, {"cate", account.cate}};
    if (!account.avatar.empty())
        person["avatar"] = account.avatar;
    return person;
}

// Goes through account(), which locks and copies, so it must not be called while the accounts'
// mutex is held. A null accounts pointer gives the same id-only person as an unknown id.
json demoPerson(const DemoAccounts* accounts, int64_t mid) {
    if (auto account = accounts ? accounts->account(mid) : std::nullopt)
        return demoPerson(*account);
    return {{"id", mid}};
}

} // namespace demo
