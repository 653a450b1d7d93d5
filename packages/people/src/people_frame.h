#pragma once

#include "person.h"

#include "ui/section/watched.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

class QWidget;

namespace kuvra::people {

// A view placed on a person's page by the host (the cashier panel, the terms line), made for the
// person shown. context is the person page, in the section's provider scope.
using RowExtra = std::function<QWidget *(QWidget *context, const Person &person)>;
using RowExtras = QList<RowExtra>;

// The words of the people screens' failure panel, in the table's language.
WatchedTexts panelTexts();

// Runs one write of a people screen: true when it completes; any failure gives false and, while
// context is shown, a snack bar: why()'s wording for a refusal, whyNot()'s for anything else (a
// signature not given, a Head not reached), so that no press ends without a word.
QCoro::Task<bool> peopleGuard(QWidget *context, std::function<QCoro::Task<void>()> action);

// The people backend in context's provider scope.
std::shared_ptr<PeopleBackend> backendOf(const QWidget *context);

// Code points of the icon font used by these screens.
namespace icons {
inline constexpr char16_t personAdd = 0xE7FE;
inline constexpr char16_t person = 0xE7FD;
inline constexpr char16_t personOff = 0xE510;
inline constexpr char16_t edit = 0xE3C9;
inline constexpr char16_t logout = 0xE9BA;
inline constexpr char16_t store = 0xE8D1;
inline constexpr char16_t call = 0xE0B0;
inline constexpr char16_t mail = 0xE158;
inline constexpr char16_t badge = 0xEA67;
inline constexpr char16_t phone = 0xE32C;
inline constexpr char16_t qrCode = 0xEF6B;
inline constexpr char16_t dialpad = 0xE0BC;
} // namespace icons

} // namespace kuvra::people
