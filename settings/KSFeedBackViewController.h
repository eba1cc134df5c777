#pragma once
#include <memory>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

class KSCustomTextView;
class KSFeedBackModel;

namespace platform {
class Button;
}

// The feedback form of the settings tab: a contact field (prefilled with the last recognised
// contact) and a problem text. Submitting asks first, then has the model upload the feedback
// file with the app's log behind the waiting overlay; success confirms and goes back, failure
// only ends the overlay, and the form keeps what the user wrote. Going back with a problem text
// asks before it is discarded.
class KSFeedBackViewController : public DDBaseViewController,
                                 public platform::TextFieldDelegate,
                                 public platform::TextViewDelegate {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void baseNavLeftButtonPressed(platform::Button& sender) override;
    void touchesBegan(const platform::Touches& touches) override;

    void initUI();
    void submitButtonTapped(platform::Button& sender);
    void submitProblem();
    void submitProblemSuccess();

    platform::TextField& contactTextField() const { return *contactTextField_; }
    KSCustomTextView& desProblemTextView() const { return *desProblemTextView_; }
    platform::Button& submitBtn() const { return *submitBtn_; }
    const std::shared_ptr<KSFeedBackModel>& feedBackModel() const { return feedBackModel_; }

private:
    std::shared_ptr<platform::TextField> contactTextField_;
    std::shared_ptr<KSCustomTextView> desProblemTextView_;
    std::shared_ptr<platform::Button> submitBtn_;
    std::shared_ptr<KSFeedBackModel> feedBackModel_;
};
