/*
 * Loads the camera's Wi-Fi name and passphrase into two text fields and sends back what the user
 * changed. viewDidLoad builds the controls and keeps the values read from the camera as the
 * baseline that later decides which commands go out. A submit passes a change check, a validity
 * check and a confirmation. The commands then run one after another, each started from the success
 * callback of the one before. The camera and alert callbacks hold the screen weakly, so an answer
 * that arrives after it has gone does nothing.
 */
#include "settings/KSWiFiSettingViewController.h"

#include <algorithm>

#include "app/KSCarCameraTabBarController.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/DDNavigationBarLook.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"

using namespace platform;
using nlohmann::json;

namespace {

using platform::L;

// Fills the text's "%ld" / "%d" / "%@" conversions in order.
std::string formatted(std::string text, const std::vector<std::string>& arguments) {
    // The search resumes behind the argument just inserted, so a percent sign inside an argument
    // is not taken for a conversion. With "%ld-%ld" and {"1", "20"}, the first pass gives "1-%ld"
    // and from = 1; the second finds the conversion at 2 and gives "1-20".
    std::size_t from = 0;
    for (const auto& argument : arguments) {
        std::size_t best = std::string::npos, length = 0;
        for (const char* conversion : {"%ld", "%d", "%@"}) {
            auto at = text.find(conversion, from);
            // npos is the largest size_t, so a conversion that is absent loses to one that is
            // present, and the earliest in the text wins whatever the order of this list.
            if (at < best) best = at, length = std::char_traits<char>::length(conversion);
        }
        // Surplus arguments are dropped here; surplus conversions stay in the text as they are.
        if (best == std::string::npos) break;
        text.replace(best, length, argument);
        from = best + argument.size();
    }
    return text;
}

// Letters of any script, digits and underscore, between the bounds (ICU, counted in UTF-16 units).
bool matchesWiFiText(const std::string& text, int low, int high) {
    const std::string pattern = "^[\\w\\d_]{" + std::to_string(low) + "," + std::to_string(high) + "}$";
    // A match that yields no value at all counts as a refusal.
    return Regex::matchesWhole(pattern, text).value_or(false);
}

// A passphrase the phone can type again to join the camera: WPA2 takes printable ASCII only, so
// letters of other scripts, full-width digits and invisible joiners are refused here although
// the name may hold them.
bool matchesWiFiPassphrase(const std::string& text, int low, int high) {
    const std::string pattern = "^[A-Za-z0-9_]{" + std::to_string(low) + "," + std::to_string(high) + "}$";
    return Regex::matchesWhole(pattern, text).value_or(false);
}

// These figures are separate from the bounds checkWiFiInfo passes to the matchers (1 to 20 and 8
// to 20). Change both together, or the toast names a range that is not the one enforced.
std::string nameMessage() { return formatted(L("setting_wifi_name_only_number_letter"), {"1", "20"}); }
std::string passwordMessage() { return formatted(L("setting_wifi_password_only_number_letter"), {"8", "20"}); }

}  // namespace

// The flag has to stand before the push that reads it, so it is set at construction and not in
// viewDidLoad.
KSWiFiSettingViewController::KSWiFiSettingViewController() { setHidesBottomBarWhenPushed(true); }

// The keyboard observer captures a plain this, so it must be gone before the object is; otherwise
// a later keyboard notification would call into a dead screen.
KSWiFiSettingViewController::~KSWiFiSettingViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void KSWiFiSettingViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    baseSetDefaultNavLeftButtonIsBack();
    baseInteractivePopGestureRecognizerEnable(true);
    setTitle(L("setting_wifi_title"));

    // shared_from_this needs a shared_ptr that already owns the screen, so this wiring cannot move
    // into the constructor.
    auto self = std::static_pointer_cast<KSWiFiSettingViewController>(shared_from_this());
    tableView_ = std::make_shared<TableView>(view().bounds(), TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    tableView_->setBackgroundColor(Color::white(250.0 / 255.0));
    tableView_->separatorStyle = TableViewSeparatorStyle::None;

    auto field = [&](const char* placeholder, const char* id) {
        auto f = std::make_shared<TextField>();
        f->setPlaceholder(L(placeholder));
        f->textAlignment = TextAlignment::Left;
        f->delegate = std::static_pointer_cast<TextFieldDelegate>(self);
        f->setAccessibilityIdentifier(id);
        return f;
    };
    // The fields, buttons and alert label belong to the screen, not to the cells. They must exist
    // before the table gets its data source below, because cellForRow and viewForFooter only
    // position them and add them to a parent view.
    textFieldSSID_ = field("setting_input_wifi_name", "wifi.ssid");
    textFieldPassword_ = field("setting_input_wifi_password", "wifi.password");
    textFieldPassword_->secureTextEntry = true;
    eyeButton_ = std::make_shared<Button>(ButtonType::Custom);
    eyeButton_->setImage(Picture::named("icon_biyan"));
    eyeButton_->setAccessibilityIdentifier("wifi.eye");
    eyeButton_->addAction(TouchUpInside, [this](Control& c) { clickEyeButton(static_cast<Button&>(c)); }, this);
    alertLabel_ = std::make_shared<Label>();
    alertLabel_->setFont(Font::systemFont(12));
    alertLabel_->setTextColor(Color::redColor());
    submitButton_ = std::make_shared<Button>(ButtonType::Custom);
    submitButton_->setBackgroundImage(Picture::named("btn_bg_nor"));
    submitButton_->setBackgroundImage(Picture::named("btn_bg_pre"), StateHighlighted);
    submitButton_->setTitle(L("setting_sure_change"));
    submitButton_->setAccessibilityIdentifier("wifi.submit");
    submitButton_->addAction(TouchUpInside, [this](Control& c) { clickSubmitButton(static_cast<Button&>(c)); }, this);

    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    view().addSubview(tableView_);

    showHttpWaiting();
    std::weak_ptr<KSWiFiSettingViewController> weak = self;
    // The waiting display started above ends in either callback. A failed read also leaves the
    // screen, since without the camera's values there is no baseline to compare an edit with.
    KSCarCameraCommand::commandGetSettingSuccess(
        [weak](const json& answer) {
            auto s = weak.lock();
            if (!s) return;
            // A key that is missing or does not hold a string reads as empty text, so an
            // incomplete answer leaves that field blank instead of throwing.
            auto text = [&](const char* key) {
                auto it = answer.find(key);
                return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            // ssid_ and password_ keep what the camera reported, while the fields hold what the
            // user types. checkChanged and changeSSIDAndPassword compare the two.
            s->ssid_ = text("SSID");
            s->textFieldSSID_->setText(s->ssid_);
            s->password_ = text("PASSPHRASE");
            s->textFieldPassword_->setText(s->password_);
            s->textFieldSSID_->setNeedsDisplay();
            s->textFieldPassword_->setNeedsDisplay();
            s->hideWaiting();
        },
        [weak](const Error&) {
            auto s = weak.lock();
            if (!s) return;
            s->hideWaiting();
            QuickNoteView::toasWithText(L("setting_get_wifi_message_failed"));
            if (auto* nav = s->navigationController()) nav->popViewController(true);
        });

    NotificationCenter::defaultCenter().addObserver(this, Keyboard::DidHideNotification,
                                                    [this](const Notification& n) { keyboardDidHide(n); });
}

void KSWiFiSettingViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    // The bar in the app's own colour, whichever tab's root pushed this screen.
    if (auto* nav = navigationController()) {
        DDNavigationBarLook::apply(*nav);
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(DDNavigationBarLook::barColor(), {1, 1}));
    }
    // Done on each appearance, so the server's delegate is this screen again even if another one
    // took the role while it was covered.
    KSHTTPCommandSever::shareHttpSever().setDelegate(
        std::static_pointer_cast<KSWiFiSettingViewController>(shared_from_this()));
}

std::shared_ptr<TableViewCell> KSWiFiSettingViewController::cellForRow(TableView& table, IndexPath indexPath) {
    // Each row has its own identifier, such as "cellSection1_row0" for the passphrase. A dequeued
    // cell therefore already contains the right label and field and is returned untouched; a
    // shared identifier could put the name's cell in the passphrase's place.
    const std::string id = "cellSection" + std::to_string(indexPath.section) + "_row" + std::to_string(indexPath.row);
    auto cell = table.dequeueReusableCell(id);
    if (cell) return cell;
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
    cell->setBackgroundColor(Color::clearColor());
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->showsSeparator = false;

    const double width = table.bounds().width() - 40;
    auto box = std::make_shared<View>(Rect(20, 0, width, 50));
    box->setBackgroundColor(Color::white(250.0 / 255.0));
    box->layer().setCornerRadius(5);
    box->layer().setBorderWidth(1);
    box->layer().setBorderColor(Color::white(220.0 / 255.0));
    cell->contentView().addSubview(box);

    // Both rows' labels are as wide as the wider of the two titles, so the fields line up.
    double w = 0;
    for (const char* key : {"setting_wifi_name", "setting_wifi_password"}) {
        Label probe;
        probe.setText(L(key));
        w = std::max(w, probe.sizeThatFits({1e6, 1e6}).width);
    }
    auto label = std::make_shared<Label>(Rect(0, 0, w + 10, 50));
    label->setTextColor(Color::grayColor());
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(2);
    label->setText(L(indexPath.section == 0 ? "setting_wifi_name" : "setting_wifi_password"));
    box->addSubview(label);
    auto divider = std::make_shared<View>(Rect(w + 10, 5, 1, 40));
    divider->setBackgroundColor(Color::white(220.0 / 255.0));
    box->addSubview(divider);

    // With a table 320 wide, width is 280. If the wider title takes 60, x is 76 and the field gets
    // 280 - 5 - 76 = 199. An eye picture 20 wide reduces that to 174 and stands at 255, ending 5
    // short of the box's edge.
    const double x = w + 10 + 1 + 5;
    double fieldWidth = width - 5 - x;
    auto& field = indexPath.section == 0 ? textFieldSSID_ : textFieldPassword_;
    if (indexPath.section == 1) {
        // Without a picture the eye button still gets a width of 20, so it can be tapped.
        const Size eye = eyeButton_->imageForState(StateNormal) ? eyeButton_->imageForState(StateNormal)->size() : Size{20, 20};
        fieldWidth -= eye.width + 5;
        eyeButton_->setFrame(Rect(x + fieldWidth + 5, 0, eye.width, 50));
        box->addSubview(eyeButton_);
    }
    field->setFrame(Rect(x, 0, fieldWidth, 50));
    box->addSubview(field);
    return cell;
}

// Only the passphrase section has a footer view. Its height of 200 matches heightForFooter, and
// the submit button at 50 to 100 lies within it.
std::shared_ptr<View> KSWiFiSettingViewController::viewForFooter(TableView& table, int section) {
    if (section != 1) return nullptr;
    const double width = table.bounds().width();
    auto footer = std::make_shared<View>(Rect(0, 0, width, 200));
    alertLabel_->setFrame(Rect(20, 10, width - 40, 20));
    footer->addSubview(alertLabel_);
    submitButton_->setFrame(Rect(20, 50, width - 40, 50));
    footer->addSubview(submitButton_);
    return footer;
}

void KSWiFiSettingViewController::clickEyeButton(Button&) {
    textFieldPassword_->secureTextEntry = !textFieldPassword_->secureTextEntry;
    // Setting the text again makes the field draw it in the new way.
    const std::string text = textFieldPassword_->text();
    // The text was copied before this clear; holding a reference instead could leave nothing to
    // put back.
    textFieldPassword_->setText("");
    textFieldPassword_->setText(text);
    textFieldPassword_->setNeedsDisplay();
    eyeButton_->setImage(Picture::named(textFieldPassword_->secureTextEntry ? "icon_biyan" : "icon_zhengyan"));
}

bool KSWiFiSettingViewController::shouldChangeCharacters(TextField& field, std::size_t, std::size_t,
                                                         const std::string& replacement) {
    alertLabel_->setText("");
    // An empty replacement is a deletion. It passes before the length test, so a full field can
    // still be shortened.
    if (replacement.empty()) return true;
    // The length is that of the text before the edit, in UTF-16 units: at 19 more may be typed, at
    // 20 nothing is added. checkWiFiInfo tests the upper bound again on submit.
    if (&field == textFieldSSID_.get() || &field == textFieldPassword_.get())
        return Unicode::utf16Length(field.text()) < static_cast<std::size_t>(kMaxLength);
    return true;
}

bool KSWiFiSettingViewController::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}

// Returns true as soon as one field differs from the camera's value. changeSSIDAndPassword relies
// on this: an unchanged name then means that the passphrase is the one to send.
bool KSWiFiSettingViewController::checkChanged() {
    if (textFieldSSID_->text() == ssid_ && textFieldPassword_->text() == password_) {
        QuickNoteView::toasWithText(L("setting_no_change"));
        return false;
    }
    return true;
}

// The name is judged first and one message is shown at a time. The name "cam_1" with the
// passphrase "1234567" passes the first test and fails the second, because seven characters are
// below the minimum of 8.
bool KSWiFiSettingViewController::checkWiFiInfo() {
    const std::string& name = textFieldSSID_->text();
    const std::string& pass = textFieldPassword_->text();
    std::optional<std::string> message;
    if (name.empty() || !matchesWiFiText(name, 1, 20)) message = nameMessage();
    else if (!matchesWiFiPassphrase(pass, 8, 20)) message = passwordMessage();
    if (!message) return true;
    QuickNoteView::toasWithText(*message);
    return false;
}

void KSWiFiSettingViewController::clickSubmitButton(Button&) {
    textFieldSSID_->resignFirstResponder();
    textFieldPassword_->resignFirstResponder();
    // The change check comes first and ends the submit by itself, so an untouched form gets the
    // "no change" toast and not a complaint about its contents.
    if (!checkChanged() || !checkWiFiInfo()) return;
    if (textFieldSSID_->isFirstResponder() || textFieldPassword_->isFirstResponder()) {
        // The confirmation waits until the keyboard is gone.
        hide_ = true;
        textFieldSSID_->resignFirstResponder();
        textFieldPassword_->resignFirstResponder();
        return;
    }
    changeSSIDAndPassword();
}

void KSWiFiSettingViewController::keyboardDidHide(const Notification&) {
    // The notification arrives for each hiding of the keyboard, and only one that a submit is
    // waiting for may go on. The flag is cleared before the confirmation opens, so one submit
    // leads to one confirmation.
    if (!hide_) return;
    hide_ = false;
    changeSSIDAndPassword();
}

void KSWiFiSettingViewController::changeSSIDAndPassword() {
    std::weak_ptr<KSWiFiSettingViewController> weak =
        std::static_pointer_cast<KSWiFiSettingViewController>(shared_from_this());
    DDAlertView::alertViewWithTitle(
        L("setting_sure_change_wifi_message"), L("setting_wifi_change_restart"), nullptr, L("app_cancel"),
        [weak](int) {
            auto s = weak.lock();
            if (!s) return;
            // Both flags start afresh for each confirmed attempt, so a success left from an
            // earlier one cannot count towards this one.
            s->isSetSSIDSucceed_ = false;
            s->isSetPasswordSucceed_ = false;
            s->showHttpWaiting();
            const std::string name = s->textFieldSSID_->text();
            const bool nameChanged = name != s->ssid_;
            const bool passwordChanged = s->textFieldPassword_->text() != s->password_;
            // No name command is needed here; the false tells changePassword that it stands alone,
            // which selects its closing alert.
            if (!nameChanged) {
                s->changePassword(false);
                return;
            }
            // The passphrase waits for the camera to accept the name. If the name is refused, the
            // passphrase is not sent and both old values stay in force.
            KSCarCameraCommand::commandSetCameraSSIDWithStr(
                name,
                [weak, name, passwordChanged](const json&) {
                    auto me = weak.lock();
                    if (!me) return;
                    me->saveSSIDValueWithString(name);
                    // This must be set before changePassword, whose success callback tests it
                    // before showing the closing alert.
                    me->isSetSSIDSucceed_ = true;
                    // The waiting display stays up across both commands; changePassword's
                    // callbacks take it down.
                    if (passwordChanged) {
                        me->changePassword(true);
                        return;
                    }
                    me->hideWaiting();
                    me->applyAndAlert(L("setting_wifi_change_success_reconnect"), "");
                },
                [weak](const Error&) {
                    auto me = weak.lock();
                    if (!me) return;
                    me->hideWaiting();
                    QuickNoteView::toasWithText(L("setting_change_wifi_name_failed"));
                });
        },
        {L("app_confirm")})
        ->show();
}

// Sends the passphrase as it stands in the field. afterName says whether a name change was
// accepted just before, and so which closing alert follows.
void KSWiFiSettingViewController::changePassword(bool afterName) {
    std::weak_ptr<KSWiFiSettingViewController> weak =
        std::static_pointer_cast<KSWiFiSettingViewController>(shared_from_this());
    KSCarCameraCommand::commandSetCameraPasswordWithStr(
        textFieldPassword_->text(),
        [weak, afterName](const json&) {
            auto s = weak.lock();
            if (!s) return;
            s->hideWaiting();
            s->isSetPasswordSucceed_ = true;
            s->markPasswordChanged();
            if (!afterName) {
                // The name did not change on this path, so ssid_ is still the camera's name and
                // can be put into the message.
                s->applyAndAlert(L("setting_wifi_change_reconnect"),
                                 formatted(L("setting_unbale_connect_wifi_retry"), {s->ssid_}));
            } else if (s->isSetSSIDSucceed_) {
                s->applyAndAlert(L("setting_wifi_change_success_reconnect"), "");
            }
        },
        [weak](const Error&) {
            // The new name stays: the camera already has it.
            auto s = weak.lock();
            if (!s) return;
            s->hideWaiting();
            QuickNoteView::toasWithText(L("setting_change_wifi_password_failed"));
        });
}

void KSWiFiSettingViewController::markPasswordChanged() {
    auto& config = DDUserData::sharedAPPConfig();
    // The flag is written once. Later passphrase changes find it set and skip the save.
    if (config.isChangeWifiPassword()) return;
    config.setIsChangeWifiPassword(true);
    config.savedata();
}

// 3018 (its outcome is not awaited: the camera restarts its access point), then the alert
// that sends the user to the live view.
void KSWiFiSettingViewController::applyAndAlert(const std::string& title, const std::string& message) {
    KSCarCameraCommand::commandReconnectWifiSuccess(nullptr, nullptr);
    std::weak_ptr<KSWiFiSettingViewController> weak =
        std::static_pointer_cast<KSWiFiSettingViewController>(shared_from_this());
    // The alert has a single button, and its action moves to the live view. The reconnect command
    // has already been issued by the time the user reads it.
    DDAlertView::alertViewWithTitle(
        title, message,
        [weak] {
            if (auto s = weak.lock()) s->setWiFiSuccessToConnectUI();
        },
        L("app_confirm"), nullptr, {})
        ->show();
}

// changeSSIDAndPassword calls this from the name's success callback, so a refused name does not
// overwrite the stored one.
void KSWiFiSettingViewController::saveSSIDValueWithString(const std::string& s) {
    KSUserDefaultsUtils::saveValue(s, KSCarCameraWiFiUtil::kLastMatchedSSIDKey);
}

void KSWiFiSettingViewController::setWiFiSuccessToConnectUI() {
    // Popping can release the last other owner of this screen; keep holds it alive until the
    // method returns.
    auto keep = shared_from_this();
    // The tab is switched before the pop, while the screen is still in the stack and can reach its
    // tab bar controller.
    if (auto* tabs = tabBarController()) tabs->setSelectedIndex(KSCarCameraTabBarController::TabCamera);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void KSWiFiSettingViewController::httpRequestSuccessed(KSHTTPCommandSever& server, const json&) {
    const std::string& cmd = server.command();
    // The answer is recognised by the number in the server's current command. Any other command,
    // such as the settings read 3029, leaves the flags alone.
    const bool name = cmd.find("3003") != std::string::npos, pass = cmd.find("3004") != std::string::npos;
    if (!name && !pass) return;
    if (name) isSetSSIDSucceed_ = true;
    if (pass) {
        isSetPasswordSucceed_ = true;
        hideWaiting();
    }
    // The alert needs both successes, so it appears on the second one, in whichever order they
    // come.
    if (isSetSSIDSucceed_ && isSetPasswordSucceed_) {
        std::weak_ptr<KSWiFiSettingViewController> weak =
            std::static_pointer_cast<KSWiFiSettingViewController>(shared_from_this());
        DDAlertView::alertViewWithTitle(
            L("setting_wifi_cahnge_success_need_resatrt"), "",
            [weak] {
                if (auto s = weak.lock())
                    if (auto* nav = s->navigationController()) nav->popToRootViewController(true);
            },
            L("app_confirm"), nullptr, {})
            ->show();
    }
}

// The error type is not used; the command number alone picks the toast, and failures of other
// commands are ignored.
void KSWiFiSettingViewController::httpRequestFaild(KSHTTPCommandSever& server, long) {
    const std::string& cmd = server.command();
    if (cmd.find("3003") != std::string::npos) {
        hideWaiting();
        QuickNoteView::toasWithText(L("setting_change_wifi_name_failed"));
    } else if (cmd.find("3004") != std::string::npos) {
        hideWaiting();
        QuickNoteView::toasWithText(L("setting_change_wifi_password_failed"));
    }
}
