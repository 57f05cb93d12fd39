/*
 * Passes launch and activation on to the start-up services; crash reporting comes first, so it is
 * started before hot-patching begins.
 */
#include "Funtion/StartUp/QBStartUp.h"

#include "Funtion/StartUp/CrashReport.h"
#include "Funtion/StartUp/GMPraiseManager.h"
#include "Funtion/StartUp/HotfixManager.h"

void QBStartUp::applicationDidFinishLaunching() {
    CrashReport::start();
    HotfixManager::sharedManager()->start();
}

void QBStartUp::applicationDidBecomeActive() {
    GMPraiseManager::sharePraiseManager()->applicationDidBecomeActive();
}
