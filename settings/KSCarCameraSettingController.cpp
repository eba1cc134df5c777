/*
 * Builds the camera settings table and turns taps, switch flips and picker choices into camera
 * commands. A change travels in the row record: valueToSet holds the new option before the command
 * goes out, and is copied to currentvalue once an answer names the row's parm. That answer can
 * arrive through the command's own callback or through the shared command server's delegate call,
 * and both paths look the row up again in settingArray_, because a full read replaces the records.
 * Callbacks hold the controller weakly, so an answer that comes after the screen is gone changes
 * nothing in it. The waiting overlay goes up before a command and has to come down on success and
 * failure alike.
 */
#include "settings/KSCarCameraSettingController.h"

#include <cstdio>

#include "link/KSFirmwareVersion.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/DDNavigationBarLook.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSFirmwareObject.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/UserDefaults.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "settings/KSAdasTipsView.h"
#include "settings/KSCarCameraPickerView.h"
#include "settings/KSCarCameraSetting.h"
#include "settings/KSCarCameraSettingHeaderView.h"
#include "settings/KSCarCameraSettingTableViewCell.h"
#include "settings/KSGroupedUITableViewSection.h"
#include "settings/KSWiFiSettingViewController.h"

using namespace platform;
using nlohmann::json;

namespace {

using platform::L;

// Reads the flag kept in user defaults and sends nothing to the camera, so the answer is immediate
// but only as recent as the last write of that flag.
bool cardInserted() { return KSUserDefaultsUtils::boolValueWithKey(KSCarCameraCommand::kSDCardInsertedKey); }

// The argument order matters: the candidate version comes first and the camera's own version
// second.
bool isNewerThanCamera(const std::optional<std::string>& version) {
    return KSFirmwareVersion::isNewer(version, KSFirmwareVersion::cameraVersion());
}

// Switches that pause recording while the camera changes them.
bool pausesRecording(const std::string& code) {
    // Codes 2031 and 2002 are not listed because they depend on each other and take the mutex
    // command instead.
    for (const char* c : {"2008", "2040", "2007", "2050", "2051", "3041"})
        if (code == c) return true;
    return false;
}

}  // namespace

// Set at construction, so the flag is in place before any caller can push the screen.
KSCarCameraSettingController::KSCarCameraSettingController() { setHidesBottomBarWhenPushed(true); }

KSCarCameraSettingController::~KSCarCameraSettingController() {
    // The tips card is a subview of the key window, not of this screen's view, so it would stay up
    // after the screen has gone. The superview test skips a card that has already been taken down.
    if (adasTipView_ && adasTipView_->superview()) adasTipView_->miss();
}

// The hook makes a new controller at each call, so no table or pending change carries over from an
// earlier visit.
void KSCarCameraSettingController::installBaseScreenHook() {
    DDBaseScreenHooks::shared().makeCameraSettingScreen = [] { return std::make_shared<KSCarCameraSettingController>(); };
}

void KSCarCameraSettingController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    setTitle(L("setting_driving_recorder_setting"));
    baseSetDefaultNavLeftButtonIsBack();
    if (auto item = baseButtonItemLeft(); item && item->customView) item->customView->setAccessibilityIdentifier("settings.back");
    isNeedRefData_ = true;
    // A null answer reads as empty, so the table has its sections before the camera has replied.
    // The first full read then replaces them.
    settingArray_ = KSCarCameraSetting::getSettingsWithCameraInfo(nullptr);

    const double w = view().bounds().width();
    const double h = view().bounds().height() - 44 - Application::shared().statusBarFrame().height();
    settingGroupedTableView_ = std::make_shared<TableView>(Rect(0, 0, w, h), TableViewStyle::Grouped);
    settingGroupedTableView_->separatorColor = Color::white(240.0 / 255.0);
    settingGroupedTableView_->setAccessibilityIdentifier("settings.table");
    // Needs a controller that is already owned by a shared_ptr, which is why the delegates are
    // wired here and not in the constructor.
    auto self = std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    settingGroupedTableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    settingGroupedTableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    view().addSubview(settingGroupedTableView_);

    // Replaced by a new sheet at every selection of a picker row.
    pickerView_ = std::make_shared<KSCarCameraPickerView>(view().bounds(), nullptr);
    pickerView_->delegate = std::static_pointer_cast<KSCarCameraPickerViewDelegate>(self);
}

void KSCarCameraSettingController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    // The bar in the app's own colour: the tab's root gives it a picture of its own.
    if (auto* nav = navigationController()) {
        DDNavigationBarLook::apply(*nav);
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(DDNavigationBarLook::barColor(), {1, 1}));
    }
    // Repeated at each appearance, not done once at load: the server object is shared, and coming
    // back from a pushed screen has to make this controller its delegate again.
    KSHTTPCommandSever::shareHttpSever().setDelegate(
        std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this()));
}

void KSCarCameraSettingController::viewDidAppear(bool animated) {
    DDBaseViewController::viewDidAppear(animated);
    baseInteractivePopGestureRecognizerEnable(false);
    if (!isNeedRefData_) return;
    // Cleared before the request goes out, so returning from a pushed screen does not start a
    // second read. It stays cleared when the read fails.
    isNeedRefData_ = false;
    showHttpWaiting();
    getAllSettingAndRefUI();
}

// Replaces all sections at once. Rows fetched earlier stay alive through their shared pointers but
// no longer belong to the table, so changing them has no visible effect.
void KSCarCameraSettingController::setSettingArray(std::vector<std::shared_ptr<KSGroupedUITableViewSection>> sections) {
    settingArray_ = std::move(sections);
    reload();
}

void KSCarCameraSettingController::reload() {
    // The table view is made in viewDidLoad, so a call before that only leaves the new sections in
    // place for it to read later.
    if (settingGroupedTableView_) settingGroupedTableView_->reloadData();
}

// ---- table

int KSCarCameraSettingController::numberOfSections(TableView&) { return static_cast<int>(settingArray_.size()); }

int KSCarCameraSettingController::numberOfRows(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(settingArray_.size())) return 0;
    const auto& s = settingArray_[static_cast<std::size_t>(section)];
    // A collapsed section reports no rows but still counts as a section, so its header, and with
    // it the switch that expands it again, stays on screen.
    return s->isExpand ? static_cast<int>(s->getRecordNum()) : 0;
}

std::shared_ptr<TableViewCell> KSCarCameraSettingController::cellForRow(TableView& table, IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<KSCarCameraSettingTableViewCell>(table.dequeueReusableCell(kCellIdentifier));
    if (!cell) {
        cell = std::make_shared<KSCarCameraSettingTableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
        // Only a new cell needs the delegate, since a reused one still has it from its creation.
        // The record, in contrast, is set every time, because a reused cell carries another row's.
        cell->delegate = std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    }
    // at() throws for an index outside the table, so this relies on the counts given by
    // numberOfSections and numberOfRows. Any change to settingArray_ has to be followed by a
    // reload.
    const auto& section = settingArray_.at(static_cast<std::size_t>(indexPath.section));
    cell->setCarCamearSetting(section->records.at(static_cast<std::size_t>(indexPath.row)));
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    return cell;
}

std::shared_ptr<View> KSCarCameraSettingController::viewForHeader(TableView& table, int section) {
    // The position is passed as the header's type only as a starting value; setSettingSection
    // overwrites it with the section's own settingType.
    auto header = std::make_shared<KSCarCameraSettingHeaderView>(Rect(0, 0, table.bounds().width(), 40), section);
    header->delegate = std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    if (section >= 0 && section < static_cast<int>(settingArray_.size()))
        header->setSettingSection(settingArray_[static_cast<std::size_t>(section)]);
    return header;
}

std::shared_ptr<View> KSCarCameraSettingController::viewForFooter(TableView&, int section) {
    // Only the second section has a note below it; the others get no footer view, though
    // heightForFooter still reserves 20 points for each.
    if (section != 1) return nullptr;
    // The inset grows with the screen: 20 points at a width of 414, about 18.1 at 375.
    const double sw = Screen::bounds().width, inset = sw * 20 / 414;
    auto footer = std::make_shared<View>(Rect(0, 0, sw, 20));
    footer->setBackgroundColor(Color::clearColor());
    auto label = std::make_shared<Label>(Rect(inset, 0, sw - 2 * inset, 20));
    label->setTextAlignment(TextAlignment::Left);
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color::lightGrayColor());
    label->setText(L("setting_adas_function_in_high_speed_road"));
    footer->addSubview(label);
    return footer;
}

void KSCarCameraSettingController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(settingArray_.size())) return;
    const auto& records = settingArray_[static_cast<std::size_t>(indexPath.section)]->records;
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(records.size())) return;
    // Copies the shared pointer, so the row outlives a table rebuild while a sheet or an alert
    // still refers to it.
    auto row = records[static_cast<std::size_t>(indexPath.row)];
    const std::string parm = row->parm.value_or("");
    auto self = std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    switch (row->settingType) {
        case KSCarCameraSetting::Picker: {
            Window* window = Application::shared().keyWindow();
            if (!window) return;
            // The sheet covers the whole screen and goes on the window, so without a key window
            // nothing is opened. A new sheet per selection binds it to this row's record.
            pickerView_ = std::make_shared<KSCarCameraPickerView>(Rect(0, 0, Screen::bounds().width, Screen::bounds().height), row);
            pickerView_->delegate = std::static_pointer_cast<KSCarCameraPickerViewDelegate>(self);
            auto at = row->indexOfCurrentValue();
            // A current value that is not among the options gives kNotFound, so it is not mistaken
            // for the first option, index 0.
            pickerView_->setIndex(at ? static_cast<std::int64_t>(*at) : KSCarCameraPickerView::kNotFound);
            window->addSubview(pickerView_);
            pickerView_->showPicker();
            break;
        }
        case KSCarCameraSetting::Navigate:
            if (parm == "3012") {
                selectFirmwareRow();
            } else if (parm == "3003") {
                if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<KSWiFiSettingViewController>(), true);
            }
            break;
        case KSCarCameraSetting::Action:
            confirmAction(row);
            break;
        case KSCarCameraSetting::DateTime: {
            // The alert and both command callbacks can outlive the screen, so they hold it weakly.
            // The notes are shown even when the screen has gone, as they do not need it; only the
            // overlay does.
            std::weak_ptr<KSCarCameraSettingController> weak = self;
            DDAlertView::alertViewWithTitle(
                L("setting_time_and_date"), L("setting_synchronous_phone_time"), nullptr, L("app_cancel"),
                [weak](int) {
                    auto me = weak.lock();
                    if (!me) return;
                    me->showHttpWaiting();
                    KSCarCameraCommand::commandDateTime(
                        std::nullopt,
                        [weak](const json&) {
                            if (auto s = weak.lock()) s->hideWaiting();
                            QuickNoteView::toasWithText(L("setting_synchronous_time_success"));
                        },
                        [weak](const Error&) {
                            QuickNoteView::toasWithText(L("setting_synchronous_time_failed_retry"));
                            if (auto s = weak.lock()) s->hideWaiting();
                        });
                },
                {L("app_confirm")})
                ->show();
            break;
        }
        // Switch and Display rows end here, as a tap on the row does nothing for them. A switch
        // reports its flip through onSwithChange.
        default:
            break;
    }
}

// Decides in order: no card ends with a note, and any network, Wi-Fi or mobile, opens the detail
// screen at once. Without a network, firmware saved on the phone opens it only when newer than the
// camera's version. Failing that, the last known server record picks the note: a newer version
// there suggests turning on mobile data, otherwise the note just says that there is no connection.
void KSCarCameraSettingController::selectFirmwareRow() {
    auto push = [this] {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<KSSettingFirmwareDetailViewController>(true), true);
    };
    if (!cardInserted()) {
        QuickNoteView::toasWithText(L("app_check_sd_card"));
        return;
    }
    const auto status = NetworkStatusMonitor::shared().status();
    if (status == NetworkStatus::ViaWiFi || status == NetworkStatus::ViaWWAN) {
        push();
        return;
    }
    // The serial number may give no file name, and then there is no key to look up. That case is
    // treated like a missing saved record and falls through to the server record.
    auto key = KSFirmWareUtil::getFileNameFromSerialNumber();
    auto saved = key ? KSFirmwareObject::fromUserDefaults(*key) : std::nullopt;
    if (saved && saved->save()) {
        if (isNewerThanCamera(saved->firmwareCode())) push();
        else QuickNoteView::toasWithText(L("setting_unable_connect_network"));
        return;
    }
    auto server = KSFirmwareObject::fromUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
    QuickNoteView::toasWithText(server && isNewerThanCamera(server->firmwareCode()) ? L("setting_open_3G_4G_network")
                                                                                     : L("setting_unable_connect_network"));
}

void KSCarCameraSettingController::confirmAction(const std::shared_ptr<KSCarCameraSetting>& row) {
    const std::string parm = row->parm.value_or("");
    std::weak_ptr<KSCarCameraSettingController> weak =
        std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    auto confirmed = [weak, parm](int) {
        auto self = weak.lock();
        if (!self) return;
        if (parm == "3010") {
            // Checked after the confirmation and not before the alert, because the card may be
            // taken out while the alert is open.
            if (!cardInserted()) {
                QuickNoteView::toasWithText(L("setting_check_sd_card"));
                return;
            }
            self->showHttpWaiting();
            KSCarCameraCommand::commandFormatSDCard(
                "1",
                [weak](const json&) {
                    if (auto s = weak.lock()) s->hideWaiting();
                },
                [weak](const Error&) {
                    if (auto s = weak.lock()) s->setSettingFaild();
                });
        } else if (parm == "3011") {
            self->showHttpWaiting();
            KSCarCameraCommand::commandResetFactorySuccess(
                [weak](const json&) {
                    auto s = weak.lock();
                    if (!s) return;
                    // Until the rebooting camera drops its event connection, unless the drop
                    // came first: then nothing would take the overlay away again.
                    s->hideWaiting();
                    if (KSHTTPCommandSever::shareHttpSever().isConnect()) s->showWaiting(L("setting_recorder_restart"));
                },
                [weak](const Error&) {
                    auto s = weak.lock();
                    if (!s) return;
                    s->hideWaiting();
                    s->setSettingFaild();
                });
        }
    };
    // Only the factory reset warns of a restart; any other action gets the general message that it
    // cannot be undone.
    const std::string message =
        parm == "3011" ? L("setting_recovery_factory_will_resart") : L("setting_operation_not_reverible");
    DDAlertView::alertViewWithTitle(row->settingName.value_or(""), message, nullptr, L("app_cancel"), confirmed,
                                    {L("app_confirm")})
        ->show();
}

void KSCarCameraSettingController::baseConnectCameraFailed() { hideWaiting(); }

// ---- changes

std::shared_ptr<KSCarCameraSetting> KSCarCameraSettingController::rowWithParm(const std::string& parm) const {
    // Returns the first match in table order. The result is a record of the current table, so look
    // it up when the answer arrives and do not keep it across a read of all settings. A code
    // without a row gives null, which callers must test.
    for (const auto& section : settingArray_)
        for (const auto& row : section->records)
            if (row->parm == parm) return row;
    return nullptr;
}

// Picks one of three ways to send: the codes in pausesRecording, driver assistance (2031) with its
// tie to the resolution, and a plain send for the rest. The value sent comes from the switch
// itself, "1" or "0", while the table later takes its text from valueToSet, so the two must agree
// before this is called.
void KSCarCameraSettingController::onSwithChange(KSCarCameraSettingTableViewCell& cell,
                                                 const std::shared_ptr<KSCarCameraSetting>& setting) {
    const std::string code = setting->parm.value_or("");
    const bool on = cell.switchButton().isOn();
    const std::string value = on ? "1" : "0";
    std::weak_ptr<KSCarCameraSettingController> weak =
        std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    auto failed = [weak](const Error&) {
        if (auto s = weak.lock()) {
            s->setSettingFaild();
            s->reload();  // the switch shows the confirmed value again
        }
    };
    showHttpWaiting();
    if (pausesRecording(code)) {
        KSCarCameraCommand::commandOtherSendWithCustom(
            code, value,
            settingShown(),
            failed);
        return;
    }
    if (code == "2031") {
        // Driver assistance only runs with the first resolution: switching it on turns that back.
        auto resolution = rowWithParm("2002");
        const auto at = resolution ? resolution->indexOfCurrentValue() : std::nullopt;
        // A resolution row whose current value is not among its options also counts as not first,
        // since an empty position differs from 0. With position 2 and valueToSet "on", mutex is
        // true; with position 0, or when switching off, it is false.
        const bool mutex = resolution && at != std::optional<std::size_t>(0) && setting->valueToSet == "on";
        KSCarCameraCommand::commandMutexSettingWithCustom(
            code, value, mutex,
            [weak, mutex, on](const json& answer) {
                auto s = weak.lock();
                if (!s) return;
                // The card appears only after the camera has accepted switching on, and only while
                // the stored reminder flag is unset. Keeping it in adasTipView_ lets the
                // destructor take it down.
                if (!UserDefaults::standard().boolValue(KSAdasTipsView::kRemindOrNotKey) && on) {
                    if (Window* window = Application::shared().keyWindow()) {
                        auto card = std::make_shared<KSAdasTipsView>();
                        card->controller = s;
                        card->setFrame(window->bounds());
                        window->addSubview(card);
                        s->adasTipView_ = card;
                    }
                }
                s->setSettingDisplayWithResult(answer);
                // With mutex the resolution has changed too, and this answer updates a single row,
                // so everything is read again. The overlay then stays up until that read ends; the
                // other branch has no later step to remove it.
                if (mutex) {
                    s->getAllSettingAndRefUI();
                    QuickNoteView::toasWithText(L("setting_adas_adjust_image_quality"));
                } else {
                    s->hideWaiting();
                }
            },
            [weak, mutex, failed](const Error& e) {
                // Runs first because it takes the overlay down and reloads from the old values;
                // the new read then brings in what the camera really holds.
                failed(e);
                // The chain may have stopped after turning the resolution back.
                if (auto s = weak.lock(); s && mutex) s->getAllSettingAndRefUI();
            });
        return;
    }
    KSCarCameraCommand::commandSendWithCustom(
        code, value,
        settingShown(),
        failed);
}

void KSCarCameraSettingController::showPickerView(KSCarCameraPickerView&, const std::shared_ptr<KSCarCameraSetting>& setting) {
    showHttpWaiting();
    const std::string code = setting->parm.value_or("");
    // The camera is sent the option's index, not its text: with options a, b, c and valueToSet c,
    // the value is "2". If valueToSet is empty or not among the options, position stays 0, and
    // among equal texts the last one wins.
    std::size_t position = 0;
    if (setting->values && setting->valueToSet)
        for (std::size_t i = 0; i < setting->values->size(); ++i)
            if ((*setting->values)[i] == *setting->valueToSet) position = i;
    const std::string value = std::to_string(position);
    std::weak_ptr<KSCarCameraSettingController> weak =
        std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    if (code == "2002") {
        auto adas = rowWithParm("2031");
        // The counterpart of the check in onSwithChange: position 1 with driver assistance "on"
        // gives true, while position 0 gives false because the two can run together. It reads
        // currentvalue, the confirmed state, and not a pending one.
        const bool mutex = position != 0 && adas && adas->currentvalue == "on";
        KSCarCameraCommand::commandMutexSettingWithCustom(
            code, value, mutex,
            [weak, mutex](const json& answer) {
                auto s = weak.lock();
                if (!s) return;
                s->setSettingDisplayWithResult(answer);
                if (mutex) {
                    s->getAllSettingAndRefUI();
                    QuickNoteView::toasWithText(L("setting_smooth_shut_down_adas"));
                } else {
                    s->hideWaiting();
                }
            },
            [weak, mutex](const Error&) {
                auto s = weak.lock();
                if (!s) return;
                s->setSettingFaild();
                // The chain may have stopped after turning driver assistance off.
                if (mutex) s->getAllSettingAndRefUI();
            });
        return;
    }
    KSCarCameraCommand::commandSendWithCustom(
        code, value,
        settingShown(),
        [weak](const Error&) {
            // No reload is needed here, unlike after a failed switch: currentvalue has not been
            // touched, and no control in the table has moved.
            if (auto s = weak.lock()) s->setSettingFaild();
        });
}

void KSCarCameraSettingController::setSettingFaild() {
    hideWaiting();
    QuickNoteView::toasWithText(L("setting_setting_failed"));
}

// Does not put up the overlay itself; callers that want one show it first. Success swaps in a
// whole new table, dropping pending values in the old records. A failure keeps the old table and
// shows a note.
void KSCarCameraSettingController::getAllSettingAndRefUI() {
    std::weak_ptr<KSCarCameraSettingController> weak =
        std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    KSCarCameraCommand::commandGetAllSettingSuccess(
        [weak](const json& answer) {
            auto s = weak.lock();
            if (!s) return;
            s->hideWaiting();
            s->setSettingArray(KSCarCameraSetting::getSettingsWithCameraInfo(answer));
        },
        [weak](const Error&) {
            auto s = weak.lock();
            if (!s) return;
            s->hideWaiting();
            QuickNoteView::toasWithText(L("setting_recorder_failed_check_network"));
        });
}

// The value is the state before the flip, hence the negation: an expanded section reports true and
// becomes collapsed. The header's type is used as an index into settingArray_, so a section with a
// switch must have a settingType equal to its position.
void KSCarCameraSettingController::headerViewSwitchButtonValueChanged(bool value, std::int64_t headerViewType) {
    if (headerViewType < 0 || headerViewType >= static_cast<std::int64_t>(settingArray_.size())) return;
    settingArray_[static_cast<std::size_t>(headerViewType)]->isExpand = !value;
    reload();
}

void KSCarCameraSettingController::httpRequestSuccessed(KSHTTPCommandSever& server, const json& result) {
    // Comes before the checks, so the overlay goes even for answers that do not touch the table.
    hideWaiting();
    // The 3014 answer holds the whole table and is handled by getAllSettingAndRefUI. Otherwise
    // only an object with exactly one member is used, whose key is the code: {"2002": ...}
    // confirms the row with parm 2002.
    if (server.command() == "3014" || !result.is_object() || result.size() != 1) return;
    if (auto row = rowWithParm(result.begin().key())) {
        row->currentvalue = row->valueToSet;
        reload();
    }
}

std::function<void(const json&)> KSCarCameraSettingController::settingShown() {
    std::weak_ptr<KSCarCameraSettingController> weak =
        std::static_pointer_cast<KSCarCameraSettingController>(shared_from_this());
    // The callback runs after this method has returned, so it captures the weak pointer and not
    // this.
    return [weak](const json& answer) {
        if (auto s = weak.lock()) {
            s->hideWaiting();
            s->setSettingDisplayWithResult(answer);
        }
    };
}

// The answer supplies only the code, in "Cmd"; the new text comes from the row's valueToSet. An
// answer that is no object, or has no string "Cmd", leaves the table as it was.
void KSCarCameraSettingController::setSettingDisplayWithResult(const json& result) {
    if (!result.is_object()) return;
    auto cmd = result.find("Cmd");
    if (cmd == result.end() || !cmd->is_string()) return;
    if (auto row = rowWithParm(cmd->get<std::string>())) {
        row->currentvalue = row->valueToSet;
        reload();
    }
}
