#pragma once

#include <QImage>

#include "SkinModel.h"

namespace skingen {

enum class State { Normal, Over, Down };

// Pixels per layout coordinate of the pictures drawn from now on (1, or 2 for the @2x
// pictures). Masks are drawn at 1 only.
void SetImageScale(int scale);

// Masks: dark inside the window, light outside.
QImage MainMask();
QImage WarningMask();
QImage MenuMask(int rows);

// Full-window images of a page in one state; nothing of the labels is drawn.
QImage PageImage(Page page, State state);
// The colour page's normal image with the preview swatch in the given colour.
QImage SwatchImage(const QColor& colour);
// Menu images: rows * kMenuRowHeight + 1 pixels high (the bottom border line).
QImage MenuImage(int rows, bool withSubmenuArrows, State state);
QImage WarningImage(State state);
QImage AppIcon(int size);

}  // namespace skingen
