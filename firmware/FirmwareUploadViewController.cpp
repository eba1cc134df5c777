/*
 * Shows the course of a firmware install and lets the user retry, get help or leave. viewDidLoad()
 * creates a KSFirmwareInstaller, which does the work and calls back with reports;
 * installerReported() turns each state into progress, a count-down or an alert. The other way,
 * camera notifications, retries and whether the image is still wanted are passed on to the
 * installer. Callbacks hold the screen weakly, because the installer, alerts and timers can
 * outlast it. The two run loop timers, timer_ and stopLater_, use 0 for "not running".
 */
#include "firmware/FirmwareUploadViewController.h"

#include <algorithm>
#include <cmath>

#include "app/KSCarCameraTabBarController.h"
#include "app/KSWebHosts.h"
#include "firmware/KSFirmwareScreenHooks.h"
#include "foundation/JJLogFile.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "link/KSRequestManager.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TabBarController.h"

using platform::Rect;

namespace {

using platform::L;

using State = KSFirmwareInstaller::State;

// The install of the screen that loaded last, whose attempts attemptCount() answers.
std::weak_ptr<KSFirmwareInstaller>& latestInstall() {
    // Held weakly, so this entry does not keep an install alive after its last owner lets go.
    static std::weak_ptr<KSFirmwareInstaller> install;
    return install;
}

// The format's first "%d" (or "%ld") filled with n and each "%%" written as "%"; other text
// kept (the text comes from the bundle and is never used as a format).
std::string withNumber(const std::string& format, long n) {
    // "%d%% done" with 42 gives "42% done". A second "%d" is kept as it stands, since only the
    // first is filled.
    std::string out;
    bool filled = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end is copied like any other character, so the branches below can
        // count on one following it.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
        } else if (format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (!filled && format.compare(i + 1, 1, "d") == 0) {
            out += std::to_string(n);
            filled = true;
            // Skips the "d"; the loop's own step skips the "%". For "%ld" two characters are
            // skipped.
            ++i;
        } else if (!filled && format.compare(i + 1, 2, "ld") == 0) {
            out += std::to_string(n);
            filled = true;
            i += 2;
        } else {
            // Only the "%" is copied here. The next round copies the character after it, so "%s"
            // comes out unchanged.
            out += format[i];
        }
    }
    return out;
}

std::string countdownTitle(long n) { return L("setting_update_waiting_second") + "(" + std::to_string(n) + "s)"; }

// Needs no screen, because the installer's callback also calls it after the screen is gone. The
// alert only informs, so its blocks do nothing.
void tellImageUnusable() {
    DDAlertView::alertViewWithTitle(L("app_tips"), L("setting_firmware_cannot_install"), [] {}, L("app_confirm"),
                                    [](int) {}, {})
        ->show();
}

}  // namespace

int FirmwareUploadViewController::attemptCount() {
    // Gives 0 before any screen has loaded and again once the latest install is destroyed.
    auto install = latestInstall().lock();
    return install ? install->attempts() : 0;
}

const std::string& FirmwareUploadViewController::filePath() const {
    // The function returns a reference, so the empty answer must outlive the call. It is used
    // until viewDidLoad() has made the installer.
    static const std::string none;
    return installer_ ? installer_->imagePath() : none;
}

std::string FirmwareUploadViewController::helpAddress() {
    // The region check answers false for China.
    if (!KSRequestManager::getCurrentCountryBySystemRegion()) return std::string("https://") + KSWebHosts::kChinaWebHost + "/faq/59";
    return std::string("http://") + KSWebHosts::kInternationalWebHost + "/faq/96";
}

FirmwareUploadViewController::FirmwareUploadViewController() = default;

FirmwareUploadViewController::~FirmwareUploadViewController() {
    // The callbacks would find the screen gone and do nothing, but the repeating timer would go on
    // firing without end.
    if (timer_) platform::RunLoop::main().cancel(timer_);
    if (stopLater_) platform::RunLoop::main().cancel(stopLater_);
}

void FirmwareUploadViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    auto weak = weakSelf(this);
    // The screen owns the installer and the installer this callback; a strong pointer to the
    // screen would close a cycle and neither would be freed.
    installer_ = std::make_shared<KSFirmwareInstaller>([weak](const KSFirmwareInstaller::Report& report) {
        if (auto self = weak.lock()) {
            self->installerReported(report);
        } else if (report.state == State::UnpackFailed && report.unusable) {
            // Told even when the screen went first: the image is gone.
            tellImageUnusable();
        }
    });
    latestInstall() = installer_;
    // The views must exist before start(): the report handlers use the labels and buttons without
    // checking them for null.
    buildViews();
    updateUploadProgress(0);
    installer_->start();
}

void FirmwareUploadViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    // Takes back the false from viewWillDisappear(), for instance on return from a help page
    // pushed over this screen.
    if (installer_) installer_->setImageWanted(true);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void FirmwareUploadViewController::viewDidAppear(bool animated) {
    DDBaseViewController::viewDidAppear(animated);
    // No edge swipe back: an upload or an update under way is left only by the screen's own buttons.
    baseInteractivePopGestureRecognizerEnable(false);
}

void FirmwareUploadViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    // The unpacked image goes whenever the screen does, also under a pushed screen.
    if (installer_) installer_->setImageWanted(false);
    // The bar belongs to the navigation controller, not to this screen, so it has to be shown
    // again for whichever screen comes next.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void FirmwareUploadViewController::buildViews() {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    const Rect V = view().frame();
    // The layout is drawn for a screen 667 high and scaled by H / 667, rounded down. At 667 T, R
    // and G are 100, 30 and 20; at 568 they are 85, 25 and 17.
    const double T = std::floor(100 * H / 667), R = std::floor(30 * H / 667), G = std::floor(20 * H / 667);
    view().setBackgroundColor(platform::Color::rgb255(23, 55, 104));
    // Creates a label, adds it to the view and returns it for the member that keeps it. It
    // captures locals by reference, so it must not outlive this method.
    auto label = [&](Rect frame, double size, const std::string& text, const char* id) {
        auto l = std::make_shared<platform::Label>(frame);
        l->setFont(platform::Font::systemFont(size * H / 667));
        l->setTextColor(platform::Color::whiteColor());
        l->setTextAlignment(platform::TextAlignment::Center);
        l->setNumberOfLines(0);
        l->setText(text);
        l->setAccessibilityIdentifier(id);
        view().addSubview(l);
        return l;
    };
    labelTitle_ = label(Rect(0, T, W, R), 22, L("setting_firmware_update"), "firmware.upload.title");
    labelMessage_ = label(Rect(0, T + R, W, 2 * R), 16, L("setting_camera_updating_wait"), "firmware.upload.message");
    labelNoScreen_ = label(Rect(0, T + 3 * R, W, R), 13, "", "firmware.upload.noscreen");
    // The side of the ring's square: at a width of 375 and H = 667 it is 375 / 3 + 40 = 165.
    const double P = (V.width() / 3 + 40) * H / 667;
    // Four rows of R lie above the ring: one for the title, two for the message, one for the
    // no-screen line. At H = 667 the ring starts at 100 + 120 + 10 = 230.
    const Rect ring(W / 2 - P / 2, T + 4 * R + std::floor(G / 2), P, P);
    // The ring's thickness is a ratio of its radius.
    const double thicknessRatio = (20 * H / 667) / 150 * H / 667;
    // The view takes a thickness in points, so the ratio is multiplied by the radius. At H = 667
    // with P = 165 that is 20 / 150 * 82.5 = 11.
    updalodprogress_ = std::make_shared<KSCircularProgressView>(ring, platform::Color::rgb255(29, 73, 123),
                                                                 platform::Color::whiteColor(), thicknessRatio * P / 2);
    updalodprogress_->setAccessibilityIdentifier("firmware.upload.ring");
    view().addSubview(updalodprogress_);
    imgUploadStatus_ = std::make_shared<platform::ImageView>(platform::Picture::named("img_showloading"));
    imgUploadStatus_->setCenter({ring.x() + P / 2, ring.y() + P / 2});
    view().addSubview(imgUploadStatus_);
    labelUploaded_ = label(Rect(0, ring.y() + P + G, W, R + 20), 18, L("setting_firmware_already_uploaded"),
                           "firmware.upload.percentage");

    auto weak = weakSelf(this);
    const double bw = (W - 30) * H / 667, bh = 44 * H / 667;
    btnBackroot_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 0, bw, bh));
    btnBackroot_->setBackgroundImage(platform::Picture::named("btn_bg_nor"), platform::StateNormal);
    btnBackroot_->setBackgroundImage(platform::Picture::named("btn_bg_pre"), platform::StateHighlighted);
    btnBackroot_->setBackgroundImage(platform::Picture::named("icon_bg_waiting"), platform::StateNormal);
    btnBackroot_->setBackgroundColor(platform::Color::rgb255(29, 73, 123));
    // Titles are kept per state. The count-down shows on a disabled button, so the disabled state
    // needs title and colour as much as the others.
    for (unsigned state : {platform::StateNormal, platform::StateHighlighted, platform::StateDisabled}) {
        btnBackroot_->setTitle(countdownTitle(kCountdownSeconds), state);
        btnBackroot_->setTitleColor(platform::Color::whiteColor(), state);
    }
    btnBackroot_->titleLabel().setFont(platform::Font::systemFont(17 * H / 667));
    // At a height of 667 this centre is at 500 and the help button's at 577. Both are 44 high, so
    // they do not overlap when shown together.
    btnBackroot_->setCenter({V.width() / 2, V.height() - 120 * H / 667 - 22 * H / 667 - 25 * H / 667});
    // Hidden and disabled are changed separately: updateUploadProgress(1) and startCountdown()
    // only show the button, while stopCountdown() and the last tick() enable it.
    btnBackroot_->setEnabled(false);
    btnBackroot_->setHidden(true);
    btnBackroot_->setAccessibilityIdentifier("firmware.upload.back");
    btnBackroot_->addAction(platform::TouchUpInside, [weak](platform::Control& c) {
        if (auto self = weak.lock()) self->actionBacktoRoot(static_cast<platform::Button&>(c));
    });
    view().addSubview(btnBackroot_);

    problemButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 0, 160 * H / 667, bh));
    problemButton_->setImage(platform::Picture::named("ic_ydwt_nor"), platform::StateNormal);
    problemButton_->setImage(platform::Picture::named("ic_ydwt_pre"), platform::StateHighlighted);
    problemButton_->setTitle(L("setting_firmware_problem"));
    problemButton_->setTitleColor(platform::Color::whiteColor(), platform::StateNormal);
    problemButton_->setTitleColor(platform::Color::rgb(1, 1, 1, 0.6), platform::StateHighlighted);
    problemButton_->titleLabel().setFont(platform::Font::systemFont(17 * H / 667));
    problemButton_->setCenter({V.width() / 2, V.height() - 90 * H / 667});
    problemButton_->setHidden(true);
    problemButton_->setAccessibilityIdentifier("firmware.upload.help");
    problemButton_->addAction(platform::TouchUpInside, [weak](platform::Control&) {
        if (auto self = weak.lock()) self->problem();
    });
    view().addSubview(problemButton_);
}

void FirmwareUploadViewController::installerReported(const KSFirmwareInstaller::Report& report) {
    switch (report.state) {
        case State::Checking: showWaiting(L("app_wait")); break;
        case State::UnpackFailed: unpackFailed(report.unusable); break;
        case State::SwitchingMode:
            // The waiting put up for Checking is taken down before the new one, so that shows and
            // hides stay in pairs.
            hideWaiting();
            showWaiting(L("app_wait"));
            break;
        case State::Uploading:
            // The post begins once the camera is in its upload mode; 100 % only comes from the camera.
            if (!report.fraction) {
                hideWaiting();
            } else {
                // The cap matters because exactly 1 switches updateUploadProgress() to its
                // finished look. A fraction of 0.995 is shown as 99.
                updateUploadProgress(std::min(*report.fraction, 0.99f));
            }
            break;
        case State::UploadFailed:
            actionOnUploadFaild();
            hideWaiting();
            break;
        case State::UpdatedAtOnce: updateUploadProgress(1); break;
        case State::Updating:
            // The camera can report progress although the upload was counted as failed. The retry
            // offer then no longer fits and is closed, here and in the camera reports below.
            closeFailureOffer();
            updateUploadProgress(1);
            startCountdown();
            break;
        case State::Updated:
            closeFailureOffer();
            updateUploadProgress(1);
            stopCountdownLater();
            break;
        case State::NeedsPower:
            closeFailureOffer();
            cameraNeedsPower();
            break;
        case State::CameraGaveUp: {
            closeFailureOffer();
            // No report follows, so the way back opens now (else the screen, its navigation bar
            // hidden, would be a dead end).
            stopCountdown();
            DDAlertView::alertViewWithTitle(
                L("app_tips"), L("setting_update_failed"), [] {}, L("app_confirm"), [](int) {}, {})
                ->show();
            break;
        }
        // With the link gone the count-down has nothing to wait for, so the way back opens at
        // once.
        case State::LinkLost: stopCountdown(); break;
        // These states change nothing on the screen. Naming them instead of using a default lets
        // the compiler's switch warning point at a newly added state.
        case State::Idle:
        case State::Unpacking:
        case State::Uploaded:
        case State::UpdateStarted: break;
    }
}

void FirmwareUploadViewController::unpackFailed(bool unusable) {
    // An image that can never be installed went with its record, so the detail screen offers the
    // download of the server's current image again; the user is told why. Any other failure
    // (an image changed or replaced since, no room) tells nothing and just goes back.
    if (unusable) tellImageUnusable();
    hideWaiting();
    auto weak = weakSelf(this);
    // Posted rather than called, so the pop happens after the installer's callback has returned
    // and does not take the screen and its installer apart in the middle of it.
    platform::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) self->popSelf();
    });
}

void FirmwareUploadViewController::popSelf() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void FirmwareUploadViewController::actionUploadFile() {
    // A retry uses the same installer, so its attempts() tells actionOnUploadFaild() that this was
    // not the first try.
    if (installer_) installer_->upload();
}

void FirmwareUploadViewController::updateUploadProgress(float x) {
    // Zero means a fresh start: it puts the opening texts back, which also clears a failure text
    // before a retry.
    if (x == 0) {
        labelMessage_->setText(L("setting_camera_updating_wait"));
        labelUploaded_->setText(withNumber(L("setting_firmware_upload_number"), 0));
        return;
    }
    // Written as a negated range so that NaN, for which every comparison is false, is turned away
    // too.
    if (!(x > 0 && x <= 1)) return;
    // The cast cuts off the decimals: 0.426 is shown as 42.
    labelUploaded_->setText(withNumber(L("setting_firmware_upload_number"), static_cast<long>(x * 100)));
    updalodprogress_->setProgress(x);
    // An exact comparison is enough here, as finished states pass a literal 1 and upload fractions
    // stop at 0.99.
    if (x == 1) {
        // The finished picture can have another size. Fitting changes the frame, so the old centre
        // is put back to keep the picture in the middle of the ring.
        auto center = imgUploadStatus_->center();
        imgUploadStatus_->setImage(platform::Picture::named("img_loadingfinish"));
        imgUploadStatus_->sizeToFit();
        imgUploadStatus_->setCenter(center);
        // Replaces the number written a few steps above, so the finished screen shows a sentence
        // instead of 100.
        labelUploaded_->setText(L("setting_update_success_restart"));
        btnBackroot_->setHidden(false);
        labelMessage_->setText(L("setting_updating_need_two_min"));
        labelNoScreen_->setText(L("setting_updating_no_screen_wait"));
    }
}

void FirmwareUploadViewController::actionOnUploadFaild() {
    labelUploaded_->setText(L("setting_upload_fail_near_camera"));
    // The way back works after any failure: the stopped look, enabled.
    stopCountdown();
    auto weak = weakSelf(this);
    // Cancelling either alert leaves the screen the same way, so both share this block.
    auto pop = [weak] {
        if (auto self = weak.lock()) self->popSelf();
    };
    // The first failure offers another try. When that fails too, attempts() is 2 and the second
    // alert offers the help page instead.
    if (!installer_ || installer_->attempts() <= 1) {
        auto alert = DDAlertView::alertViewWithTitle(
            L("setting_update_uploadfaild"), "", pop, L("app_cancel"),
            [weak](int) {
                if (auto self = weak.lock()) {
                    self->updateUploadProgress(0);
                    self->actionUploadFile();
                }
            },
            {L("setting_update_retry")});
        alert->show();
        // Only a weak reference is kept: closeFailureOffer() can close the alert while it exists
        // and finds nothing once it is gone.
        failureOffer_ = alert;
        return;
    }
    auto alert = DDAlertView::alertViewWithTitle(
        L("setting_update_uploadfaild"), L("setting_update_fail_card_update"), pop, L("app_cancel"),
        [weak](int) {
            auto self = weak.lock();
            if (!self) return;
            auto make = KSFirmwareScreenHooks::shared().makeHelpPage;
            // The hook may be unset or may return no page. Either way it is logged and the screen
            // stays, with its way back already enabled by stopCountdown().
            auto page = make ? make(helpAddress(), "") : nullptr;
            if (!page) {
                JJLOG("no help page for the firmware update");
                return;
            }
            if (auto* nav = self->navigationController()) nav->pushViewController(page, true);
        },
        {L("setting_update_showfaildetail")});
    alert->show();
    failureOffer_ = alert;
}

void FirmwareUploadViewController::closeFailureOffer() {
    // Closed as if cancelled, without its blocks: the screen stays and follows the camera.
    if (auto offer = failureOffer_.lock()) offer->dismissWithClickedButtonIndex(offer->cancelButtonIndex(), false);
    // Forgotten at once, so a later camera report does not dismiss the same alert again.
    failureOffer_.reset();
}

void FirmwareUploadViewController::problem() {
    auto make = KSFirmwareScreenHooks::shared().makeHelpPage;
    auto page = make ? make(helpAddress(), L("setting_firmware_problem_no_space")) : nullptr;
    if (!page) {
        JJLOG("no help page for the firmware update");
        return;
    }
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
    // The page comes from a hook and need not be a DDBaseViewController; another kind keeps its
    // own left button. With this one, going back from the help skips the upload screen.
    if (auto* base = dynamic_cast<DDBaseViewController*>(page.get())) base->baseSetDefaultNavLeftButtonIsBackToRoot();
}

void FirmwareUploadViewController::actionBacktoRoot(platform::Button&) {
    KSSocketServer::sharedSocketServer().cutOffSocket();
    // The pop can release the navigation stack's reference to this screen, perhaps the last one.
    // This keeps the object alive until the method returns.
    auto keep = shared_from_this();
    if (auto* tabs = tabBarController()) tabs->setSelectedIndex(KSCarCameraTabBarController::TabCamera);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void FirmwareUploadViewController::cameraNotification(const platform::Notification& notification) {
    // The installer decides what the event means. Any effect on the screen comes back as a report
    // through installerReported().
    if (installer_) installer_->cameraEvent(notification.object);
}

void FirmwareUploadViewController::cameraNeedsPower() {
    auto weak = weakSelf(this);
    auto retry = [weak](int) {
        auto self = weak.lock();
        if (!self) return;
        // installer_ needs no null check here: this alert is only raised from one of its reports,
        // and the screen keeps it from then on. The retry sends the update command alone, without
        // a new upload.
        self->showWaiting(L("app_wait"));
        // Either answer only ends the waiting: the camera's reports tell the rest.
        self->installer_->resendUpdateCommand([weak](bool) {
            if (auto self = weak.lock()) self->hideWaiting();
        });
    };
    auto pop = [weak] {
        if (auto self = weak.lock()) self->popSelf();
    };
    DDAlertView::alertViewWithTitle(L("app_tips"), L("setting_insert_power_retry"), pop, L("setting_cancel_update"),
                                    retry, {L("setting_update_retry")})
        ->show();
}

void FirmwareUploadViewController::stopCountdownLater() {
    // A repeated Updated report starts the two seconds anew instead of leaving two stops pending.
    if (stopLater_) platform::RunLoop::main().cancel(stopLater_);
    auto weak = weakSelf(this);
    stopLater_ = platform::RunLoop::main().postAfter(std::chrono::milliseconds(2000), [weak] {
        if (auto self = weak.lock()) {
            // The timer has fired, so its handle is cleared first; the destructor or a later call
            // would otherwise cancel a spent one.
            self->stopLater_ = 0;
            self->stopCountdown();
        }
    });
}

void FirmwareUploadViewController::startCountdown() {
    // A second start replaces the running count-down instead of adding a timer.
    if (timer_) platform::RunLoop::main().cancel(timer_);
    btnBackroot_->setHidden(false);
    timeNumber_ = kCountdownSeconds;
    // An earlier stopCountdown(), for instance after a failed upload, may have set the normal
    // background, so the waiting one is put back.
    btnBackroot_->setBackgroundImage(platform::Picture::named("icon_bg_waiting"), platform::StateNormal);
    auto weak = weakSelf(this);
    timer_ = platform::RunLoop::main().every(std::chrono::seconds(1), [weak] {
        if (auto self = weak.lock()) self->tick();
    });
}

// Shows the number first and lowers it afterwards. From 3, the ticks write 3s, 2s and 1s; the
// third also reaches 0 and enables the button at once, so its normal title is seen instead of 1s.
void FirmwareUploadViewController::tick() {
    btnBackroot_->setEnabled(false);
    btnBackroot_->setTitle(countdownTitle(timeNumber_), platform::StateDisabled);
    --timeNumber_;
    if (timeNumber_ <= 0) {
        // Help is offered only when the time runs out with no report having ended the count-down.
        // A later stopCountdown() hides it again.
        problemButton_->setHidden(false);
        btnBackroot_->setTitle(L("setting_update_waiting_second"), platform::StateNormal);
        btnBackroot_->setTitle(L("setting_update_waiting_second"), platform::StateHighlighted);
        // At 0 the count-down ends: the timer stops and the way back is open.
        platform::RunLoop::main().cancel(timer_);
        // Cleared so that stopCountdown(), startCountdown() and the destructor do not cancel the
        // ended timer again.
        timer_ = 0;
        btnBackroot_->setEnabled(true);
    }
}

// The common end for success, failure and a lost link: a visible, enabled button that leads home,
// and no help button. It also works when no count-down is running, as after a failed upload.
void FirmwareUploadViewController::stopCountdown() {
    btnBackroot_->setHidden(false);
    problemButton_->setHidden(true);
    btnBackroot_->setEnabled(true);
    if (timer_) platform::RunLoop::main().cancel(timer_);
    timer_ = 0;
    btnBackroot_->setBackgroundImage(platform::Picture::named("btn_bg_nor"), platform::StateNormal);
    btnBackroot_->setTitle(L("setting_go_home"), platform::StateNormal);
    btnBackroot_->setTitle(L("setting_go_home"), platform::StateHighlighted);
}
