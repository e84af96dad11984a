/*
 * Draws a picture scaled to fit the widget, enlarged or reduced, with its aspect ratio kept and
 * centred. SetPicture drops the cached pixmap, and paintEvent rescales only when the device-pixel
 * size of the target rectangle differs from that cache.
 */
#include "viewer/lirvel_cover_view.h"

#include <QPainter>

TCoverView::TCoverView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TCoverView::SetPicture(const QImage& picture)
{
    FPicture = picture;
    // An empty pixmap never matches a real target size, so the next paint scales the new picture.
    FScaled = QPixmap();
    update();
}

QRect TCoverView::PictureRect() const
{
    if (FPicture.isNull() || width() <= 0 || height() <= 0)
        return {};
    const QSize size = FPicture.size().scaled(this->size(), Qt::KeepAspectRatio);
    // A 200x300 picture in a 400x300 control scales to 200x300, and is drawn at x = (400 - 200) /
    // 2 = 100, y = 0.
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TCoverView::paintEvent(QPaintEvent* /*event*/)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (FScaled.size() != pixels) {
        FScaled =
            QPixmap::fromImage(FPicture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        FScaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), FScaled);
}
