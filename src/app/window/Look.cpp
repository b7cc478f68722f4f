/*
 * Helpers shared by the windows. They convert twip layouts to pixels, set palette colours from Bgr
 * values, pick fonts with fallbacks and draw the program icon.
 */
#include "app/window/Look.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace telmora::look {

int TwipsToPixels(int twips) {
    double dpi = 96.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchX();
    if (dpi <= 0) dpi = 96.0;
    // Twips are divided by 15 for pixels at 96 dpi, then scaled by the real dpi: 6555 twips is 437
    // px at 96 dpi, and 655.5, rounded to 656, at 144 dpi.
    return static_cast<int>(std::lround(twips / 15.0 * dpi / 96.0));
}

void Place(QWidget* widget, int left, int top, int width, int height) {
    // Each of the four values is converted and rounded on its own, so a right edge may differ by a
    // pixel from converting left plus width.
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                        TwipsToPixels(height));
}

QColor ToQColor(Bgr colour) {
    return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

void SetTextColour(QWidget* widget, Bgr colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    // Three roles are set so the colour reaches labels, editable text and button captions alike.
    palette.setColor(QPalette::Text, ToQColor(colour));
    palette.setColor(QPalette::ButtonText, ToQColor(colour));
    widget->setPalette(palette);
}

void SetBackground(QWidget* widget, Bgr colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(colour));
    palette.setColor(QPalette::Button, ToQColor(colour));
    widget->setPalette(palette);
    // Without autofill a widget does not paint its Window role, so the background colour would not
    // show.
    widget->setAutoFillBackground(true);
}

QFont SansFont(double pointSize, bool bold, bool underline) {
    QFont font(QStringLiteral("Liberation Sans"));
    // The families are tried in order; the style hint lets the system pick a font of the same kind
    // when none of them is installed.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QFont MonoFont(double pointSize) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(pointSize);
    // The pane's layout was made for a narrow console font: 58 characters of a separator
    // line fit its width. Our monospace fonts run about a tenth wider, so narrow them.
    font.setStretch(90);
    return font;
}

QPixmap AppIcon(int size) {
    QPixmap pixmap(size, size);
    // The transparent fill keeps everything outside the drawing see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 32-unit grid and scaled: size 64 gives s = 2, so the mast runs
    // from (20, 56) to (28, 40).
    const double s = size / 32.0;
    // Dish on a mast, looking up to the right.
    p.setPen(QPen(QColor(40, 40, 40), 2 * s));
    p.drawLine(QPointF(10 * s, 28 * s), QPointF(14 * s, 20 * s));
    p.drawLine(QPointF(6 * s, 29 * s), QPointF(18 * s, 29 * s));
    p.setBrush(QColor(0, 128, 128));
    QPainterPath dish;
    dish.moveTo(2 * s, 14 * s);
    dish.quadTo(8 * s, 28 * s, 22 * s, 24 * s);
    dish.closeSubpath();
    p.drawPath(dish);
    // Satellite with its panels, and the downlink.
    p.setBrush(QColor(0, 0, 255));
    p.setPen(QPen(QColor(40, 40, 40), 1 * s));
    p.drawRect(QRectF(22 * s, 3 * s, 4 * s, 4 * s));
    p.setBrush(QColor(255, 200, 0));
    p.drawRect(QRectF(17 * s, 4 * s, 4 * s, 2 * s));
    p.drawRect(QRectF(27 * s, 4 * s, 4 * s, 2 * s));
    p.setPen(QPen(QColor(0, 160, 0), 1.5 * s, Qt::DashLine));
    p.drawLine(QPointF(22 * s, 8 * s), QPointF(13 * s, 18 * s));
    return pixmap;
}

} // namespace telmora::look
