// The screen as the compositor keeps it, frame after frame, must be the very picture drawn
// from scratch: after scrolling (by whole pixels and by fractions), reused cells, transitions
// half way, animations, and every kind of change a view's look can take.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "UIFixture.h"
#include "platform/Locale.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"

using namespace platform;

namespace {

// A table screen that is its own data source and delegate. Changing prefix has no effect on rows
// already built until the table is reloaded.
class Rows : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    std::shared_ptr<TableView> table;
    std::string prefix = "Row ";
    void viewDidLoad() override {
        setTitle("Files");
        table = std::make_shared<TableView>(view().bounds(), TableViewStyle::Plain);
        table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        table->rowHeight = 30;
        // shared_from_this() needs a shared owner, so this is done on loading and not in a
        // constructor, and the screen must be created with make_shared.
        table->setDataSource(std::static_pointer_cast<Rows>(shared_from_this()));
        table->setDelegate(std::static_pointer_cast<Rows>(shared_from_this()));
        view().addSubview(table);
    }
    // 120 rows of 30 points make 3600, far more than the screen shows, so scrolling brings reused
    // cells into play.
    int numberOfRows(TableView&, int) override { return 120; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        // The queue gives null until a cell is free for reuse. A reused cell still carries its
        // former row's text, so the contents are set below in either case.
        auto cell = t.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
        cell->textLabel().setText(prefix + std::to_string(ip.row));
        cell->detailTextLabel()->setText("128.4 MB");
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
};

// Builds a small gradient that differs by seed, so a wrong or stale picture in a cell shows up as
// differing pixels. The red value wraps in the 8-bit cast: seed 3 at x 63 gives 252 + 90 = 342,
// stored as 86. Green reaches 235 and blue 210, so neither wraps.
PicturePtr thumbnail(int seed) {
    Image img(64, 48, 1);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, {static_cast<std::uint8_t>(x * 4 + seed * 30), static_cast<std::uint8_t>(y * 5),
                                static_cast<std::uint8_t>(seed * 70), 255});
    return Picture::make(std::move(img));
}

// A cell with one picture that fills it and is cropped. In a 123-point square the 64 by 48 picture
// is scaled by 123 / 48 to 164 by 123, and clipping cuts off the 41 points of extra width.
class Thumb : public CollectionViewCell {
public:
    std::shared_ptr<ImageView> image = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
    Thumb() {
        image->setContentMode(ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        contentView().addSubview(image);
    }
    void layoutSubviews() override {
        // The base class goes first because the picture then takes its size from the content view.
        // The 100-point frame given at creation is just a placeholder.
        CollectionViewCell::layoutSubviews();
        image->setFrame(contentView().bounds());
    }
};

class Grid : public ViewController, public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::shared_ptr<CollectionView> grid;
    void viewDidLoad() override {
        CollectionViewFlowLayout layout;
        // Three items and two gaps fill the width exactly: 3 * 123 + 2 * 3 = 375.
        layout.itemSize = {123, 123};
        layout.minimumInteritemSpacing = 3;
        layout.minimumLineSpacing = 3;
        layout.headerReferenceSize = {375, 30};
        grid = std::make_shared<CollectionView>(view().bounds(), layout);
        grid->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        grid->setBackgroundColor(Color::whiteColor());
        grid->registerCell<Thumb>("thumb");
        grid->registerSupplementaryView("header", "day", [] {
            auto v = std::make_shared<CollectionReusableView>();
            auto label = std::make_shared<Label>(Rect(12, 0, 300, 30));
            // The tag is how viewForSupplementaryElement() finds this label again in a reused
            // header, so both places must use the same number.
            label->setTag(7);
            v->addSubview(label);
            v->setBackgroundColor(Color::white(0.95, 1));
            return v;
        });
        grid->setDataSource(std::static_pointer_cast<Grid>(shared_from_this()));
        grid->setDelegate(std::static_pointer_cast<Grid>(shared_from_this()));
        view().addSubview(grid);
    }
    // Ten items make four lines a section: a 30-point header, 4 * 123 and three gaps of 3 come to
    // 531 points, enough for headers to pass while scrolling.
    int numberOfSections(CollectionView&) override { return 6; }
    int numberOfItems(CollectionView&, int) override { return 10; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& c, IndexPath ip) override {
        auto cell = std::static_pointer_cast<Thumb>(c.dequeueReusableCell("thumb", ip));
        // The remainder keeps the index within the four pictures; it has to change along with the
        // length of that list.
        cell->image->setImage(pictures[static_cast<std::size_t>(ip.row % 4)]);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& c, const std::string& kind,
                                                                        IndexPath ip) override {
        auto v = c.dequeueReusableSupplementaryView(kind, "day", ip);
        // Section 0 reads as day 10 and section 5 as day 15, so each header has its own text and a
        // reused one with old text would be noticed.
        if (auto* label = dynamic_cast<Label*>(v->viewWithTag(7))) label->setText("2024-05-" + std::to_string(10 + ip.section));
        return v;
    }
    std::vector<PicturePtr> pictures{thumbnail(0), thumbnail(1), thumbnail(2), thumbnail(3)};
};

// A view that draws from a value it does not report: the screen must draw it every frame.
class Gauge : public View {
public:
    using View::View;
    double level = 0.2;
    bool drawsContent() const override { return true; }
    // The bar's width is the level times the view's width: 40 of 200 points at 0.2, and 160 at
    // 0.8.
    void draw(GraphicsContext& ctx, const Rect&) override {
        ctx.setFillColor(Color::rgb255(200, 40, 40));
        ctx.fillRect(Rect(0, 0, bounds().width() * level, bounds().height()));
    }
};

// Compares the frame the renderer keeps up to date with one drawn anew, under a wall clock that
// stands still, so that a time on screen cannot change between the two pictures.
class IncrementalRenderTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // Thirty years of 365 days after the clock's epoch. The value itself is arbitrary, but one
        // test later sets the same time plus a minute.
        WallClock::set(SystemTime(std::chrono::hours(24 * 365 * 30)));
    }
    void TearDown() override {
        // The fixed time is cleared again so that it does not carry over into other tests.
        WallClock::set(std::nullopt);
        UIFixture::TearDown();
    }

    // The kept frame against a fresh one; both saved for a look when they differ.
    void expectSameAsScratch(const std::string& step) {
        // Both pictures are taken without moving the clock in between, so a difference comes from
        // how they were drawn and not from an animation going on.
        Image kept = Renderer::renderScreen();
        Image fresh = Renderer::renderScreenFromScratch();
        // The sizes must agree before the loop, which reads both pictures with the same
        // coordinates. A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(kept.pixelWidth(), fresh.pixelWidth()) << step;
        ASSERT_EQ(kept.pixelHeight(), fresh.pixelHeight()) << step;
        std::size_t differing = 0;
        // The box starts inside out, with its minimum at the far edge and its maximum at -1, so
        // the first differing pixel sets all four sides.
        int x0 = kept.pixelWidth(), y0 = kept.pixelHeight(), x1 = -1, y1 = -1;
        std::string sample;
        for (int y = 0; y < kept.pixelHeight(); ++y)
            for (int x = 0; x < kept.pixelWidth(); ++x) {
                Image::RGBA k = kept.pixel(x, y), f = fresh.pixel(x, y);
                if (k == f) continue;
                // The first three differing pixels are written out, each as its position followed
                // by kept/fresh pairs for red, green and blue; further ones are just counted.
                if (differing++ < 3)
                    sample += " (" + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(k.r) + "/" +
                              std::to_string(f.r) + " " + std::to_string(k.g) + "/" + std::to_string(f.g) + " " +
                              std::to_string(k.b) + "/" + std::to_string(f.b) + ")";
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        EXPECT_EQ(differing, 0u) << step << ": within " << x0 << "," << y0 << " - " << x1 << "," << y1 << sample;
        if (differing > 0) {
            // Pictures are saved only when the environment names a folder. The counter goes up in
            // the first name and is reused in the second, so both files of a pair share a number.
            if (const char* out = std::getenv("DASHCAM_TEST_OUTPUT")) {
                Renderer::writePNG(kept, std::string(out) + "/incremental-" + std::to_string(++shots_) + "-kept.png");
                Renderer::writePNG(fresh, std::string(out) + "/incremental-" + std::to_string(shots_) + "-fresh.png");
            }
        }
    }
    int shots_ = 0;
};

}  // namespace

TEST_F(IncrementalRenderTest, ListScrollsSelectsChangesAndPushes) {
    auto rows = std::make_shared<Rows>();
    auto nav = std::make_shared<NavigationController>(rows);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav});
    showWindow(tabs);
    expectSameAsScratch("first frame");
    // With nothing changed there is nothing new to draw, and the kept picture must still be right.
    expectSameAsScratch("nothing changed");
    // Small steps, then fractions of a point (14 to 14.5 to 21.25), then a jump of 278.75 points
    // that replaces more than nine rows, and finally the way back up to the start.
    for (double y : {7.0, 14.0, 14.5, 21.25, 300.0, 310.0, 40.0, 0.0}) {
        rows->table->setContentOffset({0, y});
        expectSameAsScratch("scrolled to " + std::to_string(y));
    }
    rows->table->selectRow(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    expectSameAsScratch("row selected");
    rows->prefix = "File ";
    // The new prefix reaches the cells through cellForRow(), which the reload calls again.
    rows->table->reloadData();
    expectSameAsScratch("rows reloaded");
    rows->table->setContentOffset({0, 7});
    expectSameAsScratch("scrolled after reload");

    auto next = std::make_shared<Rows>();
    nav->pushViewController(next, true);
    // The slide takes 0.35 s, so the steps at 0.09, 0.18 and 0.27 s catch it under way and the
    // fourth, at 0.36 s, falls just after its end.
    for (int i = 0; i < 4; ++i) {
        advance(0.09);
        expectSameAsScratch("push, step " + std::to_string(i));
    }
    advance(1);
    expectSameAsScratch("pushed");
    nav->popViewController(true);
    // Less than half of the 0.35 s, so both screens are partly in view.
    advance(0.15);
    expectSameAsScratch("popping");
    advance(1);
    expectSameAsScratch("popped");
    Application::shared().setStatusBarHidden(true);
    expectSameAsScratch("status bar hidden");
    Application::shared().setStatusBarHidden(false);
    // Moves only the wall clock; no view is told to redraw, so the kept frame has to notice the
    // new time by itself.
    WallClock::set(SystemTime(std::chrono::hours(24 * 365 * 30) + std::chrono::minutes(1)));
    expectSameAsScratch("a minute later");

    // The quickly written screenshot still holds the frame's very pixels.
    Image frame = Renderer::renderScreen();
    auto back = Image::decode(frame.pngData());
    // These checks come before the memcmp, which reads stride times height bytes from both
    // pictures. Equality down to the byte means that writing and reading the PNG loses nothing.
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelWidth(), frame.pixelWidth());
    ASSERT_EQ(back->pixelHeight(), frame.pixelHeight());
    EXPECT_EQ(std::memcmp(back->bytes(), frame.bytes(), frame.stride() * static_cast<std::size_t>(frame.pixelHeight())), 0);
}

TEST_F(IncrementalRenderTest, EveryChangeOfLookShows) {
    auto root = std::make_shared<ViewController>();
    showWindow(root);
    View& page = root->view();
    page.setBackgroundColor(Color::whiteColor());
    // The two squares overlap in the 60-point square from (80, 140) to (140, 200), so changes of
    // order and transparency alter visible pixels.
    auto a = std::make_shared<View>(Rect(20, 80, 120, 120));
    a->setBackgroundColor(Color::rgb255(30, 130, 230));
    auto b = std::make_shared<View>(Rect(80, 140, 120, 120));
    b->setBackgroundColor(Color::rgb255(230, 130, 30));
    auto label = std::make_shared<Label>(Rect(10, 10, 100, 30));
    label->setText("Hello");
    b->addSubview(label);
    auto gauge = std::make_shared<Gauge>(Rect(20, 300, 200, 20));
    // A bare layer without a view of its own, so that changes made directly to the layer tree are
    // covered too.
    auto gradient = std::make_shared<GradientLayer>();
    gradient->setFrame(Rect(20, 340, 200, 40));
    gradient->colors = {Color::rgb255(255, 0, 0), Color::rgb255(0, 0, 255)};
    page.addSubview(a);
    page.addSubview(b);
    page.addSubview(gauge);
    page.layer().addSublayer(gradient);
    expectSameAsScratch("first frame");

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps build on one another and their order matters: the transparency set early stays on,
    // "shown" undoes "hidden", and "added" needs the view that "removed" took out. The lambdas
    // refer to the local variables above and run while these are still in scope.
    std::vector<Step> steps = {
        {"background", [&] { a->setBackgroundColor(Color::rgb255(10, 200, 10)); }},
        {"alpha", [&] { b->setAlpha(0.5); }},
        {"front", [&] { page.bringSubviewToFront(a.get()); }},
        {"back", [&] { page.sendSubviewToBack(a.get()); }},
        {"hidden", [&] { b->setHidden(true); }},
        {"shown", [&] { b->setHidden(false); }},
        {"rotated", [&] { a->setTransform(AffineTransform::rotation(0.3)); }},
        {"moved", [&] { a->setCenter({200, 300}); }},
        {"text", [&] { label->setText("Hello again, a longer text"); }},
        {"label highlight colour", [&] {
             // The colour shows only while the label is highlighted, so both are set here. The
             // next step can then change the colour alone, through a plain field and with no
             // setter call.
             label->highlightedTextColor = Color::rgb255(255, 0, 0);
             label->setHighlighted(true);
         }},
        {"highlight colour only", [&] { label->highlightedTextColor = Color::rgb255(0, 160, 0); }},
        {"corner and clip", [&] {
             // Set together so that the rounding also cuts what lies inside the view, not just its
             // background.
             b->layer().setCornerRadius(20);
             b->setClipsToBounds(true);
         }},
        {"border", [&] {
             a->layer().setBorderWidth(3);
             a->layer().setBorderColor(Color::blackColor());
         }},
        {"bounds origin", [&] { b->setBounds(Rect(5, 5, 120, 120)); }},
        {"gauge without setNeedsDisplay", [&] { gauge->level = 0.8; }},
        {"gradient colours", [&] { gradient->colors = {Color::rgb255(0, 255, 0), Color::rgb255(0, 0, 0)}; }},
        {"mask", [&] {
             // The mask covers 60 of the 120 points each way, so just the upper left quarter of
             // the view, in its own coordinates, stays visible.
             auto mask = std::make_shared<Layer>();
             mask->setFrame(Rect(0, 0, 60, 60));
             mask->setBackgroundColor(Color::blackColor());
             a->layer().setMask(mask);
         }},
        {"removed", [&] { b->removeFromSuperview(); }},
        {"added", [&] { page.insertSubview(b, 0); }},
    };
    // Comparing after each single change means a failure names the one step that went wrong.
    for (auto& s : steps) {
        s.change();
        expectSameAsScratch(s.name);
    }

    View::animate(1.0, [&] {
        a->setAlpha(0.2);
        b->setCenter({250, 400});
    });
    // Steps of 0.23 s: the first four, up to 0.92 s, fall within the 1 s animation, and the fifth,
    // at 1.15 s, shows the state after it.
    for (int i = 0; i < 5; ++i) {
        advance(0.23);
        expectSameAsScratch("animating, step " + std::to_string(i));
    }
}

TEST_F(IncrementalRenderTest, ThumbnailGridScrollsWithHeaders) {
    auto grid = std::make_shared<Grid>();
    auto nav = std::make_shared<NavigationController>(grid);
    showWindow(nav);
    expectSameAsScratch("first frame");
    double y = 0;
    for (int i = 0; i < 12; ++i) {
        // Uneven steps leave the offset at changing fractions of a point: 11.5, 22.617, 33.734,
        // 45.234 and so on, to about 134.9 after twelve steps. Text and pictures thus land at a
        // different fraction nearly each time.
        y += i % 3 == 0 ? 11.5 : 11.117;
        grid->grid->setContentOffset({0, y});
        expectSameAsScratch("scrolled to " + std::to_string(y));
    }
    grid->grid->tapItem({1, 2});
    expectSameAsScratch("item selected");
    // This scroll is animated, so it is compared once under way after 0.1 s and again when it has
    // come to rest.
    grid->grid->setContentOffset({0, 0}, true);
    advance(0.1);
    expectSameAsScratch("scrolling back");
    advance(1);
    expectSameAsScratch("scrolled back");
}
