/*
 * Builds the skin's data in memory once and hands it out read-only. DefaultSkin runs Build on its
 * first call; Build sets the layout file names and capacities, then passes the Skin through the
 * Add functions, which append regions, cards, edit boxes and function names. Keys are numbered per
 * layout, so key 2 is Cancel on the main layout and Add on the advanced one. Some coordinates are
 * repeated as plain numbers in the painter's decoration, so a moved region can need a matching
 * change there.
 */
#include "SkinModel.h"

namespace skingen {

// Scans from the front, so the first of two entries with one key wins, and an unused key gives
// nullptr. The result points into the vector and goes stale if regions grows afterwards.
const Region* Layout::find(int key) const {
  for (const Region& r : regions)
    if (r.key == key) return &r;
  return nullptr;
}

// An index outside 0 to 6 falls back to yellow: -1 and 7 both give colours[0]. The order has to
// match the chip names in AddColourPage, because each chip passes its own index here through
// Region::arg.
QColor CycleColour(int k) {
  static const QColor colours[7] = {
      {0xff, 0xd6, 0x1f},  // yellow
      {0x2f, 0x7d, 0xff},  // blue
      {0xff, 0x6e, 0xc7},  // pink
      {0x3d, 0xdc, 0x6a},  // green
      {0xff, 0x3b, 0x3b},  // red
      {0x2e, 0xe6, 0xe6},  // cyan
      {0xf4, 0xf6, 0xf8},  // white
  };
  return colours[k < 0 || k > 6 ? 0 : k];
}

namespace {

// Keys must be unique within a layout: of two equal ones the painter would draw both, while find
// would return only the first. Labels left out stay empty and arg stays 0.
void add(Layout& l, int key, QRect r, Kind kind, const char* name, const QString& en = {},
         const QString& cn = {}, int arg = 0) {
  // The braces fill Region in its declaration order, so reordering its fields means changing this
  // line too.
  l.regions.push_back({key, r, kind, QString::fromUtf8(name), en, cn, arg});
}

// Common chrome: sidebar with title, page tabs, profiles, profile files, reset and language;
// window buttons at the top right; save, cancel and apply at the bottom right.
void AddCommon(Layout& m) {
  // The common regions take exactly the keys 0 to 18. PageImage relies on that: it paints main
  // regions up to key 18 on every page and higher ones on the main page only, so a new common
  // region with a higher key would be absent from the other two pages.
  add(m, 1, {60, 20, 120, 30}, Kind::Text, "title", "KESTRAN K510", "KESTRAN K510");
  const char* tabEn[3] = {"Buttons & DPI", "Macros & Speed", "Lighting"};
  const char* tabCn[3] = {"按键与 DPI", "宏与速度", "灯光效果"};
  // Tabs get keys 9 to 11 at y 76, 120 and 164. The last one ends at 202, above the divider that
  // DrawChrome paints at 216.
  for (int i = 0; i < 3; ++i)
    add(m, 9 + i, {14, 76 + i * 44, 160, 38}, Kind::Nav, "tab", tabEn[i],
        QString::fromUtf8(tabCn[i]));
  // Profiles get keys 4 to 8, 42 apart. The fifth starts at 228 + 4 * 42 = 396 and ends at 432,
  // just above the divider at 434.
  for (int i = 0; i < 5; ++i)
    add(m, 4 + i, {14, 228 + i * 42, 160, 36}, Kind::Profile, "profile",
        QString("Profile %1").arg(i + 1), QString::fromUtf8("配置 %1").arg(i + 1));
  add(m, 14, {14, 446, 78, 32}, Kind::Button, "import", "Import", QString::fromUtf8("导入"));
  add(m, 15, {96, 446, 78, 32}, Kind::Button, "export", "Export", QString::fromUtf8("导出"));
  add(m, 16, {14, 486, 160, 32}, Kind::Button, "reset", "Factory reset",
      QString::fromUtf8("恢复出厂设置"));
  // Each language button carries the same label in both label sets, so it stays readable to its
  // speakers whichever language is active.
  add(m, 17, {14, 550, 78, 32}, Kind::Button, "chinese", QString::fromUtf8("中文"),
      QString::fromUtf8("中文"));
  add(m, 18, {96, 550, 78, 32}, Kind::Button, "english", "English", "English");
  add(m, 12, {864, 10, 40, 30}, Kind::Minimise, "minimise");
  add(m, 13, {908, 10, 40, 30}, Kind::Close, "close");
  add(m, 0, {628, 552, 100, 36}, Kind::Button, "save", "Save", QString::fromUtf8("保存"));
  add(m, 2, {736, 552, 100, 36}, Kind::Button, "cancel", "Cancel", QString::fromUtf8("取消"));
  add(m, 3, {844, 552, 100, 36}, Kind::Primary, "apply", "Apply", QString::fromUtf8("应用"));
}

void AddMainPage(Skin& s) {
  Layout& m = s.main;
  // Only the rectangle is given, so header keeps its default of true and each card gets a title
  // band. A title region starts 2 below the card's top and is 30 high, which centres it in the 34
  // high band.
  s.mainCards = {{{204, 48, 500, 268}}, {{716, 48, 228, 268}}, {{204, 324, 740, 216}}};

  // Buttons card: picture of the mouse, captions and the six function slots.
  add(m, 25, {204, 50, 500, 30}, Kind::Text, "buttons_title", "Buttons",
      QString::fromUtf8("按键设置"));
  const char* capEn[6] = {"Left button", "Right button", "Wheel button",
                          "Front side",  "Rear side",    "Top button"};
  const char* capCn[6] = {"左键", "右键", "中键", "前侧键", "后侧键", "顶部键"};
  for (int j = 0; j < 6; ++j) {
    // Rows run from y 92 to 262. Row j joins caption key 34 + j with slot key 19 + j, so the front
    // side button (j = 3) has caption 37 and slot 22 at y 194.
    const int y = 92 + j * 34;
    add(m, 34 + j, {376, y, 112, 28}, Kind::Text, "caption", capEn[j], QString::fromUtf8(capCn[j]));
    add(m, 19 + j, {492, y, 196, 28}, Kind::Slot, "slot");
  }
  add(m, 40, {360, 294, 336, 18}, Kind::Text, "slot_hint", "Click a field to assign a function",
      QString::fromUtf8("点击功能框为按键选择功能"));
  // Button areas on the mouse picture (slot order: left, right, wheel, front, rear, top).
  const QRect parts[6] = {{240, 98, 37, 76},  {295, 98, 37, 76},  {278, 108, 16, 38},
                          {224, 158, 14, 26}, {224, 188, 14, 26}, {278, 150, 16, 20}};
  // DrawMouse paints these areas from its own fixed numbers, and DrawRegion draws nothing for
  // them. Moving a rectangle here without moving the shape there would leave the region copying
  // the wrong part of the picture.
  for (int j = 0; j < 6; ++j) add(m, 138 + j, parts[j], Kind::MousePart, "mouse_part", {}, {}, j);

  // Scroll wheel card.
  add(m, 27, {716, 50, 228, 30}, Kind::Text, "wheel_title", "Scroll wheel",
      QString::fromUtf8("滚轮"));
  add(m, 32, {734, 96, 192, 34}, Kind::Radio, "wheel_0", "Standard", QString::fromUtf8("标准"));
  add(m, 33, {734, 138, 192, 34}, Kind::Radio, "wheel_1", "Reversed", QString::fromUtf8("反向"));
  add(m, 31, {724, 284, 212, 20}, Kind::Text, "apply_hint", "Sent to the mouse on Apply",
      QString::fromUtf8("点击“应用”后生效"));

  // DPI card: six stages by twelve cells.
  add(m, 26, {204, 326, 740, 30}, Kind::Text, "dpi_title", "DPI stages",
      QString::fromUtf8("DPI 档位"));
  add(m, 28, {206, 360, 52, 18}, Kind::Text, "stage_head", "Stage", QString::fromUtf8("档位"));
  add(m, 29, {258, 360, 36, 18}, Kind::Text, "led_head", "LED", QString::fromUtf8("灯色"));
  add(m, 30, {298, 360, 44, 18}, Kind::Text, "on_head", "On", QString::fromUtf8("启用"));
  for (int i = 0; i < 6; ++i) {
    // Six rows 22 apart, from y 382 to 492; the last one ends at 510, just above the hint at 512.
    const int y = 382 + i * 22;
    // The argument is the number painted on the button, 1 to 6, while the key counts from 60.
    add(m, 60 + i, {214, y, 36, 18}, Kind::StageButton, "stage", {}, {}, i + 1);
    add(m, 41 + i, {262, y, 28, 18}, Kind::Swatch, "stage_colour");
    add(m, 47 + i, {300, y, 40, 18}, Kind::Switch, "stage_enable");
    // Cells are numbered row by row: row 2, step 5 has key 66 + 24 + 5 = 95 at x 352 + 240 = 592.
    // The 72 cells fill keys 66 to 137, right up to the mouse parts at 138, so a seventh stage or
    // a thirteenth step needs new numbering. The column heads in DrawPageDecor repeat the same x
    // formula.
    for (int st = 0; st < 12; ++st)
      add(m, 66 + 12 * i + st, {352 + st * 48, y, 46, 18}, Kind::DpiCell, "dpi_cell", {}, {}, st);
  }
  add(m, 53, {204, 512, 740, 20}, Kind::Text, "dpi_hint",
      "Click a cell to set a stage's DPI; click the LED square to pick its colour",
      QString::fromUtf8("点击格子设置该档 DPI，点击灯色方块更改颜色"));
}

void AddAdvancedPage(Skin& s) {
  Layout& a = s.advanced;
  s.advancedCards = {{{204, 48, 420, 492}}, {{636, 48, 308, 492}}};

  // Macro card.
  add(a, 38, {204, 50, 420, 30}, Kind::Text, "macro_title", "Macros", QString::fromUtf8("宏编辑"));
  add(a, 39, {220, 94, 180, 20}, Kind::Text, "list_head", "Macro list",
      QString::fromUtf8("宏列表"));
  add(a, 40, {408, 94, 200, 20}, Kind::Text, "event_head", "Events", QString::fromUtf8("事件列表"));
  add(a, 4, {408, 120, 88, 26}, Kind::Record, "record", "Record", QString::fromUtf8("录制"));
  add(a, 43, {500, 120, 52, 26}, Kind::ValueBox, "down_count", QString::fromUtf8("[↓]0"),
      QString::fromUtf8("[↓]0"));
  add(a, 44, {556, 120, 52, 26}, Kind::ValueBox, "up_count", QString::fromUtf8("[↑]0"),
      QString::fromUtf8("[↑]0"));
  add(a, 2, {220, 424, 86, 28}, Kind::Button, "add", "Add", QString::fromUtf8("添加"));
  add(a, 3, {314, 424, 86, 28}, Kind::Button, "delete", "Delete", QString::fromUtf8("删除"));
  add(a, 0, {408, 424, 96, 28}, Kind::Button, "import", "Import", QString::fromUtf8("导入"));
  add(a, 1, {512, 424, 96, 28}, Kind::Button, "export", "Export", QString::fromUtf8("导出"));
  add(a, 6, {220, 462, 112, 28}, Kind::Check, "repeat", "Repeat", QString::fromUtf8("重复"));
  add(a, 41, {392, 462, 48, 28}, Kind::Text, "times", "times", QString::fromUtf8("次"));
  add(a, 5, {444, 462, 72, 28}, Kind::Button, "set_repeat", "Set", QString::fromUtf8("设定"));
  add(a, 7, {220, 500, 388, 28}, Kind::Check, "macro_mode", "Loop while the button is held",
      QString::fromUtf8("按住按键时循环播放"));

  // Speed card.
  add(a, 42, {636, 50, 308, 30}, Kind::Text, "speed_title", "Speed & rate",
      QString::fromUtf8("速度设置"));
  add(a, 45, {652, 98, 276, 18}, Kind::Text, "pointer_head", "Pointer speed",
      QString::fromUtf8("指针速度"));
  add(a, 46, {652, 180, 276, 18}, Kind::Text, "wheel_head", "Wheel scroll lines",
      QString::fromUtf8("滚轮滚动行数"));
  // Both scales have ten steps, keys 8 to 17 for the pointer and 18 to 27 for the wheel. The last
  // step ends at 652 + 9 * 28 + 24 = 928, level with the right end of the headings.
  for (int k = 0; k < 10; ++k) {
    add(a, 8 + k, {652 + k * 28, 122, 24, 26}, Kind::Step, "pointer", QString::number(k + 1),
        QString::number(k + 1));
    add(a, 18 + k, {652 + k * 28, 202, 24, 26}, Kind::Step, "wheel", QString::number(k + 1),
        QString::number(k + 1));
  }
  add(a, 47, {652, 260, 276, 18}, Kind::Text, "fire_head", "Fire interval",
      QString::fromUtf8("连发间隔"));
  // On screen the order is minus, bar, plus, value, but the keys run 32, 30, 31, 33.
  add(a, 32, {652, 282, 26, 26}, Kind::Minus, "fire_minus");
  add(a, 30, {684, 286, 166, 18}, Kind::Bar, "fire_bar");
  add(a, 31, {856, 282, 26, 26}, Kind::Plus, "fire_plus");
  add(a, 33, {886, 282, 50, 26}, Kind::ValueBox, "fire_value", "50ms", "50ms");
  add(a, 51, {652, 314, 276, 16}, Kind::Text, "fire_hint", "Used by the fire key",
      QString::fromUtf8("用于“连发键”功能"));
  add(a, 48, {652, 354, 276, 18}, Kind::Text, "rate_head", "Report rate",
      QString::fromUtf8("回报率"));
  const char* rates[4] = {"125 Hz", "250 Hz", "500 Hz", "1000 Hz"};
  for (int k = 0; k < 4; ++k)
    add(a, 34 + k, {652 + k * 70, 376, 66, 26}, Kind::Step, "rate", rates[k], rates[k]);
  // The two hint regions read as one sentence over two lines, so their texts have to be changed
  // together in both languages.
  add(a, 49, {644, 428, 292, 18}, Kind::Text, "apply_hint_1", "Speeds and the report rate",
      QString::fromUtf8("以上设置在点击“应用”后"));
  add(a, 50, {644, 448, 292, 18}, Kind::Text, "apply_hint_2", "take effect on Apply",
      QString::fromUtf8("发送到鼠标并生效"));

  // Section and key together identify a box; key 2 occurs under both EDIT and MACRODISPLAY. The
  // name matters as well: DrawPageDecor leaves out the frame for the box called "spare" and paints
  // one around the others.
  s.boxes = {
      {"EDIT", 2, {524, 462, 84, 28}, "spare"},
      {"EDIT", 3, {336, 462, 52, 28}, "repeat_count"},
      {"EDIT", 4, {220, 120, 180, 26}, "macro_name"},
      {"MACRODISPLAY", 1, {220, 152, 180, 264}, "macro_list"},
      {"MACRODISPLAY", 2, {408, 152, 200, 264}, "event_list"},
  };
}

void AddColourPage(Skin& s) {
  Layout& c = s.colour;
  s.colourCards = {{{204, 48, 420, 492}}, {{636, 48, 308, 492}}};

  add(c, 19, {204, 50, 420, 30}, Kind::Text, "effect_title", "Lighting effect",
      QString::fromUtf8("灯光效果"));
  add(c, 20, {220, 94, 388, 18}, Kind::Text, "mode_head", "Mode", QString::fromUtf8("模式"));
  const char* modeEn[4] = {"Breathing", "Colour cycle", "Steady", "Off"};
  const char* modeCn[4] = {"呼吸", "七彩循环", "常亮", "关闭"};
  // Fills a two by two grid, left to right and then down: t = 3 gives key 10 at x 418, y 162.
  for (int t = 0; t < 4; ++t)
    add(c, 7 + t, {220 + (t % 2) * 198, 122 + (t / 2) * 40, 190, 32}, Kind::Radio, "led_mode",
        modeEn[t], QString::fromUtf8(modeCn[t]));
  add(c, 21, {220, 220, 388, 18}, Kind::Text, "speed_head", "Speed", QString::fromUtf8("速度"));
  // Left to right from slow to fast: region 16 is speed 0, region 11 speed 5.
  for (int k = 0; k < 6; ++k)
    add(c, 16 - k, {220 + k * 66, 242, 58, 28}, Kind::Step, "led_speed", QString::number(k + 1),
        QString::number(k + 1));
  // The captions sit under the two ends of the scale; 550 is the x of the sixth step, 220 + 5 *
  // 66.
  add(c, 22, {220, 274, 58, 16}, Kind::Text, "slow", "Slow", QString::fromUtf8("慢"));
  add(c, 23, {550, 274, 58, 16}, Kind::Text, "fast", "Fast", QString::fromUtf8("快"));
  add(c, 24, {220, 318, 388, 18}, Kind::Text, "cycle_head", "Cycle colours",
      QString::fromUtf8("循环颜色"));
  // Same order as CycleColour, since k is both the key and the index of the dot's colour. Four
  // chips go in the first row and three in the second: k = 5 lands at x 318, y 380.
  const char* colEn[7] = {"Yellow", "Blue", "Pink", "Green", "Red", "Cyan", "White"};
  const char* colCn[7] = {"黄色", "蓝色", "粉色", "绿色", "红色", "青色", "白色"};
  for (int k = 0; k < 7; ++k)
    add(c, k, {220 + (k % 4) * 98, 340 + (k / 4) * 40, 94, 32}, Kind::Chip, "cycle_colour",
        colEn[k], QString::fromUtf8(colCn[k]), k);
  add(c, 25, {212, 432, 404, 18}, Kind::Text, "cycle_hint", "Click a colour to add or remove it",
      QString::fromUtf8("点击颜色加入或移出循环"));
  add(c, 26, {212, 454, 404, 18}, Kind::Text, "speed_hint",
      "Speed applies to breathing and colour cycle",
      QString::fromUtf8("速度用于呼吸和七彩循环模式"));

  add(c, 27, {636, 50, 308, 30}, Kind::Text, "preview_title", "Preview",
      QString::fromUtf8("效果预览"));
  // SwatchImage looks up key 32 and uses the result without a null test, so this region must
  // exist.
  add(c, 32, {672, 122, 236, 236}, Kind::Preview, "preview");
  add(c, 28, {652, 380, 276, 18}, Kind::Text, "dpi_head", "Active DPI",
      QString::fromUtf8("当前 DPI"));
  add(c, 18, {712, 404, 156, 40}, Kind::ValueBox, "dpi_value", "800", "800");
}

// Coordinates here count from the corner of the 360 by 150 warning window, not the main one. The
// two buttons leave 58 free on either side.
void AddWarning(Skin& s) {
  Layout& w = s.warning;
  add(w, 2, {16, 48, 328, 36}, Kind::Text, "message", "Change the only left-click button?",
      QString::fromUtf8("这是唯一的左键，确定要更改吗？"));
  add(w, 0, {58, 100, 112, 32}, Kind::Primary, "confirm", "OK", QString::fromUtf8("确定"));
  add(w, 1, {190, 100, 112, 32}, Kind::Button, "cancel", "Cancel", QString::fromUtf8("取消"));
}

// Codes index the 55-element name arrays directly, so they must stay within 0 to 54. Element 0 is
// left empty.
void AddFunctionNames(Skin& s) {
  struct Name {
    int code;
    const char* en;
    const char* cn;
  };
  static const Name names[] = {
      {1, "Left click", "左键单击"},
      {2, "Right click", "右键单击"},
      {3, "Middle click", "中键单击"},
      {4, "Back", "后退"},
      {5, "Forward", "前进"},
      {6, "DPI cycle", "DPI 循环"},
      {7, "Mouse functions", "鼠标功能"},
      {8, "Multimedia", "多媒体"},
      {9, "My macros", "我的宏"},
      {10, "Preset macros", "预设宏"},
      {11, "Double click", "双击"},
      {12, "Fire key", "连发键"},
      {13, "Scroll up", "滚轮向上"},
      {14, "Scroll down", "滚轮向下"},
      {15, "DPI up", "DPI 加"},
      {16, "DPI down", "DPI 减"},
      {17, "Button off", "关闭按键"},
      {18, "Reserved", "保留"},
      {19, "Reserved", "保留"},
      {20, "Reserved", "保留"},
      {21, "Web home", "浏览器主页"},
      {22, "Media player", "媒体播放器"},
      {23, "Email", "电子邮件"},
      {24, "Volume up", "音量加"},
      {25, "Volume down", "音量减"},
      {26, "Previous track", "上一曲"},
      {27, "Next track", "下一曲"},
      {28, "Mute", "静音"},
      {29, "Play/Pause", "播放/暂停"},
      {30, "Calculator key", "计算器键"},
      {31, "Copy (Ctrl+C)", "复制 (Ctrl+C)"},
      {32, "Paste (Ctrl+V)", "粘贴 (Ctrl+V)"},
      {33, "Cut (Ctrl+X)", "剪切 (Ctrl+X)"},
      {34, "Undo (Ctrl+Z)", "撤销 (Ctrl+Z)"},
      {35, "Redo (Ctrl+Y)", "重做 (Ctrl+Y)"},
      {36, "Select all (Ctrl+A)", "全选 (Ctrl+A)"},
      {37, "Save (Ctrl+S)", "保存 (Ctrl+S)"},
      {38, "Find (Ctrl+F)", "查找 (Ctrl+F)"},
      {39, "Calculator", "计算器"},
      {40, "Command shell", "命令行"},
      {53, "Reserved", "保留"},
      {54, "Reserved", "保留"},
  };
  for (const Name& n : names) {
    s.functionEn[n.code] = QString::fromUtf8(n.en);
    s.functionCn[n.code] = QString::fromUtf8(n.cn);
  }
  // Fills the gap the table leaves between 40 and 53: macro 1 gets code 41 and macro 12 gets code
  // 52.
  for (int k = 1; k <= 12; ++k) {
    s.functionEn[40 + k] = QString("User macro %1").arg(k);
    s.functionCn[40 + k] = QString::fromUtf8("用户宏 %1").arg(k);
  }
}

Skin Build() {
  Skin s;
  // These assignments replace the whole Layout, regions included, so they have to come before the
  // Add calls. The number is the capacity, which must exceed the highest key used: 143 of 150
  // here, then 32 of 33, 51 of 52 and 2 of 3.
  s.main = {"INI_EN/skin_main_en.ini", "INI_CN/skin_main.ini", 150, {}};
  s.colour = {"INI_EN/skin_color_en.ini", "INI_CN/skin_color.ini", 33, {}};
  s.advanced = {"INI_EN/skin_advance_en.ini", "INI_CN/skin_advance.ini", 52, {}};
  s.warning = {"INI_EN/LBWarning_en.ini", "INI_CN/LBWarning.ini", 3, {}};
  // The chrome goes into the main layout alone; PageImage takes it from there for the other pages
  // too.
  AddCommon(s.main);
  AddMainPage(s);
  AddAdvancedPage(s);
  AddColourPage(s);
  AddWarning(s);
  AddFunctionNames(s);
  return s;
}

}  // namespace

// The local static is built during the first call, and C++ makes concurrent first callers wait for
// it. The object then lives until the program ends, so references to it and pointers from find
// stay valid.
const Skin& DefaultSkin() {
  static const Skin skin = Build();
  return skin;
}

}  // namespace skingen
