// Norvellix foreground: GNOME Shell offers no other program a way to see the focused window, so
// this extension exposes it on the session bus for Norvellix's activity monitor and app lock.
// Only the Norvellix program of the shell's own user is answered (its executable, as the bus
// names the caller's process, is one of `norvellix-programs` in metadata.json), and the focus
// reports go to that program alone: no other process reads the windows or closes one.
// Legacy imports: GNOME Shell 43 and 44.
const { Gio, GLib, Meta } = imports.gi;

const BUS_NAME = 'org.norvellix.Foreground';
const INTERFACE_NAME = 'org.norvellix.Foreground';
// Where the package installs the program, when metadata.json names none.
const DEFAULT_PROGRAMS = ['/usr/lib/norvellix/norvellix', '/usr/local/lib/norvellix/norvellix'];
// Callers judged so far, by unique bus name (never reused on one bus); forgotten beyond this.
const MAX_VERDICTS = 64;
const OBJECT_PATH = '/org/norvellix/Foreground';
const INTERFACE = `<node><interface name="org.norvellix.Foreground">
  <method name="GetFocus">
    <arg type="s" direction="out" name="app_id"/>
    <arg type="s" direction="out" name="title"/>
    <arg type="u" direction="out" name="pid"/>
    <arg type="t" direction="out" name="window_id"/>
  </method>
  <method name="Close">
    <arg type="t" direction="in" name="window_id"/>
    <arg type="b" direction="out" name="found"/>
  </method>
  <method name="Minimize">
    <arg type="t" direction="in" name="window_id"/>
    <arg type="b" direction="out" name="found"/>
  </method>
  <signal name="FocusChanged">
    <arg type="s" name="app_id"/>
    <arg type="s" name="title"/>
    <arg type="u" name="pid"/>
    <arg type="t" name="window_id"/>
  </signal>
</interface></node>`;

class Foreground {
    constructor(metadata) {
        const programs = metadata && metadata['norvellix-programs'];
        this._programs = Array.isArray(programs) && programs.length > 0 ? programs : DEFAULT_PROGRAMS;
        this._uid = new Gio.Credentials().get_unix_user();
    }

    enable() {
        this._impl = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._impl.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            null, null, null);
        this._verdicts = new Map();
        this._client = null;
        this._window = null;
        this._titleSignal = 0;
        this._focusSignal = global.display.connect('notify::focus-window', () => this._follow());
        this._follow();
    }

    disable() {
        global.display.disconnect(this._focusSignal);
        this._unwatchTitle();
        Gio.bus_unown_name(this._name);
        this._impl.unexport();
        this._impl = null;
        this._verdicts = null;
        this._client = null;
    }

    // The focused window, or empty values when none has the focus (or the desktop has it).
    GetFocusAsync(params, invocation) {
        this._answer(invocation, () => new GLib.Variant('(ssut)', this._focusValues()));
    }

    CloseAsync([windowId], invocation) {
        this._answer(invocation, () => {
            const w = this._find(windowId);
            if (w)
                w.delete(global.get_current_time());
            return new GLib.Variant('(b)', [w !== null]);
        });
    }

    MinimizeAsync([windowId], invocation) {
        this._answer(invocation, () => {
            const w = this._find(windowId);
            if (w && w.can_minimize())
                w.minimize();
            return new GLib.Variant('(b)', [w !== null]);
        });
    }

    // Runs `act` for the Norvellix program only; anyone else gets an error and nothing is done.
    _answer(invocation, act) {
        const sender = invocation.get_sender();
        this._allowed(sender).then(allowed => {
            if (!this._impl) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', 'The extension is off');
            } else if (!allowed) {
                invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                    'Only the Norvellix program may use this');
            } else {
                this._client = sender;
                invocation.return_value(act());
            }
        }).catch(e => invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', String(e)));
    }

    // Whether the caller is a process of this user running the Norvellix program, asked of the bus
    // once per connection.
    _allowed(sender) {
        if (!sender)
            return Promise.resolve(false);
        if (this._verdicts.has(sender))
            return Promise.resolve(this._verdicts.get(sender));
        return new Promise(resolve => {
            Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                'GetConnectionCredentials', new GLib.Variant('(s)', [sender]), new GLib.VariantType('(a{sv})'),
                Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                    let allowed = false;
                    try {
                        const [credentials] = connection.call_finish(result).recursiveUnpack();
                        const executable = GLib.file_read_link(`/proc/${credentials.ProcessID}/exe`);
                        allowed = credentials.UnixUserID === this._uid && this._programs.includes(executable);
                    } catch (e) {
                        allowed = false;
                    }
                    if (this._verdicts) {
                        if (this._verdicts.size >= MAX_VERDICTS)
                            this._verdicts.clear();
                        this._verdicts.set(sender, allowed);
                    }
                    resolve(allowed);
                });
        });
    }

    _focusValues() {
        const w = this._focused();
        if (!w)
            return ['', '', 0, 0];
        return [w.get_gtk_application_id() || w.get_wm_class() || '', w.get_title() || '', w.get_pid() > 0 ? w.get_pid() : 0,
            w.get_id()];
    }

    _focused() {
        const w = global.display.focus_window;
        return w && w.get_window_type() !== Meta.WindowType.DESKTOP ? w : null;
    }

    _find(windowId) {
        for (const actor of global.get_window_actors()) {
            const w = actor.get_meta_window();
            if (w.get_id() === windowId)
                return w;
        }
        return null;
    }

    _unwatchTitle() {
        try {
            if (this._window && this._titleSignal)
                this._window.disconnect(this._titleSignal);
        } catch (e) {
            // The window is gone already, and its signals with it. Throwing here would leave the
            // extension half switched off, and GNOME Shell would not switch it on again.
        }
        this._window = null;
        this._titleSignal = 0;
    }

    // Follows the focused window's title too, so a changed title is announced like a new window.
    _follow() {
        this._unwatchTitle();
        this._window = this._focused();
        if (this._window)
            this._titleSignal = this._window.connect('notify::title', () => this._announce());
        this._announce();
    }

    // Sent to the program that last asked, never to the whole bus.
    _announce() {
        if (!this._impl || !this._client)
            return;
        try {
            Gio.DBus.session.emit_signal(this._client, OBJECT_PATH, INTERFACE_NAME, 'FocusChanged',
                new GLib.Variant('(ssut)', this._focusValues()));
        } catch (e) {
            this._client = null;
        }
    }
}

function init(extension) {
    return new Foreground(extension && extension.metadata);
}
