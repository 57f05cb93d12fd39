#pragma once

#include "Chat/MVChatRequest.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Three first-in-first-out queues of the network work of sending chat messages: sends, image uploads and
// voice uploads. Each queue has at most one request in flight and starts the next task only after the running
// one's callback; the three queues are independent. Exactly one callback of each task runs, once, on the main
// run loop. Tasks are never cancelled, but a task queued by one account never goes out under another: when its
// turn comes after the account changed, it fails without a request. Main run loop only.
class MVChatRequestManager : public std::enable_shared_from_this<MVChatRequestManager> {
public:
    struct SendTask {
        std::shared_ptr<MVChatMessage> chatMessage;
        // Typed in the chat view of a running call.
        bool isFromCall = false;
        MVChatRequest::SendSuccess successBlock;
        MVErrorFailure failureBlock;
        // The account that queued it.
        int64_t accountMid = 0;
    };
    struct ImageTask {
        // The key under which the picked image was put into the image cache.
        std::string assetUrl;
        MVChatRequest::ImageSuccess successBlock;
        MVErrorFailure failureBlock;
        int64_t accountMid = 0;
    };
    struct VoiceTask {
        std::string localUrl;
        int64_t duration = 0;
        MVChatRequest::VoiceSuccess successBlock;
        MVErrorFailure failureBlock;
        int64_t accountMid = 0;
    };

    static std::shared_ptr<MVChatRequestManager> sharedManager();

    void createTaskWithMessageWithSendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall,
                                              MVChatRequest::SendSuccess success, MVErrorFailure failure);
    void createTaskWithAssetUrl(const std::string& assetUrl, MVChatRequest::ImageSuccess success,
                                MVErrorFailure failure);
    void createTaskWithLocalUrl(const std::string& localUrl, int64_t duration, MVChatRequest::VoiceSuccess success,
                                MVErrorFailure failure);

    void startDealSendMessageQueue();
    void startDealUploadImageQueue();
    void startDealUploadVoiceQueue();

    // No request of the queue is in flight.
    bool isSendMessageFinish() const { return sendMessageQueue_.finish; }
    bool isUploadImageFinish() const { return uploadImageQueue_.finish; }
    bool isUploadVoiceFinish() const { return uploadVoiceQueue_.finish; }
    // Tasks waiting, the one in flight not counted.
    const std::deque<SendTask>& sendMessageQueue() const { return sendMessageQueue_.tasks; }
    const std::deque<ImageTask>& uploadImageQueue() const { return uploadImageQueue_.tasks; }
    const std::deque<VoiceTask>& uploadVoiceQueue() const { return uploadVoiceQueue_.tasks; }

    // The request parameters of a send: "im/sinchat" for a one-to-one message, "im/group/chat" for a group or
    // live-room one; no suffix for any other chat type.
    static std::optional<std::string> sendSuffixForMessage(const MVChatMessage& message);
    static nlohmann::json sendParametersForMessage(const MVChatMessage& message, bool isFromCall);

private:
    template <class Task> struct Queue {
        std::deque<Task> tasks;
        bool finish = true;
        // Set while the queue takes tasks, so a task that completes at once does not start the queue again
        // from inside itself: a long row of such tasks is worked off in a loop, not by recursion.
        bool draining = false;
    };
    using Self = MVChatRequestManager;
    using Done = std::function<void()>;

    template <class Task>
    void startQueue(Queue<Task> Self::*queue, void (Self::*run)(Task, Done), void (Self::*restart)());

    void runSendTask(SendTask task, Done done);
    void runImageTask(ImageTask task, Done done);
    void runVoiceTask(VoiceTask task, Done done);

    Queue<SendTask> sendMessageQueue_;
    Queue<ImageTask> uploadImageQueue_;
    Queue<VoiceTask> uploadVoiceQueue_;
};
