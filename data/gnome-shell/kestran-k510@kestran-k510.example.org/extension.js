// kestran-k510 front window reporter, GNOME Shell 45 and later (module format).
//
// Tells the kestran-k510 mouse program which application is in front, so that the mouse can
// switch to that application's profile. On every focus change, and once when enabled, it emits
// FocusChanged on the session bus; Current() answers the same for the window focused now.
// It does nothing else, and disable() removes everything enable() added.
// The folder kestran-k510-gnome43@kestran-k510.example.org holds the same for GNOME 43 and 44.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

const OBJECT_PATH = '/org/example/kestran_k510/FocusReporter';
const INTERFACE = `<node>
  <interface name="org.example.kestran_k510.FocusReporter">
    <method name="Current">
      <arg type="s" name="appId" direction="out"/>
      <arg type="s" name="gtkAppId" direction="out"/>
      <arg type="s" name="wmInstance" direction="out"/>
      <arg type="s" name="wmClass" direction="out"/>
      <arg type="i" name="pid" direction="out"/>
      <arg type="b" name="passing" direction="out"/>
    </method>
    <signal name="FocusChanged">
      <arg type="s" name="appId"/>
      <arg type="s" name="gtkAppId"/>
      <arg type="s" name="wmInstance"/>
      <arg type="s" name="wmClass"/>
      <arg type="i" name="pid"/>
      <arg type="b" name="passing"/>
    </signal>
  </interface>
</node>`;

// Windows an application is used in; the others (desktop, dock, menus, tooltips...) and
// windows kept out of the task bar only pass.
const APPLICATION_TYPES = [
  Meta.WindowType.NORMAL, Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG,
  Meta.WindowType.UTILITY,
];

// The six values of FocusChanged for `window` (null: nothing focused).
function describe(window) {
  if (!window)
    return new GLib.Variant('(ssssib)', ['', '', '', '', 0, true]);
  const app = Shell.WindowTracker.get_default().get_window_app(window);
  const appId = app && !app.is_window_backed() ? app.get_id().replace(/\.desktop$/, '') : '';
  const passing = !APPLICATION_TYPES.includes(window.get_window_type()) ||
      window.is_skip_taskbar();
  return new GLib.Variant('(ssssib)', [
    appId, window.get_gtk_application_id() || '', window.get_wm_class_instance() || '',
    window.get_wm_class() || '', Math.max(window.get_pid(), 0), passing,
  ]);
}

export default class FocusReporterExtension extends Extension {
  enable() {
    this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
    this._exported.export(Gio.DBus.session, OBJECT_PATH);
    this._focusHandler = global.display.connect('notify::focus-window', () => this._report());
    this._report();
  }

  disable() {
    global.display.disconnect(this._focusHandler);
    this._focusHandler = 0;
    this._exported.unexport();
    this._exported = null;
  }

  Current() {
    return describe(global.display.focus_window);
  }

  _report() {
    this._exported.emit_signal('FocusChanged', describe(global.display.focus_window));
  }
}
