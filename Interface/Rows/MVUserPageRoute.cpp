#include "Interface/Rows/MVUserPageRoute.h"

MVUserPageRoute::Maker& MVUserPageRoute::maker() {
    static Maker installed;
    return installed;
}

void MVUserPageRoute::setUserDetailControllerMaker(Maker maker) {
    MVUserPageRoute::maker() = std::move(maker);
}

std::shared_ptr<ui::ViewController>
MVUserPageRoute::userDetailControllerWithUser(const std::shared_ptr<QBModel>& user) {
    const auto& make = maker();
    if (!make || !user)
        return nullptr;
    return make(user);
}
