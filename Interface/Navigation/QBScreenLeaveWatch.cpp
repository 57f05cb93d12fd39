#include "Interface/Navigation/QBScreenLeaveWatch.h"

#include "Interface/Navigation/QBViewControllerUtils.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "ui/View.h"

#include <utility>

class QBScreenLeaveWatch::Marker : public ui::View {
public:
    explicit Marker(LeftBlock left) : left_(std::move(left)) {
        setHidden(true);
        setUserInteractionEnabled(false);
    }

    // Forgotten before the marker is taken out, so the watch's own end runs nothing.
    void forget() { left_ = nullptr; }

    void didMoveToWindow() override {
        if (window() || !left_)
            return;
        // Told in the middle of the screen's removal: the block waits for the next turn, and a watch let go
        // meanwhile takes it back.
        std::weak_ptr<Marker> weak = sharedFrom(this);
        platform::RunLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self || !self->left_ || self->window())
                return;
            auto left = std::exchange(self->left_, nullptr);
            left();
        });
    }

private:
    LeftBlock left_;
};

std::unique_ptr<QBScreenLeaveWatch> QBScreenLeaveWatch::watchCurrentScreen(LeftBlock left) {
    MV_CHECK_MAIN_LOOP();
    return watch(QBViewControllerUtils::currentViewController(), std::move(left));
}

std::unique_ptr<QBScreenLeaveWatch> QBScreenLeaveWatch::watch(const std::shared_ptr<ui::ViewController>& screen,
                                                              LeftBlock left) {
    MV_CHECK_MAIN_LOOP();
    if (!screen || !screen->isViewLoaded() || !screen->view()->window() || !left)
        return nullptr;
    return std::unique_ptr<QBScreenLeaveWatch>(new QBScreenLeaveWatch(screen, std::move(left)));
}

QBScreenLeaveWatch::QBScreenLeaveWatch(const std::shared_ptr<ui::ViewController>& screen, LeftBlock left)
    : screen_(screen), marker_(std::make_shared<Marker>(std::move(left))) {
    // At the back, where no layout or hit test of the screen's own views meets it.
    screen->view()->insertSubviewAt(marker_, 0);
}

QBScreenLeaveWatch::~QBScreenLeaveWatch() {
    marker_->forget();
    marker_->removeFromSuperview();
}
