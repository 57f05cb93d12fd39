/*
 * Builds an alert panel in code, fills it for zero, one or two buttons, and sizes it to its text.
 * The constructor binds outlets and actions by name, registers the layout and loads it, which
 * fills the members. One of the setAlertViewWithTitle() forms then stores texts and blocks, hides
 * the unused buttons and calls resize(), which measures the text and centres the panel. A button
 * tap goes through runAndHide(), which runs the stored block and then hides the alert.
 */
#include "Interface/Alert/QBAlertView.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Skin/MVPalette.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"

namespace {

// The class-wide side margin, fixed at first use (the class's load) for the device of the moment.
struct SideMargin {
    double value = ui::Screen::main().isPad() ? QBAlertView::kPadSideMargin : QBAlertView::kSideMargin;
};

// Gaps of the layout; resize reads them from the constraints.
constexpr double kTitleTopGap = 20;
constexpr double kContentTopGap = 10;
constexpr double kButtonTopGap = 20;
constexpr double kTextInset = 25;

using ui::LayoutAttribute;

std::shared_ptr<ui::LayoutConstraint> pin(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute,
                                          const std::shared_ptr<ui::View>& to, LayoutAttribute toAttribute,
                                          double constant = 0, double multiplier = 1) {
    // Reads as view.attribute = to.toAttribute * multiplier + constant. The constraint is returned
    // so that its constant can be changed later.
    auto constraint = ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), multiplier, constant);
    constraint->setActive(true);
    return constraint;
}

std::shared_ptr<ui::LayoutConstraint> fix(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute,
                                          double value) {
    auto constraint = ui::anchor(view, attribute).equalToConstant(value);
    constraint->setActive(true);
    return constraint;
}

std::shared_ptr<ui::Button> alertButton() {
    auto button = ui::View::create<ui::Button>();
    // Needed because the buttons are placed by constraints; a frame turned into constraints would
    // conflict with them.
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(17));
    button->setTitleColor(MVPalette::kTextBlack, ui::ControlStateNormal);
    return button;
}

std::vector<std::shared_ptr<ui::View>> buildAlertLayout(ui::NibContext& context) {
    auto panel = ui::View::create(ui::Rect{0, 0, 325, 160});
    // Turns off frame-based constraints for the inner views. The panel itself does not go through
    // here, because resize() places it by frame.
    auto add = [](const std::shared_ptr<ui::View>& parent, const std::shared_ptr<ui::View>& view) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        parent->addSubview(view);
    };

    auto title = ui::View::create<ui::Label>();
    title->setFont(ui::Font::systemFontOfSize(17));
    title->setTextColor(MVPalette::kTextBlack);
    title->setTextAlignment(ui::TextAlignment::Center);
    // Zero means no line limit, so long texts wrap and the panel grows instead.
    title->setNumberOfLines(0);
    add(panel, title);

    auto content = ui::View::create<ui::Label>();
    content->setFont(ui::Font::systemFontOfSize(15));
    content->setTextColor(MVPalette::kTextBody);
    content->setTextAlignment(ui::TextAlignment::Center);
    content->setNumberOfLines(0);
    add(panel, content);

    auto container = ui::View::create();
    add(panel, container);
    auto hline = ui::View::create();
    hline->setBackgroundColor(MVPalette::kHighlight);
    auto left = alertButton();
    auto right = alertButton();
    auto middle = alertButton();
    auto vline = ui::View::create();
    vline->setBackgroundColor(MVPalette::kHighlight);
    // The two separator lines are added after the buttons, so they draw on top of them.
    for (auto& view : std::vector<std::shared_ptr<ui::View>>{left, right, middle, hline, vline})
        add(container, view);

    pin(title, LayoutAttribute::Left, panel, LayoutAttribute::Left, kTextInset);
    // The constant is added to the right edge, so an inset to the left is negative. In the
    // 325-wide panel the text gets 325 - 2 * 25 = 275.
    pin(title, LayoutAttribute::Right, panel, LayoutAttribute::Right, -kTextInset);
    auto titleTop = pin(title, LayoutAttribute::Top, panel, LayoutAttribute::Top, kTitleTopGap);
    // Starts at zero; resize() sets the measured height.
    auto titleHeight = fix(title, LayoutAttribute::Height, 0);

    // The message gets no height constraint of its own. resize() counts its measured height in the
    // panel's total instead.
    pin(content, LayoutAttribute::Left, panel, LayoutAttribute::Left, kTextInset);
    pin(content, LayoutAttribute::Right, panel, LayoutAttribute::Right, -kTextInset);
    auto contentTop = pin(content, LayoutAttribute::Top, title, LayoutAttribute::Bottom, kContentTopGap);

    pin(container, LayoutAttribute::Left, panel, LayoutAttribute::Left);
    pin(container, LayoutAttribute::Right, panel, LayoutAttribute::Right);
    auto containerTop = pin(container, LayoutAttribute::Top, content, LayoutAttribute::Bottom, kButtonTopGap);
    // A starting value: resize() replaces it with the tablet height, or with zero when no button
    // is visible.
    auto containerHeight = fix(container, LayoutAttribute::Height, QBAlertView::kButtonRowHeight);

    pin(hline, LayoutAttribute::Left, container, LayoutAttribute::Left);
    pin(hline, LayoutAttribute::Right, container, LayoutAttribute::Right);
    pin(hline, LayoutAttribute::Top, container, LayoutAttribute::Top);
    auto hlineHeight = fix(hline, LayoutAttribute::Height, 1);

    for (auto& button : {left, right, middle}) {
        pin(button, LayoutAttribute::Top, container, LayoutAttribute::Top);
        pin(button, LayoutAttribute::Bottom, container, LayoutAttribute::Bottom);
    }
    pin(left, LayoutAttribute::Left, container, LayoutAttribute::Left);
    // Half the container each: in a 325-wide panel both side buttons are 162.5 wide and meet under
    // the vertical line.
    pin(left, LayoutAttribute::Width, container, LayoutAttribute::Width, 0, 0.5);
    pin(right, LayoutAttribute::Right, container, LayoutAttribute::Right);
    pin(right, LayoutAttribute::Width, container, LayoutAttribute::Width, 0, 0.5);
    // The middle button spans the whole row and so overlaps the other two. The setters must hide
    // whichever are not in use.
    pin(middle, LayoutAttribute::Left, container, LayoutAttribute::Left);
    pin(middle, LayoutAttribute::Right, container, LayoutAttribute::Right);

    pin(vline, LayoutAttribute::CenterX, container, LayoutAttribute::CenterX);
    pin(vline, LayoutAttribute::Top, container, LayoutAttribute::Top);
    pin(vline, LayoutAttribute::Bottom, container, LayoutAttribute::Bottom);
    auto vlineWidth = fix(vline, LayoutAttribute::Width, 1);

    // These names must match the ones bound in the constructor; a name that differs leaves its
    // member unset.
    context.connectOutlet("titleLabel", title);
    context.connectOutlet("contentLabel", content);
    context.connectOutlet("leftButton", left);
    context.connectOutlet("rightButton", right);
    context.connectOutlet("middleButton", middle);
    context.connectOutlet("hline", hline);
    context.connectOutlet("vline", vline);
    context.connectOutlet("buttonContainerView", container);
    context.connectOutlet("hlineHeightCt", hlineHeight);
    context.connectOutlet("vlineWidthCt", vlineWidth);
    context.connectOutlet("buttonContainerViewHeightCt", containerHeight);
    context.connectOutlet("titleLabelHeightCt", titleHeight);
    context.connectOutlet("titleLabelTopGapCt", titleTop);
    context.connectOutlet("contentLabelTopGapCt", contentTop);
    context.connectOutlet("buttonContainerViewTopGapCt", containerTop);
    context.connectAction(*left, ui::ControlEventTouchUpInside, "onLeftButton:");
    context.connectAction(*right, ui::ControlEventTouchUpInside, "onRightButton:");
    context.connectAction(*middle, ui::ControlEventTouchUpInside, "onMiddleButton:");
    // The panel is the one top-level view, and the other views hang below it.
    return {panel};
}

} // namespace

void QBAlertView::registerNib() {
    // Each constructor calls this, so the check keeps the layout from being registered again under
    // the same name.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildAlertLayout);
}

double QBAlertView::sideMargin() {
    return platform::Shared<SideMargin>::get()->value;
}

QBAlertView::QBAlertView() {
    // Binding has to come before the layout is loaded, since loading connects the views and
    // constraints to these names.
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("leftButton", leftButton_);
    bindOutlet("rightButton", rightButton_);
    bindOutlet("middleButton", middleButton_);
    bindOutlet("hline", hline_);
    bindOutlet("vline", vline_);
    bindOutlet("buttonContainerView", buttonContainerView_);
    bindOutlet("hlineHeightCt", hlineHeightCt_);
    bindOutlet("vlineWidthCt", vlineWidthCt_);
    bindOutlet("buttonContainerViewHeightCt", buttonContainerViewHeightCt_);
    bindOutlet("titleLabelHeightCt", titleLabelHeightCt_);
    bindOutlet("titleLabelTopGapCt", titleLabelTopGapCt_);
    bindOutlet("contentLabelTopGapCt", contentLabelTopGapCt_);
    bindOutlet("buttonContainerViewTopGapCt", buttonContainerViewTopGapCt_);
    // The handlers capture this directly because shared_from_this() cannot be used yet inside a
    // constructor.
    bindAction("onLeftButton:", [this](ui::Control& sender) { onLeftButton(sender); });
    bindAction("onRightButton:", [this](ui::Control& sender) { onRightButton(sender); });
    bindAction("onMiddleButton:", [this](ui::Control& sender) { onMiddleButton(sender); });

    registerNib();
    loadPopViewNibNamed(kNibName);
    // Without these pieces the alert stays unstyled. The setters and resize() return early when
    // titleLabel_ is null.
    if (!popView() || !titleLabel_ || !contentLabel_ || !buttonContainerView_)
        return;
    popView()->setBackgroundColor(ui::Color::whiteColor());
    // Replaces the 1-point thickness given by the layout.
    hlineHeightCt_->setConstant(kHairline);
    vlineWidthCt_->setConstant(kHairline);
    titleLabel_->setText("");
    contentLabel_->setText("");
    for (auto& button : {leftButton_, rightButton_, middleButton_}) {
        button->setBackgroundImage(UIImageQBAdditions::imageWithColor(ui::Color::clearColor()), ui::ControlStateNormal);
        // The highlighted image gives the pressed feedback, as a plain background colour would not
        // change with the button's state.
        button->setBackgroundImage(UIImageQBAdditions::imageWithColor(MVPalette::kRowHighlight),
                                   ui::ControlStateHighlighted);
    }
}

void QBAlertView::setTexts(const std::string& title, const std::string& content) {
    // No null check here: the callers test titleLabel_ first.
    titleLabel_->setText(title);
    contentLabel_->setText(content);
}

void QBAlertView::setAlertViewWithTitle(const std::string& title, const std::string& content) {
    if (!titleLabel_)
        return;
    setTexts(title, content);
    buttonContainerView_->setHidden(true);
    buttonContainerViewHeightCt_->setConstant(0);
    // Hiding the container is not enough, because resize() decides on the row height from the
    // buttons' own hidden flags.
    for (auto& button : {leftButton_, rightButton_, middleButton_})
        button->setHidden(true);
    resize();
}

void QBAlertView::setAlertViewWithTitle(const std::string& title, const std::string& content,
                                        const std::string& middleButtonTitle, ButtonBlock middleButtonClickedBlock) {
    if (!titleLabel_)
        return;
    setTexts(title, content);
    middleButton_->setTitle(middleButtonTitle, ui::ControlStateNormal);
    middleButtonClickedBlock_ = std::move(middleButtonClickedBlock);
    // The setters only hide views and never show them again, so each form expects a newly built
    // alert.
    leftButton_->setHidden(true);
    rightButton_->setHidden(true);
    vline_->setHidden(true);
    resize();
}

void QBAlertView::setAlertViewWithTitle(const std::string& title, const std::string& content,
                                        const std::string& leftButtonTitle, ButtonBlock leftButtonClickedBlock,
                                        const std::string& rightButtonTitle, ButtonBlock rightButtonClickedBlock) {
    if (!titleLabel_)
        return;
    setTexts(title, content);
    leftButton_->setTitle(leftButtonTitle, ui::ControlStateNormal);
    rightButton_->setTitle(rightButtonTitle, ui::ControlStateNormal);
    // Either block may be empty, in which case its button just closes the alert.
    leftButtonClickedBlock_ = std::move(leftButtonClickedBlock);
    rightButtonClickedBlock_ = std::move(rightButtonClickedBlock);
    middleButton_->setHidden(true);
    resize();
}

void QBAlertView::resize() {
    if (!titleLabel_)
        return;
    const double margin = sideMargin();
    // Measured from the panel's present width, so this has to be read before the new frame is set
    // below.
    const double measuringWidth = popView()->frame().size.width - 2 * margin;

    double titleHeight = 0;
    // An empty title takes neither height nor top gap, so the message moves up. The message is
    // treated the same way below.
    if (!titleLabel_->text().empty())
        titleHeight =
            UILabelQBAdditions::calculateHeightWithText(titleLabel_->text(), titleLabel_->font(), measuringWidth);
    else
        titleLabelTopGapCt_->setConstant(0);

    double contentHeight = 0;
    if (!contentLabel_->text().empty())
        contentHeight =
            UILabelQBAdditions::calculateHeightWithText(contentLabel_->text(), contentLabel_->font(), measuringWidth);
    else
        contentLabelTopGapCt_->setConstant(0);

    double buttonRowHeight = 0;
    // One visible button is enough to keep the row.
    if (!leftButton_->isHidden() || !rightButton_->isHidden() || !middleButton_->isHidden())
        buttonRowHeight = ui::Screen::main().isPad() ? kPadButtonRowHeight : kButtonRowHeight;

    titleLabelHeightCt_->setConstant(titleHeight);
    buttonContainerViewHeightCt_->setConstant(buttonRowHeight);

    // Gaps are read back from the constraints because they may just have been zeroed. With no
    // buttons, a title 20 high and a message 40 high, the total is 20 + 20 + 10 + 40 + 20 + 0 =
    // 110. With an empty title it is 0 + 0 + 10 + 40 + 20 + 0 = 70.
    const double total = titleLabelTopGapCt_->constant() + titleHeight + contentLabelTopGapCt_->constant() +
                         contentHeight + buttonContainerViewTopGapCt_->constant() + buttonRowHeight;
    // Centred vertically in this view: a total of 110 in a height of 700 gives y = (700 - 110) / 2
    // = 295.
    popView()->setFrame(
        {margin, (bounds().size.height - total) / 2, ui::Screen::main().size().width - 2 * margin, total});
}

void QBAlertView::runAndHide(const ButtonBlock& block) {
    // One answer per alert: a tap that arrives while the alert hides runs nothing.
    if (isHiding())
        return;
    // The block or hide() may release the last owner, and this reference keeps the alert valid
    // until the end.
    auto keep = shared_from_this();
    if (block) {
        auto run = block; // the block may replace the stored one
        run();
    }
    // Comes after the block, so the block runs with the alert still up. It also runs when there is
    // no block.
    hide();
}

void QBAlertView::onLeftButton(ui::Control&) {
    // MVAlertViewHelper runs this same block for a tap on the backdrop.
    runAndHide(leftButtonClickedBlock_);
}
void QBAlertView::onRightButton(ui::Control&) {
    runAndHide(rightButtonClickedBlock_);
}
void QBAlertView::onMiddleButton(ui::Control&) {
    // Only the one-button form stores this block, and the other two forms hide the button.
    runAndHide(middleButtonClickedBlock_);
}
