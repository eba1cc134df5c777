/*
 * Checks small view helpers: ready-made buttons, fields and cells, a circular progress ring, a
 * text view with a placeholder, and layer animations and reflections. Plain properties are read
 * straight back, while drawing is checked by rendering a view to an image and sampling pixels.
 * Animations are checked by advancing the test clock and reading the presentation values, which
 * show what is on screen at that moment, not the final values held by the view. Colour checks on
 * drawn pixels use loose thresholds, and positions and angles use tight ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UIKitFixture.h"
#include "foundation/ui/DDUIBuilder.h"
#include "foundation/ui/KSCircularProgressView.h"
#include "foundation/ui/KSCustomTextView.h"
#include "foundation/ui/UIViewAnimation.h"
#include "foundation/ui/UIViewLayer.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"

using platform::Image;
using platform::Rect;
using platform::View;

using KitViewsTest = UIKitFixture;

TEST_F(KitViewsTest, BackButtonsAndImageButtons) {
    auto back = DDUIBuilder::buttonBackWithTitle(std::string());
    // An empty title is replaced by two full-width spaces, which give the button a width without
    // showing any text. The form without a title does the same.
    EXPECT_EQ(back->titleForState(platform::StateNormal), "\u3000\u3000");
    EXPECT_EQ(DDUIBuilder::buttonBack()->titleForState(platform::StateNormal), "\u3000\u3000");
    EXPECT_TRUE(back->backgroundImage(platform::StateNormal));
    EXPECT_TRUE(back->backgroundImage(platform::StateHighlighted));
    // Sized for the two spaces (at least as wide as the picture), no visible text.
    EXPECT_GE(back->frame().width(), back->backgroundImage(platform::StateNormal)->size().width);
    auto titled = DDUIBuilder::buttonBackWithTitle(std::string("Back"));
    EXPECT_EQ(titled->currentTitle(), "Back");
    EXPECT_EQ(titled->titleColorForState(platform::StateNormal), platform::Color::whiteColor());
    EXPECT_EQ(titled->titleColorForState(platform::StateHighlighted), platform::Color::whiteColor());
    // Here an empty title stays empty, unlike on the back button.
    EXPECT_EQ(DDUIBuilder::buttonNavRectOrangeWithTitle(std::string())->currentTitle(), "");

    // No highlighted name is given, so that state must report no image of its own instead of
    // repeating the normal one.
    auto nav = DDUIBuilder::buttonNavRectWithImageName("back_button", std::nullopt);
    auto picture = platform::Picture::named("back_button");
    ASSERT_TRUE(picture);
    EXPECT_EQ(nav->frame(), Rect(0, 0, picture->size().width, picture->size().height));
    EXPECT_TRUE(nav->image(platform::StateNormal));
    EXPECT_FALSE(nav->image(platform::StateHighlighted));
    // A name the images do not hold: a button without a picture, no failure.
    auto missing = DDUIBuilder::customButtonWithNormalImageName("no_such_image", "no_such_image_pressed");
    EXPECT_FALSE(missing->image(platform::StateNormal));
    bool tapped = false;
    auto item = DDUIBuilder::rightButtonItemWithImageName("icon_tishi", [&] { tapped = true; });
    auto* b = dynamic_cast<platform::Button*>(item->customView.get());
    ASSERT_TRUE(b);
    // Sends the event straight to the button, so the item needs no place on screen.
    b->sendActions(platform::TouchUpInside);
    EXPECT_TRUE(tapped);
}

TEST_F(KitViewsTest, FieldsCellsAndColours) {
    auto field = DDUIBuilder::textFieldWithPlacehold("Name", platform::Font::systemFont(14));
    ASSERT_TRUE(field->leftView());
    EXPECT_EQ(field->leftView()->frame().width(), 15);
    EXPECT_FALSE(field->leftView()->isUserInteractionEnabled());
    EXPECT_EQ(field->leftViewMode, platform::TextFieldViewMode::Always);
    // The field needs a size before its text area can be measured. The text then starts at 15,
    // where the left view ends, so that view serves as an indent.
    field->setFrame(Rect(0, 0, 200, 30));
    EXPECT_EQ(field->textRect().x(), 15);
    auto label = DDUIBuilder::labelWithFont(platform::Font::systemFont(12), "Hi", platform::Color::redColor());
    EXPECT_GT(label->frame().width(), 0);
    // One channel of each colour is read, on the 0 to 255 scale.
    EXPECT_EQ(DDUIBuilder::colorTableViewCellSelectionBackground().r8(), 207);
    EXPECT_EQ(DDUIBuilder::colorTableViewCellBackground().g8(), 247);
    EXPECT_EQ(DDUIBuilder::colorTableViewSeparator().b8(), 217);
    platform::TableViewCell cell;
    DDUIBuilder::cellAddPlainCustomBackgroundColor(cell);
    DDUIBuilder::cellAddPlainCustomSelectBackgroundView(cell);
    EXPECT_EQ(cell.backgroundView()->frame(), Rect(0, 0, 100, 100));
    EXPECT_EQ(cell.selectedBackgroundView()->backgroundColor()->r8(), 207);
    // An accessory is put in place first, so that its absence afterwards proves the removal.
    cell.setAccessoryView(std::make_shared<View>());
    DDUIBuilder::cellRemoveCustomArrowRightView(cell);
    EXPECT_FALSE(cell.accessoryView());
}

TEST_F(KitViewsTest, ProgressRingDrawsFromTheTopClockwise) {
    // Renders a new ring for each value, with a black track and red progress. At scale 1 one pixel
    // is one point, so the sample positions below can be worked out from the geometry.
    auto ring = [](float progress) {
        auto v = std::make_shared<KSCircularProgressView>(Rect(0, 0, 100, 100), platform::Color::blackColor(),
                                                          platform::Color::redColor(), 6);
        v->setProgress(progress);
        return platform::Renderer::renderView(*v, 1);
    };
    // Uses limits instead of exact values, because pixels at the edge of a stroke can be blended.
    auto red = [](const Image& img, int x, int y) {
        auto p = img.pixel(x, y);
        return p.r > 150 && p.g < 80 && p.a > 150;
    };
    // Radius (100 - 6) / 2 = 47 about (50, 50).
    Image none = ring(0);
    // The top of the ring is at y = 50 - 47 = 3. With no progress this point shows only the track.
    EXPECT_FALSE(red(none, 50, 3));
    EXPECT_GT(none.pixel(50, 3).a, 100);  // the track
    Image quarter = ring(0.25f);
    // A quarter turn runs from (50, 3) to (97, 50). The point (60, 4) is 10 right of the centre
    // and 46 above it, about 47 away, so it lies on the stroke. The other three points are its
    // counterparts by symmetry.
    EXPECT_TRUE(red(quarter, 60, 4));    // just right of the top
    EXPECT_TRUE(red(quarter, 96, 40));   // just above the right-hand side
    EXPECT_FALSE(red(quarter, 40, 4));   // left of the top: not yet
    EXPECT_FALSE(red(quarter, 96, 60));  // below the right-hand side
    Image full = ring(1.0f);
    // The leftmost part of the ring is three quarters of the way round clockwise, so red here
    // needs far more than a quarter turn.
    EXPECT_TRUE(red(full, 4, 50));
    Image over = ring(1.5f);  // not clamped: past the full turn
    // A value of 1.5 must still cover what the first full turn covered.
    EXPECT_TRUE(red(over, 4, 50));

    KSCircularProgressView plain;
    EXPECT_EQ(plain.frame(), Rect(0, 0, 40, 40));
    // The default constructor leaves the line width at 0, while passing only a frame gives 2, as
    // checked below.
    EXPECT_EQ(plain.lineWidth(), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(plain.trackTintColor().alpha), 0.3f);
    EXPECT_EQ(plain.progressTintColor(), platform::Color::whiteColor());
    EXPECT_EQ(KSCircularProgressView(Rect(0, 0, 10, 10)).lineWidth(), 2);
}

TEST_F(KitViewsTest, ProgressRingTapReachesTheDelegate) {
    struct Tapped : KSCircularProgressViewDelegate {
        int n = 0;
        void progressViewWasTapped() override { ++n; }
    };
    auto ring = std::make_shared<KSCircularProgressView>(Rect(50, 50, 60, 60), std::nullopt, std::nullopt, 3);
    window->addSubview(ring);
    // The tap must land on the ring even when there is nobody to tell.
    EXPECT_TRUE(platform::TestDriver::tap(*ring));  // no delegate: nothing happens
    auto d = std::make_shared<Tapped>();
    ring->delegate = d;
    EXPECT_TRUE(platform::TestDriver::tap(*ring));
    EXPECT_EQ(d->n, 1);
}

TEST_F(KitViewsTest, PlaceholderShowsWhileTheTextViewIsEmpty) {
    auto tv = std::make_shared<KSCustomTextView>(Rect(10, 80, 300, 120));
    window->addSubview(tv);
    tv->setPlaceholder(std::string("Describe the problem"));
    EXPECT_TRUE(tv->shouldDrawPlaceholder());
    // The generation number stands for redraw requests, so an equal number after the second call
    // means none was made.
    auto generation = tv->displayGeneration();
    tv->setPlaceholder(std::string("Describe the problem"));  // the same: no redraw
    EXPECT_EQ(tv->displayGeneration(), generation);
    // Text can change through typing or through setText(), and the placeholder has to follow both.
    ASSERT_TRUE(platform::TestDriver::type(*tv, "a"));
    EXPECT_FALSE(tv->shouldDrawPlaceholder());
    platform::TestDriver::deleteBackward();
    EXPECT_TRUE(tv->shouldDrawPlaceholder());
    tv->setText("set in code");
    EXPECT_FALSE(tv->shouldDrawPlaceholder());
    // Another view's change does not concern it.
    auto other = std::make_shared<platform::TextView>(Rect(0, 300, 100, 50));
    window->addSubview(other);
    tv->setText("");
    EXPECT_TRUE(tv->shouldDrawPlaceholder());
    platform::TestDriver::type(*other, "x");
    EXPECT_TRUE(tv->shouldDrawPlaceholder());
    // Drawn: grey text in the placeholder's box.
    tv->setBackgroundColor(platform::Color::whiteColor());
    Image img = platform::Renderer::renderView(*tv, 1);
    // On a white background, a red value under 230 counts as ink. Asking for more than 20 such
    // pixels shows that text was drawn without depending on exact letter shapes.
    int grey = 0;
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 200; ++x)
            if (img.pixel(x, y).r < 230) ++grey;
    EXPECT_GT(grey, 20);
}

TEST_F(KitViewsTest, RotationPausesWhereItStandsAndResumes) {
    auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
    window->addSubview(v);
    UIViewLayer::startRotationAnimatingWithDuration(*v, 1.0);
    advance(0.5);  // half a turn a second
    // Half a turn is pi, so half a second at this rate gives pi / 2.
    EXPECT_NEAR(v->presentation().transform.rotationZ(), M_PI / 2, 1e-6);
    UIViewLayer::pauseAnimating(*v);
    double angle = v->presentation().transform.rotationZ();
    advance(2.0);
    EXPECT_NEAR(v->presentation().transform.rotationZ(), angle, 1e-9);
    // Resumed, it goes on from where it stood.
    UIViewLayer::resumeAnimating(*v);
    // A quarter of a second adds pi / 4 to the angle held during the pause.
    advance(0.25);
    EXPECT_NEAR(v->presentation().transform.rotationZ(), angle + M_PI / 4, 1e-6);
    // Started again on a paused view, the layer's clock runs again.
    UIViewLayer::pauseAnimating(*v);
    advance(1.0);
    // Starting again must undo the pause, since a layer whose speed is 0 would hold the new
    // animation still. The angle then counts from zero, not from where the old rotation stopped.
    UIViewLayer::startRotationAnimatingWithDuration(*v, 1.0);
    EXPECT_EQ(v->layer().speed(), 1);
    advance(0.25);
    EXPECT_NEAR(v->presentation().transform.rotationZ(), M_PI / 4, 1e-6);
    // Adds a second animation beside the rotation, so a count of zero shows that stopping clears
    // both.
    UIViewAnimation::animationRotateAndScaleDownUp(*v);
    UIViewLayer::stopRotationAnimating(*v);
    EXPECT_EQ(v->layer().animationCount(), 0u);
}

TEST_F(KitViewsTest, RotateAndScaleDownUpReturnsAfterOneAndAHalfSeconds) {
    auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
    UIViewAnimation::animationRotateAndScaleDownUp(*v);
    EXPECT_EQ(v->layer().animationKeys(), std::vector<std::string>{"animationGroup"});
    // Halfway through the 1.5 s the view has shrunk to nothing. At the end it is back to its own
    // shape and the finished group has left the layer.
    advance(0.75);
    EXPECT_NEAR(v->presentation().transform.scaleFactor(), 0, 1e-6);
    advance(0.75);
    EXPECT_TRUE(v->presentation().transform.isIdentity());
    EXPECT_EQ(v->layer().animationCount(), 0u);
}

TEST_F(KitViewsTest, BounceInThenOutGrowsBackIn073Seconds) {
    auto v = std::make_shared<View>(Rect(0, 0, 20, 20));
    UIViewAnimation::animationBounceIn(*v);
    // One millisecond is enough to reach scale 0.1 and opacity 0.8, so this is no gradual shrink.
    // It sets the state from which the next animation grows.
    advance(0.001);
    EXPECT_NEAR(v->presentation().transform.scaleFactor(), 0.1, 1e-9);
    EXPECT_NEAR(v->presentation().opacity, 0.8, 1e-9);
    UIViewAnimation::animationBounceOut(*v);
    // Half of 0.73 s. The midpoint is only held between the two ends, which leaves the shape of
    // the curve open.
    advance(0.365);
    double mid = v->presentation().transform.scaleFactor();
    EXPECT_GT(mid, 0.1);
    EXPECT_LT(mid, 1.0);
    advance(0.365);
    EXPECT_NEAR(v->presentation().transform.scaleFactor(), 1.0, 1e-9);
    EXPECT_NEAR(v->presentation().opacity, 1.0, 1e-9);
    // Bounce: from a point at the centre to the full size in 0.75 s.
    auto b = std::make_shared<View>(Rect(100, 100, 40, 20));
    UIViewAnimation::animationBounce(*b);
    // The view's own frame stays at full size throughout, and only the presentation starts as a
    // point. Its x is the centre, 100 + 40 / 2 = 120.
    EXPECT_EQ(b->frame(), Rect(100, 100, 40, 20));
    EXPECT_NEAR(b->presentationFrame().width(), 0, 1e-9);
    EXPECT_NEAR(b->presentationFrame().x(), 120, 1e-9);
    advance(0.75);
    EXPECT_EQ(b->presentationFrame(), Rect(100, 100, 40, 20));
}

TEST_F(KitViewsTest, ReflectionLiesBelowMirroredAndFaded) {
    // A picture red at the top half and blue at the bottom half.
    Image img(100, 50);
    // Two colours tell a mirrored copy from an upright one: upright, the reflection would begin
    // with red at the join.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) img.setPixel(x, y, y < 25 ? Image::RGBA{255, 0, 0, 255} : Image::RGBA{0, 0, 255, 255});
    auto holder = std::make_shared<View>(Rect(0, 0, 100, 100));
    holder->setBackgroundColor(platform::Color::whiteColor());
    UIViewLayer::reflectImage(platform::Picture::make(img), Rect(0, 0, 100, 50), 1.0, *holder);
    auto subs = holder->layer().sublayers();
    // The first sublayer is the picture and the second its reflection, so index 1 is the one
    // measured.
    ASSERT_EQ(subs.size(), 2u);
    Rect below = subs[1]->frame();
    EXPECT_NEAR(below.x(), 0, 1e-4);
    EXPECT_NEAR(below.y(), 50, 1e-4);
    EXPECT_NEAR(below.width(), 100, 1e-4);
    EXPECT_NEAR(below.height(), 50, 1e-4);
    Image shot = platform::Renderer::renderView(*holder, 1);
    // Right under the picture the mirror shows its bottom (blue), strongly; the gradient fades it
    // out over the reflection's first 40 percent.
    auto near = shot.pixel(50, 52), far = shot.pixel(50, 97);
    EXPECT_GT(near.b, 200);
    EXPECT_LT(near.r, 100);
    // At y = 97 the sample is 47 points into a reflection 50 high, well past the 40 percent where
    // the fade ends.
    EXPECT_GT(far.r, 200);  // mostly the white behind
    // These rows are 15 and 5 points into the reflection, 30 and 10 percent. Red comes from the
    // white behind, so it must rise as the blue fades.
    EXPECT_GT(shot.pixel(50, 65).r, shot.pixel(50, 55).r + 50);
}
