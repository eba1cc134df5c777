#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/screens/DDBaseViewController.h"
#include "link/KSHTTPCommandServerDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

// The camera's own Wi-Fi: reads its name and passphrase (3029), checks what the user typed
// (letters of any script, digits and underscore; name 1-20, passphrase 8-20 characters),
// sends the new name (3003) and passphrase (3004), asks the camera to apply them (3018), then
// returns to the live view, which reconnects. A failed passphrase keeps the new name; only a
// changed passphrase ends the live view's prompt to change it. Camera-bound; main thread only.
class KSWiFiSettingViewController : public DDBaseViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::TextFieldDelegate,
                                    public KSHTTPCommandServerDelegate {
public:
    static constexpr int kMaxLength = 20;

    KSWiFiSettingViewController();
    ~KSWiFiSettingViewController() override;

    bool isCameraBoundScreen() const override { return true; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void clickSubmitButton(platform::Button& sender);
    void clickEyeButton(platform::Button& sender);
    bool checkChanged();
    bool checkWiFiInfo();
    void changeSSIDAndPassword();
    void saveSSIDValueWithString(const std::string& s);
    void setWiFiSuccessToConnectUI();
    void keyboardDidHide(const platform::Notification& notification);

    int numberOfSections(platform::TableView&) override { return 2; }
    int numberOfRows(platform::TableView&, int) override { return 1; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath indexPath) override;
    std::shared_ptr<platform::View> viewForFooter(platform::TableView& table, int section) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 50.0; }
    std::optional<double> heightForHeader(platform::TableView&, int) override { return 20.0; }
    std::optional<double> heightForFooter(platform::TableView&, int section) override { return section == 0 ? 0.1 : 200.0; }

    bool shouldChangeCharacters(platform::TextField& field, std::size_t location, std::size_t length,
                                const std::string& replacement) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    // The delegate path of 3003/3004; this screen sends them on the block path, so it stays idle.
    void httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    void httpRequestFaild(KSHTTPCommandSever& server, long errorType) override;

    platform::TextField& textFieldSSID() const { return *textFieldSSID_; }
    platform::TextField& textFieldPassword() const { return *textFieldPassword_; }
    platform::Label& alertLabel() const { return *alertLabel_; }
    platform::Button& eyeButton() const { return *eyeButton_; }
    const std::string& ssid() const { return ssid_; }
    const std::string& password() const { return password_; }
    bool isSetSSIDSucceed() const { return isSetSSIDSucceed_; }
    bool isSetPasswordSucceed() const { return isSetPasswordSucceed_; }

private:
    void changePassword(bool afterName);
    void applyAndAlert(const std::string& title, const std::string& message);
    void markPasswordChanged();

    bool isSetSSIDSucceed_ = false;
    bool isSetPasswordSucceed_ = false;
    bool hide_ = false;
    std::shared_ptr<platform::TableView> tableView_;
    std::shared_ptr<platform::Label> alertLabel_;
    std::shared_ptr<platform::TextField> textFieldSSID_;
    std::shared_ptr<platform::TextField> textFieldPassword_;
    std::string ssid_;
    std::string password_;
    std::shared_ptr<platform::Button> eyeButton_;
    std::shared_ptr<platform::Button> submitButton_;
};
