#pragma once

#include "Funtion/Kit/M80DelegateNode.h"
#include "platform/Responds.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

// Stands in for a list of weakly held delegates of protocol P: an operation forwarded to it reaches every live
// delegate that answers it, in the order they were added. Nodes of gone delegates stay until the next
// forwarded operation purges them. One thread at a time; no locks.
template <class P> class M80MulticastDelegate {
public:
    using Node = M80DelegateNode<P>;

    // Adds at the end; a delegate already present moves to the end.
    void addDelegate(const std::shared_ptr<P>& delegate) {
        if (!delegate)
            return;
        removeDelegate(delegate);
        delegateNodes_.push_back(Node::node(delegate));
    }

    // Removes the nodes of that very object; removing nothing removes the nodes of gone delegates.
    void removeDelegate(const std::shared_ptr<P>& delegate) { removeDelegate(delegate.get()); }
    void removeDelegate(const P* delegate) {
        if (!delegate) {
            purgeGone();
            return;
        }
        std::erase_if(delegateNodes_,
                      [&](const std::shared_ptr<Node>& node) { return node->nodeDelegate().get() == delegate; });
    }

    void removeAllDelegates() { delegateNodes_.clear(); }

    // Nodes held, those of gone delegates included.
    size_t count() const { return delegateNodes_.size(); }

    size_t countForSelector(std::string_view selector) const {
        return static_cast<size_t>(
            std::count_if(delegateNodes_.begin(), delegateNodes_.end(),
                          [&](const std::shared_ptr<Node>& node) { return answers(*node, selector); }));
    }

    bool hasDelegateThatRespondsToSelector(std::string_view selector) const {
        return std::any_of(delegateNodes_.begin(), delegateNodes_.end(),
                           [&](const std::shared_ptr<Node>& node) { return answers(*node, selector); });
    }

    // Calls the operation on every live delegate that answers the selector. The walk is over a copy, so
    // delegates added or removed from inside a call count from the next operation. An operation with a result
    // yields the last answering delegate's, or a value-initialised one when nobody answered.
    template <class Operation>
    auto forward(std::string_view selector, Operation&& operation) -> std::invoke_result_t<Operation&, P&> {
        using Result = std::invoke_result_t<Operation&, P&>;
        auto nodes = delegateNodes_;
        bool sawGone = false;
        if constexpr (std::is_void_v<Result>) {
            for (auto& node : nodes) {
                auto delegate = node->nodeDelegate();
                if (!delegate)
                    sawGone = true;
                else if (platform::respondsTo(*delegate, selector))
                    std::invoke(operation, *delegate);
            }
            if (sawGone)
                purgeGone();
        } else {
            Result result{};
            for (auto& node : nodes) {
                auto delegate = node->nodeDelegate();
                if (!delegate)
                    sawGone = true;
                else if (platform::respondsTo(*delegate, selector))
                    result = std::invoke(operation, *delegate);
            }
            if (sawGone)
                purgeGone();
            return result;
        }
    }

    const std::vector<std::shared_ptr<Node>>& delegateNodes() const { return delegateNodes_; }

private:
    static bool answers(const Node& node, std::string_view selector) {
        auto delegate = node.nodeDelegate();
        return delegate && platform::respondsTo(*delegate, selector);
    }
    void purgeGone() {
        std::erase_if(delegateNodes_, [](const std::shared_ptr<Node>& node) { return node->isGone(); });
    }

    std::vector<std::shared_ptr<Node>> delegateNodes_;
};
