#include "AppLaunch.h"
#include "AppLiveEngines.h"

#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVAppConfigService.h"
#include "AppConfig/MVEdition.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAppConfigService.h"
#include "BookingUI/MVBookingScreens.h"
#include "Call/MVCallManager.h"
#include "Call/MVCallSessionContext.h"
#include "CallUI/MVCallScreens.h"
#include "CatalogueUI/MVCatalogueScreens.h"
#include "ChatGroupUI/MVChatGroupScreens.h"
#include "ChatUI/MVChatScreens.h"
#include "CourseUI/MVCourseScreens.h"
#include "Discovery/MVDiscoveryScreens.h"
#include "DiscoveryUI/MVDiscoveryPageScreens.h"
#include "Funtion/Http/M80HttpManager.h"
#include "Funtion/Photos/QBLSystemImagePicker.h"
#include "Home/MVHomeScreens.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "LiveUI/MVLiveChatScreens.h"
#include "LiveUI/MVLiveDetailScreens.h"
#include "LiveUI/MVLiveHomeTabSource.h"
#include "LiveUI/MVLiveListScreens.h"
#include "LiveUI/MVLiveRoomScreens.h"
#include "LiveUI/MVLiveScreens.h"
#include "Login/MVLoginScreens.h"
#include "Main/AppDelegate.h"
#include "Main/MVMainScreens.h"
#include "NoteUI/MVNoteScreens.h"
#include "PeopleUI/MVFollowScreens.h"
#include "PeopleUI/MVLabelScreens.h"
#include "PeopleUI/MVStudentPageScreens.h"
#include "PeopleUI/MVTeacherPageScreens.h"
#include "PodcastUI/MVPodcastScreens.h"
#include "ProgramUI/MVProgramScreens.h"
#include "Push/Apns/MVApnsManager.h"
#include "ReviewUI/MVReviewScreens.h"
#include "RoutingUI/MVRoutingScreens.h"
#include "ShareUI/MVShareController.h"
#include "Social/MVSocialHelper.h"
#include "TargetUI/MVTargetScreens.h"
#include "WalletUI/MVWalletScreens.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/PayKits.h"
#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "platform/kits/QQSocialKit.h"
#include "platform/kits/WeChatSocialKit.h"
#include "platform/kits/WeiboSocialKit.h"
#include "platform/net/HttpClient.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <nlohmann/json.hpp>

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>
#include <vector>

namespace moravin_app {

namespace {

std::shared_ptr<AppDelegate>& launched() {
    static std::shared_ptr<AppDelegate> delegate;
    return delegate;
}

// Set while listScreens() runs: the launch stops once the screens are registered.
bool& listingScreens() {
    static bool listing = false;
    return listing;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What makes the file no set of trust anchors, said after "which": a folder, an empty file or one of no
// certificates would otherwise be taken, and every request would fail later for a reason no one sees.
std::optional<std::string> caFileProblem(const std::filesystem::path& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return "cannot be read";
    if (std::filesystem::is_directory(status))
        return "is a folder, not a file of certificates";
    if (!std::filesystem::is_regular_file(status))
        return "is not a file of certificates";
    if (!std::ifstream(path).good())
        return "cannot be read";
    std::unique_ptr<X509_STORE, void (*)(X509_STORE*)> store(X509_STORE_new(), X509_STORE_free);
    const bool loaded = store && X509_STORE_load_file(store.get(), path.c_str()) == 1;
    ERR_clear_error();
    if (!loaded)
        return "holds no certificate";
    return std::nullopt;
}

const char* editionOf(bool teacher, bool student, bool kids) {
    if (teacher)
        return student || kids ? "mixed" : "teacher";
    if (!student)
        return "none";
    return kids ? "kids" : "student";
}

// The edition as each place that asks for it answers in this program, so a program that would run as another
// edition (a student's rating screen after a teacher's call, the wrong identity sent) says so at start-up.
std::string editionAnswers() {
    const auto config = QBAppConfigService::shared();
    const auto context = MVCallManager::sharedManager()->context();
    const auto header = MVHttpRequest::requestHeader();
    return fmt::format(
        "edition answers: built {}, configuration {} as identity {}, app configuration {} as identity {}, "
        "calls {} as identity {}, requests as identity {}, push binding {}",
        editionName(), editionOf(config->isTeacher(), config->isStudent(), config->isKidsApp()),
        config->currectIdentityType(),
        editionOf(MVAppConfigManager::isTeacher(), MVAppConfigManager::isStudent(), MVAppConfigManager::isKidsApp()),
        MVAppConfigManager::currectIdentityType(), context ? (context->isTeacher() ? "teacher" : "student") : "none",
        context ? context->identityType() : 0, header.value("cate", int64_t{0}), MVApnsManager::pushEnvironment());
}

} // namespace

std::string editionName() {
    auto flags = MVBuildEdition();
    if (flags.isTeacher)
        return "teacher";
    return flags.isKidsApp ? "kids" : "student";
}

platform::Result<std::filesystem::path> defaultSandbox(const std::string& edition) {
    if (auto sandbox = environment("MORAVIN_SANDBOX"); !sandbox.empty())
        return std::filesystem::path(sandbox);
    if (auto data = environment("XDG_DATA_HOME"); !data.empty())
        return std::filesystem::path(data) / "moravin" / edition;
    if (auto home = environment("HOME"); !home.empty())
        return std::filesystem::path(home) / ".local/share/moravin" / edition;
    return platform::failure(std::string("no folder for the application's state: set HOME, MORAVIN_SANDBOX or "
                                         "give --sandbox DIR"));
}

std::shared_ptr<ui::Window> launch(const host::ProgramOptions& options, std::ostream& err) {
    // The library asks the installed configuration for the edition; before anything else runs, it is this
    // program's own.
    MVAppConfigService::install();

    auto resources = platform::Bundle::findResourceFolder();
    if (resources.empty() || !std::filesystem::exists(resources / "Info.json")) {
        err << "cannot find the application's Resources folder (with its Info.json) beside the program or above "
               "it; set MORAVIN_RESOURCES to it\n";
        return nullptr;
    }

    std::filesystem::path sandbox = options.sandbox;
    if (sandbox.empty()) {
        auto chosen = defaultSandbox(editionName());
        if (!chosen.ok()) {
            err << chosen.error() << "\n";
            return nullptr;
        }
        sandbox = chosen.value();
    }
    std::error_code error;
    std::filesystem::create_directories(sandbox, error);
    if (error || !std::filesystem::is_directory(sandbox)) {
        err << "cannot use " << sandbox.string()
            << " for the application's state: " << (error ? error.message() : "not a folder") << "\n";
        return nullptr;
    }
    platform::Sandbox::setRoot(sandbox);
    // The sandbox's own Settings.json is read from the root just chosen.
    platform::Settings::shared().reload();

    // A service with its own certificate authority (the local demo service) names it here; verification
    // stays on either way.
    if (auto caFile = platform::Settings::shared().string("api_ca_file"); !caFile.empty()) {
        if (auto problem = caFileProblem(caFile)) {
            err << "the setting api_ca_file names " << caFile << ", which " << *problem << "\n";
            return nullptr;
        }
        platform::HttpClient::shared()->setCaFile(caFile);
        M80HttpManager::sharedManager()->setCaFile(caFile);
    }

    // The photo library starts with a few pictures of our own (drawn when it is first listed, not at every first
    // start's launch), and the system picker screens (library grid, camera viewfinder) stand in for the phone's;
    // the person at the window allows camera, library and microphone access (a voice clip records the setting
    // media_audio_input where there is no microphone).
    platform::PhotoLibrary::shared()->setFirstListingFiller(
        [](const std::filesystem::path& folder) { platform::seedSamplePhotos(folder); });
    platform::ImagePicker::setShared(std::make_shared<QBLSystemImagePicker>());
    auto permissions = platform::PermissionsStandIn::installed();
    permissions->setAnswerWhenAsked(platform::PermissionKind::Camera, true);
    permissions->setAnswerWhenAsked(platform::PermissionKind::PhotoLibrary, true);
    permissions->setAnswerWhenAsked(platform::PermissionKind::Microphone, true);
    // WeChat and Alipay are the demo service's payment pages, which return here as the real applications do.
    platform::WeChatPayKit::setShared(std::make_shared<platform::WeChatPayKitStandIn>());
    platform::AlipayKit::setShared(std::make_shared<platform::AlipayKitStandIn>());
    // WeChat's sharing and sign-in are the demo service's pages too; its token interface is the setting
    // wechat_api_base (scripts/run points it at the demo service).
    platform::WeChatSocialKit::setShared(std::make_shared<platform::WeChatSocialKitStandIn>());
    platform::QQSocialKit::setShared(std::make_shared<platform::QQSocialKitStandIn>());
    platform::WeiboSocialKit::setShared(std::make_shared<platform::WeiboSocialKitStandIn>());
    MVSocialHelper::shareInit();
    AppDelegate::setSocialOpenURLHandler([](const std::string& url) { return MVSocialHelper::handleOpenURL(url); });
    installLiveEngines();

    registerMainScreens();
    registerLoginScreens();
    registerFollowScreens();
    registerLabelScreens();
    registerDiscoveryScreens();
    registerHomeScreens();
    registerChatScreens();
    registerCourseScreens();
    registerCatalogueScreens();
    registerBookingScreens();
    registerReviewScreens();
    registerCallScreens();
    registerLiveScreens();
    registerLiveRoomScreens();
    registerLiveDetailScreens();
    registerLiveChatScreens();
    registerTeacherPageScreens();
    registerStudentPageScreens();
    registerWalletScreens();
    registerLiveListScreens();
    registerChatGroupScreens();
    registerNoteScreens();
    registerPodcastScreens();
    registerProgramScreens();
    registerDiscoveryPageScreens();
    registerTargetScreens();
    registerRoutingScreens();
    // Every sharer's entry shows the share sheets from now on.
    MVShareController::install();
    // The student home's recommended lives; the calls and banners wrap it as they start.
    MVLiveHomeTabSource::install();
    if (listingScreens()) {
        listingScreens() = false;
        return nullptr;
    }

    // The delegate posts the launch's own activation on the next turn of the loop, as the phone does.
    auto delegate = AppDelegate::create();
    if (!delegate || !delegate->didFinishLaunchingWithOptions(nlohmann::json::object())) {
        err << "the application did not finish launching\n";
        return nullptr;
    }
    launched() = delegate;
    spdlog::info("{}", editionAnswers());
    return delegate->window();
}

int listScreens(std::istream& in, std::ostream& out, std::ostream& err) {
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(platform::SystemClock().now()));
    // A sandbox of its own, gone afterwards: listing leaves nothing behind in the edition's real one.
    std::error_code error;
    auto sandbox = std::filesystem::temp_directory_path(error);
    std::string pattern = (sandbox / "moravin-screens-XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) {
        err << "cannot make a folder for listing the screens\n";
        return 1;
    }
    host::ProgramOptions options;
    options.sandbox = pattern;
    listingScreens() = true;
    launch(options, err);
    // Still set: the launch ended before the screens were registered, and said why.
    const bool registered = !listingScreens();
    listingScreens() = false;
    std::filesystem::remove_all(pattern, error);
    if (!registered)
        return 1;
    for (std::string name; std::getline(in, name);)
        if (MVScreenRegistry::isRegistered(name))
            out << name << "\n";
    return 0;
}

void shutDown() {
    launched().reset();
    releaseCallServices();
    // Work still queued for the main loop (a reply that came in as the window closed) owns objects whose
    // destructors log and post; left to the exit handlers it would outlive the logger. Dropped now, while
    // everything it reaches still lives; what its release posts again is dropped in the next round.
    auto& loop = platform::RunLoop::main();
    for (int round = 0; round < 3; ++round)
        loop.reset(loop.sharedClock());
}

namespace {

// The window's title observers; they go before the window does.
std::vector<platform::NotificationToken>& titleObservers() {
    static std::vector<platform::NotificationToken> tokens;
    return tokens;
}

std::string windowTitle() {
    const auto account = QBAccountService::shared();
    std::string title = "Moravin " + editionName() + " — ";
    if (!account->isUserSignIn())
        return title + "signed out";
    const auto name = account->name().value_or("");
    return title + (name.empty() ? "" : name + " ") + "(" + std::to_string(account->mid()) + ")";
}

host::WindowHostOptions windowOptions() {
    // Each edition has its own place, so two programs run side by side open beside each other.
    const std::string edition = editionName();
    const int slot = edition == "student" ? 0 : edition == "teacher" ? 1 : 2;
    host::WindowHostOptions options;
    options.title = windowTitle();
    options.position = ui::Point{40.0 + slot * (ui::Screen::main().size().width + 40), 40};
    return options;
}

} // namespace

host::ProgramSetup programSetup(std::ostream& err) {
    host::ProgramSetup setup;
    setup.start = [&err](const host::ProgramOptions& options) { return launch(options, err); };
    setup.windowOptions = windowOptions;
    // The title names the account signed in, so two windows side by side tell who is who.
    setup.windowOpened = [](host::WindowHost& host) {
        auto update = [&host](const platform::Notification&) { host.setTitle(windowTitle()); };
        auto& center = platform::NotificationCenter::defaultCenter();
        auto& tokens = titleObservers();
        for (const char* name : {kNotificationAccountUserDidSignIn, kNotificationAccountUserDidSignOut,
                                 kNotificationAccountAccountDidChanged})
            tokens.push_back(center.addObserver(name, nullptr, update));
    };
    setup.openScreen = [](const std::string& className) -> platform::Result<void> {
        auto screen = MVScreenRegistry::makeScreen(className);
        if (!screen)
            return platform::failure("no screen is made for " + className);
        auto current = QBViewControllerUtils::currentViewController();
        auto navigation = current ? current->navigationController() : nullptr;
        if (!navigation)
            return platform::failure("no navigation to open " + className + " in");
        screen->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(screen, true);
        return {};
    };
    // Model saves are debounced on the run loop, which does not turn again once the program ends.
    setup.terminate = [] {
        titleObservers().clear();
        if (auto delegate = launched())
            delegate->applicationWillTerminate();
    };
    return setup;
}

} // namespace moravin_app
