#pragma once

#include <QString>

namespace norvellix {

class Palette;

// Style sheets that several pages and dialogs share, built from the live palette when called
// (see palette_style).

// A check box with the rounded indicator that fills with the primary colour when checked.
QString checkbox_style();

// The quiet button beside a primary one: input background, border, hover in the panel colour.
QString secondary_button_style();

// A frame drawn as a card: card background, border and 18 px corners. The class selector
// (".QFrame") keeps the rule off the labels inside, which are frames too.
QString card_frame_style();

// The rules every sheet that styles buttons, check boxes, spin boxes, combo boxes or line edits
// ends with, in `colors`: a disabled state (faded text, no fill, a checked box filled in the
// border colour) and flat spin-box buttons and combo drop-downs with small arrows in the secondary
// text colour. Each such sheet needs them, since a widget's own sheet wins over the rules of its
// parents whatever their selectors.
QString control_rules(const Palette &colors);
// control_rules in the live palette.
QString control_rules();

// The colour text `colour` ("#RRGGBB") at `alpha` (0 to 1) as "rgba(R, G, B, alpha)": style sheets
// read a hex text with two more digits as #AARRGGBB, not as a colour followed by its alpha.
QString with_alpha(const QString &colour, double alpha);

} // namespace norvellix
