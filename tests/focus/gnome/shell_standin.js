// A stand-in for GNOME Shell for the tests of our shell extension (run with gjs -m): it owns
// org.gnome.Shell on the session bus and loads one extension.js, of either format, with fake
// windows. Commands come on stdin, one per line; each is answered with one line on stdout:
//   enable | disable          the extension's own calls; disable also says so on the bus, as
//                             the shell does (ExtensionStateChanged)
//   focus JSON | focus null   the focused window changes: {"wmClass", "wmInstance", "gtkAppId",
//                             "app" (desktop file id), "windowBacked", "pid", "type" (a
//                             Meta.WindowType name), "skipTaskbar"}
//   handlers                  how many display signal handlers the extension holds
// Usage: gjs -m shell_standin.js legacy|module EXTENSION_FOLDER
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const [format, folder] = System.programArgs;
const metadata = JSON.parse(new TextDecoder().decode(
    GLib.file_get_contents(`${folder}/metadata.json`)[1]));

const Meta = {
  WindowType: Object.fromEntries([
    'NORMAL', 'DESKTOP', 'DOCK', 'DIALOG', 'MODAL_DIALOG', 'TOOLBAR', 'MENU', 'UTILITY',
    'SPLASHSCREEN', 'DROPDOWN_MENU', 'POPUP_MENU', 'TOOLTIP', 'NOTIFICATION', 'COMBO', 'DND',
    'OVERRIDE_OTHER',
  ].map((name, i) => [name, i])),
};

class FakeApp {
  constructor(id, windowBacked) {
    this._id = id;
    this._windowBacked = windowBacked;
  }

  get_id() {
    return this._id;
  }

  is_window_backed() {
    return this._windowBacked;
  }
}

class FakeWindow {
  constructor(fields) {
    this.fields = fields;
  }

  get_wm_class() {
    return this.fields.wmClass ?? null;
  }

  get_wm_class_instance() {
    return this.fields.wmInstance ?? null;
  }

  get_gtk_application_id() {
    return this.fields.gtkAppId ?? null;
  }

  get_pid() {
    return this.fields.pid ?? -1;
  }

  get_window_type() {
    return Meta.WindowType[this.fields.type ?? 'NORMAL'];
  }

  is_skip_taskbar() {
    return this.fields.skipTaskbar ?? false;
  }
}

const Shell = {
  WindowTracker: {
    get_default() {
      return {
        get_window_app(window) {
          const id = window.fields.app;
          return id ? new FakeApp(id, window.fields.windowBacked ?? false) : null;
        },
      };
    },
  },
};

class FakeDisplay {
  constructor() {
    this.focus_window = null;
    this._handlers = new Map();
    this._next = 1;
  }

  connect(signal, callback) {
    const id = this._next++;
    this._handlers.set(id, {signal, callback});
    return id;
  }

  disconnect(id) {
    if (!this._handlers.delete(id))
      throw new Error(`no handler ${id}`);
  }

  get handlerCount() {
    return this._handlers.size;
  }

  focus(window) {
    this.focus_window = window;
    for (const {signal, callback} of [...this._handlers.values()]) {
      if (signal === 'notify::focus-window')
        callback(this, null);
    }
  }
}

const display = new FakeDisplay();
const fakeGlobal = {display};

async function loadExtension() {
  const source = new TextDecoder().decode(
      GLib.file_get_contents(`${folder}/extension.js`)[1]);
  if (format === 'legacy') {
    // The shell of GNOME 43 and 44 evaluates extension.js as a script and calls its init().
    const imports = {gi: {Gio, GLib, Meta, Shell}};
    const init = new Function('imports', 'global', `${source}\nreturn init;`)(imports, fakeGlobal);
    return init(metadata);
  }
  // GNOME 45 and later import it as a module and construct its default export. The shell's own
  // modules are replaced by fakes beside a copy of it.
  const dir = GLib.dir_make_tmp('shell-standin-XXXXXX');
  globalThis.global = fakeGlobal;
  globalThis.standinFakes = {Meta, Shell};
  const write = (name, text) => {
    GLib.file_set_contents(`${dir}/${name}`, text);
    return `file://${dir}/${name}`;
  };
  const meta = write('meta.js', 'export default globalThis.standinFakes.Meta;\n');
  const shell = write('shell.js', 'export default globalThis.standinFakes.Shell;\n');
  const base = write('extension-base.js',
      'export class Extension { constructor(metadata) { this.metadata = metadata; } }\n');
  const rewritten = source
      .replace("'gi://Meta'", `'${meta}'`)
      .replace("'gi://Shell'", `'${shell}'`)
      .replace("'resource:///org/gnome/shell/extensions/extension.js'", `'${base}'`);
  const module = await import(write('extension.js', rewritten));
  return new module.default(metadata);
}

// The shell holds its bus connection for its whole life; GLib closes the shared one when nothing
// holds it any more, and with it goes the name.
const bus = Gio.DBus.session;

function ownShellName() {
  const reply = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus', 'RequestName', new GLib.Variant('(su)', ['org.gnome.Shell', 4]),
      null, Gio.DBusCallFlags.NONE, -1, null);
  if (reply.deepUnpack()[0] !== 1)
    throw new Error('org.gnome.Shell is owned by another connection');
}

function run(extension, line) {
  const [command, ...rest] = line.split(' ');
  const argument = rest.join(' ');
  switch (command) {
  case 'enable':
    extension.enable();
    return 'ok';
  case 'disable':
    extension.disable();
    bus.emit_signal(null, '/org/gnome/Shell', 'org.gnome.Shell.Extensions',
        'ExtensionStateChanged', new GLib.Variant('(sa{sv})', [metadata.uuid, {}]));
    return 'ok';
  case 'focus': {
    const fields = JSON.parse(argument);
    display.focus(fields ? new FakeWindow(fields) : null);
    return 'ok';
  }
  case 'handlers':
    return `ok ${display.handlerCount}`;
  default:
    throw new Error(`unknown command ${command}`);
  }
}

const loop = new GLib.MainLoop(null, false);
const input = new Gio.DataInputStream({base_stream: new Gio.UnixInputStream({fd: 0})});
function readCommand(extension) {
  input.read_line_async(GLib.PRIORITY_DEFAULT, null, (stream, result) => {
    const [line] = stream.read_line_finish_utf8(result);
    if (line === null) {
      loop.quit();
      return;
    }
    let answer;
    try {
      answer = run(extension, line);
    } catch (e) {
      answer = `error ${e}`;
    }
    print(answer);
    readCommand(extension);
  });
}

try {
  ownShellName();
  const extension = await loadExtension();
  print('ready');
  readCommand(extension);
  loop.run();
} catch (e) {
  print(`error ${e}\n${e.stack}`);
  System.exit(1);
}
