// The test driver when the main loop it runs before acting frees the view it was handed (a
// screen's refresh drops its cells and makes new ones in their place): the view gone is
// neither touched nor tapped, while a view that outlives the loop's turn still is. A tap by
// text goes to the first view found that a finger reaches, or to the one made in its place.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"

using namespace platform;

namespace {

constexpr int kFoundTag = 7;
const Rect kCellPlace(40, 120, 240, 200);

// A view made apart from its control block (not by make_shared), so that it is freed as its
// last owner goes however many weak pointers watch it: a touch of it afterwards is a
// use after free the address sanitizer reports.
template <class T, class... Args>
std::shared_ptr<T> freeable(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
}

// Counts every finger put down anywhere in a window, and takes none of them.
struct FingersDown : GestureRecognizerDelegate {
    int count = 0;
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
        if (touch.phase == TouchPhase::Began) ++count;
        return false;
    }
};

class TestDriverTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        showWindow();
        auto watch = std::make_shared<GestureRecognizer>();
        watch->delegate = fingers;
        window->addGestureRecognizer(watch);
    }
    void TearDown() override {
        // The keyboard is the process's: a field left editing would leave it shown to the next test.
        if (Responder* editing = window->firstResponder()) editing->resignFirstResponder();
        UIFixture::TearDown();
    }

    // Puts the view on screen (the window its only owner once the caller lets go); answers it as
    // the driver finds it.
    View* putFound(const std::shared_ptr<View>& view) {
        view->setTag(kFoundTag);
        window->addSubview(view);
        return TestDriver::findByTag(kFoundTag);
    }

    // On the main loop's next turn: the view is taken off the screen and freed, and `then` runs.
    static void refreshDropping(std::weak_ptr<View> view, std::function<void()> then = {}) {
        RunLoop::main().post([view, then] {
            if (auto last = view.lock()) last->removeFromSuperview();
            if (then) then();
        });
    }

    std::shared_ptr<FingersDown> fingers = std::make_shared<FingersDown>();
};

// Runs `then` the first time its text is read, or every time.
struct WhenRead : View {
    explicit WhenRead(std::function<void()> then, bool everyTime = false)
        : View(Rect(0, 0, 1, 1)), then(std::move(then)), everyTime(everyTime) {}
    std::string displayedText() const override {
        if (!read || everyTime) {
            read = true;
            then();
        }
        return {};
    }
    std::function<void()> then;
    bool everyTime;
    mutable bool read = false;
};

ScrollView& asList(View& v) { return static_cast<ScrollView&>(v); }
bool scrollDown(View& v) { return TestDriver::scroll(asList(v), {0, 100}); }

std::shared_ptr<Button> countingButton(int& taps, const Rect& place = kCellPlace) {
    auto b = freeable<Button>(ButtonType::System, place);
    b->setTitle("Delete");
    b->addAction(TouchUpInside, [&taps](Control&) { ++taps; });
    return b;
}

TEST_F(TestDriverTest, AFoundViewTheLoopFreesBeforeItsTapIsNotTapped) {
    int oldTaps = 0, newTaps = 0;
    View* found = putFound(countingButton(oldTaps));
    ASSERT_TRUE(found);
    const std::weak_ptr<View> gone = found->weak_from_this();
    std::shared_ptr<Button> fresh;
    refreshDropping(gone, [&] {
        fresh = countingButton(newTaps);
        window->addSubview(fresh);
    });
    EXPECT_FALSE(TestDriver::tap(*found));
    ASSERT_TRUE(gone.expired()) << "the loop's turn inside the tap did not free the view";
    EXPECT_EQ(oldTaps, 0);
    EXPECT_EQ(newTaps, 0) << "the new cell in its place was tapped";
    EXPECT_EQ(fingers->count, 0);

    // The new cell outlives the next turn, which frees another view: it is tapped, once.
    auto other = std::make_shared<View>(Rect(0, 500, 40, 40));
    window->addSubview(other);
    const std::weak_ptr<View> otherGone = other;
    other.reset();
    refreshDropping(otherGone);
    EXPECT_TRUE(TestDriver::tap(*fresh));
    EXPECT_TRUE(otherGone.expired());
    EXPECT_EQ(newTaps, 1);
    EXPECT_EQ(fingers->count, 1);
}

// A tap by text whose loop's turn rebuilds the button (a bar setting its item anew): the new
// button, the one on the screen now, is tapped once, the freed one never. A button freed with
// none in its place is not tapped, and no finger goes down.
TEST_F(TestDriverTest, ATapByTextFindsTheButtonMadeInPlaceOfTheOneFreed) {
    for (const bool rebuilt : {true, false}) {
        SCOPED_TRACE(rebuilt ? "rebuilt" : "dropped");
        for (const auto& sub : std::vector<std::shared_ptr<View>>(window->subviews())) sub->removeFromSuperview();
        fingers->count = 0;
        int oldTaps = 0, newTaps = 0;
        View* found = putFound(countingButton(oldTaps));
        ASSERT_TRUE(found);
        const std::weak_ptr<View> gone = found->weak_from_this();
        std::shared_ptr<Button> fresh;
        // Armed as the tap looks for the text, after the look's turn of the loop: the look finds
        // the button, which the tap's own turn then frees.
        auto watch = std::make_shared<WhenRead>([&] {
            refreshDropping(gone, [&] {
                if (!rebuilt) return;
                fresh = countingButton(newTaps);
                window->addSubview(fresh);
            });
        });
        window->addSubview(watch);
        EXPECT_EQ(TestDriver::tapText("Delete"), rebuilt);
        ASSERT_TRUE(watch->read);
        ASSERT_TRUE(gone.expired());
        EXPECT_EQ(oldTaps, 0);
        EXPECT_EQ(newTaps, rebuilt ? 1 : 0);
        EXPECT_EQ(fingers->count, rebuilt ? 1 : 0);
    }
}

// Two buttons showing the same text, the one found first under a veil: the tap goes to the
// other one. With a veil over both, it goes to none, and the driver names what is in the way.
TEST_F(TestDriverTest, ATapByTextGoesToTheFirstFoundThatAFingerReaches) {
    const Rect otherPlace(40, 400, 240, 100);
    for (const bool otherVeiled : {false, true}) {
        SCOPED_TRACE(otherVeiled ? "both veiled" : "the first veiled");
        for (const auto& sub : std::vector<std::shared_ptr<View>>(window->subviews())) sub->removeFromSuperview();
        fingers->count = 0;
        int firstTaps = 0, otherTaps = 0;
        window->addSubview(countingButton(otherTaps, otherPlace));
        View* first = putFound(countingButton(firstTaps));
        const View* foundFirst = TestDriver::findByText("Delete");
        ASSERT_TRUE(foundFirst == first || foundFirst->isDescendantOf(first)) << "the other button is found first";
        for (const Rect& place :
             otherVeiled ? std::vector<Rect>{kCellPlace, otherPlace} : std::vector<Rect>{kCellPlace}) {
            auto veil = std::make_shared<View>(place);
            veil->setBackgroundColor(Color::blackColor());
            window->addSubview(veil);
        }
        const bool tapped = TestDriver::tapText("Delete");
        EXPECT_EQ(tapped, !otherVeiled);
        EXPECT_EQ(firstTaps, 0);
        EXPECT_EQ(otherTaps, otherVeiled ? 0 : 1);
        EXPECT_EQ(fingers->count, otherVeiled ? 0 : 1);
        if (otherVeiled) {
            EXPECT_NE(TestDriver::tapFailure().find("covered by View"), std::string::npos) << TestDriver::tapFailure();
        } else {
            EXPECT_EQ(TestDriver::tapFailure(), "");
        }
    }
}

// Two buttons showing the same text, the one found first made anew as the tap looks for the
// text: the tap goes to the button standing where it stood, and never to the other one. With
// none standing there (dropped, made anew elsewhere, or made anew at every look) nothing is
// tapped and the driver says why.
TEST_F(TestDriverTest, ATapByTextGoesToTheFirstFoundMadeAnewNeverToTheOtherOne) {
    const Rect otherPlace(40, 400, 240, 100);
    struct Case {
        const char* name;
        std::optional<Rect> madeAt;  // where the new button stands; none: dropped
        bool atEveryLook;
        const char* why;  // empty: the new button is tapped
    };
    const std::vector<Case> cases{
        {"made anew in its place", kCellPlace, false, ""},
        {"dropped", std::nullopt, false, "none stands in its place"},
        {"made anew elsewhere", Rect(40, 540, 240, 60), false, "none stands in its place"},
        {"made anew at every look", kCellPlace, true, "freed at each"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& sub : std::vector<std::shared_ptr<View>>(window->subviews())) sub->removeFromSuperview();
        fingers->count = 0;
        int firstTaps = 0, otherTaps = 0, newTaps = 0;
        auto other = countingButton(otherTaps, otherPlace);
        window->addSubview(other);
        View* first = putFound(countingButton(firstTaps));
        const View* foundFirst = TestDriver::findByText("Delete");
        ASSERT_TRUE(foundFirst == first || foundFirst->isDescendantOf(first)) << "the other button is found first";
        const std::weak_ptr<View> gone = first->weak_from_this();
        std::weak_ptr<View> standing = gone;
        // On the loop's turn after the look: the button found first is taken off and freed, and
        // a new one takes its place among the window's views.
        const auto makeAnew = [&] {
            auto old = standing.lock();
            const auto& subs = window->subviews();
            const auto index = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), old) - subs.begin());
            old->removeFromSuperview();
            old.reset();
            if (!c.madeAt) return;
            auto fresh = countingButton(newTaps, *c.madeAt);
            window->insertSubview(fresh, index);
            standing = fresh;
        };
        auto watch = std::make_shared<WhenRead>([&] { RunLoop::main().post(makeAnew); }, c.atEveryLook);
        window->insertSubview(watch, 0);
        const bool tapped = TestDriver::tapText("Delete");
        ASSERT_TRUE(watch->read);
        ASSERT_TRUE(gone.expired()) << "the button found first was not freed";
        EXPECT_EQ(tapped, std::string(c.why).empty());
        EXPECT_EQ(firstTaps, 0);
        EXPECT_EQ(otherTaps, 0) << "the other button was tapped";
        EXPECT_EQ(newTaps, tapped ? 1 : 0);
        EXPECT_EQ(fingers->count, tapped ? 1 : 0);
        if (tapped) {
            EXPECT_EQ(TestDriver::tapFailure(), "");
        } else {
            EXPECT_NE(TestDriver::tapFailure().find(c.why), std::string::npos) << TestDriver::tapFailure();
        }
        watch->removeFromSuperview();
    }
}

// A call the driver makes on a view: the kind of view it is made on, the call (answering
// whether it was done) and whether it puts a finger down.
struct ViewCall {
    const char* name;
    std::function<std::shared_ptr<View>()> make;
    std::function<bool(View&)> call;
    bool putsFingersDown;
};

TEST_F(TestDriverTest, NoCallTouchesAViewTheLoopFreesOnTheWay) {
    const auto button = [] { return freeable<Button>(ButtonType::System, kCellPlace); };
    const auto list = [] {
        auto s = freeable<ScrollView>(kCellPlace);
        s->setContentSize({kCellPlace.width(), kCellPlace.height() * 4});
        return s;
    };
    const auto field = [] { return freeable<TextField>(kCellPlace); };
    const std::vector<ViewCall> calls{
        {"tap", button, [](View& v) { return TestDriver::tap(v); }, true},
        {"tapBlocker", button, [](View& v) { return TestDriver::tapBlocker(v).empty(); }, false},
        {"longPress", button, [](View& v) { return TestDriver::longPress(v, 0.6); }, true},
        {"doubleTap", button, [](View& v) { return TestDriver::doubleTap(v); }, true},
        {"pinch", list, [](View& v) { return TestDriver::pinch(v, 2); }, true},
        {"scroll", list, scrollDown, true},
        {"pullToRefresh", list, [](View& v) { return TestDriver::pullToRefresh(asList(v)); }, true},
        {"type", field, [](View& v) { return TestDriver::type(v, "abc"); }, true},
    };
    for (const ViewCall& c : calls) {
        SCOPED_TRACE(c.name);
        for (const auto& sub : std::vector<std::shared_ptr<View>>(window->subviews())) sub->removeFromSuperview();
        fingers->count = 0;
        View* found = putFound(c.make());
        ASSERT_TRUE(found);
        const std::weak_ptr<View> gone = found->weak_from_this();
        std::shared_ptr<View> fresh;
        refreshDropping(gone, [&] {
            fresh = c.make();
            window->addSubview(fresh);
        });
        EXPECT_FALSE(c.call(*found));
        ASSERT_TRUE(gone.expired());
        EXPECT_EQ(fingers->count, 0) << "a finger went down where the freed view was";

        // The view made in its place outlives a turn that frees another one.
        auto other = std::make_shared<View>(Rect(0, 500, 40, 40));
        window->addSubview(other);
        const std::weak_ptr<View> otherGone = other;
        other.reset();
        refreshDropping(otherGone);
        EXPECT_TRUE(c.call(*fresh));
        EXPECT_TRUE(otherGone.expired());
        if (c.putsFingersDown) {
            EXPECT_GT(fingers->count, 0);
        }
    }
}

// A form whose editing, once begun, has the screen rebuilt on the loop's next turn: the field
// tapped is gone by the time the keys would go in, and no keys go anywhere.
TEST_F(TestDriverTest, AFieldItsOwnTapFreesIsNotTypedInto) {
    auto first = freeable<TextField>(kCellPlace);
    std::shared_ptr<TextField> fresh;
    first->addAction(EditingDidBegin, [&](Control& edited) {
        refreshDropping(edited.weak_from_this(), [&] {
            fresh = std::make_shared<TextField>(kCellPlace);
            window->addSubview(fresh);
        });
    });
    View* found = putFound(first);
    const std::weak_ptr<View> gone = first;
    first.reset();
    EXPECT_FALSE(TestDriver::type(*found, "abc"));
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->text(), "");
    EXPECT_FALSE(TestDriver::type("abc")) << "a field is still being edited";

    // The new field outlives its tap and takes the keys.
    EXPECT_TRUE(TestDriver::type(*fresh, "abc"));
    EXPECT_EQ(fresh->text(), "abc");
}

// A veil over the place: the view freed on the way has no cover; the one made in its place
// has the veil named.
TEST_F(TestDriverTest, NoCoverIsNamedForAViewTheLoopFrees) {
    View* found = putFound(freeable<Button>(ButtonType::System, kCellPlace));
    auto veil = std::make_shared<View>(kCellPlace);
    veil->setBackgroundColor(Color::blackColor());
    window->addSubview(veil);
    const std::weak_ptr<View> gone = found->weak_from_this();
    std::shared_ptr<Button> fresh;
    refreshDropping(gone, [&] {
        fresh = std::make_shared<Button>(ButtonType::System, kCellPlace);
        window->insertSubview(fresh, 0);
    });
    EXPECT_EQ(TestDriver::coverOf(*found), nullptr);
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(TestDriver::coverOf(*fresh), veil.get());
}

}  // namespace
