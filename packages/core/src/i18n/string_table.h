#pragma once

#include "core/i18n/language.h"

#include <QString>

namespace kuvra {

// One user text of a string table, as UTF-8. It has no default value on purpose: a table
// initialised without one of its texts does not compile.
class Text {
public:
    constexpr Text(const char *utf8) : utf8_(utf8) {}

    const char *utf8() const { return utf8_; }
    QString toString() const { return QString::fromUtf8(utf8_); }
    operator QString() const { return toString(); }

    // The text with %1, %2, ... filled in.
    template<typename... Args>
    QString arg(Args &&...args) const
    {
        return toString().arg(std::forward<Args>(args)...);
    }

private:
    const char *utf8_;
};

// A package's texts: a struct of Text members (nested structs for a screen's node), one
// constant of it per language. strings() gives the one in force.
//
//   struct UiStrings { Text retry; struct { Text title; } emptyState; };
//   const UiStrings &uiStrings()
//   {
//       static const StringTable<UiStrings> table{idStrings, enStrings};
//       return table.current();
//   }
template<typename Strings>
class StringTable {
public:
    constexpr StringTable(const Strings &indonesian, const Strings &english) : indonesian_(indonesian), english_(english) {}

    const Strings &current() const { return appLanguage() == Language::english ? english_ : indonesian_; }
    const Strings &in(Language language) const { return language == Language::english ? english_ : indonesian_; }

private:
    const Strings &indonesian_;
    const Strings &english_;
};

} // namespace kuvra
