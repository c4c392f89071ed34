#pragma once

#include <QImage>
#include <QString>

namespace skingen {

// Pictures of the skin as the program composes them (state images, overlays and the labels in
// the program's fonts and colours), with sample settings. Used for the documentation until the
// real window can be photographed. `skinsDir` holds the generated images.
enum class PreviewView { Main, Advanced, Colour, Menu, Warning };
QImage RenderPreview(const QString& skinsDir, PreviewView view, bool english);

}  // namespace skingen
