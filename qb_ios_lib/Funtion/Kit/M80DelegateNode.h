/*
 * Wraps a weak pointer, so holding a node does not keep its delegate alive.
 */
#pragma once

#include <memory>

// One weakly held delegate of a multicast delegate.
template <class P> class M80DelegateNode {
public:
    M80DelegateNode() = default;
    explicit M80DelegateNode(const std::shared_ptr<P>& delegate) : nodeDelegate_(delegate) {}

    static std::shared_ptr<M80DelegateNode> node(const std::shared_ptr<P>& delegate) {
        return std::make_shared<M80DelegateNode>(delegate);
    }

    // Gives a strong pointer that keeps the delegate alive while the caller uses it, or null once
    // it is gone.
    std::shared_ptr<P> nodeDelegate() const { return nodeDelegate_.lock(); }
    void setNodeDelegate(const std::shared_ptr<P>& delegate) { nodeDelegate_ = delegate; }
    bool isGone() const { return nodeDelegate_.expired(); }

private:
    std::weak_ptr<P> nodeDelegate_;
};
