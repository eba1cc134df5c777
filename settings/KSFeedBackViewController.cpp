/*
 * Lays out a form in proportion to a 375 by 667 screen and carries its text through a
 * confirmation, the model and an upload. viewDidLoad creates the model before the controls that
 * lead to it. A tap on submit runs submitButtonTapped, submitProblem and, once the upload
 * succeeds, submitProblemSuccess, each step started by the alert or callback of the one before.
 * Callbacks that can run later hold the controller weakly, so they do nothing once it is gone.
 */
#include "settings/KSFeedBackViewController.h"

#include "foundation/ui/UIImageYYAdditions.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/KSCustomTextView.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "settings/KSFeedBackModel.h"

using namespace platform;

namespace {
using platform::L;
// Shared by the borders of both input fields and the problem field's placeholder, so a change here
// alters all three.
const Color kBorderGrey = Color::white(212.0 / 255.0);
}  // namespace

void KSFeedBackViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    view().setBackgroundColor(Color::white(249.0 / 255.0));
    setTitle(L("setting_feed_back"));
    baseSetDefaultNavLeftButtonIsBack();
    // The identifier sits on the item's custom view, so it is skipped when there is no left item
    // or the item has no such view.
    if (auto item = baseButtonItemLeft(); item && item->customView) item->customView->setAccessibilityIdentifier("feedback-back");
    // A swipe back would pop the screen without a press on the back button, and so without the
    // discard question in baseNavLeftButtonPressed.
    baseInteractivePopGestureRecognizerEnable(false);
    feedBackModel_ = std::make_shared<KSFeedBackModel>();
    initUI();
}

void KSFeedBackViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        // No picture (a clear one: nothing would fall back to the bars' common picture): the
        // bar shows its tint, the app's blue.
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::clearColor(), Size(1, 1)));
    }
}

void KSFeedBackViewController::viewDidAppear(bool animated) {
    DDBaseViewController::viewDidAppear(animated);
    // Switched off again at each appearance, so that a change made to the gesture since
    // viewDidLoad does not last.
    baseInteractivePopGestureRecognizerEnable(false);
}

// Each frame down to the problem text starts from the bottom of the one above, so a changed height
// moves everything below it. On a 375 by 667 screen the contact label spans y 22 to 52, its field
// 67 to 109, the problem label 131 to 161 and the text view 176 to 280, with x 16 and field width
// 343.
void KSFeedBackViewController::initUI() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    auto contactLabel = make<Label>(Rect(W * 16 / 375, H * 22 / 667, W * 300 / 375, H * 30 / 667));
    contactLabel->setTextAlignment(TextAlignment::Left);
    contactLabel->setFont(Font::systemFont(18));
    contactLabel->setTextColor(Color::blackColor());
    contactLabel->setText(L("setting_your_contact_way"));
    view().addSubview(contactLabel);

    const double x = contactLabel->frame().x();
    contactTextField_ = make<TextField>(Rect(x, contactLabel->frame().maxY() + H * 15 / 667, W - 2 * x, H * 42 / 667));
    contactTextField_->setBackgroundColor(Color::whiteColor());
    contactTextField_->layer().setBorderWidth(1);
    contactTextField_->layer().setBorderColor(kBorderGrey);
    contactTextField_->layer().setCornerRadius(W * 5 / 375);
    contactTextField_->setClipsToBounds(true);
    contactTextField_->setPlaceholder(L("setting_mail_phone_qq"));
    // An empty view serves as left padding: the text starts 5 points in on a 375-wide screen, in
    // step with the inset of the problem text below.
    contactTextField_->setLeftView(make<View>(Rect(0, 0, W * 5 / 375, H * 42 / 667)));
    contactTextField_->leftViewMode = TextFieldViewMode::Always;
    contactTextField_->setFont(Font::systemFont(16));
    // The stored value is JSON and may be missing or of another type. Without the is_string()
    // check, get<std::string>() would throw; with it, the field just starts blank.
    auto stored = KSUserDefaultsUtils::valueWithKey(KSFeedBackModel::kContactInfoKey);
    if (stored.is_string()) contactTextField_->setText(stored.get<std::string>());
    contactTextField_->setAccessibilityIdentifier("feedback-contact");
    // shared_from_this() needs the controller to be owned by a shared_ptr already, and the dynamic
    // cast crosses from its base class to the delegate interface.
    contactTextField_->delegate = std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this());
    view().addSubview(contactTextField_);

    auto problemLabel =
        make<Label>(Rect(x, contactTextField_->frame().maxY() + H * 22 / 667, W * 300 / 375, H * 30 / 667));
    problemLabel->setTextAlignment(TextAlignment::Left);
    problemLabel->setFont(Font::systemFont(18));
    problemLabel->setTextColor(Color::blackColor());
    problemLabel->setText(L("setting_problem_description"));
    view().addSubview(problemLabel);

    desProblemTextView_ =
        make<KSCustomTextView>(Rect(x, problemLabel->frame().maxY() + H * 15 / 667, W - 2 * x, H * 104 / 667));
    desProblemTextView_->setBackgroundColor(Color::whiteColor());
    desProblemTextView_->layer().setBorderWidth(1);
    desProblemTextView_->layer().setBorderColor(kBorderGrey);
    desProblemTextView_->layer().setCornerRadius(W * 5 / 375);
    desProblemTextView_->setClipsToBounds(true);
    desProblemTextView_->setPlaceholder(L("setting_thank_you_advice"));
    desProblemTextView_->setPlaceholderTextColor(kBorderGrey);
    desProblemTextView_->setFont(Font::systemFont(16));
    const double inset = W * 5 / 375;
    desProblemTextView_->textContainerInset = EdgeInsets{inset, inset, inset, inset};
    desProblemTextView_->alwaysBounceVertical = true;
    desProblemTextView_->showsHorizontalScrollIndicator = false;
    desProblemTextView_->setAccessibilityIdentifier("feedback-problem");
    desProblemTextView_->delegate = std::dynamic_pointer_cast<TextViewDelegate>(shared_from_this());
    view().addSubview(desProblemTextView_);

    // Placed from the bottom of the view, not below the text view. The offset scales with the
    // screen but starts from the view's own height: on a 667-high screen a view 603 high puts the
    // button at y 447.
    submitBtn_ = make<Button>(ButtonType::System,
                              Rect(x, view().bounds().height() - H * 156 / 667, W - 2 * x, H * 42 / 667));
    submitBtn_->setTitle(L("setting_submit"));
    submitBtn_->setTintColor(Color::whiteColor());
    submitBtn_->setTitleColor(Color::whiteColor());
    submitBtn_->titleLabel().setFont(Font::systemFont(18));
    submitBtn_->setBackgroundImage(Picture::named("btn_bg_nor"));
    submitBtn_->setBackgroundImage(Picture::named("btn_bg_pre"), StateHighlighted);
    submitBtn_->setAccessibilityIdentifier("feedback-submit");
    // The controller owns the button, so a strong pointer in the button's action would keep both
    // alive in a cycle.
    auto weak = weakSelf(this);
    submitBtn_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->submitButtonTapped(static_cast<Button&>(c));
    });
    view().addSubview(submitBtn_);
}

// Only the problem text is required; the contact may be blank. The upload starts from the confirm
// handler, while cancelling has no handler and leaves the form as it was.
void KSFeedBackViewController::submitButtonTapped(Button&) {
    if (desProblemTextView_->text().empty()) {
        QuickNoteView::toasWithText(L("setting_write_problem"));
        return;
    }
    auto weak = weakSelf(this);
    DDAlertView::alertViewWithTitle(L("setting_sure_submit_your_problem"), "", nullptr, L("app_cancel"),
                                    [weak](int) {
                                        if (auto self = weak.lock()) self->submitProblem();
                                    },
                                    {L("app_confirm")})
        ->show();
}

// Copies the fields into the model at the moment of confirmation, so the model holds what the user
// last saw on the form.
void KSFeedBackViewController::submitProblem() {
    feedBackModel_->setContactInfo(contactTextField_->text());
    feedBackModel_->setDescriptionProblemString(desProblemTextView_->text());
    // The contact must be set before its type is asked for. One of type kContactOther is not
    // saved, which leaves the previously stored contact in place for the next visit. Saving comes
    // before the network check, so a recognised contact is kept even when the upload cannot start.
    if (feedBackModel_->contactInfoType() != KSFeedBackModel::kContactOther)
        KSUserDefaultsUtils::saveValue(feedBackModel_->contactInfo(), KSFeedBackModel::kContactInfoKey);
    // Returns before the waiting overlay is shown, since no callback would follow to hide it.
    if (NetworkStatusMonitor::shared().status() == NetworkStatus::NotReachable) {
        QuickNoteView::toasWithText(L("setting_unable_connect_network"));
        return;
    }
    // Each of the two upload callbacks must end this overlay; success does so before its alert
    // appears.
    showHttpWaiting();
    auto weak = weakSelf(this);
    feedBackModel_->doUploadLogWithSuccessBlock(
        [weak](const nlohmann::json&) {
            if (auto self = weak.lock()) {
                self->hideWaiting();
                self->submitProblemSuccess();
            }
        },
        [weak](const std::optional<Error>&) {
            if (auto self = weak.lock()) self->hideWaiting();
        });
}

// The pop hangs on the alert's single button, passed in the cancel position. It calls the
// navigation controller directly, because the problem text is still in its field and
// baseNavLeftButtonPressed would ask whether to discard it.
void KSFeedBackViewController::submitProblemSuccess() {
    auto weak = weakSelf(this);
    DDAlertView::alertViewWithTitle(L("setting_submit_successed"), "",
                                    [weak] {
                                        if (auto self = weak.lock())
                                            if (auto* nav = self->navigationController()) nav->popViewController(true);
                                    },
                                    L("setting_I_know"), nullptr, {})
        ->show();
}

// Asks only when there is a problem text; a changed contact alone does not hold the user back. The
// null check covers a press before initUI has built the field.
void KSFeedBackViewController::baseNavLeftButtonPressed(Button& sender) {
    if (desProblemTextView_ && !desProblemTextView_->text().empty()) {
        auto weak = weakSelf(this);
        // The alert outlives this call, so the handler holds the button by shared pointer rather
        // than by the sender reference.
        auto button = std::static_pointer_cast<Button>(sender.shared_from_this());
        DDAlertView::alertViewWithTitle(L("setting_sure_discard_feedback"), "", nullptr, L("app_cancel"),
                                        [weak, button](int) {
                                            // The base class must be named here. A plain call
                                            // would come back to this override, find the text
                                            // still there and ask again without end.
                                            if (auto self = weak.lock()) self->DDBaseViewController::baseNavLeftButtonPressed(*button);
                                        },
                                        {L("app_confirm")})
            ->show();
        return;
    }
    DDBaseViewController::baseNavLeftButtonPressed(sender);
}

void KSFeedBackViewController::touchesBegan(const Touches&) {
    // One view at most is first responder, so a single branch is enough to put the keyboard away.
    if (contactTextField_ && contactTextField_->isFirstResponder()) contactTextField_->resignFirstResponder();
    else if (desProblemTextView_ && desProblemTextView_->isFirstResponder()) desProblemTextView_->resignFirstResponder();
}
