#pragma once

#include <QColor>
#include <QWidget>

namespace telmora {

// The status lamp: a plain rectangle with a solid fill and a thin dark border.
class Lamp : public QWidget {
    Q_OBJECT
public:
    explicit Lamp(QWidget* parent);
    void SetColour(const QColor& colour);
    QColor Colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

} // namespace telmora
