#pragma once

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The kinds of a screen's hint layer. 5 to 9 and negative kinds show an empty layer; 10 and above are the
// screen's own (createCustomViewWith).
enum QBHintType : int64_t {
    QBHintTypeNone = 0,
    QBHintTypeNoNetwork = 1,
    QBHintTypeNoData = 2,
    QBHintTypeLoading = 3,
    QBHintTypeShowMessage = 4,
    QBHintTypeCustom = 10,
};

// The content of each kind of hint layer. Screens override these; a screen that does not derive from this
// class gets the base content.
class UIViewControllerLoadHooks {
public:
    virtual ~UIViewControllerLoadHooks() = default;

    // "网络不给力，点击重新加载~" (through the string table, as every text here), sized to fit.
    virtual std::shared_ptr<ui::View> createNoNetworkView();
    // "没有数据", sized to fit.
    virtual std::shared_ptr<ui::View> createNoDataView();
    // A grey 88-point spinner, already spinning.
    virtual std::shared_ptr<ui::View> createLoadingView();
    // The message, or "无显示信息" without one.
    virtual std::shared_ptr<ui::View> createShowMessageViewWithHintMessage(const std::optional<std::string>& message);
    // "custom <kind>".
    virtual std::shared_ptr<ui::View> createCustomViewWith(int64_t hintType);
    // The layer's parent's background, so that the layer hides what lies behind it.
    virtual ui::Color hintViewBackgroundColorWith(int64_t hintType);
};

// One hint layer per screen, laid over its content: loading, nothing to show, no network (tap to reload), a
// message or a view of the screen's own. The state lives on the screen. Main run loop only.
struct UIViewControllerLoad {
    static constexpr double kLoadingSide = 88;
    using ReloadBlock = std::function<void()>;

    // Makes a new hidden layer (replacing the one kept before, which stays where it is) in the view, with
    // margins inside it, and lays it out.
    static void addHintViewToSuperView(ui::ViewController& controller, const std::shared_ptr<ui::View>& superView);
    static void addHintViewToSuperView(ui::ViewController& controller, const std::shared_ptr<ui::View>& superView,
                                       const ui::EdgeInsets& insets);

    // Stores the kind and rebuilds the layer from the hooks, even when the kind is the same.
    static void setHintType(ui::ViewController& controller, int64_t hintType);
    static int64_t hintType(const ui::ViewController& controller);
    static void changeHintTypeToShowMessage(ui::ViewController& controller, std::optional<std::string> message);
    static void refreshHintType(ui::ViewController& controller, int64_t hintType);
    // The no-network layer was tapped: the loading kind first, then the reload block.
    static void onReloadClicked(ui::ViewController& controller);
    // Fits the layer to its parent less the margins, in the visible area of a scroll view, in front.
    static void layoutHintView(ui::ViewController& controller);

    // Building blocks for content views.
    static void addSubviewInCenterOfSuperView(const std::shared_ptr<ui::View>& view,
                                              const std::shared_ptr<ui::View>& superView);
    static std::shared_ptr<ui::View> createViewWithLeftView(const std::shared_ptr<ui::View>& leftView,
                                                            const std::shared_ptr<ui::View>& rightView, double gap);
    static std::shared_ptr<ui::View> createViewWithTopView(const std::shared_ptr<ui::View>& topView,
                                                           const std::shared_ptr<ui::View>& bottomView, double gap);

    static std::shared_ptr<ui::View> hintView(const ui::ViewController& controller);
    static void setHintView(ui::ViewController& controller, std::shared_ptr<ui::View> hintView);
    static std::optional<std::string> hintMessage(const ui::ViewController& controller);
    static void setHintMessage(ui::ViewController& controller, std::optional<std::string> message);
    static ui::EdgeInsets insets(const ui::ViewController& controller);
    static void setInsets(ui::ViewController& controller, const ui::EdgeInsets& insets);
    // Kept by the screen: a block that calls back into it captures it weakly.
    static ReloadBlock reloadBlock(const ui::ViewController& controller);
    static void setReloadBlock(ui::ViewController& controller, ReloadBlock block);
};
