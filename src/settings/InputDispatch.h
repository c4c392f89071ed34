#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/ProfileSettings.h"
#include "settings/ProgramState.h"
#include "settings/Shared.h"
#include "settings/ShownProfile.h"
#include "settings/SkinRegion.h"

namespace kestran {

// First region of 0..last containing the point, or kNoRegion. `last` beyond the table is cut.
int HitTest(const std::vector<SkinRegion>& regions, int last, int px, int py);

// Page and hover state, read by the painter and the menus.
struct UiState {
  Shared<uint8_t> CurrentPage = 0;  // 0 main, 1 advanced, 2 colour; read by the LED preview
  int32_t MainHover = kNoRegion;
  int32_t AdvancedHover = kNoRegion;
  int32_t ColourHover = kNoRegion;
  int32_t PreviousMainHover = kNoRegion;
  int32_t PreviousAdvancedHover = kNoRegion;
  int32_t PreviousColourHover = kNoRegion;
  bool PressActive = false;
  int32_t EditedSlot = 0;   // main slot region of the last opened function menu
  int32_t MenuAnchorX = 0;  // screen point of the function menu and the warning window
  int32_t MenuAnchorY = 0;
};

namespace Page {
constexpr uint8_t Main = 0;
constexpr uint8_t Advanced = 1;
constexpr uint8_t Colour = 2;
}  // namespace Page

enum class RepaintArea { Whole, PaintRegion };

// What dispatch cannot do itself: windows, dialogs, the device and the other subsystems.
// Every call happens on the user-interface thread. Defaults do nothing, so a window can wire
// the operations as their subsystems arrive.
class DispatchActions {
 public:
  virtual ~DispatchActions() = default;
  virtual void Invalidate(RepaintArea) {}
  virtual void PaintNow() {}
  // Moves the window with the pointer, starting from the client point.
  virtual void StartDrag(int, int) {}
  virtual void UploadSettings() {}
  virtual void HideToTray() {}
  virtual void Minimise() {}
  virtual void ResetAllProfiles() {}
  virtual void SwitchLanguage(LanguageMode) {}
  virtual void ImportProfile() {}
  virtual void ExportProfile() {}
  virtual void ImportMacros() {}
  virtual void ExportMacros() {}
  virtual void AddMacro() {}
  virtual void DeleteMacro() {}
  virtual void ToggleRecording() {}
  virtual void ApplyRepeatCount() {}
  // The sidebar's Save on the macro page: the user macros are written as Set writes them.
  virtual void SaveMacros() {}
  virtual void ToggleRepeatMode() {}
  // Modal colour chooser starting at black; false when cancelled.
  virtual bool ChooseColour(uint32_t& /*rgb*/) { return false; }
  // Screen position of the window's client origin.
  virtual void WindowOrigin(int& x, int& y) { x = y = 0; }
  // Modal warning window at the point: 1 confirm, 2 cancel.
  virtual int ShowPrimaryClickWarning(int, int) { return 1; }
  virtual void OpenFunctionMenu(int /*screenX*/, int /*screenY*/) {}
  // Destroys an open function menu with its submenu; nothing when none is open.
  virtual void CloseFunctionMenu() {}
  virtual void CreateMacroControls() {}
  virtual void DestroyMacroControls() {}
  virtual void RefreshMacroList() {}
  // Starts the colour page's preview unless it already runs.
  virtual void StartPreviewIfIdle() {}
  // The settings in memory match the file again (Save, Cancel, a profile chosen): the edits
  // made since are gone or written.
  virtual void SettingsSettled() {}
};

// The records dispatch edits. All outlive the dispatcher.
struct DispatchContext {
  ShownProfile& profile;
  const std::string& configPath;
  // Region tables of the three page layouts; a reload replaces their contents in place.
  const std::vector<SkinRegion>& mainRegions;
  const std::vector<SkinRegion>& advancedRegions;
  const std::vector<SkinRegion>& colourRegions;
};

// Turns mouse input on the skinned main window into actions, by page and region.
class InputDispatch {
 public:
  InputDispatch(DispatchContext context, DispatchActions& actions);

  UiState& state() { return state_; }
  const UiState& state() const { return state_; }

  // Client coordinates.
  void MouseMove(int x, int y);
  void LeftDown(int x, int y);
  void LeftUp(int x, int y);

  // Page switches through the tabs (also used by the press tables).
  void EnterAdvancedPage();
  void LeaveAdvancedPage(uint8_t page);
  void EnterColourPage();

 private:
  void PressMain(int x, int y);
  void PressAdvanced(int x, int y);
  void PressColour(int x, int y);
  // The profile Import or Export region: true when it was one of them.
  bool PressProfileFile();
  void OpenFunctionMenu(int region);
  RepaintArea HoverArea() const;

  DispatchContext ctx_;
  DispatchActions& actions_;
  UiState state_;
};

}  // namespace kestran
