#pragma once

#include <QImage>

#include "SkinModel.h"

namespace skingen {

enum class State { Normal, Over, Down };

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
