#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>

#include "macro/MacroStore.h"
#include "settings/InputDispatch.h"
#include "settings/ProgramState.h"
#include "settings/ShellServices.h"
#include "skin/MainPainter.h"
#include "skin/MenuDialogs.h"
#include "skin/RegionRoles.h"

namespace kestran {

// What the skinned main window asks of the rest of the program. Any empty function does
// nothing, so the subsystems can be wired as they arrive.
struct MainWindowHost {
  std::function<void()> uploadSettings;
  std::function<void()> hideToTray;
  std::function<void(LanguageMode)> switchLanguage;
  std::function<void()> importProfile;
  std::function<void()> exportProfile;
  std::function<void()> importMacros;
  std::function<void()> exportMacros;
  std::function<void()> addMacro;
  std::function<void()> deleteMacro;
  std::function<void()> toggleRecording;
  // Ends a running recording; called before the factory reset replaces the macros.
  std::function<void()> stopRecording;
  // Called before a dialog opens (a running recording holds the keyboard).
  std::function<void()> beforeDialog;
  std::function<void()> applyRepeatCount;
  std::function<void()> saveMacros;
  std::function<void()> toggleRepeatMode;
  std::function<void()> createMacroControls;
  std::function<void()> destroyMacroControls;
  std::function<void()> refreshMacroList;
  std::function<void()> startPreviewIfIdle;
  // Recorder and editor state shown on the advanced page (Recording, DownCount, UpCount).
  std::function<void(MacroDisplay&)> macroExtras;
  std::function<PreviewDisplay()> preview;
};

// The records of the main window that the skin reads and edits; all outlive it.
struct MainWindowRecords {
  ProfileSettings& settings;
  Shared<int32_t>& CurrentProfile;
  LanguageMode& language;
  const Paths& paths;
  MacroStore& macros;
  ShellServices& shell;
};

// The skinned look and the mouse handling of the main window: layouts, shape, paint, input
// dispatch, function menus and the warning window. The window forwards its paint and mouse
// events here and keeps everything else.
class MainWindowSkin : private DispatchActions {
 public:
  MainWindowSkin(QWidget* window, MainWindowRecords records, MainWindowHost host);
  ~MainWindowSkin() override;

  // Start-up: page layouts before the macro controls exist, the warning layout after them.
  void LoadPageLayouts();
  void LoadWarningLayout();
  // A language switch: all four layouts again (the shape stays).
  void ReloadLayouts();
  // Cuts the window's outline from the mask and fixes its size.
  void BuildWindowShape();

  void Paint(QPaintEvent* event);
  void MouseMove(QMouseEvent* event);
  void MousePress(QMouseEvent* event);
  void MouseRelease(QMouseEvent* event);
  // The pointer is over none of the regions any more (it left the window or went into a child
  // control): the hover ends as a move to nowhere would end it.
  void PointerLeft();

  // Colours and font of the advanced page's edit and list boxes: white on black, 10 points.
  void StyleControl(QWidget* control) const;

  // The clickable regions of the page shown, in reading order, with names and states.
  std::vector<ClickableRegion> Regions() const;
  // Does what a left click on the region does, at a point that reaches only it; false when
  // no click reaches it on the page shown.
  bool ClickRegion(const RegionKey& key);
  // The same at column `x` of the region (a slider's value); false when that point does not
  // reach the region.
  bool ClickRegionAt(const RegionKey& key, int x);
  // The keyboard's focus ring: the region it surrounds, drawn while the window has the focus.
  const std::optional<RegionKey>& FocusedRegion() const { return focused_; }
  void SetFocusedRegion(std::optional<RegionKey> key);
  // Arrow keys: the ring moves to the nearest region that way (to the first region when
  // there is none yet). False when it cannot move.
  bool MoveFocus(Direction direction);

  SkinLayouts& layouts() { return layouts_; }
  UiState& ui() { return dispatch_.state(); }
  MenuState& menuState() { return menuState_; }
  InputDispatch& dispatch() { return dispatch_; }
  MainPainter& painter() { return painter_; }
  FunctionMenuWindow* functionMenu() const { return menu_; }
  MacroDisplay CurrentMacroDisplay() const;
  // Called when the ring moves (screen readers follow it).
  void SetFocusListener(std::function<void(const RegionKey&)> listener) {
    focusListener_ = std::move(listener);
  }
  // Called after ClickRegion with the regions before and after it (screen readers announce
  // what changed).
  using RegionsChanged = std::function<void(const std::vector<ClickableRegion>& before,
                                            const std::vector<ClickableRegion>& after)>;
  void SetRegionsChangedListener(RegionsChanged listener) {
    changedListener_ = std::move(listener);
  }

 private:
  // DispatchActions
  void Invalidate(RepaintArea area) override;
  void PaintNow() override;
  void StartDrag(int x, int y) override;
  void UploadSettings() override;
  void HideToTray() override;
  void Minimise() override;
  void ResetAllProfiles() override;
  void SwitchLanguage(LanguageMode mode) override;
  void ImportProfile() override;
  void ExportProfile() override;
  void ImportMacros() override;
  void ExportMacros() override;
  void AddMacro() override;
  void DeleteMacro() override;
  void ToggleRecording() override;
  void ApplyRepeatCount() override;
  void SaveMacros() override;
  void ToggleRepeatMode() override;
  bool ChooseColour(uint32_t& rgb) override;
  void WindowOrigin(int& x, int& y) override;
  int ShowPrimaryClickWarning(int x, int y) override;
  void OpenFunctionMenu(int x, int y) override;
  void CloseFunctionMenu() override;
  void CreateMacroControls() override;
  void DestroyMacroControls() override;
  void RefreshMacroList() override;
  void StartPreviewIfIdle() override;

  PaintInputs CurrentInputs(const MacroDisplay& macros) const;
  // What of `area` a repaint must cover to bring the window from the plan it shows to the
  // current one; remembers the current one as shown.
  QRegion ChangedSinceShown(const QRegion& area);

  QWidget* window_;
  MainWindowRecords records_;
  MainWindowHost host_;
  SkinLayouts layouts_;
  MainPainter painter_;
  InputDispatch dispatch_;
  MenuState menuState_;
  MenuContext menuContext_;
  QPointer<FunctionMenuWindow> menu_;
  QRegion pending_;
  // The plan the window shows once the invalidated area is painted (none before the first
  // whole paint): invalidations repaint only what differs from it.
  struct ShownPlan {
    std::vector<PaintOp> plan;
    uint8_t page = 0;
    LanguageMode language = LanguageMode::English;
  };
  std::optional<ShownPlan> shown_;
  bool preloaded_ = false;
  std::optional<RegionKey> focused_;
  std::function<void(const RegionKey&)> focusListener_;
  RegionsChanged changedListener_;
  // Window move by hand: on X11, and where the compositor refuses a system move.
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace kestran
