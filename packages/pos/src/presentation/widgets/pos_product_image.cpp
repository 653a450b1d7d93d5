/*
 * Shows a product's picture, loading it in a coroutine and painting whatever state the widget is
 * in. setProduct() resets the picture and starts a load, fetch() waits for it, and the function it
 * is given stores the result back in the widget. Two guards cover the wait: a QPointer for a
 * widget destroyed meanwhile, and a generation number for one that has since been given another
 * picture.
 */
#include "pos/presentation/widgets/pos_product_image.h"

#include "pos/domain/pos_product.h"
#include "pos/ports/pos_image_loader.h"
#include "pos/presentation/pos_icons.h"

#include "sync/detach.h"
#include "ui/atoms/control_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace kuvra {
namespace {

constexpr double kDimmedOpacity = 0.5;

// The parameters are taken by value because the coroutine can outlive the call that started it.
// land is made in a member function and can therefore set private members, which this free
// function cannot.
QCoro::Task<void> fetch(QPointer<PosProductImage> target, std::shared_ptr<PosImageLoader> loader, QString url,
                        std::function<void(PosProductImage *, QImage)> land)
{
    QImage image;
    try {
        auto loading = loader->load(url);
        image = co_await std::move(loading);
    } catch (...) {
        // A failed load ends as a null image, which the receiver turns into the placeholder.
        image = QImage();
    }
    if (target)
        land(target.data(), std::move(image));
}

} // namespace

PosProductImage::PosProductImage(std::shared_ptr<PosImageLoader> loader, double radius, QWidget *parent)
    : QWidget(parent), loader_(std::move(loader)), radius_(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double PosProductImage::placeholderIconPixels(const QSizeF &size)
{
    // An area of 100 by 80 gives 33.6; 30 by 30 gives 12.6, raised to 18.
    return std::clamp(0.42 * std::min(size.width(), size.height()), 18.0, 56.0);
}

void PosProductImage::setProduct(const PosProduct &product)
{
    const QString url = product.hasImage() ? product.imageUrl->trimmed() : QString();
    // The same address again keeps the picture or the load under way.
    if (url == url_)
        return;
    url_ = url;
    picture_ = QImage();
    // Raised even when no load follows, so that a load still running is dropped. Comparing
    // addresses would not do: going from A to B and back to A starts two loads of A, and only the
    // latest may land.
    ++generation_;
    if (url_.isEmpty()) {
        state_ = State::placeholder;
        update();
        return;
    }
    startLoading(url_);
}

void PosProductImage::startLoading(const QString &url)
{
    state_ = State::loading;
    update();
    const quint64 generation = generation_;
    detach(fetch(this, loader_, url,
                 [generation](PosProductImage *self, QImage image) {
                     if (self->generation_ != generation)
                         return;
                     self->picture_ = std::move(image);
                     self->state_ = self->picture_.isNull() ? State::placeholder : State::picture;
                     self->update();
                 }),
           "product picture");
}

void PosProductImage::setDimmed(bool dimmed)
{
    if (dimmed == dimmed_)
        return;
    dimmed_ = dimmed;
    update();
}

void PosProductImage::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = controlTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, radius_, radius_);
    if (dimmed_)
        painter.setOpacity(kDimmedOpacity);

    if (state_ == State::picture) {
        // Cropped to cover: scaled until both sides fill the area, centred.
        const QSizeF scaled = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        // A picture of 200 by 100 in an area of 100 by 80 becomes 160 by 80; centred, it overhangs
        // by 30 on each side, which the clip cuts off.
        QRectF target(QPointF(0, 0), scaled);
        target.moveCenter(box.center());
        painter.setClipPath(shape);
        painter.drawImage(target, picture_);
        return;
    }
    painter.fillPath(shape, theme.scheme.surfaceContainerHighest);
    if (state_ == State::placeholder)
        drawIcon(painter, box, pos_icons::box, theme.scheme.onSurfaceVariant, placeholderIconPixels(box.size()));
}

} // namespace kuvra
