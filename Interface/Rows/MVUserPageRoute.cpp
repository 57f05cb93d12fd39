/*
 * Keeps the installed maker in a function-local static that both public calls reach, so it exists
 * from first use whatever the order of static initialisation.
 */
#include "Interface/Rows/MVUserPageRoute.h"

#include "platform/MainLoopChecker.h"

MVUserPageRoute::Maker& MVUserPageRoute::maker() {
    static Maker installed;
    return installed;
}

void MVUserPageRoute::setUserDetailControllerMaker(Maker maker) {
    MV_CHECK_MAIN_LOOP();
    MVUserPageRoute::maker() = std::move(maker);
}

std::shared_ptr<ui::ViewController>
MVUserPageRoute::userDetailControllerWithUser(const std::shared_ptr<QBModel>& user) {
    MV_CHECK_MAIN_LOOP();
    const auto& make = maker();
    if (!make || !user)
        return nullptr;
    return make(user);
}
