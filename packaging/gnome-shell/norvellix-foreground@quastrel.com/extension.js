// Norvellix foreground: GNOME Shell offers no other program a way to see the focused window, so
// this extension exposes it on the session bus for Norvellix's activity monitor and app lock.
// Legacy imports: GNOME Shell 43 and 44.
const { Gio, GLib, Meta } = imports.gi;

const BUS_NAME = 'org.norvellix.Foreground';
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
    enable() {
        this._impl = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._impl.export(Gio.DBus.session, OBJECT_PATH);
        this._name = Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            null, null, null);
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
    }

    // The focused window, or empty values when none has the focus (or the desktop has it).
    GetFocus() {
        const w = this._focused();
        if (!w)
            return ['', '', 0, 0];
        return [w.get_gtk_application_id() || w.get_wm_class() || '', w.get_title() || '', w.get_pid() > 0 ? w.get_pid() : 0,
            w.get_id()];
    }

    Close(windowId) {
        const w = this._find(windowId);
        if (w)
            w.delete(global.get_current_time());
        return w !== null;
    }

    Minimize(windowId) {
        const w = this._find(windowId);
        if (w && w.can_minimize())
            w.minimize();
        return w !== null;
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
        if (this._window && this._titleSignal)
            this._window.disconnect(this._titleSignal);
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

    _announce() {
        if (this._impl)
            this._impl.emit_signal('FocusChanged', new GLib.Variant('(ssut)', this.GetFocus()));
    }
}

function init() {
    return new Foreground();
}
