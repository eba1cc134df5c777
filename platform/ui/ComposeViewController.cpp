/*
 * Shows a share sheet for Facebook or Twitter and records what the user did with it instead of
 * contacting the service. The caller gets a sheet from the factory method if the service is
 * available, and fills in text, pictures and links. The first appearance freezes that content and
 * writes it to the journal. Post or Cancel then ends the sheet once: the choice is recorded, the
 * sheet dismissed and the completion handler called through the main run loop.
 */
#include "platform/ui/ComposeViewController.h"

#include <optional>

#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/SharedState.h"
#include "platform/services/Journal.h"
#include "platform/services/ShareOutbox.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace platform {

namespace {

// One remembered answer per service, empty until someone asks or sets it. It returns a reference
// so that callers can fill or clear the slot in place.
std::optional<bool>& availability(ComposeServiceType type) {
    static std::optional<bool> facebook, twitter;
    // A static initialiser runs once, so the reset is enlisted a single time, on first use. The
    // comma drops enlist's result and leaves true to store.
    static const bool enlisted = (SharedState::enlist(&facebook, [] { ComposeViewController::resetShared(); }), true);
    (void)enlisted;
    return type == ComposeServiceType::Facebook ? facebook : twitter;
}

// The name for the user's eyes; serviceName gives the lower-case one for records and lookups.
std::string serviceTitle(ComposeServiceType type) { return type == ComposeServiceType::Facebook ? "Facebook" : "Twitter"; }

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, const Color& color, const std::string& id) {
    auto l = std::make_shared<Label>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setNumberOfLines(0);
    l->setAccessibilityIdentifier(id);
    return l;
}

}  // namespace

// Looks the service up among the installed apps on the first question and remembers the answer,
// yes or no, until resetShared. A value from setAvailable is used without a lookup.
bool ComposeViewController::isAvailableForServiceType(ComposeServiceType type) {
    auto& a = availability(type);
    if (!a) a = ShareApps::installedAtStart(serviceName(type));
    return *a;
}

void ComposeViewController::setAvailable(ComposeServiceType type, bool available) { availability(type) = available; }

void ComposeViewController::resetShared() {
    availability(ComposeServiceType::Facebook).reset();
    availability(ComposeServiceType::Twitter).reset();
}

// Gives null for an unavailable service, so callers must check before presenting. The sheet has to
// live in a shared_ptr, as made here, because loadView and finish take references to it from
// itself.
std::shared_ptr<ComposeViewController> ComposeViewController::composeViewControllerForServiceType(
    ComposeServiceType type) {
    if (!isAvailableForServiceType(type)) return nullptr;
    return std::make_shared<ComposeViewController>(type);
}

std::string ComposeViewController::serviceName(ComposeServiceType type) {
    return type == ComposeServiceType::Facebook ? "facebook" : "twitter";
}

ComposeViewController::ComposeViewController(ComposeServiceType type) : type_(type) {
    // The presenting screen stays visible behind the sheet, which loadView's half-transparent root
    // relies on.
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

ComposeViewController::~ComposeViewController() = default;

// Replaces earlier text, while pictures and links add up. Like the other setters it returns false
// and changes nothing once the sheet has appeared, so the journal entry stays true to what was
// shown.
bool ComposeViewController::setInitialText(const std::string& text) {
    if (shown_) return false;
    text_ = text;
    return true;
}

// A null picture is refused, which lets loadView and post use the stored ones unchecked.
bool ComposeViewController::addImage(PicturePtr image) {
    if (shown_ || !image) return false;
    images_.push_back(std::move(image));
    return true;
}

bool ComposeViewController::addURL(const std::string& url) {
    if (shown_ || url.empty()) return false;
    urls_.push_back(url);
    return true;
}

bool ComposeViewController::removeAllImages() {
    if (shown_) return false;
    images_.clear();
    return true;
}

bool ComposeViewController::removeAllURLs() {
    if (shown_) return false;
    urls_.clear();
    return true;
}

void ComposeViewController::loadView() {
    // The dimmed screen with a card in its upper half, as the phone's sheet sits above the keyboard.
    const Size screen = Screen::bounds();
    auto root = std::make_shared<View>(Rect{0, 0, screen.width, screen.height});
    root->setBackgroundColor(Color::white(0, 0.4));
    setView(root);
    // Leaves 20 on both sides: a screen 320 wide gives a card of 280, with Post from 192 to 272
    // and the heading between the buttons from 96 to 184.
    const double width = screen.width - 40;
    auto card = std::make_shared<View>(Rect{20, 80, width, 260});
    card->setBackgroundColor(Color::white(0.97, 1));
    card->layer().setCornerRadius(10);
    card->setClipsToBounds(true);
    card->setAccessibilityIdentifier("compose.card");
    root->addSubview(card);

    const Color blue = Color::rgb255(0, 122, 255);
    auto cancel = std::make_shared<Button>(ButtonType::Custom, Rect{8, 0, 80, 44});
    cancel->setTitle("Cancel");
    cancel->setTitleColor(blue);
    cancel->setAccessibilityIdentifier("compose.cancel");
    // The buttons belong to the sheet's own view, so a strong reference in their actions would
    // form a cycle and keep the sheet alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    cancel->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) static_cast<ComposeViewController*>(self.get())->cancel();
    });
    card->addSubview(cancel);
    auto post = std::make_shared<Button>(ButtonType::Custom, Rect{width - 88, 0, 80, 44});
    post->setTitle("Post");
    post->setTitleColor(blue);
    post->titleLabel().setFont(Font::boldSystemFont(17));
    post->setAccessibilityIdentifier("compose.post");
    post->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) static_cast<ComposeViewController*>(self.get())->post();
    });
    card->addSubview(post);
    auto heading = makeLabel(serviceTitle(type_), Font::boldSystemFont(17), Color::blackColor(), "compose.service");
    heading->setTextAlignment(TextAlignment::Center);
    heading->setFrame({96, 0, width - 192, 44});
    card->addSubview(heading);
    auto line = std::make_shared<View>(Rect{0, 44, width, 0.5});
    line->setBackgroundColor(Color::white(0.8, 1));
    card->addSubview(line);

    auto text = makeLabel(text_, Font::systemFont(16), Color::blackColor(), "compose.text");
    // The 90 kept free on the right is for the picture: on a card of 280 the text ends at 178 and
    // the picture starts at 188. The room stays free without a picture too.
    text->setFrame({12, 52, width - 24 - 90, 110});
    text->setLineBreakMode(LineBreakMode::WordWrap);
    card->addSubview(text);
    std::string urlText;
    // The line break goes before each link but the first, so no empty line appears at either end.
    for (const auto& u : urls_) urlText += (urlText.empty() ? "" : "\n") + u;
    auto urls = makeLabel(urlText, Font::systemFont(13), blue, "compose.urls");
    urls->setFrame({12, 168, width - 24, 80});
    card->addSubview(urls);
    // The first picture as the sheet's attachment, with the count when there are more.
    if (!images_.empty()) {
        auto attachment = std::make_shared<ImageView>(images_.front());
        attachment->setFrame({width - 92, 56, 80, 80});
        attachment->setContentMode(ContentMode::ScaleAspectFill);
        attachment->setClipsToBounds(true);
        attachment->setAccessibilityIdentifier("compose.image");
        card->addSubview(attachment);
        if (images_.size() > 1) {
            auto count = makeLabel(std::to_string(images_.size()), Font::boldSystemFont(13), Color::blackColor(),
                                   "compose.imageCount");
            count->setTextAlignment(TextAlignment::Center);
            count->setFrame({width - 92, 138, 80, 18});
            card->addSubview(count);
        }
    }
}

// Only the first appearance counts. If the sheet reappears, for instance after another screen
// covered it, nothing is recorded again.
void ComposeViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (shown_) return;
    shown_ = true;
    Journal::record("compose", "present",
                    {{"serviceType", serviceName(type_)}, {"text", text_}, {"urls", urls_}, {"imageCount", images_.size()}});
}

// A second tap while the sheet is closing does nothing, as finished_ is already set. The pictures
// are handed to the outbox as PNG first, so that the journal entry can list what keep returned for
// them; without pictures the list is empty.
void ComposeViewController::post() {
    if (finished_) return;
    nlohmann::json pictures = nlohmann::json::array();
    for (const auto& image : images_) {
        Data png = image->pngData();
        pictures.push_back(ShareOutbox::keep(serviceName(type_), "image", "png", png));
    }
    Journal::record("compose", "post",
                    {{"serviceType", serviceName(type_)}, {"text", text_}, {"urls", urls_}, {"images", pictures}});
    finish(Result::Done);
}

// Shares finished_ with post, so whichever button comes first decides the result.
void ComposeViewController::cancel() {
    if (finished_) return;
    Journal::record("compose", "cancel", {{"serviceType", serviceName(type_)}});
    finish(Result::Cancelled);
}

// Marks the sheet finished before dismissing, so taps during the animation are ignored. The shared
// reference captured below keeps the sheet alive until the handler has run, even if the presenter
// lets go of it on dismissal.
void ComposeViewController::finish(Result result) {
    finished_ = true;
    auto self = std::static_pointer_cast<ComposeViewController>(shared_from_this());
    auto tell = [self, result] {
        // Hands the call to the main run loop so that it is separate from the dismissal's own
        // callback, leaving the handler free to present something else. The handler is looked up
        // at that moment and may be unset.
        RunLoop::main().post([self, result] {
            if (self->completionHandler) self->completionHandler(result);
        });
    };
    // A sheet that was not presented has nothing to dismiss, yet its handler is called through the
    // same route.
    if (presentingViewController())
        dismissViewController(true, tell);
    else
        tell();
}

}  // namespace platform
