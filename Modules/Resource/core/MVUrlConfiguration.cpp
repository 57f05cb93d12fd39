/*
 * Registers a lambda that asks the configuration manager when called, so install() copies no
 * domain.
 */
#include "Resource/MVUrlConfiguration.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/QBHttpRequest/MVUrlManager.h"

void MVUrlConfiguration::install() {
    MVUrlManager::setShareDomainSource([] { return MVAppConfigManager::sharedManager()->shareBaseUrl(); });
}
