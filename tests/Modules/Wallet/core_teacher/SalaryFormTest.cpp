// The teacher's withdrawal account: the account object's save, the form's roads, placeholders and shortcuts, the
// name-check pop-up and its picture, a wallet without an account yet, and what a teacher reads of a transfer.

#include "Modules/WalletFormsTest.h"

#include "WalletUI/MVAddSalaryAlipayTipView.h"
#include "WalletUI/MVAddSalaryViewController.h"
#include "WalletUI/MVTransferDetailController.h"
#include "WalletUI/MVWalletScreens.h"

#include "Wallet/MVWithdrawAccountModel.h"

#include "AppConfig/MVAppConfigManager.h"
#include "People/MVUserModel.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/HttpActivity.h"

#include <cairo.h>

#include <optional>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr const char* kSetPath = MVWithdrawAccountModel::kSetPath;

// Takes the wallet screen's place as the form's delegate and counts how often it is told of a
// save, so a test can tell "not told" from "told twice".
struct WalletStandIn : MVAddSalaryViewControllerDelegate {
    int told = 0;
    void updateSuccess() override { ++told; }
};

// Builds an account with its fields set directly, as if it had been loaded; nothing is sent.
std::shared_ptr<MVWithdrawAccountModel> accountOf(int64_t type, std::string account, std::string name) {
    auto model = MVWithdrawAccountModel::create();
    model->type = type;
    model->account = std::move(account);
    model->name = std::move(name);
    return model;
}

} // namespace

class SalaryFormTest : public WalletFormsTest {
protected:
    void SetUp() override {
        WalletFormsTest::SetUp();
        account->midValue = 3100;
        account->nameValue = "Lily";
        registerWalletScreens();
        wallet = std::make_shared<WalletStandIn>();
    }

    std::shared_ptr<MVAddSalaryViewController> openForm(const std::shared_ptr<MVWithdrawAccountModel>& model) {
        auto form = std::make_shared<MVAddSalaryViewController>(model, wallet);
        push(form);
        return form;
    }

    // The pop-up is a direct child of the window and not of the form, so that is where it is
    // looked for. One that is attached but no longer shown does not count, and the result is null
    // if none is shown.
    std::shared_ptr<MVAddSalaryAlipayTipView> shownTip() const {
        for (const auto& view : window->subviews())
            if (auto tip = std::dynamic_pointer_cast<MVAddSalaryAlipayTipView>(view); tip && tip->isShown())
                return tip;
        return nullptr;
    }

    // Sets both texts directly. Changing the road empties the fields, so a test has to choose the
    // road before it calls this.
    void fill(const std::shared_ptr<MVAddSalaryViewController>& form, const std::string& accountText,
              const std::string& nameText) {
        form->accountTextField()->setText(accountText);
        form->nameTextField()->setText(nameText);
    }

    // Taps the button and lets the immediate work finish. It does not wait for the service's
    // reply: a test that expects a request follows it with settleAfter.
    void submit(const std::shared_ptr<MVAddSalaryViewController>& form) {
        ASSERT_TRUE(driver->tap(form->bnOK())) << driver->lastError();
        driver->runUntilIdle();
    }

    std::shared_ptr<WalletStandIn> wallet;
};

// Runs the account object's save without a form: each round starts from an old account and checks
// what was sent and which values the object holds afterwards.
TEST_F(SalaryFormTest, SavingSendsTheRoadAndChangesTheAccountOnlyOnceTheServiceTookIt) {
    // The capture has to start before the first save, because the end of the test looks through it
    // for the account and the name.
    testing_support::LogCapture log;
    // An empty ptype means that the field must be absent from the request. ret is the service's
    // result code, where 1 is success and other values are failures.
    struct Case {
        int64_t type;
        std::optional<std::string> ptype;
        int ret;
    };
    // Type 5 has no road name, so its request goes out without ptype; as the reply is a success,
    // the object still takes over type 5. The last row repeats the PayPal save with a failing
    // reply.
    const std::vector<Case> cases = {
        {MVWithdrawAccountTypeAlipay, "alipay", 1},
        {MVWithdrawAccountTypePayPal, "paypal", 1},
        {5, std::nullopt, 1},
        {MVWithdrawAccountTypePayPal, "paypal", 7},
    };
    for (const auto& c : cases) {
        service->on(apiPath(kSetPath), FakeReply::envelope({}, c.ret, c.ret == 1 ? "" : "账号格式不正确"));
        // A new object for each round, with values unlike those being saved, so that "changed" and
        // "kept" cannot be mixed up.
        auto model = accountOf(MVWithdrawAccountTypeAlipay, "old@example.com", "旧名");
        // The request count grows over the rounds, so each one compares with its own starting
        // value.
        const size_t before = requests(kSetPath);
        std::optional<std::string> outcome;
        model->updateWithdrawAccountWithType(
            c.type, "pay-4711@example.com", "张小丽", [&] { outcome = "ok"; },
            [&](const QBError& error) { outcome = "failed: " + error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return outcome.has_value(); }));
        ASSERT_EQ(requests(kSetPath), before + 1);
        const json body = lastBody(kSetPath);
        // Looks for the key before reading it, so a missing ptype is told apart from an empty one.
        EXPECT_EQ(body.contains("ptype") ? std::optional<std::string>(body["ptype"].get<std::string>()) : std::nullopt,
                  c.ptype);
        EXPECT_EQ(body.value("account", ""), "pay-4711@example.com");
        EXPECT_EQ(body.value("name", ""), "张小丽");
        if (c.ret == 1) {
            EXPECT_EQ(*outcome, "ok");
            EXPECT_EQ(model->type, c.type);
            EXPECT_EQ(model->account, "pay-4711@example.com");
            EXPECT_EQ(model->name, "张小丽");
        } else {
            // After a refusal the three fields are as they were: the object is written when the
            // service agrees, not when the request is sent.
            EXPECT_EQ(*outcome, "failed: 账号格式不正确");
            EXPECT_EQ(model->type, MVWithdrawAccountTypeAlipay);
            EXPECT_EQ(model->account, "old@example.com");
            EXPECT_EQ(model->name, "旧名");
        }
    }
    // Type 0 is no account: nothing is sent and nobody is called.
    const size_t before = requests(kSetPath);
    // The platform's own counter is checked as well as the service's, so a request that left but
    // never arrived at this path would be noticed too.
    const size_t sent = platform::HttpActivity::countsFor("").sent;
    bool called = false;
    accountOf(0, "", "")->updateWithdrawAccountWithType(
        0, "a", "b", [&] { called = true; }, [&](const auto&) { called = true; });
    // There is no callback to wait for, so the loop is run until it has nothing left to do.
    runUntilIdle();
    EXPECT_EQ(platform::HttpActivity::countsFor("").sent, sent);
    EXPECT_FALSE(called);
    EXPECT_EQ(requests(kSetPath), before);
    // The account and the name are personal data and must not appear in the log, neither for the
    // successful saves nor for the failed one.
    EXPECT_FALSE(log.contains("pay-4711")) << log.text();
    EXPECT_FALSE(log.contains("张小丽")) << log.text();
}

// Opens the form once per kind of account, then changes the road on a filled form.
TEST_F(SalaryFormTest, TheFormShowsTheAccountAndTheRoadsPlaceholdersAndASwitchEmptiesTheFields) {
    struct Case {
        std::shared_ptr<MVWithdrawAccountModel> model;
        bool alipay;
        std::string accountText;
        std::string nameText;
    };
    // No account and an account of type 0 look the same: the Alipay road with empty fields, even
    // though the second one carries "x" and "y".
    const std::vector<Case> cases = {
        {nullptr, true, "", ""},
        {accountOf(0, "x", "y"), true, "", ""},
        {accountOf(1, "lily@alipay.example", "李丽"), true, "lily@alipay.example", "李丽"},
        {accountOf(2, "lily@paypal.example", "Lily Li"), false, "lily@paypal.example", "Lily Li"},
    };
    for (const auto& c : cases) {
        auto form = openForm(c.model);
        EXPECT_EQ(titleOf(*form), "收款帐号");
        EXPECT_EQ(form->tipLabel()->text(), "工资将发到您添加的账户，请认真填写。");
        EXPECT_EQ(form->bnAlipay()->titleForState(ui::ControlStateNormal).value_or(""), "支付宝");
        EXPECT_EQ(form->bnPaypal()->titleForState(ui::ControlStateNormal).value_or(""), "Paypal");
        EXPECT_EQ(form->bnOK()->titleForState(ui::ControlStateNormal).value_or(""), "提交");
        EXPECT_EQ(form->bnAlipay()->isSelected(), c.alipay);
        EXPECT_EQ(form->bnPaypal()->isSelected(), !c.alipay);
        EXPECT_EQ(form->accountTextField()->placeholder(), c.alipay ? "支付宝账号" : "Paypal账号");
        EXPECT_EQ(form->nameTextField()->placeholder(), c.alipay ? "收款人真实姓名" : "收款人姓名");
        EXPECT_EQ(form->accountTextField()->text(), c.accountText);
        EXPECT_EQ(form->nameTextField()->text(), c.nameText);
        // The form has an account object in each case, also when it was given null. When it was
        // given one it holds that same object, which is how a save reaches the wallet.
        ASSERT_TRUE(form->withdrawAccount());
        if (c.model)
            EXPECT_EQ(form->withdrawAccount(), c.model);
        if (c.model && c.model->type == 1)
            screenshot("salary-form-alipay");
        if (c.model && c.model->type == 2)
            screenshot("salary-form-paypal");
        // The form is taken off without animation and settled, so the next round opens from the
        // home screen again.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }

    auto form = openForm(accountOf(1, "lily@alipay.example", "李丽"));
    // A tap on the road already chosen keeps the entries; only the change to the other one empties
    // them.
    ASSERT_TRUE(driver->tap(form->bnAlipay()));
    EXPECT_EQ(form->accountTextField()->text(), "lily@alipay.example");
    ASSERT_TRUE(driver->tap(form->bnPaypal()));
    EXPECT_TRUE(form->bnPaypal()->isSelected());
    EXPECT_FALSE(form->bnAlipay()->isSelected());
    EXPECT_EQ(form->accountTextField()->text(), "");
    EXPECT_EQ(form->nameTextField()->text(), "");
    EXPECT_EQ(form->accountTextField()->placeholder(), "Paypal账号");
    EXPECT_EQ(form->nameTextField()->placeholder(), "收款人姓名");
    // Choosing a road is local to the form; nothing is sent before a submit.
    EXPECT_EQ(requests(kSetPath), 0u);
}

// Two submits that must not reach the service: an incomplete one, which keeps the form open, and
// an unchanged one, which closes it.
TEST_F(SalaryFormTest, MissingEntriesAndAnUnchangedAccountSendNothing) {
    auto model = accountOf(2, "lily@paypal.example", "Lily Li");
    // The texts are put over a complete account, so the refusal comes from the fields and not from
    // what the model holds.
    for (const auto& [accountText, nameText] :
         std::vector<std::pair<std::string, std::string>>{{"", "Lily Li"}, {"lily@paypal.example", ""}, {"", ""}}) {
        auto form = openForm(model);
        fill(form, accountText, nameText);
        submit(form);
        EXPECT_EQ(lastToast(), "请填写所有信息");
        EXPECT_EQ(top(), form);
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
    // The same model serves again, since the refused submits did not write to it; the form opens
    // filled in and is submitted untouched.
    auto form = openForm(model);
    submit(form);
    driver->settle();
    // An unchanged account closes the form as a save would, but the wallet is not told, because
    // nothing has changed.
    EXPECT_EQ(top(), home);
    EXPECT_EQ(requests(kSetPath), 0u);
    EXPECT_EQ(wallet->told, 0);
    EXPECT_FALSE(shownTip());
}

// The same entries are submitted twice, refused first and then accepted, to show what a failure
// keeps and what a success changes.
TEST_F(SalaryFormTest, APayPalAccountIsSavedIntoTheWalletsObjectAndAFailureKeepsTheForm) {
    auto model = accountOf(1, "lily@alipay.example", "李丽");
    service->on(apiPath(kSetPath), FakeReply::envelope({}, 3, "账号格式不正确"));
    auto form = openForm(model);
    // The road is changed before the fields are filled because the change empties them.
    ASSERT_TRUE(driver->tap(form->bnPaypal()));
    fill(form, "lily@paypal.example", "Lily Li");
    submit(form);
    // The number is the total of requests to this path so far: 1 here and 2 after the second
    // submit.
    settleAfter(kSetPath, 1);
    EXPECT_EQ(lastToast(), "账号格式不正确");
    EXPECT_EQ(top(), form);
    EXPECT_EQ(form->accountTextField()->text(), "lily@paypal.example");
    // The wallet's object still describes the Alipay account, although the form shows the new
    // PayPal entries.
    EXPECT_EQ(model->type, 1);
    EXPECT_EQ(model->account, "lily@alipay.example");
    EXPECT_EQ(wallet->told, 0);
    EXPECT_FALSE(shownTip());

    service->on(apiPath(kSetPath), FakeReply::envelope());
    driver->advance(3);
    // The fields are not filled again: the second request is made from what the failure left in
    // the form.
    submit(form);
    settleAfter(kSetPath, 2);
    EXPECT_EQ(lastBody(kSetPath).value("ptype", ""), "paypal");
    EXPECT_EQ(model->type, 2);
    EXPECT_EQ(model->account, "lily@paypal.example");
    EXPECT_EQ(model->name, "Lily Li");
    // One notification for two submits: the refused one did not count.
    EXPECT_EQ(wallet->told, 1);
    driver->settle();
    EXPECT_EQ(top(), home);
    EXPECT_FALSE(hubShown());
}

// A wallet whose balance never came has no account object: the form saves into a new one and ends its overlay.
TEST_F(SalaryFormTest, AWalletWithoutAnAccountStillSavesAndTheOverlayEnds) {
    service->on(apiPath(kSetPath), FakeReply::envelope());
    auto form = openForm(nullptr);
    ASSERT_TRUE(driver->tap(form->bnPaypal()));
    fill(form, "new@paypal.example", "New Name");
    submit(form);
    settleAfter(kSetPath, 1);
    EXPECT_FALSE(hubShown());
    EXPECT_EQ(wallet->told, 1);
    // There is no object of the wallet's to look at here, so the saved values are read from the
    // one the form made for itself.
    EXPECT_EQ(form->withdrawAccount()->type, 2);
    EXPECT_EQ(form->withdrawAccount()->account, "new@paypal.example");
}

// Goes through the name check twice, first turning back and then confirming, and counts requests
// over both rounds.
TEST_F(SalaryFormTest, AnAlipayAccountIsSavedOnlyAfterTheNameCheck) {
    service->on(apiPath(kSetPath), FakeReply::envelope());
    auto model = accountOf(1, "lily@alipay.example", "李丽");
    auto form = openForm(model);
    // The account text is unchanged and only the name differs, which is enough for the form to
    // treat it as a new entry.
    fill(form, "lily@alipay.example", "李小丽");
    submit(form);
    // The submit brings up the pop-up in place of a request; the save waits for its confirm
    // button.
    auto tip = shownTip();
    ASSERT_TRUE(tip);
    driver->settle();
    EXPECT_EQ(tip->bnOk()->titleForState(ui::ControlStateNormal).value_or(""), "确认提交");
    EXPECT_EQ(tip->bnCancel()->titleForState(ui::ControlStateNormal).value_or(""), "返回重填");
    // The event is recorded as the pop-up appears, before either button is tapped.
    EXPECT_EQ(tagsOf(MVAddSalaryViewController::kEvent), std::vector<std::string>{"支付宝核对姓名Alert弹出"});
    screenshot("salary-name-check");

    // The backdrop does not close it; going back to correct sends nothing.
    tip->onContentView();
    driver->settle();
    EXPECT_TRUE(tip->isShown());
    ASSERT_TRUE(driver->tap(tip->bnCancel()));
    driver->settle();
    EXPECT_FALSE(shownTip());
    // Turning back leaves the form as it was filled, so the next submit needs no new entries.
    EXPECT_EQ(requests(kSetPath), 0u);
    EXPECT_EQ(form->nameTextField()->text(), "李小丽");
    EXPECT_EQ(top(), form);

    submit(form);
    // The first pop-up is closed, so the one belonging to the second submit has to be looked up
    // again.
    tip = shownTip();
    ASSERT_TRUE(tip);
    driver->settle();
    ASSERT_TRUE(driver->tap(tip->bnOk()));
    // A total of 1 shows that the first round, which was turned back, sent nothing.
    settleAfter(kSetPath, 1);
    const json body = lastBody(kSetPath);
    EXPECT_EQ(body.value("ptype", ""), "alipay");
    EXPECT_EQ(body.value("name", ""), "李小丽");
    EXPECT_EQ(model->name, "李小丽");
    EXPECT_EQ(wallet->told, 1);
    // Two appearances and one confirmation: turning back records no event of its own.
    EXPECT_EQ(
        tagsOf(MVAddSalaryViewController::kEvent),
        (std::vector<std::string>{"支付宝核对姓名Alert弹出", "支付宝核对姓名Alert弹出", "支付宝核对姓名Alert提交"}));
    driver->settle();
    EXPECT_EQ(top(), home);
    EXPECT_FALSE(shownTip());
}

// Checks the height calculation on plain numbers first, then the laid-out pop-up with a picture
// from the service.
TEST_F(SalaryFormTest, TheNameCheckPictureIsShownAtTheWidthOfThePopUp) {
    // The height is the picture's scaled to a width of 240 and rounded up: 300 * 240 / 480 = 150,
    // 301 * 240 / 300 = 240.8 gives 241, and 240 / 7 = 34.3 gives 35, where rounding to the
    // nearest would give 34. A side of 0 gives 0 and no division by zero.
    const std::vector<std::pair<ui::Size, double>> sizes = {{{480, 300}, 150}, {{240, 100}, 100}, {{300, 301}, 241},
                                                            {{0, 300}, 0},     {{480, 0}, 0},     {{7, 1}, 35}};
    for (const auto& [size, height] : sizes)
        EXPECT_EQ(MVAddSalaryAlipayTipView::imageHeightForSize(size), height) << size.width << "x" << size.height;
    // A picture far taller than wide keeps the buttons on the screen: 667 less the gaps, the margins and the
    // buttons.
    EXPECT_EQ(MVAddSalaryAlipayTipView::shownImageHeight({1, 4096}, 667), 667 - 50 - 30 - 44);
    // At a screen height of 667 there is room for 667 - 124 = 543, so 150 is kept as it is.
    EXPECT_EQ(MVAddSalaryAlipayTipView::shownImageHeight({480, 300}, 667), 150);
    // 100 - 124 is below zero, and the height stops at 0 instead of turning negative.
    EXPECT_EQ(MVAddSalaryAlipayTipView::shownImageHeight({480, 300}, 100), 0);

    // The size matters for the checks, as 480 by 300 is shown 150 high; the coloured bars only
    // give the screenshot something to show.
    auto picture = ui::Image::draw({480, 300}, 1, true, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 1, 0.95, 0.8);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.9, 0.3, 0.1);
        cairo_rectangle(cr, 40, 40, 400, 60);
        cairo_fill(cr);
        cairo_rectangle(cr, 40, 140, 260, 30);
        cairo_rectangle(cr, 40, 200, 320, 30);
        cairo_fill(cr);
    });
    service->on("/salary-tip.png", FakeReply::bytes(*picture->pngData(), "image/png"));
    // The picture's address is put together at run time because it contains the port the fake
    // service is listening on.
    service->on(apiPath("appconfig/get"),
                FakeReply::envelope({{"version", 9},
                                     {"config",
                                      {{"salary_notify_cn",
                                        "http://127.0.0.1:" + std::to_string(service->port()) + "/salary-tip.png"}}}}));
    auto config = MVAppConfigManager::sharedManager();
    config->updateConfig();
    // The configuration must be in before the submit below, since the pop-up takes its picture
    // address from there.
    ASSERT_TRUE(loop().runUntil([&] { return !config->salaryTipImageUrl().empty(); }));

    // Type 0 opens on the Alipay road, so the submit leads to the name check without a tap on a
    // road button.
    auto form = openForm(accountOf(0, "", ""));
    fill(form, "lily@alipay.example", "李丽");
    submit(form);
    auto tip = shownTip();
    ASSERT_TRUE(tip);
    // The height constraint becomes positive once the picture has been loaded, so this is the sign
    // that the layout can be measured.
    ASSERT_TRUE(loop().runUntil([&] { return tip->imageViewHeightCt()->constant() > 0; }));
    driver->settle();
    EXPECT_EQ(tip->imageViewHeightCt()->constant(), 150);
    EXPECT_EQ(tip->popView()->frame().size.width, MVAddSalaryAlipayTipView::kWidth);
    EXPECT_EQ(tip->imageView()->frame().size.height, 150);
    // The picture, its margins, the hairline and the buttons, rounded up.
    EXPECT_EQ(tip->popView()->frame().size.height, 225);
    screenshot("salary-name-check-picture");
}

// Opens the detail screen as the receiver sees it and checks the two texts that depend on this.
TEST_F(SalaryFormTest, AReceivedTransferPointsTheTeacherToTheWallet) {
    auto peer = MVUserModel::create();
    peer->mid = 100001;
    peer->name = "Tom";
    // The screen is made by name from JSON: the peer as a dictionary, the amount as finished text,
    // and is_send false for the receiving side. The title is built from the peer's name.
    auto screen = std::dynamic_pointer_cast<MVTransferDetailController>(MVScreenRegistry::makeScreen(
        "MVTransferDetailController",
        {{"user", *peer->propertyJSONDictionary()}, {"amount", "￥5.00"}, {"is_send", false}}));
    ASSERT_TRUE(screen);
    push(screen);
    EXPECT_EQ(screen->titleLabel()->text(), "Tom的转账");
    EXPECT_EQ(screen->detailLabel()->text(), "已存到你的禾鸥账户\n请在\"我的>我的钱包\"查看");
}

// The wallet opens the form by name with the account as the balance reply sent it; the stored form is read too.
TEST_F(SalaryFormTest, TheFormOpenedByNameShowsTheAccountItWasGiven) {
    // given is raw JSON so that a row can also hold something that is no account at all.
    struct Case {
        json given;
        bool paypal;
        std::string accountText;
    };
    // The road is understood both as a name under ptype and as a number under type. A plain string
    // and an empty object do not stop the form from opening; it then starts empty on the Alipay
    // road.
    const std::vector<Case> cases = {
        {{{"ptype", "paypal"}, {"account", "lily@paypal.example"}, {"name", "Lily Li"}}, true, "lily@paypal.example"},
        {{{"type", 1}, {"account", "lily@alipay.example"}, {"name", "李丽"}}, false, "lily@alipay.example"},
        {"not an account", false, ""},
        {json::object(), false, ""},
    };
    for (const auto& c : cases) {
        auto form = std::dynamic_pointer_cast<MVAddSalaryViewController>(
            MVScreenRegistry::makeScreen("MVAddSalaryViewController", {{"withdraw_account", c.given}}));
        ASSERT_TRUE(form) << c.given.dump();
        push(form);
        EXPECT_EQ(form->bnPaypal()->isSelected(), c.paypal) << c.given.dump();
        EXPECT_EQ(form->accountTextField()->text(), c.accountText) << c.given.dump();
        // What it was given is already saved: submitting it again sends nothing.
        if (!c.accountText.empty()) {
            // The form compares with the account it was given, so this submit closes it without a
            // request and, for the Alipay row, without the name check.
            submit(form);
            driver->settle();
            EXPECT_EQ(top(), home);
        } else {
            // With empty fields a submit would only be refused and leave the form open, so it is
            // taken off directly.
            navigation->popViewControllerAnimated(false);
            driver->settle();
        }
    }
    // The count covers all four rounds, including the two submitted ones.
    EXPECT_EQ(requests(kSetPath), 0u);
}
