#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "ui/InfiniteScrolling.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The course rows and screens on a window of a chosen width (a phone, or a pad at 768), with the API on the
// loopback fake, which also serves the pictures the rows show.
class CourseUITest : public ShellTest, public testing_support::NavigationWindow {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ui::Window::setStatusBarHidden(false);
        const auto picture = testing_support::quarteredImage(120, 120)->pngData();
        service->on("/img/picture.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        useScreen(375, false);
    }

    void TearDown() override {
        closeScreen();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

    // A fresh window of the width (a pad when asked): a phone's height follows its width, as the phones of those
    // widths are.
    void useScreen(double width, bool pad, std::shared_ptr<MVViewController> root = nullptr) {
        NavigationWindow::useScreen(width,
                                    pad ? 1024
                                        : (width >= 414   ? 736
                                           : width >= 375 ? 667
                                                          : 568),
                                    pad, std::move(root));
    }

    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    std::string pictureUrl() const { return service->url("/img/picture.png"); }
    std::shared_ptr<MVImageModel> picture() const {
        auto image = MVImageModel::create();
        image->thumbUrl = pictureUrl();
        image->oriUrl = pictureUrl() + "?origin";
        return image;
    }

    static std::shared_ptr<MVTeacherModel> teacher(int64_t mid, const std::string& name) {
        auto teacher = MVTeacherModel::create();
        teacher->mid = mid;
        teacher->name = name;
        return teacher;
    }

    static std::shared_ptr<MVCourseInfoModel> course(int64_t id, const std::string& title, int64_t type = 0) {
        auto course = MVCourseInfoModel::create();
        course->courseId = id;
        course->title = title;
        course->type = type;
        course->duration = 1799;
        course->price = 1999;
        course->period = 30;
        return course;
    }

    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    static bool footerShown(const std::shared_ptr<ui::ScrollView>& scrollView) {
        auto footer = ui::InfiniteScrollingView::of(*scrollView);
        return footer && footer->showsInfiniteScrolling();
    }

    // The window as it shows now, kept under the name.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    // Draws a lone view (a row) on a window of its own size and keeps the picture under the name.
    std::string shoot(const std::shared_ptr<ui::View>& view, const std::string& name) {
        auto frame = view->frame();
        auto canvas = ui::View::create<ui::Window>(ui::Rect{0, 0, frame.width(), frame.height()});
        canvas->setBackgroundColor(ui::Color::fromHex(0xF2F2F2));
        view->setFrame({0, 0, frame.width(), frame.height()});
        canvas->addSubview(view);
        canvas->layoutIfNeeded();
        ui::TestDriver shooter(canvas);
        waitForPictures(shooter, canvas);
        auto file = testing_support::screenshotPath(name + ".png");
        return shooter.savePng(file) ? file : std::string();
    }

    // Until every picture under the view has arrived from the loopback service (or failed).
    void waitForPictures(const ui::TestDriver& finder, const std::shared_ptr<ui::View>& root) {
        EXPECT_TRUE(loop().runUntil([&] {
            for (const auto& view : finder.findViews<MVImageView>(root))
                if (view->isLoading())
                    return false;
            return true;
        }));
        driver->runUntilIdle();
        root->layoutIfNeeded();
    }
};
