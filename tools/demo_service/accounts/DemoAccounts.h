#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DemoAreaState.h"

namespace demo {

// What a handler answers: the envelope's ret, msg and data.
struct DemoReply {
    int ret = 1;
    std::string msg;
    nlohmann::json data = nlohmann::json::object();

    static DemoReply ok(nlohmann::json data = nlohmann::json::object()) { return {1, "", std::move(data)}; }
    static DemoReply error(int ret, std::string msg) { return {ret, std::move(msg), nlohmann::json::object()}; }
};

// Envelope codes of the demo service besides success (1).
inline constexpr int kRetBadSignature = -2;
inline constexpr int kRetBadRequest = -3;
inline constexpr int kRetAccount = -4;
inline constexpr int kRetTokenRefused = -11; // the client renews its token, or starts a new guest
inline constexpr int kRetNotServed = -404;

// The verification code every phone gets; the service never sends a text message.
inline constexpr char kDemoVerifyCode[] = "123456";

// One sign-in of an account on one device: a new sign-in on that device replaces it, one on another device leaves
// it alone. Tokens are kept as their digests.
struct DemoSignIn {
    std::string device; // the client's device id ("h_did"); empty when it sent none
    std::string loginIdent;
    std::string token;
    // Still accepted after a renewal, so requests already on their way are not refused.
    std::string previousToken;
};

struct DemoAccount {
    int64_t mid = 0;
    bool guest = true;
    int64_t cate = 1; // 1 student, 2 teacher
    std::string area, phone;
    // The client's password hash (first 16 hex digits of the MD5); a random secret for a guest.
    std::string passwordHash;
    // Oldest first.
    std::vector<DemoSignIn> signIns;
    std::string name, sign, title;
    // The voice introduction's address; "{base}" stands for the service's own address.
    std::string audioBrief;
    int64_t audioLength = 0;
    // The avatar's thumbnail and original addresses, as the voice introduction's.
    std::string avatar, originAvatar;
    int64_t gender = 1;
    int64_t birthday = 0;
};

// What another area keeps with a sign-in, in the same transaction: the changes for the account signed in.
struct DemoAccountsAlongside {
    const DemoAreaState* area = nullptr;
    std::function<DemoAreaState::Changes(int64_t mid)> changes;
};

// The accounts of the demo service, one record each in the state folder's database (the area named after the file,
// "state" for "state.json"), so a change writes the account it touched and a restart keeps them; an earlier run's
// file is imported once. Every operation takes the lock; handlers run on the server's worker threads.
class DemoAccounts {
public:
    // Seconds on any steady scale; tests pass a clock they move by hand.
    using Clock = std::function<double()>;
    // The next account id, at least the one given, from a counter that outlives this state (the money's, which keys
    // balances by it); nothing when it cannot be had. Called without the accounts' lock.
    using IdSource = std::function<std::optional<int64_t>(int64_t atLeast)>;

    // Loads the accounts kept; a state that cannot be read as accounts throws (it is left untouched) rather than
    // being replaced by an empty one. A new state holds the demo phone accounts. Without an id source the ids come
    // from the accounts' own counter.
    explicit DemoAccounts(std::filesystem::path file, Clock clock = {}, IdSource ids = {});

    // A renewal nonce serves one renewal of the account it was asked for, within this many seconds.
    static constexpr double kNonceLifetime = 120;
    // Nonces waiting to be used; past this the oldest go first.
    static constexpr size_t kMaxNonces = 10000;

    static constexpr char kDemoPhone[] = "13800000000";
    static constexpr char kDemoArea[] = "86";
    static constexpr char kDemoPassword[] = "demo123";
    // A second teacher, in the roster and in a conversation with the demo student, so two programs can chat.
    // Its id is fixed (below the ids handed out) so the roster and the conversation can name it.
    static constexpr char kDemoTeacherPhone[] = "13900000000";
    static constexpr int64_t kDemoTeacherMid = 3100;
    static constexpr char kDemoTeacherName[] = "Lily";
    static constexpr char kDemoTeacherAvatar[] = "{base}/files/teacher_3100.png";
    // The pictures of the accounts of the demo phone number, the student's and the teacher's.
    static constexpr char kDemoStudentAvatar[] = "{base}/files/demo_student.png";
    static constexpr char kDemoPhoneTeacherAvatar[] = "{base}/files/demo_teacher.png";

    // Devices an account stays signed in on at once; a sign-in on one more ends the oldest.
    static constexpr size_t kMaxSignIns = 8;
    // Wrong passwords a phone number may be given before each next attempt must wait, twice as long each time
    // up to the longest wait.
    static constexpr int kFreeSignInFailures = 5;
    static constexpr double kLongestSignInWait = 300;
    // Numbers whose failures are remembered; past this the longest quiet goes first.
    static constexpr size_t kMaxThrottledNumbers = 10000;
    // The longest device id kept; a longer one counts as none.
    static constexpr size_t kMaxDeviceBytes = 128;

    // Whether the token is the account's (current or previous).
    bool authenticate(int64_t mid, const std::string& token) const;
    std::optional<DemoAccount> account(int64_t mid) const;
    // The phone account of that number and edition.
    std::optional<DemoAccount> phoneAccount(const std::string& area, const std::string& phone, int64_t cate) const;
    size_t accountCount() const;
    // One of the demo phone accounts, whose profile, album and follows start from the fixtures; an account
    // registered here starts empty.
    bool isDemoAccount(int64_t mid) const;

    // Each sign-in belongs to the device the request names.
    DemoReply registerGuest(int64_t cate, const std::string& device);
    DemoReply tokenNonce(int64_t mid);
    // Renews the token of the sign-in the identity names (a user's), else of the device's.
    DemoReply renewToken(int64_t mid, const std::string& key, const std::string& nonce,
                         const std::optional<std::string>& loginIdent, const std::string& device);
    DemoReply verifyCode(const std::string& area, const std::string& phone, const std::string& vtype, int64_t cate);
    DemoReply signIn(const std::string& area, const std::string& phone, int64_t cate, const std::string& pw,
                     const std::string& device);
    DemoReply registerUser(int64_t guestMid, const std::string& guestToken, const nlohmann::json& body,
                           const std::string& device);
    // A new password ends the sign-ins on every other device.
    DemoReply resetPassword(const std::string& area, const std::string& phone, int64_t cate, const std::string& code,
                            const std::string& pw, const std::string& device);
    // The profile changes of a signed-in person; body holds the changed keys (the media keys "avatar",
    // "origavatar", "audiobrief" and "audiolength" come from the service's own uploads only).
    DemoReply updateProfile(int64_t mid, const nlohmann::json& body);
    DemoReply changePassword(int64_t mid, const std::string& pw, const std::string& oldPw);

    // Ends every sign-in of the account, as a sign-in on another phone would end one: their tokens stop
    // working. Answers the identities that were ended, nothing for an unknown account.
    std::optional<std::vector<std::string>> endSignIn(int64_t mid);

    // The push connection's client id belongs to the account that bound it last.
    void bindPushClient(const std::string& clientId, int64_t mid);
    void unbindPushClient(const std::string& clientId);
    std::optional<int64_t> pushClientMid(const std::string& clientId) const;

    // The hash the client makes of a password.
    static std::string passwordHashOf(const std::string& password);

    using Alongside = DemoAccountsAlongside;
    // A person who signs in through a social service: the linked account while it is a user, else a new user of
    // that edition without a phone (a random secret stands for the password), kept together with what alongside
    // gives for it, or neither. Answers the sign-in reply.
    DemoReply signInSocialUser(std::optional<int64_t> linkedMid, int64_t cate, const std::string& name,
                               const std::string& device, const Alongside& alongside = {});

private:
    DemoAccount* find(int64_t mid);
    const DemoAccount* find(int64_t mid) const;
    DemoAccount* findUser(const std::string& area, const std::string& phone, int64_t cate);
    // A new account under an id from the id source (taken before the lock), else the accounts' own counter.
    DemoAccount& addAccount(bool guest, int64_t cate, std::optional<int64_t> id = std::nullopt);
    // An id for an account about to be made; nothing when the id source cannot give one. Takes the lock briefly.
    std::optional<int64_t> freshId();
    void indexUser(const DemoAccount& a);
    // The device's sign-in made anew (a new identity, no token yet).
    static DemoSignIn& signInOn(DemoAccount& account, const std::string& device);
    // The sign-in made anew with its first token: the reply, the only place the token appears in clear.
    nlohmann::json newSignIn(DemoAccount& account, const std::string& device);
    nlohmann::json signInReply(const DemoAccount& account, const DemoSignIn& signIn) const;
    static nlohmann::json memberInfo(const DemoAccount& account);
    void load(const nlohmann::json& state);
    void seed();
    // Adds the second demo teacher to a state made before it existed; answers whether it did.
    bool seedDemoTeacher();
    static nlohmann::json recordOf(const DemoAccount& a);
    // The account's record (and the next id), kept; false when it could not be written.
    bool save(const DemoAccount& a, const Alongside& alongside = {}) const;
    bool saveAll() const;

    std::filesystem::path file_;
    mutable DemoAreaState area_;
    IdSource ids_;
    mutable std::mutex mutex_;
    int64_t nextMid_ = 100001;
    std::map<int64_t, DemoAccount> accounts_;
    // The users by "area phone cate", for the sign-ins.
    std::map<std::string, int64_t> users_;
    std::map<std::string, int64_t> pushClients_;
    void dropStaleNonces(double now);

    Clock clock_;
    // Nonces handed out for token renewal, each its own, used once and only for a short time, so another's
    // request for the same account never undoes this one's; not kept across restarts.
    struct IssuedNonce {
        int64_t mid = 0;
        double expires = 0;
    };
    std::map<std::string, IssuedNonce> nonces_;
    std::deque<std::string> nonceOrder_; // oldest first; holds used ones until they come to the front

    // Wrong passwords by phone number ("area phone"), not kept across restarts.
    struct Failures {
        int count = 0;
        double waitUntil = 0;
        double last = 0;
    };
    std::map<std::string, Failures> signInFailures_;
    // A refusal while the number must wait; nothing when it may try.
    std::optional<DemoReply> throttled(const std::string& number, double now) const;
    void failedSignIn(const std::string& number, double now);
};

// A person as the service's replies carry one: the account's id, name, gender and kind, and its picture when it has
// one.
nlohmann::json demoPerson(const DemoAccount& account);
// The person of the id from the accounts; the id alone for an id no account has, or without accounts.
nlohmann::json demoPerson(const DemoAccounts* accounts, int64_t mid);

// Random lower-case hexadecimal text of 2 × bytes digits from the system's generator.
std::string randomHex(size_t bytes);

} // namespace demo
