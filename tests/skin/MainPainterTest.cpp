/*
 * Checks how the skin window is planned, composed and cut to shape. Most tests change the UI
 * state, settings or macro state held by one fixture and then look at the list of paint steps or
 * at single pixels of the composed image. Each picture of the test skin is one flat colour, so a
 * pixel tells which picture its region was copied from. Plans are compared with each other to find
 * what a state change must repaint. The remaining tests need no fixture: they feed small masks,
 * boxes and colours straight to the shape and focus ring functions.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <thread>

#include "skin/MainPainter.h"
#include "skin/TestSkin.h"
#include "skin/WindowShape.h"

namespace kestran {
namespace {

using namespace kestran::testing;
namespace M = MainRegion;
namespace A = AdvancedRegion;
namespace C = ColourRegion;

// Member order matters: painter is built from skin.folder(), so skin must be declared before it.
// The constructor places the regions and boxes first, because BuildWindowShape reads
// layouts.Boxes. Only user macro 0 has a name here; any other index gives an empty string.
class MainPainterTest : public ::testing::Test {
 protected:
  MainPainterTest() : painter(skin.folder()) {
    PlaceTestRegions(layouts);
    ApplyFactoryDefaults(settings);
    macros.userMacroName = [](int i) { return i == 0 ? std::string("MyMacro") : std::string(); };
    painter.BuildWindowShape(layouts.Boxes);
  }

  // Composes the current state anew on each call, so a test calls it again after changing ui,
  // settings or macros. The empty last input is a default PreviewDisplay.
  const QImage& Paint() {
    PaintInputs in{ui, settings, currentProfile, language, macros, {}};
    return painter.Compose(in, layouts);
  }
  // Gives the paint steps without drawing them, so texts, colours and rectangles can be checked
  // exactly. The layouts are passed as the fixture's own, and planning can write label texts into
  // them.
  std::vector<PaintOp> Plan() {
    PaintInputs in{ui, settings, currentProfile, language, macros, {}};
    return PlanMainWindow(in, layouts);
  }
  // The offset counts from the region's top left corner. Each call is a full Compose, so loops
  // over many pixels hold on to one Paint() result instead.
  QColor At(const SkinRegion& r, int dx = 1, int dy = 1) {
    return Paint().pixelColor(r.x + dx, r.y + dy);
  }
  const SkinRegion& Main(int k) const { return layouts.MainLayout.regions[k]; }

  TestSkin skin;
  SkinLayouts layouts;
  UiState ui;
  ProfileSettings settings;
  int currentProfile = 2;
  LanguageMode language = LanguageMode::English;
  MacroDisplay macros;
  MainPainter painter;
};

TEST_F(MainPainterTest, CommonRegionsShowCurrentItemsAndHover) {
  struct Case {
    uint8_t page;
    int hover;
    bool pressed;
    int region;
    QColor expected;
  };
  const Case cases[] = {
      {Page::Main, kNoRegion, false, M::ProfileRegion(2), kDown},  // current profile
      {Page::Main, kNoRegion, false, M::ProfileRegion(1), kNormal},
      {Page::Main, kNoRegion, true, M::ProfileRegion(1), kNormal},  // a press alone lights nothing
      {Page::Main, kNoRegion, true, M::kMainTab, kDown},            // own tab
      {Page::Main, kNoRegion, false, M::kAdvancedTab, kNormal},
      {Page::Advanced, kNoRegion, false, M::kAdvancedTab, kDown},
      {Page::Colour, kNoRegion, false, M::kColourTab, kDown},
      {Page::Main, M::ProfileRegion(3), false, M::ProfileRegion(3), kOver},
      {Page::Main, M::ProfileRegion(3), true, M::ProfileRegion(3), kDown},
      // the current profile wins over hover
      {Page::Main, M::ProfileRegion(2), false, M::ProfileRegion(2), kDown},
      {Page::Main, kNoRegion, false, M::kEnglish, kDown},
      {Page::Main, kNoRegion, false, M::kChinese, kNormal},
  };
  // Each case sets all three UI fields, so nothing carries over from the case before. The profile
  // and language stay at the fixture's values, 2 and English.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.hover) + "/" +
                 std::to_string(c.region));
    ui.CurrentPage = c.page;
    ui.MainHover = c.hover;
    ui.PressActive = c.pressed;
    EXPECT_EQ(At(Main(c.region), 7, 1), c.expected);  // x 7: clear of any label text
  }
}

// Above one device pixel per point the page is composed from the @2x pictures, region for
// region at twice the pixels; the mask (and with it shape and size) stays the plain one.
TEST_F(MainPainterTest, HighDensityScreensComposeFromTheTwiceAsDetailedPictures) {
  // Neither colour occurs in the plain pictures, so a pixel shows which set of files was read.
  const QColor normal2(0, 0, 120), over2(0, 0, 250);
  // The plain shape and size are copied before the ratio changes, to compare with after the
  // rebuild.
  const QRegion shape = painter.windowShape();
  const QSize size = painter.size();
  WriteImage(skin.folder() + "/main_normal@2x.jpg", Flat(normal2, 2 * kSkinWidth, 2 * kSkinHeight));
  WriteImage(skin.folder() + "/main_over@2x.jpg", Flat(over2, 2 * kSkinWidth, 2 * kSkinHeight));
  // White counts as outside the window, so a shape cut from this picture would be empty and the
  // comparison below would fail.
  WriteImage(skin.folder() + "/main_mask@2x.jpg", Flat(Qt::white, 2 * kSkinWidth, 2 * kSkinHeight));
  painter.images().SetDevicePixelRatio(2);
  painter.BuildWindowShape(layouts.Boxes);
  EXPECT_EQ(painter.size(), size);
  // The XOR of two regions holds the points that only one of them has; empty means they are equal.
  EXPECT_TRUE((painter.windowShape() ^ shape).isEmpty());

  ui.MainHover = M::ProfileRegion(3);
  const SkinRegion& r = Main(M::ProfileRegion(3));
  const QImage& twice = Paint();
  EXPECT_EQ(twice.devicePixelRatio(), 2.0);
  EXPECT_EQ(twice.size(), size * 2);
  EXPECT_EQ(twice.pixelColor(2 * (r.x + 7), 2 * r.y + 1), over2);
  // The last pixel of the doubled region, then a pixel just below it. A region with y 20 and
  // height 10 covers rows 40 to 59 of the doubled image: row 59 shows the over picture, row 61 the
  // normal one.
  EXPECT_EQ(twice.pixelColor(2 * (r.x + r.width) - 1, 2 * (r.y + r.height) - 1), over2);
  EXPECT_EQ(twice.pixelColor(2 * (r.x + r.width) - 1, 2 * (r.y + r.height) + 1), normal2);

  // Going back to ratio 1 must bring the plain pictures back without another BuildWindowShape.
  painter.images().SetDevicePixelRatio(1);
  EXPECT_EQ(Paint().devicePixelRatio(), 1.0);
  EXPECT_EQ(At(r, 7, 1), kOver);
}

TEST_F(MainPainterTest, DpiBarsFillFromTheFirstCellToTheSelectedOne) {
  // DpiCellIndex holds a region number, not a step. Stage 0 therefore fills steps 0 to 3 and
  // leaves step 4 alone, while stage 1 ends before its own first cell and fills nothing.
  settings.DpiCellIndex[0] = M::DpiCellRegion(0, 3);
  settings.DpiCellIndex[1] = M::DpiCellRegion(1, 0) - 1;  // below stage 1's first cell
  // fromRgb ignores any alpha in the stored value and gives an opaque colour, which is what a
  // pixel of the image is compared with.
  const QColor stage0 = QColor::fromRgb(settings.StageColour[0]);
  const QImage& image = Paint();
  for (int s = 0; s <= 3; ++s) {
    const SkinRegion& cell = Main(M::DpiCellRegion(0, s));
    EXPECT_EQ(image.pixelColor(cell.x + 1, cell.y + 1), stage0) << s;
    // The fill leaves out one column on each side but reaches the bottom row. In a cell with x 40
    // and width 10, columns 41 to 48 are filled and 40 and 49 keep the normal picture.
    EXPECT_EQ(image.pixelColor(cell.x + cell.width - 2, cell.y + cell.height - 1), stage0) << s;
    EXPECT_EQ(image.pixelColor(cell.x, cell.y + 1), kNormal) << s;  // inset strip
    EXPECT_EQ(image.pixelColor(cell.x + cell.width - 1, cell.y + 1), kNormal) << s;
  }
  const SkinRegion& fifth = Main(M::DpiCellRegion(0, 4));
  EXPECT_EQ(image.pixelColor(fifth.x + 1, fifth.y + 1), kNormal);
  for (int s = 0; s < kDpiSteps; ++s) {
    const SkinRegion& cell = Main(M::DpiCellRegion(1, s));
    EXPECT_EQ(image.pixelColor(cell.x + 1, cell.y + 1), kNormal) << s;
  }
  const SkinRegion& swatch = Main(M::kFirstStageColour);
  EXPECT_EQ(image.pixelColor(swatch.x, swatch.y), stage0);  // swatch, whole region
  const SkinRegion& active = Main(M::kFirstActiveStage);
  EXPECT_EQ(image.pixelColor(active.x + 1, active.y + 1), kDown);  // active stage 0
}

TEST_F(MainPainterTest, FireBarWidthFollowsFireTime) {
  ui.CurrentPage = Page::Advanced;
  const SkinRegion& bar = layouts.AdvancedLayout.regions[A::kFireSlider];
  struct Case {
    int fireTime, filled;
  };
  // The widths fit 0.67 pixels per unit of time, rounded down: 150 gives 100.5 and so 100, 300
  // gives 201, 1 gives 0 and 2 gives 1.34 and so 1. A factor of two thirds would give 200 for 300.
  for (Case c : {Case{150, 100}, Case{0, 0}, Case{300, 201}, Case{1, 0}, Case{2, 1}}) {
    settings.FIRE_TIME = c.fireTime;
    const QImage& image = Paint();
    // With nothing filled there is no last filled pixel; bar.x - 1 would lie left of the bar.
    if (c.filled > 0) {
      EXPECT_EQ(image.pixelColor(bar.x + c.filled - 1, bar.y), kDown) << c.fireTime;
    }
    EXPECT_EQ(image.pixelColor(bar.x + c.filled, bar.y), kNormal) << c.fireTime;
  }
  ui.AdvancedHover = A::kFireSlider;
  ui.PressActive = true;  // the bar's hover is not shown while pressed
  // An empty bar keeps the fill away from pixel 150, so that pixel depends on the hover alone.
  settings.FIRE_TIME = 0;
  EXPECT_EQ(Paint().pixelColor(bar.x + 150, bar.y + 1), kNormal);
  ui.PressActive = false;
  EXPECT_EQ(Paint().pixelColor(bar.x + 150, bar.y + 1), kOver);
}

TEST_F(MainPainterTest, SlotWithFirstUserMacroShowsItsNameLeftAligned) {
  // Code 41 stands for user macro 0, the one index the fixture's userMacroName has a name for.
  settings.K[0] = 41;
  ui.MainHover = M::SlotRegion(0);
  const SkinRegion& slot = Main(M::SlotRegion(0));
  bool found = false;
  for (const PaintOp& op : Plan()) {
    // A label step carries no region number, so the slot's label is recognised by its top left
    // corner.
    if (op.kind != PaintOp::Kind::Label || op.rect.y != slot.y || op.rect.x != slot.x) continue;
    found = true;
    EXPECT_EQ(op.text, "MyMacro");
    EXPECT_TRUE(op.leftAligned);
    EXPECT_EQ(op.colour, kRed);
  }
  EXPECT_TRUE(found);

  // Without hover the slot label is white rather than red, so the lightness test below can find
  // its glyphs against the dark picture.
  ui.MainHover = kNoRegion;
  const QImage& image = Paint();
  int firstLit = -1;
  // Columns are searched from the left, and the outer condition ends the search at the first lit
  // one. If no text is drawn, firstLit stays -1 and the lower bound fails.
  for (int x = slot.x; x < slot.x + slot.width && firstLit < 0; ++x)
    for (int y = slot.y; y < slot.y + slot.height; ++y)
      if (image.pixelColor(x, y).lightness() > 128) {
        firstLit = x;
        break;
      }
  // A range, because the first lit column depends on the font's side bearing and smoothing as well
  // as on the indent.
  EXPECT_GE(firstLit, slot.x + 5);
  EXPECT_LE(firstLit, slot.x + 8);
}

TEST_F(MainPainterTest, LabelTextsAndColours) {
  layouts.MainLayout.labels[M::kTitle] = "Title";
  layouts.MainLayout.labels[M::kFirstSlotCaption] = "main text";
  layouts.ColourLayout.labels[5] = "colour text";
  // Function names are looked up by the slot's code: K[1] is 2 below, so slot 1 shows this text.
  layouts.FunctionNames[2] = "Right";
  settings.K[1] = 2;
  settings.K[2] = 53;  // no name
  settings.FIRE_TIME = 123;
  settings.DPI_LEVEL = 1;
  settings.DPI_SET[1] = 6;
  macros.recording = true;
  macros.downCount = 3;
  macros.upCount = 4;
  macros.unsaved = true;
  layouts.AdvancedLayout.labels[A::kRepeatCount] = "Set";
  // Plans again at each call, so it sees the state as it is then. Equal texts share one entry and
  // the last colour wins. Looking up a missing text with [] would add it with colour 0, which is
  // why absence is tested with count.
  auto labels = [&] {
    std::map<std::string, uint32_t> out;
    for (const PaintOp& op : Plan())
      if (op.kind == PaintOp::Kind::Label) out[op.text] = op.colour;
    return out;
  };

  auto main = labels();
  EXPECT_EQ(main["Title"], kYellow);
  EXPECT_EQ(main.count("main text"), 1u);
  EXPECT_EQ(main["Right"], kWhite);
  EXPECT_EQ(main.count("colour text"), 0u);

  ui.CurrentPage = Page::Advanced;
  ui.AdvancedHover = A::kFireTime;
  auto adv = labels();
  EXPECT_EQ(adv["Stop"], kWhite);
  EXPECT_EQ(adv["123ms"], kRed);
  EXPECT_EQ(adv.count("[↓]3"), 1u);
  EXPECT_EQ(adv.count("[↑]4"), 1u);
  EXPECT_EQ(adv["Set *"], kYellow);  // the macros have unwritten changes
  EXPECT_EQ(adv.count("Set"), 0u);
  // The star belongs to the planned step only. If it were written into the layout, each further
  // plan would add another one.
  EXPECT_EQ(layouts.AdvancedLayout.labels[A::kRepeatCount], "Set") << "the layout keeps its text";
  EXPECT_EQ(adv.count("main text"), 0u);
  EXPECT_EQ(adv["Title"], kYellow);
  // The fire time differs from the star here: planning stores its text in the layout itself.
  EXPECT_EQ(layouts.AdvancedLayout.labels[A::kFireTime], "123ms");

  language = LanguageMode::Chinese;
  macros.recording = false;
  EXPECT_EQ(labels().count("录制"), 1u);

  ui.CurrentPage = Page::Colour;
  ui.ColourHover = C::kDpi;
  auto colour = labels();
  // The text follows the active stage: DPI_LEVEL 1 picks DPI_SET[1], where step 6 reads 1600 and
  // step 12, set below, reads 200.
  EXPECT_EQ(colour["1600"], kRed);
  EXPECT_EQ(colour.count("colour text"), 1u);
  settings.DPI_SET[1] = 12;
  EXPECT_EQ(labels().count("200"), 1u);
}

TEST_F(MainPainterTest, ARunningRecordingMarksTheMacroTabOnEveryPage) {
  layouts.MainLayout.labels[M::kAdvancedTab] = "Macros & Speed";
  // Returns the first label at the tab's corner, or an empty text with colour 0 if the plan has
  // none there.
  const auto tabText = [&] {
    for (const PaintOp& op : Plan())
      if (op.kind == PaintOp::Kind::Label && op.rect.x == Main(M::kAdvancedTab).x &&
          op.rect.y == Main(M::kAdvancedTab).y)
        return std::make_pair(op.text, op.colour);
    return std::make_pair(std::string(), uint32_t{0});
  };
  for (uint8_t page : {Page::Main, Page::Advanced, Page::Colour}) {
    SCOPED_TRACE(int(page));
    ui.CurrentPage = page;
    // The previous round left a recording running and the language Chinese, so both are set back
    // first. Seeing the plain text again on the next page also shows that the recording text did
    // not overwrite the layout's label.
    macros.recording = false;
    language = LanguageMode::English;
    EXPECT_EQ(tabText().first, "Macros & Speed");
    macros.recording = true;
    EXPECT_EQ(tabText(), std::make_pair(std::string("Recording"), kRed));
    language = LanguageMode::Chinese;
    EXPECT_EQ(tabText().first, "录制中");
  }
}

TEST_F(MainPainterTest, SettingsOutsideTheirRangeNeverReachOutsideTheLayouts) {
  settings.DPI_LEVEL = 1000;
  settings.WHEEL_STATUS = -7;
  for (int i = 0; i < kDpiStages; ++i) {
    settings.DPI_SET[i] = 255;
    // The bars are drawn from DpiCellIndex, not from DPI_SET, so the region number has to be
    // pushed out of range as well.
    settings.DpiCellIndex[i] = DpiCellIndexOf(i, 255);
  }
  settings.DPI_SPEED = settings.WHEEL_SPEED = settings.USB_SPEED = 250;
  settings.FIRE_TIME = 100000;
  settings.LED_TYPE = 200;
  settings.LED_CYC_TIME = 200;
  for (uint8_t page : {Page::Main, Page::Advanced, Page::Colour}) {
    ui.CurrentPage = page;
    for (const PaintOp& op : Plan()) EXPECT_LE(op.rect.y, kSkinHeight);
    // The planned steps are also drawn, so the composing code meets these values too.
    Paint();
  }
  ui.CurrentPage = Page::Main;
  // Each stage fills from its first cell up to the last region of the layout; stage 5 paints
  // last.
  const QImage& image = Paint();
  const SkinRegion& last = Main(M::kLastDpiCell);
  EXPECT_EQ(image.pixel(last.x + 1, last.y + 1), QColor::fromRgb(settings.StageColour[5]).rgb());
}

TEST_F(MainPainterTest, ColourPageShowsModeSpeedCycleColoursAndSwatch) {
  // Regions 10 wide at a spacing of 12 do not overlap: k 0 starts at x 10, k 1 at x 22. A lit
  // pixel can then come only from the region asked about.
  for (int k = 0; k <= C::kLastLedSpeed; ++k)
    layouts.ColourLayout.regions[k] = {10 + 12 * k, 130, 10, 10};
  layouts.ColourLayout.regions[C::kSwatch] = {10, 145, 20, 10};
  // Blue appears in none of the page's own pictures, so the swatch shows whether this file was
  // used.
  WriteImage(skin.folder() + "/color_green.jpg", Flat(QColor(0, 0, 255)));
  ui.CurrentPage = Page::Colour;
  // Bits 0 and 2 are set, so cycle colours 0 and 2 are shown as selected and colour 1 is not.
  SetCycleFlagsFromByte(settings, 0b0000101);
  auto shown = [&](int k) {
    return Paint().pixelColor(layouts.ColourLayout.regions[k].x + 1,
                              layouts.ColourLayout.regions[k].y + 1) == kDown;
  };
  const SkinRegion& swatch = layouts.ColourLayout.regions[C::kSwatch];
  // Builds its own inputs because Paint() passes a default preview.
  auto swatchColour = [&](PreviewDisplay preview) {
    PaintInputs in{ui, settings, currentProfile, language, macros, preview};
    return painter.Compose(in, layouts).pixelColor(swatch.x + 1, swatch.y + 1);
  };

  settings.LED_TYPE = 1;
  settings.LED_CYC_TIME = 3;
  EXPECT_TRUE(shown(C::kFirstLedType + 1));
  EXPECT_FALSE(shown(C::kFirstLedType));
  // Speeds count back from the last region: an LED_CYC_TIME of 3 selects the region three before
  // kLastLedSpeed.
  EXPECT_TRUE(shown(C::kLastLedSpeed - 3));
  EXPECT_TRUE(shown(C::kFirstCycleColour));
  EXPECT_FALSE(shown(C::kFirstCycleColour + 1));
  EXPECT_TRUE(shown(C::kFirstCycleColour + 2));
  settings.LED_TYPE = 2;  // no speed selection
  for (int k = C::kFirstLedSpeed; k <= C::kLastLedSpeed; ++k) EXPECT_FALSE(shown(k)) << k;

  EXPECT_EQ(swatchColour({3, false}), QColor(0, 0, 255));
  // Previews 0 and 1 take the swatch from the page's over and down pictures, while 3 takes it from
  // the colour file. With the second field true the normal picture stays.
  EXPECT_EQ(swatchColour({0, false}), kOver);
  EXPECT_EQ(swatchColour({1, false}), kDown);
  EXPECT_EQ(swatchColour({3, true}), kNormal);
  EXPECT_EQ(swatchColour({4, false}), kNormal);  // colour file absent: nothing copied
}

TEST(WindowShape, LightPixelsAreOutside) {
  QImage mask(7, 5, QImage::Format_RGB32);
  mask.fill(QColor(0, 0, 0));
  mask.setPixelColor(2, 1, QColor(101, 101, 101));
  // Red 100 keeps this pixel inside although it is far brighter on average than the grey 101
  // beside it, so overall brightness is not the rule. The two pixels sit on either side of the
  // limit.
  mask.setPixelColor(3, 1, QColor(100, 255, 255));
  mask.setPixelColor(4, 1, QColor(255, 255, 255));
  // A light run that touches the right edge and the last row, where a search for runs must end
  // properly.
  for (int y = 2; y < 5; ++y) mask.setPixelColor(6, y, QColor(200, 200, 200));
  const QRegion shape = ShapeFromMask(mask);
  EXPECT_FALSE(shape.contains(QPoint(2, 1)));
  EXPECT_TRUE(shape.contains(QPoint(3, 1)));
  EXPECT_FALSE(shape.contains(QPoint(4, 1)));
  EXPECT_FALSE(shape.contains(QPoint(6, 3)));
  EXPECT_TRUE(shape.contains(QPoint(6, 1)));
  EXPECT_TRUE((shape ^ ShapeFromMaskPerPixel(mask)).isEmpty());
}

TEST(WindowShape, RunsMatchThePerPixelRuleOnAnIrregularMask) {
  QImage mask(61, 47, QImage::Format_RGB32);
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) {
      // The first term gives short, uneven runs that shift from row to row; in row 0, x 2 and 5
      // are dark and 0, 1, 3 and 4 light. Rows 21 to 29 are light throughout and so add no run to
      // the shape.
      const bool light = (x * x + 3 * y) % 7 < 3 || (y > 20 && y < 30);
      mask.setPixelColor(x, y, light ? QColor(150, 120, 101) : QColor(20, 200, 90));
    }
  EXPECT_TRUE((ShapeFromMask(mask) ^ ShapeFromMaskPerPixel(mask)).isEmpty());
}

TEST(WindowShape, PaintRegionCutsFourBoxesButNotTheRepeatBox) {
  const QRegion shape(0, 0, 100, 100);
  ControlBoxes boxes;
  boxes.nameBox = {0, 0, 10, 10};
  boxes.repeatBox = {20, 0, 30, 10};
  boxes.macroListBox = {40, 0, 50, 10};
  boxes.eventListBox = {60, 0, 70, 10};
  boxes.spareBox = {80, 0, 90, 10};
  const QRegion paint = PaintRegionOf(shape, boxes);
  EXPECT_FALSE(paint.contains(QPoint(0, 0)));
  // The box's right and bottom edges are exclusive: (9, 9) is cut out, while (10, 9) is still
  // painted.
  EXPECT_FALSE(paint.contains(QPoint(9, 9)));
  EXPECT_TRUE(paint.contains(QPoint(10, 9)));
  // This point lies in the repeat box, which stays part of the painted region.
  EXPECT_TRUE(paint.contains(QPoint(25, 5)));
  EXPECT_FALSE(paint.contains(QPoint(45, 5)));
  EXPECT_FALSE(paint.contains(QPoint(65, 5)));
  EXPECT_FALSE(paint.contains(QPoint(85, 5)));
}

// Between two plans of a page only the steps that are not common to both, in order, count:
// for a hover change that is the hovered regions and the label that changes colour.
TEST_F(MainPainterTest, ChangedAreaIsTheStepsOnlyOnePlanHas) {
  layouts.FunctionNames[2] = "Right";
  layouts.MainLayout.labels[M::ProfileRegion(3)] = "3";
  // The highlight gets a place of its own, so that hovering slot 1 changes a second area away from
  // the slot.
  layouts.MainLayout.regions[M::SlotHighlightRegion(M::SlotRegion(1))] = {200, 100, 30, 30};
  settings.K[1] = 2;
  // Label extents depend on the font, so the expected region and ChangedArea must measure with the
  // same one.
  const QFont metrics = LabelFont(language);
  const std::vector<PaintOp> before = Plan();
  ui.MainHover = M::SlotRegion(1);
  const std::vector<PaintOp> after = Plan();
  PaintOp label;
  // If no step matches, label keeps its empty text and the assertion below stops the test before a
  // wrong region is built.
  for (const PaintOp& op : before)
    if (op.kind == PaintOp::Kind::Label && op.text == "Right") label = op;
  ASSERT_EQ(label.text, "Right");
  const SkinRegion& slot = Main(M::SlotRegion(1));
  // The label's extent is added to the slot's rectangle because text may reach beyond it. The
  // label of profile 3 is the same in both plans and must not appear in the result.
  const QRegion expected = QRegion(slot.x, slot.y, slot.width, slot.height) +
                           QRect(200, 100, 30, 30) + LabelExtent(label, metrics);
  const std::optional<QRegion> changed = ChangedArea(before, after, metrics);
  ASSERT_TRUE(changed);
  EXPECT_TRUE((*changed ^ expected).isEmpty());
  // Equal plans give an empty region, meaning nothing to repaint. That differs from no value at
  // all, which asks for a full repaint.
  EXPECT_TRUE(ChangedArea(after, after, metrics)->isEmpty());
  EXPECT_TRUE((*ChangedArea(after, before, metrics) ^ expected).isEmpty());
  // Too different to be worth comparing: the caller repaints everything.
  std::vector<PaintOp> moved = before;
  // One pixel of shift makes every step differ from its counterpart, so the plans have nothing in
  // common.
  for (PaintOp& op : moved) op.rect.x += 1;
  EXPECT_FALSE(ChangedArea(before, moved, metrics));
}

// Only the shown page's pictures stay decoded, and of its over and down pictures only the
// regions; the mask goes once the shape is cut.
TEST_F(MainPainterTest, OnlyTheShownPagesPicturesStayDecoded) {
  // The bytes of one whole decoded picture, at 4 bytes per pixel.
  const qsizetype picture = qsizetype{kSkinWidth} * kSkinHeight * 4;
  EXPECT_EQ(painter.images().heldBytes(), 0);  // the fixture built the shape
  ui.MainHover = M::ProfileRegion(3);          // the over picture is drawn from too
  Paint();
  const qsizetype mainPage = painter.images().heldBytes();
  EXPECT_GE(mainPage, picture);      // the normal picture, whole
  EXPECT_LT(mainPage, 2 * picture);  // and parts of the other two
  ui.CurrentPage = Page::Advanced;
  Paint();
  ui.CurrentPage = Page::Main;
  // Taken after the Advanced page was painted, so the difference counts only what the return to
  // the main page decodes: its normal, over and down pictures.
  const int decodes = painter.images().decodeCount();
  Paint();
  EXPECT_EQ(painter.images().decodeCount(), decodes + 3);  // decoded again: they were let go
  // The same total as on the first visit shows that nothing of the Advanced page is still held.
  EXPECT_EQ(painter.images().heldBytes(), mainPage);
}

TEST_F(MainPainterTest, WindowSizeAndShapeComeFromTheMask) {
  EXPECT_EQ(painter.size(), QSize(kSkinWidth, kSkinHeight));
  // The test mask is light at the left edge of this row, so the shape starts at column 1.
  EXPECT_FALSE(painter.windowShape().contains(QPoint(0, 5)));
  EXPECT_TRUE(painter.windowShape().contains(QPoint(1, 5)));
}

TEST_F(MainPainterTest, ChangedImageShowsAtTheNextPaint) {
  EXPECT_EQ(At(Main(M::ProfileRegion(1)), 7, 1), kNormal);
  const int decodes = painter.images().decodeCount();
  Paint();
  EXPECT_EQ(painter.images().decodeCount(), decodes);        // cached
  // One column more changes the file's size, which is enough for the cache to notice without help
  // from the modification time.
  QImage changed = Flat(QColor(0, 0, 250), kSkinWidth + 1);  // a different size on disk
  WriteImage(skin.folder() + "/main_normal.jpg", changed);
  EXPECT_EQ(At(Main(M::ProfileRegion(1)), 7, 1), QColor(0, 0, 250));
  // Same size on disk, only the modification time tells the change.
  const QString path = skin.folder() + "/main_normal.jpg";
  // BMP data is not compressed, so two flat pictures of equal dimensions give files of equal size
  // whatever their colour. The image is recognised by its content despite the file name.
  Flat(QColor(0, 250, 0)).save(path, "BMP");
  const qint64 size = QFileInfo(path).size();
  const auto stamp = std::filesystem::last_write_time(path.toStdString());
  EXPECT_EQ(At(Main(M::ProfileRegion(1)), 7, 1), QColor(0, 250, 0));
  Flat(QColor(250, 0, 250)).save(path, "BMP");
  ASSERT_EQ(QFileInfo(path).size(), size);
  // Set after the save, which stamps the file itself. Two seconds are added because both saves
  // could otherwise fall within one tick of a coarse file clock and look unchanged.
  std::filesystem::last_write_time(path.toStdString(), stamp + std::chrono::seconds(2));
  EXPECT_EQ(At(Main(M::ProfileRegion(1)), 7, 1), QColor(250, 0, 250));
  // A deleted file must also drop the cached picture; otherwise the last colour would still show.
  QFile::remove(skin.folder() + "/main_normal.jpg");
  EXPECT_EQ(At(Main(M::ProfileRegion(1)), 7, 1),
            QColor(Qt::black));  // unreadable: nothing drawn, no message
}

}  // namespace
}  // namespace kestran

namespace kestran {
namespace {

// The ring shows on whatever lies around the region: yellow LED squares and DPI bars, the
// skin's black and white, and any colour a user gives a stage. Along every side, each stretch
// of 4 pixels of the 3-pixel band around the region holds a pixel that stands out from it.
TEST(FocusRing, ShowsOnEveryColourAroundTheRegion) {
  const QRect region(20, 20, 40, 12);
  const QColor colours[] = {
      {255, 214, 0},   {255, 255, 0}, {255, 255, 31}, {0, 0, 0},       {255, 255, 255},
      {128, 128, 128}, {128, 107, 0}, {31, 31, 255},  {255, 31, 255},  {255, 0, 0},
      {0, 255, 0},     {0, 255, 255}, {64, 64, 64},   {200, 200, 200},
  };
  for (const QColor& colour : colours) {
    SCOPED_TRACE(colour.name().toStdString());
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    {
      // The inner scope ends the painter, so the drawing is complete before pixels are read.
      QPainter p(&image);
      DrawFocusRing(p, region);
    }
    const auto standsOut = [&](int x, int y) {
      const QColor c = image.pixelColor(x, y);
      // One channel that differs by 100 or more is enough. On grey 64, black differs by only 64
      // and does not count, but white differs by 191.
      return std::max({std::abs(c.red() - colour.red()), std::abs(c.green() - colour.green()),
                       std::abs(c.blue() - colour.blue())}) >= 100;
    };
    // A stretch of 4 along the side, 3 deep outwards; `along` and `out` map it to pixels.
    const auto stretchShows = [&](auto pixel) {
      // One pixel that stands out is enough for a stretch, so a dashed or two-coloured ring passes
      // as long as no gap in it is 4 pixels long.
      for (int a = 0; a < 4; ++a)
        for (int d = 1; d <= 3; ++d)
          if (pixel(a, d)) return true;
      return false;
    };
    // right() is the last column inside, 59 here, so stretches start at x 18 to 58 and reach two
    // pixels past each corner. Moving by one pixel tests every position of a gap, not just every
    // fourth.
    for (int x = region.left() - 2; x + 3 <= region.right() + 2; ++x) {
      EXPECT_TRUE(stretchShows([&](int a, int d) { return standsOut(x + a, region.top() - d); }))
          << "top at " << x;
      // bottom() is the last row inside the region, so d 1 is the first row outside it, just as on
      // the top side.
      EXPECT_TRUE(stretchShows([&](int a, int d) { return standsOut(x + a, region.bottom() + d); }))
          << "bottom at " << x;
    }
    for (int y = region.top() - 2; y + 3 <= region.bottom() + 2; ++y) {
      EXPECT_TRUE(stretchShows([&](int a, int d) { return standsOut(region.left() - d, y + a); }))
          << "left at " << y;
      EXPECT_TRUE(stretchShows([&](int a, int d) { return standsOut(region.right() + d, y + a); }))
          << "right at " << y;
    }
    // The region itself keeps its picture.
    for (int y = region.top(); y <= region.bottom(); ++y)
      for (int x = region.left(); x <= region.right(); ++x)
        ASSERT_EQ(image.pixelColor(x, y), colour) << x << "," << y;
  }
}

}  // namespace
}  // namespace kestran
