#pragma once

#include <QChar>
#include <QImage>

// How much a glyph of a screen looks like a character as a plain monospaced face draws it.
// The engine takes a terminal's small bitmap glyphs for others of like outline (S for 5, G for
// 6), and reads them no better alone; their shapes still lean to the right character.
namespace tarnwick::GlyphLikeness {

// From 0 to 1: the glyph's ink (a tight box, Grayscale8, 255 full ink) against the character's,
// drawn and fitted to the same box.
double likeness(const QImage& glyph, QChar character);

} // namespace tarnwick::GlyphLikeness
