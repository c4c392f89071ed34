// The "unsaved" mark is computed once per change of the store: every way the macros change must
// count as a change, or the mark keeps the answer it had before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FakeEditorView.h"
#include "macro/MacroEditor.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecorder.h"
#include "support/FakeShell.h"
#include "support/TempDir.h"

namespace kestran {
namespace {

// A hook that can be installed at any time, so the recording case runs without touching the real
// keyboard.
class AlwaysFreeHook : public KeyboardHook {
 public:
  bool Install() override { return installed = true; }
  void Remove() override { installed = false; }
  bool IsInstalled() const override { return installed; }
  bool installed = false;
};

// Two saved user macros ("a" with two events, "b"), shown on the page with "a" selected; the
// language's default file holds other macros.
struct SavedMacros {
  SavedMacros() {
    // One store serves for all the files: it is saved as the user file first, then changed and
    // saved as the default and import files. The user file is loaded last, so memory starts out
    // equal to what is on disk.
    MacroStore file;
    SetMacroName(file.userSlots[0], u"a");
    file.userSlots[0].eventCount = 2;
    file.userSlots[0].events[0] = {4, kActionPress};
    file.userSlots[0].events[1] = {4, kActionRelease};
    SetMacroName(file.userSlots[1], u"b");
    file.macroNum = 2;
    SaveMacroFile(paths.UserMacroFile(LanguageMode::English), file);
    SetMacroName(file.userSlots[0], u"default");
    file.macroNum = 1;
    std::filesystem::create_directories(folder.File("skins/INI_EN"));
    SaveMacroFile(paths.DefaultMacroFile(LanguageMode::English), file);
    SaveMacroFile(folder.File("other.dat"), file);
    LoadMacroFile(paths.UserMacroFile(LanguageMode::English), store, shell);
    // Makes the macros just loaded the saved state that later changes are compared with.
    MarkUserMacrosSaved(store);
    // The list is filled before a row is selected, and the editor picks up the selection last; the
    // delete and repeat cases act on the macro selected here.
    editor.RefreshMacroList();
    view.SelectMacroRow(0);
    editor.SelectMacro();
  }
  // Members are initialised in the order they are declared. paths needs folder, editor needs store
  // and view, and recorder needs all of these objects and hook, so a declaration moved upwards
  // could use one that does not exist yet.
  test::TempDir folder;
  Paths paths = Paths::For(folder.path(), folder.File("skins"), folder.File("constMacro.dat"));
  test::FakeShell shell;
  MacroStore store;
  test::FakeView view;
  MacroEditor editor{store, view};
  AlwaysFreeHook hook;
  MacroRecorder recorder{store, editor, view, hook, [] { return int64_t(0); }};
};

TEST(UnsavedMacros, EveryChangeOfTheMacrosIsSeenByTheMarkAskedBeforeIt) {
  using Change = std::function<void(SavedMacros&)>;
  const Change none = [](SavedMacros&) {};
  // Used both before and as the change, the second toggle brings back the saved state, so that
  // case expects no unsaved mark.
  const Change repeatOn = [](SavedMacros& m) { m.editor.ToggleRepeatMode(); };
  const struct {
    const char* name;
    Change before;  // made and asked about first
    Change change;
    bool unsaved;
  } cases[] = {
      {"a macro added", none,
       [](SavedMacros& m) {
         m.view.name = u"new";
         m.editor.AddMacro();
       },
       true},
      {"a macro deleted", none, [](SavedMacros& m) { m.editor.DeleteMacro(); }, true},
      {"repeat mode turned on", none, repeatOn, true},
      {"repeat mode turned back by hand", repeatOn, repeatOn, false},
      {"an event inserted", none,
       [](SavedMacros& m) { InsertEvent(m.store, 0, 0, 5, kActionPress, m.shell); }, true},
      {"an event deleted", none, [](SavedMacros& m) { DeleteEvent(m.store, 0, 0); }, true},
      {"a delay changed", none, [](SavedMacros& m) { SetEventDelay(m.store, 0, 0, 99); }, true},
      {"a recording", none,
       [](SavedMacros& m) {
         m.recorder.ToggleRecording();
         m.recorder.RecordKeyMessage({kKeyDown, 'B'});
         m.recorder.RecordKeyMessage({kKeyUp, 'B'});
         m.recorder.ToggleRecording();
       },
       true},
      {"an import", none,
       [](SavedMacros& m) { ImportMacros(m.folder.File("other.dat"), m.store, m.shell); }, true},
      {"the user file loaded again", repeatOn,
       [](SavedMacros& m) {
         // The toggle made beforehand has set the mark to true; a load that did not count as a
         // change would leave it so.
         LoadMacroFile(m.paths.UserMacroFile(LanguageMode::English), m.store, m.shell);
       },
       false},
      {"the factory's macros restored", repeatOn,
       [](SavedMacros& m) {
         RestoreDefaultMacros(m.paths, LanguageMode::English, m.store, m.shell, {});
       },
       false},
      {"the changes discarded", repeatOn, [](SavedMacros& m) { MarkUserMacrosSaved(m.store); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SavedMacros m;
    c.before(m);
    // Asking here makes the store compute and keep an answer. Without this call the check below
    // would be the first computation, and a change that was not counted would go unnoticed.
    const bool before = UserMacrosUnsaved(m.store);
    c.change(m);
    EXPECT_EQ(UserMacrosUnsaved(m.store), c.unsaved);
    // If the earlier answer equalled the expected one, an outdated mark would pass the check
    // above.
    EXPECT_NE(before, c.unsaved) << "the case changes nothing the mark could miss";
    EXPECT_TRUE(m.shell.messages.empty());
  }
}

}  // namespace
}  // namespace kestran
