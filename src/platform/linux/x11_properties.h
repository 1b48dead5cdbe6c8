#pragma once

// Window property values as the X11 backends read them from get-property replies.

#include <QString>

#include <xcb/xcb.h>

namespace norvellix::xcb_util {

// An 8-bit property as text: UTF-8 when its type is `utf8_string`, else Latin-1 (STRING, and the
// rare COMPOUND_TEXT, which is Latin-1 for everything but escapes). Empty for another format.
QString property_text(const xcb_get_property_reply_t *reply, xcb_atom_t utf8_string);

// The class in WM_CLASS's text (the instance, then the class, each ending in NUL), trimmed;
// the instance when the class is empty.
QString class_in_wm_class(const QString &text);

// The class of a WM_CLASS reply, its bytes read as Latin-1 (see class_in_wm_class).
QString class_of(const xcb_get_property_reply_t *reply);

} // namespace norvellix::xcb_util
