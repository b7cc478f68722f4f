#pragma once

#include "common/Colours.h"

#include <QColor>
#include <QFont>
#include <QPixmap>

class QWidget;

namespace telmora::look {

// Layouts are given in twips (1/1440 inch): 15 twips to a pixel at 96 dpi, scaled by the
// screen's logical dpi.
int TwipsToPixels(int twips);
// Places a widget at left/top with width/height, all in twips, from its parent's corner.
void Place(QWidget* widget, int left, int top, int width, int height);

QColor ToQColor(Bgr colour);
// Sets the text colour and, unless background is negative, the background of a widget.
void SetTextColour(QWidget* widget, Bgr colour);
void SetBackground(QWidget* widget, Bgr colour);

// The window's fonts: a sans font in place of the classic dialog font and of Arial, a
// monospace font for the output pane.
QFont SansFont(double pointSize, bool bold = false, bool underline = false);
QFont MonoFont(double pointSize);

// The program's icon: a dish with a satellite, drawn in code.
QPixmap AppIcon(int size);

} // namespace telmora::look
