#pragma once

#include <QString>

namespace norvellix {

// Style sheets that several pages and dialogs share, built from the live palette when called
// (see palette_style).

// A check box with the rounded indicator that fills with the primary colour when checked.
QString checkbox_style();

// The quiet button beside a primary one: input background, border, hover in the panel colour.
QString secondary_button_style();

// A frame drawn as a card: card background, border and 18 px corners. Its type selector also
// reaches the labels inside (labels are frames).
QString card_frame_style();

} // namespace norvellix
