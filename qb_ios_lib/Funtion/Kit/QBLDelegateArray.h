#pragma once

#include "Funtion/Kit/QBLWeakArray.h"
#include "platform/Responds.h"

#include <functional>
#include <memory>
#include <string_view>

// Passes an operation of protocol P on to every live delegate that answers it, in the order they were added.
// Only P's operations can be forwarded: the call is written against P. Delegates are never kept alive.
template <class P> class QBLDelegateArray {
public:
    static std::shared_ptr<QBLDelegateArray> arrayWithProtocol() { return std::make_shared<QBLDelegateArray>(); }

    void addDelegate(const std::shared_ptr<P>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<P>& delegate) { delegates_.removeObject(delegate); }
    void removeDelegate(const P* delegate) { delegates_.removeObject(delegate); }

    // Each call walks a fresh snapshot, so delegates added or removed from inside it count from the next call.
    void forward(std::string_view selector, const std::function<void(P&)>& operation) {
        if (!operation)
            return;
        for (auto& delegate : delegates_.allObjects())
            if (platform::respondsTo(*delegate, selector))
                operation(*delegate);
    }

    QBLWeakArray<P>& delegates() { return delegates_; }

private:
    QBLWeakArray<P> delegates_;
};
