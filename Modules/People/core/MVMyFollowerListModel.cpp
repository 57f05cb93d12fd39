/*
 * Joins the shared follower functions to the list model for the signed-in account:
 * postWithParameters supplies the owner, and dealEntity builds each page from the reply.
 */
#include "People/MVMyFollowerListModel.h"

#include "People/MVFollowerPage.h"

#include "Base/Services/QBAccountService.h"

std::shared_ptr<QBRequestHandle> MVMyFollowerListModel::postWithParameters(nlohmann::json parameters,
                                                                           ResponseBlock successBlock,
                                                                           FailureBlock failureBlock) {
    // Without an account service the request still goes out, with owner 0.
    auto account = QBAccountService::shared();
    return follower_page::postFollowerList(account ? account->mid() : 0, std::move(parameters), std::move(successBlock),
                                           std::move(failureBlock));
}

// The list handed in is ignored, because the persons are in the extend part and the page is built
// from there.
std::vector<std::shared_ptr<QBModel>> MVMyFollowerListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                                                        const std::optional<nlohmann::json>& extend,
                                                                        std::vector<std::shared_ptr<QBModel>>) {
    return follower_page::followersOfPage(entity, extend);
}
