#pragma once

#include <QImage>

#include "text/byte_block.h"

// The picture of an icon file (.ico): its first image. An uncompressed bitmap of 24 or 32 bits
// per pixel, the program's own icon, is decoded here; Qt decodes icons in a plugin, and finding
// it loads every image-format plugin with the libraries they need before the window can be
// shown. Any other image goes to Qt's decoder.
[[nodiscard]] QImage IconImage(const ByteBlock& ico);
