#include "firmware/KSSettingFirmwareDetailViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/KSCarCameraTabBarController.h"
#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareBackgroundDownload.h"
#include "firmware/KSFirmwareStore.h"
#include "foundation/JJLogFile.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/Device.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextView.h"

using platform::Rect;

namespace {

using platform::L;

const platform::Color kDetailBackground = platform::Color::rgb255(90, 170, 218);
const platform::Color kNormal = platform::Color::rgb255(22, 143, 188);
const platform::Color kPale = platform::Color::rgb(0.549, 0.78, 0.859);
bool networkReachable() {
    auto& monitor = platform::NetworkStatusMonitor::shared();
    auto status = monitor.isMonitoring() ? monitor.status() : platform::Reachability::systemStatus();
    return status == platform::NetworkStatus::ViaWiFi || status == platform::NetworkStatus::ViaWWAN;
}

std::string versionLine(const std::string& version) { return L("setting_version") + "\xEF\xBC\x9A" + version; }

}  // namespace

KSSettingFirmwareDetailViewController::KSSettingFirmwareDetailViewController(bool canUploadFirmware)
    : canUpload_(canUploadFirmware) {}

KSSettingFirmwareDetailViewController::~KSSettingFirmwareDetailViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void KSSettingFirmwareDetailViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    buildViews();
    // While the bar is hidden its line would still show at its edge: a picture of the screen's
    // colour hides it.
    if (auto* nav = navigationController())
        nav->navigationBar().shadowImage = UIImageYYAdditions::imageWithColor(kDetailBackground, platform::Size{1, 1});
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakSelf(this);
    center.addObserver(this, KSFirmwareBackgroundDownload::kLoadingNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->downloading(n);
    });
    center.addObserver(this, KSFirmwareBackgroundDownload::kLoadedNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->downloadFinished(n);
    });
    center.addObserver(this, KSFirmwareBackgroundDownload::kErrorNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->errorDownload(n);
    });
    open();
}

void KSSettingFirmwareDetailViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    // Back from an upload that found the image unusable (and forgot it): ask the server again,
    // so the offer is of its current image.
    if ((status_ == Upload || status_ == ConnectCamera) && !KSFirmwareStore::usableDownloadedRecord()) {
        verified_.reset();
        serverObject_.reset();
        status_ = NeedsDownload;
        setProgress(0);
        labelPercentage_->setText("");
        open();
    }
}

void KSSettingFirmwareDetailViewController::viewDidAppear(bool animated) {
    DDBaseViewController::viewDidAppear(animated);
    // No edge swipe back: leaving mid-download goes through the back button and its question.
    baseInteractivePopGestureRecognizerEnable(false);
}

void KSSettingFirmwareDetailViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false, false);
        nav->navigationBar().shadowImage = platform::Picture::make(platform::Image());
    }
}

void KSSettingFirmwareDetailViewController::buildViews() {
    view().setBackgroundColor(kDetailBackground);
    const double lineBottom = buildHeader();
    buildPanel(lineBottom);
    styleButton(true);
}

// The back button, the title, the version and date and the line under them; answers the line's bottom.
double KSSettingFirmwareDetailViewController::buildHeader() {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    backButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 20, 60, 40));
    backButton_->setImage(platform::Picture::named("back_button"), platform::StateNormal);
    backButton_->setAccessibilityIdentifier("firmware.detail.back");
    auto weak = weakSelf(this);
    backButton_->addAction(platform::TouchUpInside, [weak](platform::Control& c) {
        if (auto self = weak.lock()) self->clickBackButton(static_cast<platform::Button&>(c));
    });
    view().addSubview(backButton_);

    titleLabel_ = std::make_shared<platform::Label>(Rect(W / 4, 32, W / 2, 20));
    titleLabel_->setText(L("setting_firmware_download"));
    titleLabel_->setTextColor(platform::Color::whiteColor());
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setFont(platform::Font::boldSystemFont(17));
    view().addSubview(titleLabel_);

    versionNumberLabel_ = std::make_shared<platform::Label>(Rect(30 * W / 375, 100 * H / 667, 200, 30));
    versionNumberLabel_->setFont(platform::Font::systemFont(15));
    versionNumberLabel_->setTextColor(platform::Color::whiteColor());
    versionNumberLabel_->setAccessibilityIdentifier("firmware.detail.version");
    view().addSubview(versionNumberLabel_);

    dateLabel_ = std::make_shared<platform::Label>(Rect(W - 200 - 30 * W / 375, 100 * H / 667, 200, 30));
    dateLabel_->setFont(platform::Font::systemFont(13));
    dateLabel_->setTextColor(platform::Color::rgb(1, 1, 1, 0.5));
    dateLabel_->setTextAlignment(platform::TextAlignment::Right);
    dateLabel_->setText("2015.12.12");
    dateLabel_->setAccessibilityIdentifier("firmware.detail.date");
    view().addSubview(dateLabel_);

    const double lineBottom = 100 * H / 667 + 30;
    auto separator = std::make_shared<platform::View>(Rect(30 * W / 375, lineBottom, W - 60 * W / 375, 1));
    separator->setBackgroundColor(platform::Color::rgb(1, 1, 1, 0.3));
    view().addSubview(separator);
    return lineBottom;
}

// The release notes, the percentage, and the white panel with the progress bar and the action button.
void KSSettingFirmwareDetailViewController::buildPanel(double lineBottom) {
    const double W = platform::Screen::bounds().width, H = platform::Screen::bounds().height;
    auto weak = weakSelf(this);
    panel_ = std::make_shared<platform::View>(Rect(0, 0.74 * H, W, 0.26 * H));
    panel_->setBackgroundColor(platform::Color::whiteColor());
    view().addSubview(panel_);

    labelPercentage_ = std::make_shared<platform::Label>(Rect(0, 0.74 * H - 45 * H / 667, W, 30));
    labelPercentage_->setTextColor(platform::Color::whiteColor());
    labelPercentage_->setTextAlignment(platform::TextAlignment::Center);
    labelPercentage_->setFont(platform::Font::systemFont(15));
    labelPercentage_->setAccessibilityIdentifier("firmware.detail.percentage");
    view().addSubview(labelPercentage_);

    const double notesTop = lineBottom + 1 + 20;
    double notesHeight = std::min(300 * H / 667, labelPercentage_->frame().y() - notesTop);
    memoText_ = std::make_shared<platform::TextView>(Rect(30 * W / 375, notesTop, W - 60 * W / 375, notesHeight));
    memoText_->editable = false;
    memoText_->setBackgroundColor(platform::Color::clearColor());
    memoText_->textColor = platform::Color::whiteColor();
    memoText_->setFont(platform::Font::systemFont(15));
    memoText_->setText(L("setting_driving_firmware"));
    memoText_->setAccessibilityIdentifier("firmware.detail.notes");
    view().addSubview(memoText_);

    progressBar_ = std::make_shared<platform::View>(Rect(0, 0, W, 5));
    progressBar_->setBackgroundColor(platform::Color::rgb(0.882, 0.882, 0.882));
    panel_->addSubview(progressBar_);
    percentageBar_ = std::make_shared<platform::View>(Rect(0, 0, 0, 5));
    percentageBar_->setBackgroundColor(platform::Color::rgb255(249, 210, 65));
    progressBar_->addSubview(percentageBar_);

    const double bw = 300 * W / 375, bh = 45;
    btnUpdate_ = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                    Rect(W / 2 - bw / 2, 0.74 * H + 0.13 * H - bh / 2, bw, bh));
    btnUpdate_->layer().setBorderWidth(1);
    btnUpdate_->layer().setCornerRadius(bh / 2);
    btnUpdate_->setTitleColor(kNormal, platform::StateNormal);
    btnUpdate_->setTitleColor(kPale, platform::StateDisabled);
    btnUpdate_->setTitle(L("setting_download_firmware"));
    btnUpdate_->setAccessibilityIdentifier("firmware.detail.action");
    btnUpdate_->addAction(platform::TouchUpInside, [weak](platform::Control&) {
        if (auto self = weak.lock()) self->actionTapped();
    });
    view().addSubview(btnUpdate_);
}

void KSSettingFirmwareDetailViewController::open() {
    auto& defaults = platform::UserDefaults::standard();
    if (!networkReachable()) {
        if (!KSFirmwareStore::isDownloadReady()) {
            showNoNetwork();
            return;
        }
        // Ready only once the image is checked; a spoiled one leaves the no-network view.
        auto weak = weakSelf(this);
        verifyImage([weak](bool matches) {
            if (auto self = weak.lock()) {
                if (matches && KSFirmwareStore::isDownloadReady())
                    self->enterState(self->canUpload_ ? Upload : ConnectCamera, 100);
                else
                    self->showNoNetwork();
            }
        });
        return;
    }
    if (!defaults.string(KSRequestManager::kSerialNumberKey) || !KSFirmwareVersion::cameraVersion())
        return;  // nothing to ask about: the first texts stay
    showHttpWaiting();
    asking_ = true;
    auto weak = weakSelf(this);
    KSRequestManager::sharedManager()->requestUpdateFirmwareResultBlock(
        [weak](const nlohmann::json& answer) {
            KSFirmwareStore::storeServerAnswer(answer);
            auto self = weak.lock();
            if (!self) return;
            self->asking_ = false;
            self->serverObject_.reset();
            self->setFirmInfo();
            self->hideWaiting();
        },
        [weak](const platform::Error& e) {
            JJLOGF("firmware request failed: %s", e.description.c_str());
            auto self = weak.lock();
            if (!self) return;
            self->asking_ = false;
            self->setFirmInfo();
            self->hideWaiting();
        });
}

void KSSettingFirmwareDetailViewController::setFirmInfo() {
    if (!serverObject_) serverObject_ = KSFirmwareStore::serverRecord();
    auto& download = KSFirmwareBackgroundDownload::singletonPattern();
    if (download.isDownloading()) {
        // A download under way (begun on another screen): follow it; its file is never checked
        // here, and it counts as ready only once its own check has passed.
        showReleaseTexts();
        enterState(Downloading, download.fraction() * 100.0);
        return;
    }
    const auto camera = KSFirmwareStore::cameraVersion();
    // A downloaded record whose image is gone counts as none.
    const auto downloaded = KSFirmwareStore::usableDownloadedRecord();
    const KSFirmwareVersion::Text downloadedVersion = downloaded ? downloaded->firmwareCode() : std::nullopt;
    const auto& server = serverObject_->firmwareCode();
    if (KSFirmwareVersion::isNewer(server, camera) && KSFirmwareVersion::isNewer(server, downloadedVersion)) {
        enterState(NeedsDownload);
        if (!canUpload_) startDownload();
    } else if (KSFirmwareVersion::isNewer(server, camera)) {
        if (KSFirmwareVersion::compare(server, downloadedVersion) != 0) {
            enterState(UpToDate);
        } else if (verified_ && *verified_ == downloaded->md5Code()) {
            enterState(canUpload_ ? Upload : ConnectCamera, 100);
        } else {
            // The image is checked before it counts as ready; a spoiled one is gone afterwards
            // and the choice runs again, offering the download.
            auto weak = weakSelf(this);
            verifyImage([weak](bool) {
                if (auto self = weak.lock()) self->setFirmInfo();
            });
        }
    } else {
        enterState(UpToDate);
    }
}

void KSSettingFirmwareDetailViewController::verifyImage(std::function<void(bool)> done) {
    if (verifying_) return;
    verifying_ = true;
    showWaiting(L("app_wait"));
    auto weak = weakSelf(this);
    KSFirmwareStore::verifyDownloadedImage([weak, done](const std::optional<KSFirmwareObject>& record) {
        auto self = weak.lock();
        if (!self) return;
        self->verifying_ = false;
        self->hideWaiting();
        self->verified_ = record ? std::optional<std::optional<std::string>>(record->md5Code()) : std::nullopt;
        done(record.has_value());
    });
}

void KSSettingFirmwareDetailViewController::showReleaseTexts() {
    const auto& r = *serverObject_;
    if (r.uploadTime()) {
        const std::string& t = *r.uploadTime();
        dateLabel_->setText(t.substr(0, t.find(' ')));
    } else {
        dateLabel_->setText("");
    }
    versionNumberLabel_->setText(versionLine(r.firmwareCode().value_or("")));
    memoText_->setText(r.firmwareMemo().value_or(""));
}

void KSSettingFirmwareDetailViewController::enterState(int status, double percent) {
    status_ = status;
    noNetwork_ = false;
    if (!serverObject_) serverObject_ = KSFirmwareStore::serverRecord();
    switch (status) {
        case NeedsDownload:
            showReleaseTexts();
            btnUpdate_->setTitle(L("setting_download_firmware"));
            styleButton(true);
            break;
        case Downloading: {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f%%", percent);
            labelPercentage_->setText(text);
            setProgress(percent);
            btnUpdate_->setTitle(L("setting_donwloadingd"));
            styleButton(false);
            break;
        }
        case ConnectCamera:
        case Upload:
            setProgress(100);
            showReleaseTexts();
            btnUpdate_->setTitle(L(status == Upload ? "camera_update_at_once" : "setting_connect_recorder"));
            styleButton(true);
            break;
        case UpToDate: {
            const auto& r = *serverObject_;
            std::string date = r.uploadTime().value_or("");
            dateLabel_->setText(date.substr(0, date.find(' ')));
            if (r.firmwareCode()) {
                versionNumberLabel_->setText(versionLine(*r.firmwareCode()));
                memoText_->setText(r.firmwareMemo().value_or(""));
            } else {
                versionNumberLabel_->setText(versionLine(KSFirmwareStore::cameraVersion().value_or("")));
                memoText_->setText(L("setting_current_version_new"));
            }
            setProgress(100);
            btnUpdate_->setTitle(L("setting_current_version_new"));
            styleButton(true);
            break;
        }
        case Failed:
            QuickNoteView::toastInView(view(), L("setting_download_failed"));
            btnUpdate_->setTitle(L("setting_download_failed"));
            styleButton(true);
            break;
        default:
            break;
    }
}

void KSSettingFirmwareDetailViewController::showNoNetwork() {
    noNetwork_ = true;
    versionNumberLabel_->setText(L("setting_no_network"));
    memoText_->setText(L("setting_connect_network"));
    btnUpdate_->setTitle(L("setting_refresh"));
    styleButton(true);
}

void KSSettingFirmwareDetailViewController::setProgress(double percent) {
    progressBar_->setAlpha(1);
    percentageBar_->setFrame(Rect(0, 0, percent * progressBar_->frame().width() / 100, 5));
}

void KSSettingFirmwareDetailViewController::styleButton(bool enabled) {
    btnUpdate_->setEnabled(enabled);
    btnUpdate_->layer().setBorderColor(enabled ? kNormal : kPale);
}

void KSSettingFirmwareDetailViewController::startDownload() {
    if (!networkReachable()) {
        showNoNetwork();
        QuickNoteView::toastInView(view(), L("setting_unable_connect_network"));
        return;
    }
    KSFirmwareBackgroundDownload::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    enterState(Downloading, 0);
}

void KSSettingFirmwareDetailViewController::actionTapped() {
    switch (status_) {
        case NeedsDownload:
        case Failed:
            startDownload();
            break;
        case ConnectCamera:
            if (auto* tabs = tabBarController()) tabs->setSelectedIndex(KSCarCameraTabBarController::TabCamera);
            if (auto* nav = navigationController()) nav->popToRootViewController(true);
            break;
        case Upload:
            if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<FirmwareUploadViewController>(), true);
            break;
        default:
            break;
    }
}

void KSSettingFirmwareDetailViewController::downloading(const platform::Notification& n) {
    double fraction = n.object.is_number() ? n.object.get<double>() : 0;
    enterState(Downloading, fraction * 100);
}

void KSSettingFirmwareDetailViewController::downloadFinished(const platform::Notification&) {
    // Checked against its digest as it finished.
    if (auto record = KSFirmwareStore::downloadedRecord()) verified_ = record->md5Code();
    setProgress(100);
    serverObject_.reset();
    setFirmInfo();
    enterState(canUpload_ ? Upload : ConnectCamera, 100);
}

void KSSettingFirmwareDetailViewController::errorDownload(const platform::Notification&) { enterState(Failed); }

void KSSettingFirmwareDetailViewController::clickBackButton(platform::Button&) {
    if (status_ != Downloading) {
        if (auto* nav = navigationController()) nav->popViewController(true);
        return;
    }
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("setting_downloading_firmware"), L("setting_cancel_download_task"),
        [weak] {
            KSFirmwareBackgroundDownload::singletonPattern().cancelDownloadFirmware();
            if (auto self = weak.lock())
                if (auto* nav = self->navigationController()) nav->popViewController(true);
        },
        L("app_confirm"), [](int) {}, {L("app_cancel")});
    alert->show();
}
