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
#include "skin/SkinRecords.h"

namespace kestran {

// What the skin may ask of the window that hosts it: the commands of its regions that reach
// beyond the skin, and the macro page's and colour page's state it draws. Called on the
// user-interface thread only, from the skin's input and paint.
class MainWindowHost {
 public:
  virtual ~MainWindowHost() = default;
  // Sends the current profile to the mouse (Apply, a changed setting).
  virtual void UploadSettings() = 0;
  virtual void HideToTray() = 0;
  virtual void SwitchLanguage(LanguageMode mode) = 0;
  virtual void ImportProfile() = 0;
  virtual void ExportProfile() = 0;
  virtual void ImportMacros() = 0;
  virtual void ExportMacros() = 0;
  // The macro page's buttons.
  virtual void AddMacro() = 0;
  virtual void DeleteMacro() = 0;
  virtual void ToggleRecording() = 0;
  virtual void ApplyRepeatCount() = 0;
  virtual void SaveMacros() = 0;
  virtual void ToggleRepeatMode() = 0;
  // Ends a running recording; called before the factory reset replaces the macros.
  virtual void EndRecording() = 0;
  // Called before a dialog opens (a running recording holds the keyboard).
  virtual void BeforeDialog() = 0;
  // The macro page's own controls, shown on that page only, and its list made anew.
  virtual void ShowMacroControls() = 0;
  virtual void HideMacroControls() = 0;
  virtual void RefreshMacroList() = 0;
  // The colour page's swatch animation.
  virtual void StartPreviewIfIdle() = 0;
  virtual PreviewDisplay Preview() = 0;
  // The settings in memory match the file again (Save, Cancel, a profile chosen).
  virtual void SettingsSettled() = 0;
  // Recorder and editor state shown on the advanced page (Recording, DownCount, UpCount).
  virtual void AddMacroState(MacroDisplay& display) = 0;
};

// The skinned look and the mouse handling of the main window: layouts, shape, paint, input
// dispatch, function menus and the warning window. The window forwards its paint and mouse
// events here and keeps everything else.
class MainWindowSkin : private DispatchActions {
 public:
  // `records` and `host` outlive the skin.
  MainWindowSkin(QWidget* window, SkinRecords& records, MainWindowHost& host);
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
  void SettingsSettled() override;

  // The records as the plan reads them; CurrentInputs adds the colour page's preview.
  PaintInputs RecordInputs(const MacroDisplay& macros) const;
  PaintInputs CurrentInputs(const MacroDisplay& macros) const;
  // What of `area` a repaint must cover to bring the window from the plan it shows to the
  // current one; remembers the current one as shown.
  QRegion ChangedSinceShown(const QRegion& area);

  QWidget* window_;
  SkinRecords& records_;
  MainWindowHost& host_;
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
