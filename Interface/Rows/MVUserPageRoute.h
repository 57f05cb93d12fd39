#pragma once

#include "Base/QBModel.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>

// A person's page for rows that open it. The pages and the choice between them belong to the routing, which
// sits above the interface and installs its maker when it starts; until then no page is made. Main run loop only.
class MVUserPageRoute {
public:
    using Maker = std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<QBModel>& user)>;

    // Replaces the maker; an empty one removes it.
    static void setUserDetailControllerMaker(Maker maker);
    // The maker's page for the user, or none.
    static std::shared_ptr<ui::ViewController> userDetailControllerWithUser(const std::shared_ptr<QBModel>& user);

private:
    static Maker& maker();
};
