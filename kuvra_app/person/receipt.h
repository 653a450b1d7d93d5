#pragma once

#include "expense/receipt_picker.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace kuvra {

// The longer side of a receipt photo, at most, and the quality it is written at.
inline constexpr int receiptLongerSide = 1600;
inline constexpr int receiptQuality = 75;

// A receipt photo made small for upload: decoded (any format Qt reads), turned upright by its
// orientation tag, scaled by nearest pixel so its longer side is at most 1600 pixels, and written
// as a JPEG of quality 75 with full colour resolution (4:4:4), "image/jpeg". None when the bytes
// do not decode. Safe on any thread: it touches nothing but its arguments.
std::optional<expense::PickedReceipt> shrinkReceipt(const QByteArray &bytes);

// The size a photo of width by height gets: the longer side 1600 when it is longer, the other in
// proportion, rounded to the nearest pixel; a square counts as wider.
QSize receiptSize(QSize size);

// shrinkReceipt on the receipts' own worker thread, with the bytes copied in and the receipt
// copied out, so the screen never waits on decoding or encoding.
QCoro::Task<std::optional<expense::PickedReceipt>> shrinkReceiptOnWorker(QByteArray bytes);

// Lets the person choose one image file over context and shrinks it on the worker; none when
// cancelled, unreadable or not an image.
QCoro::Task<std::optional<expense::PickedReceipt>> pickReceipt(QWidget *context);

} // namespace kuvra
