/*
 * Paints its whole area in the current colour, light grey until SetColour is called, and outlines
 * it in black.
 */
#include "app/window/Lamp.h"

#include "app/window/Look.h"

#include <QPainter>

namespace telmora {

Lamp::Lamp(QWidget* parent) : QWidget(parent), colour_(look::ToQColor(colours::LightGrey)) {}

void Lamp::SetColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colour_);
    p.setPen(QColor(0, 0, 0));
    // Shrunk by one pixel so that the right and bottom border lines stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace telmora
