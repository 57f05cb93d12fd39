#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What the library needs of the signed-in account. The application's account manager implements it and
// installs itself at start-up; the library never depends on the account classes themselves.
class QBAccountService {
public:
    virtual ~QBAccountService() = default;

    // Id of the signed-in user or of the guest account; 0 when there is none.
    virtual int64_t mid() const = 0;
    // Display name; nothing when unknown.
    virtual std::optional<std::string> name() const = 0;
    // Current token; nothing when there is none.
    virtual std::optional<std::string> token() const = 0;
    // A real user (not a guest) is signed in.
    virtual bool isUserSignIn() const = 0;

    // The installed account, never null: until one is installed, an empty account (mid 0, no token).
    static std::shared_ptr<QBAccountService> shared();
    static void install(std::shared_ptr<QBAccountService> service);
};
