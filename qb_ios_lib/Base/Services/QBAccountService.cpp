/*
 * Keeps one account for the whole process: install() replaces it, and shared() hands it out,
 * falling back on an account with nobody signed in.
 */
#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

namespace {

class QBNoAccount final : public QBAccountService {
public:
    int64_t mid() const override { return 0; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return false; }
};

} // namespace

std::shared_ptr<QBAccountService> QBAccountService::shared() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBAccountService>::get(
        []() -> std::shared_ptr<QBAccountService> { return std::make_shared<QBNoAccount>(); });
}

// Callers that already hold the pointer from shared() keep the earlier account, so ask shared()
// again after an install.
void QBAccountService::install(std::shared_ptr<QBAccountService> service) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<QBAccountService>::set(std::move(service));
}
