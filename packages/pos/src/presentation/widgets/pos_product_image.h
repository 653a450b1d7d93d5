#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

namespace kuvra {

class PosImageLoader;
struct PosProduct;

// The picture area of a product card: the product's picture cropped to cover the area, a plain
// block while it loads, and the placeholder (a box icon on a block) when the product has no
// picture or it failed to load. Dimmed, it draws at half opacity. A picture that arrives after
// the area has moved on to another product is dropped.
class PosProductImage final : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, picture, placeholder };

    PosProductImage(std::shared_ptr<PosImageLoader> loader, double radius = 8, QWidget *parent = nullptr);

    void setProduct(const PosProduct &product);
    void setDimmed(bool dimmed);

    State state() const { return state_; }
    bool dimmed() const { return dimmed_; }
    // The box icon's size for an area of size: 0.42 of its shorter side, held to 18..56.
    static double placeholderIconPixels(const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startLoading(const QString &url);

    std::shared_ptr<PosImageLoader> loader_;
    double radius_;
    QString url_; // trimmed; empty without a picture
    QImage picture_;
    State state_ = State::placeholder;
    bool dimmed_ = false;
    quint64 generation_ = 0;
};

} // namespace kuvra
