/*
 * Keeps a screen's hint layer, kind, message, margins and reload block as associated values on its
 * controller, so these functions hold no state of their own. Setting a kind stores it and then
 * rebuilds the layer: the old content is removed, the hooks supply the new background and content,
 * and the content is centred in a container that fills the layer. The layer must be installed
 * before a kind can show; until then the kind is only stored. A tap on the no-network kind goes
 * through onReloadClicked, which sets another kind and so rebuilds the layer again.
 */
#include "Interface/Hint/UIViewController+Load.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kHintViewKey = "hintView";
constexpr const char* kHintTypeKey = "hintType";
constexpr const char* kHintMessageKey = "hintMessage";
constexpr const char* kReloadBlockKey = "reloadBlock";
constexpr const char* kInsetsKey = "insets";

using platform::localized;

// Sizes the label here because addSubviewInCenterOfSuperView reads the frame's size and does not
// measure the view. The text and line count therefore have to be set before sizeToFit. The clear
// background lets the layer's colour show through.
std::shared_ptr<ui::Label> fittedLabel(const std::string& text, bool multiline) {
    auto label = ui::View::create<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    if (multiline)
        label->setNumberOfLines(0);
    label->setText(text);
    label->sizeToFit();
    return label;
}

// Gives clear both when the screen has no layer and when the layer has not been put in a parent
// yet.
ui::Color parentBackground(const ui::ViewController& controller) {
    auto layer = UIViewControllerLoad::hintView(controller);
    auto parent = layer ? layer->superview() : nullptr;
    return parent ? parent->backgroundColor() : ui::Color::clearColor();
}

// The base hooks for a screen that has none of its own; the colour comes from that screen's layer.
class BaseHooks final : public UIViewControllerLoadHooks {
public:
    // Keeps only a reference, so it must not outlive the controller; refreshHintType creates it on
    // the stack for a single rebuild.
    explicit BaseHooks(const ui::ViewController& controller) : controller_(controller) {}
    ui::Color hintViewBackgroundColorWith(int64_t /*hintType*/) override { return parentBackground(controller_); }

private:
    const ui::ViewController& controller_;
};

} // namespace

// --- hooks ---

std::shared_ptr<ui::View> UIViewControllerLoadHooks::createNoNetworkView() {
    return fittedLabel(localized("网络不给力，点击重新加载~"), false);
}

std::shared_ptr<ui::View> UIViewControllerLoadHooks::createNoDataView() {
    return fittedLabel(localized("没有数据"), true);
}

std::shared_ptr<ui::View> UIViewControllerLoadHooks::createLoadingView() {
    auto spinner = ui::View::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // The frame is set explicitly because the centring step uses it as the spinner's size.
    spinner->setFrame({0, 0, UIViewControllerLoad::kLoadingSide, UIViewControllerLoad::kLoadingSide});
    spinner->setHidesWhenStopped(true);
    spinner->startAnimating();
    return spinner;
}

std::shared_ptr<ui::View>
UIViewControllerLoadHooks::createShowMessageViewWithHintMessage(const std::optional<std::string>& message) {
    // Only a missing message gets the fallback text; an empty string is present and is used as it
    // is.
    return fittedLabel(message ? *message : localized("无显示信息"), false);
}

std::shared_ptr<ui::View> UIViewControllerLoadHooks::createCustomViewWith(int64_t hintType) {
    return fittedLabel("custom " + std::to_string(hintType), false);
}

ui::Color UIViewControllerLoadHooks::hintViewBackgroundColorWith(int64_t /*hintType*/) {
    // A cast across the hierarchy: it succeeds when the object derives from both this class and
    // ui::ViewController, as a screen overriding the hooks does. BaseHooks is not a controller,
    // which is why it overrides this method.
    auto* controller = dynamic_cast<ui::ViewController*>(this);
    return controller ? parentBackground(*controller) : ui::Color::clearColor();
}

// --- installing ---

void UIViewControllerLoad::addHintViewToSuperView(ui::ViewController& controller,
                                                  const std::shared_ptr<ui::View>& superView) {
    MV_CHECK_MAIN_LOOP();
    addHintViewToSuperView(controller, superView, {});
}

void UIViewControllerLoad::addHintViewToSuperView(ui::ViewController& controller,
                                                  const std::shared_ptr<ui::View>& superView,
                                                  const ui::EdgeInsets& insets) {
    MV_CHECK_MAIN_LOOP();
    // The margins are stored first because layoutHintView reads them back at the end.
    setInsets(controller, insets);
    auto layer = ui::View::create();
    layer->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // The layer must be stored before the kind is set, since refreshHintType looks it up and
    // returns early without one.
    setHintView(controller, layer);
    // The layer has no parent at this point, so this refresh hides it without touching a scroll
    // view's scrolling.
    setHintType(controller, QBHintTypeNone);
    // Without a parent view the layer is still kept on the controller, and layoutHintView then
    // does nothing.
    if (superView)
        superView->addSubview(layer);
    layoutHintView(controller);
}

// --- kinds ---

void UIViewControllerLoad::setHintType(ui::ViewController& controller, int64_t hintType) {
    MV_CHECK_MAIN_LOOP();
    // Stored before the refresh, so a hook that asks for hintType during the rebuild gets the new
    // kind.
    controller.setAssociatedValue(kHintTypeKey, hintType);
    refreshHintType(controller, hintType);
}

int64_t UIViewControllerLoad::hintType(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto* type = controller.associatedValue<int64_t>(kHintTypeKey);
    // A controller whose kind was never set counts as having none.
    return type ? *type : QBHintTypeNone;
}

void UIViewControllerLoad::changeHintTypeToShowMessage(ui::ViewController& controller,
                                                       std::optional<std::string> message) {
    MV_CHECK_MAIN_LOOP();
    // The message has to be in place before the kind changes, because the rebuild reads it from
    // the controller. Passing no message clears an earlier one.
    setHintMessage(controller, std::move(message));
    setHintType(controller, QBHintTypeShowMessage);
}

// Rebuilds the layer for the given kind without storing it; setHintType does both. Does nothing
// when the screen has no layer.
void UIViewControllerLoad::refreshHintType(ui::ViewController& controller, int64_t hintType) {
    MV_CHECK_MAIN_LOOP();
    auto layer = hintView(controller);
    if (!layer)
        return;
    // A parent that scrolls is held still while a hint covers it and is released when the kind
    // returns to none. This sets scrolling on for none, whatever the screen had chosen before.
    if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(layer->superview()))
        scroll->setScrollEnabled(hintType == QBHintTypeNone);
    BaseHooks baseHooks(controller);
    // The controller's own hooks win when it derives from the hooks class; otherwise the local
    // base hooks serve for this call.
    auto* own = dynamic_cast<UIViewControllerLoadHooks*>(&controller);
    UIViewControllerLoadHooks& hooks = own ? *own : baseHooks;
    layer->setBackgroundColor(hooks.hintViewBackgroundColorWith(hintType));
    // Iterates over a copy, since removing a subview changes the layer's own list.
    auto old = layer->subviews();
    for (auto& subview : old)
        subview->removeFromSuperview();
    // The old content is already gone here, so a hidden layer keeps no spinner or reload button
    // from the previous kind.
    if (hintType == QBHintTypeNone) {
        layer->setHidden(true);
        return;
    }
    layer->setHidden(false);

    std::shared_ptr<ui::View> content;
    switch (hintType) {
    case QBHintTypeNoNetwork:
        content = hooks.createNoNetworkView();
        break;
    case QBHintTypeNoData:
        content = hooks.createNoDataView();
        break;
    case QBHintTypeLoading:
        content = hooks.createLoadingView();
        break;
    case QBHintTypeShowMessage:
        content = hooks.createShowMessageViewWithHintMessage(hintMessage(controller));
        break;
    default:
        // Kind 12 reaches createCustomViewWith(12), while 7 leaves the content null and gives an
        // empty container.
        if (hintType >= QBHintTypeCustom)
            content = hooks.createCustomViewWith(hintType);
        break;
    }

    // The container starts at the layer's current size, and its flexible width and height let it
    // follow later changes, so a kind set before the final layout still fills the layer.
    const ui::Size size = layer->bounds().size;
    auto container = ui::View::create(ui::Rect{0, 0, size.width, size.height});
    container->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    if (content)
        addSubviewInCenterOfSuperView(content, container);
    layer->addSubview(container);

    // The clear button is added after the content and fills the container, so a tap anywhere on
    // the layer reloads, not just one on the text.
    if (hintType == QBHintTypeNoNetwork) {
        auto button = ui::View::create<ui::Button>(container->bounds());
        button->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        button->setBackgroundColor(ui::Color::clearColor());
        // The controller holds the layer, which holds this button and its action; a strong capture
        // would close that circle and keep the screen alive.
        std::weak_ptr<ui::ViewController> weak = controller.weak_from_this();
        button->addAction(
            [weak](ui::Control& sender, const ui::Event*) {
                // The reload rebuilds the layer this button sits in.
                auto keep = sender.shared_from_this();
                if (auto self = weak.lock())
                    onReloadClicked(*self);
            },
            ui::ControlEventTouchUpInside);
        container->addSubview(button);
    }
}

void UIViewControllerLoad::onReloadClicked(ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    // The loading kind is set before the block runs, so a block that sets a kind at once has the
    // last word. Without a block the layer stays on loading.
    setHintType(controller, QBHintTypeLoading);
    // The local copy keeps the block valid even if it replaces or clears the stored one while
    // running.
    if (auto block = reloadBlock(controller))
        block();
}

// --- placing ---

void UIViewControllerLoad::layoutHintView(ui::ViewController& controller) {
    // Can be called again after the margins or the parent's size change; without a layer or a
    // parent it returns at once.
    MV_CHECK_MAIN_LOOP();
    auto layer = hintView(controller);
    auto parent = layer ? layer->superview() : nullptr;
    if (!parent)
        return;
    ui::EdgeInsets contentInset;
    if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(parent))
        contentInset = scroll->contentInset();
    parent->bringSubviewToFront(layer);
    const ui::EdgeInsets margins = insets(controller);
    const ui::Size size = parent->bounds().size;
    // The content inset moves the origin but does not alter the size. With margins of 20 above and
    // 10 below, a top inset of 64 and a parent 600 high, y is 20 - 64 = -44 and the height is 570.
    layer->setFrame({margins.left - contentInset.left, margins.top - contentInset.top,
                     size.width - margins.left - margins.right, size.height - margins.top - margins.bottom});
}

// --- building blocks ---

void UIViewControllerLoad::addSubviewInCenterOfSuperView(const std::shared_ptr<ui::View>& view,
                                                         const std::shared_ptr<ui::View>& superView) {
    MV_CHECK_MAIN_LOOP();
    if (!view || !superView)
        return;
    // Flexible margins on all four sides keep the view centred at its own size when the parent is
    // resized.
    view->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                              ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin);
    const ui::Size size = view->frame().size;
    const ui::Size container = superView->bounds().size;
    // An 88-point spinner in a 320 by 480 container lands at (116, 196). A view larger than its
    // container gets a negative origin and overhangs equally on both sides.
    view->setFrame({(container.width - size.width) / 2, (container.height - size.height) / 2, size.width, size.height});
    superView->addSubview(view);
}

// Wraps two views side by side, each centred vertically on the taller one. The inputs must already
// have their sizes. A null view counts as zero-sized, but the gap is still added.
std::shared_ptr<ui::View> UIViewControllerLoad::createViewWithLeftView(const std::shared_ptr<ui::View>& leftView,
                                                                       const std::shared_ptr<ui::View>& rightView,
                                                                       double gap) {
    MV_CHECK_MAIN_LOOP();
    const ui::Size left = leftView ? leftView->frame().size : ui::Size{};
    const ui::Size right = rightView ? rightView->frame().size : ui::Size{};
    const double height = std::max(left.height, right.height);
    // Views of 20 by 20 and 50 by 30 with a gap of 8 give a 78 by 30 wrapper, with the left one at
    // y 5 and the right one at x 28.
    auto view = ui::View::create(ui::Rect{0, 0, left.width + gap + right.width, height});
    if (leftView) {
        leftView->setFrame({0, (height - left.height) / 2, left.width, left.height});
        view->addSubview(leftView);
    }
    if (rightView) {
        rightView->setFrame({left.width + gap, (height - right.height) / 2, right.width, right.height});
        view->addSubview(rightView);
    }
    return view;
}

// The vertical counterpart of createViewWithLeftView: it stacks the views and centres each on the
// wider one, with the same treatment of null views and the gap.
std::shared_ptr<ui::View> UIViewControllerLoad::createViewWithTopView(const std::shared_ptr<ui::View>& topView,
                                                                      const std::shared_ptr<ui::View>& bottomView,
                                                                      double gap) {
    MV_CHECK_MAIN_LOOP();
    const ui::Size top = topView ? topView->frame().size : ui::Size{};
    const ui::Size bottom = bottomView ? bottomView->frame().size : ui::Size{};
    const double width = std::max(top.width, bottom.width);
    // Views of 40 by 40 and 100 by 20 with a gap of 10 give a 100 by 70 wrapper, with the top one
    // at x 30 and the bottom one at y 50.
    auto view = ui::View::create(ui::Rect{0, 0, width, top.height + gap + bottom.height});
    if (topView) {
        topView->setFrame({(width - top.width) / 2, 0, top.width, top.height});
        view->addSubview(topView);
    }
    if (bottomView) {
        bottomView->setFrame({(width - bottom.width) / 2, top.height + gap, bottom.width, bottom.height});
        view->addSubview(bottomView);
    }
    return view;
}

// --- accessors ---

std::shared_ptr<ui::View> UIViewControllerLoad::hintView(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto* view = controller.associatedValue<std::shared_ptr<ui::View>>(kHintViewKey);
    return view ? *view : nullptr;
}

// Changes only which layer the controller keeps; the previous layer is not removed from its
// parent. Null drops the entry, after which refreshes and layouts do nothing.
void UIViewControllerLoad::setHintView(ui::ViewController& controller, std::shared_ptr<ui::View> hintView) {
    MV_CHECK_MAIN_LOOP();
    if (hintView)
        controller.setAssociatedValue(kHintViewKey, std::move(hintView));
    else
        controller.removeAssociatedValue(kHintViewKey);
}

std::optional<std::string> UIViewControllerLoad::hintMessage(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto* message = controller.associatedValue<std::string>(kHintMessageKey);
    return message ? std::optional<std::string>(*message) : std::nullopt;
}

// Only stores the text; a message already on screen changes at the next refresh. No value removes
// the entry, so hintMessage reports none.
void UIViewControllerLoad::setHintMessage(ui::ViewController& controller, std::optional<std::string> message) {
    MV_CHECK_MAIN_LOOP();
    if (message)
        controller.setAssociatedValue(kHintMessageKey, std::move(*message));
    else
        controller.removeAssociatedValue(kHintMessageKey);
}

ui::EdgeInsets UIViewControllerLoad::insets(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto* insets = controller.associatedValue<ui::EdgeInsets>(kInsetsKey);
    return insets ? *insets : ui::EdgeInsets{};
}

// Takes effect at the next layoutHintView; the layer is not moved here.
void UIViewControllerLoad::setInsets(ui::ViewController& controller, const ui::EdgeInsets& insets) {
    MV_CHECK_MAIN_LOOP();
    controller.setAssociatedValue(kInsetsKey, insets);
}

UIViewControllerLoad::ReloadBlock UIViewControllerLoad::reloadBlock(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto* block = controller.associatedValue<ReloadBlock>(kReloadBlockKey);
    // An empty function stands for no block, so callers test the result before calling it.
    return block ? *block : ReloadBlock{};
}

void UIViewControllerLoad::setReloadBlock(ui::ViewController& controller, ReloadBlock block) {
    MV_CHECK_MAIN_LOOP();
    if (block)
        controller.setAssociatedValue(kReloadBlockKey, std::move(block));
    else
        controller.removeAssociatedValue(kReloadBlockKey);
}
