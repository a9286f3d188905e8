#pragma once

#include <QSize>

class QWidget;

// Gives a top-level window a fixed outer size, frame included, whatever frame the desktop draws.
// Until the window manager has reported its frame, the client area is the outer size less a
// first guess of the frame (kFrameBorder, kCaptionHeight); once the frame is known after the
// window is shown, the client area is corrected to fit it and the window centred again.
void KeepOuterSize(QWidget* window, QSize outer);

// The client size that the frame seen now calls for, or an empty size while no frame is known.
[[nodiscard]] QSize ClientSizeForOuterSize(const QWidget& window, QSize outer);
