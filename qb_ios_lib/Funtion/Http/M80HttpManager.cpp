/*
 * Turns a request and its two blocks into an operation, gives it the manager's CA file and puts it
 * on the manager's queue.
 */
#include "Funtion/Http/M80HttpManager.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

std::shared_ptr<M80HttpManager> M80HttpManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<M80HttpManager>::get();
}

M80HttpManager::M80HttpManager() : queue_(std::make_shared<M80OperationQueue>()) {}

std::shared_ptr<M80HttpOperation> M80HttpManager::request(std::optional<M80URLRequest> request,
                                                          M80HttpOperation::SuccessBlock success,
                                                          M80HttpOperation::FailureBlock failure) {
    MV_CHECK_MAIN_LOOP();
    auto operation = std::make_shared<M80HttpOperation>(std::move(request), std::move(success), std::move(failure));
    // The policy is copied, changed and set back before queueing, as the operation may start once
    // queued. The manager's path replaces the policy's, even when empty.
    auto policy = operation->transferPolicy();
    policy.caFile = caFile_;
    operation->setTransferPolicy(std::move(policy));
    queue_->addOperation(operation);
    return operation;
}
