#include "foundation/ui/UITextFieldLimitLength.h"

#include <map>
#include <memory>

#include "platform/Unicode.h"
#include "platform/ui/TextField.h"

namespace UITextFieldLimitLength {

namespace {

// The limit kept with each field for as long as the field lives.
struct Entry {
    std::weak_ptr<platform::View> field;
    int limit;
};
std::map<const platform::TextField*, Entry>& limits() {
    static std::map<const platform::TextField*, Entry> m;
    return m;
}
const int kLimitTextLengthKey = 0;

}  // namespace

void limitTextLength(platform::TextField& field, int limit) {
    auto& m = limits();
    // Forget the limits of fields that are gone.
    for (auto it = m.begin(); it != m.end();) it = it->second.field.expired() ? m.erase(it) : std::next(it);
    m[&field] = Entry{field.weak_from_this(), limit};
    field.removeActions(&kLimitTextLengthKey);
    field.addAction(platform::EditingChanged,
                    [](platform::Control& c) { textFieldTextLengthLimit(static_cast<platform::TextField&>(c)); },
                    &kLimitTextLengthKey);
}

void textFieldTextLengthLimit(platform::TextField& field) {
    auto it = limits().find(&field);
    if (it == limits().end() || it->second.field.lock().get() != &field) return;
    auto limit = static_cast<std::size_t>(static_cast<unsigned>(it->second.limit));
    const std::string& text = field.text();
    if (platform::Unicode::utf16Length(text) <= limit) return;
    std::size_t cut = platform::Unicode::byteOffsetOfUtf16Index(text, limit);
    std::string kept = text.substr(0, cut);
    // An index inside a surrogate pair moves forward; keep the whole pair out instead.
    while (platform::Unicode::utf16Length(kept) > limit && !kept.empty()) {
        auto chars = platform::Unicode::composedCharacters(kept);
        kept.resize(kept.size() - chars.back().size());
    }
    field.setText(kept);
}

}  // namespace UITextFieldLimitLength
