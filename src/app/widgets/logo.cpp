#include "widgets/logo.h"

#include <QImageReader>
#include <QLabel>

namespace Logo {

QPixmap pixmap(int height, qreal devicePixelRatio)
{
    // A PNG, read by the decoder built into Qt: left to guess the format, the reader would load
    // every image plug-in first (SVG, JPEG...) to ask each whether it reads PNG.
    QImageReader reader(QString::fromLatin1(resourcePath), "png");
    reader.setAutoDetectImageFormat(false);
    const QPixmap source = QPixmap::fromImageReader(&reader);
    if (source.isNull()) {
        return {};
    }
    QPixmap scaled = source.scaledToHeight(qRound(height * devicePixelRatio), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

QLabel *label(int height, QWidget *parent)
{
    auto *logo = new QLabel(parent);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap image = pixmap(height, parent != nullptr ? parent->devicePixelRatioF() : 1.0);
    if (image.isNull()) {
        // No image: nothing is drawn and the title stands alone.
        logo->hide();
    } else {
        logo->setPixmap(image);
        logo->setFixedHeight(height);
    }
    return logo;
}

} // namespace Logo
