#pragma once

#include "core/i18n/string_table.h"

namespace kuvra {

// The texts of the terms screen. They follow the app's language, whatever language the
// documents are shown in.
struct TermsUiStrings {
    Text title;
    Text readInEnglish;
    Text readInIndonesian;
    Text englishCopyNote;
    Text readOther;
    Text close;
    Text accept;
    Text decline;
    // Shown before a punch at the attendance kiosk.
    Text kioskIntro;
    // Shown before a cashier signs in at the till.
    Text tillIntro;
};

const StringTable<TermsUiStrings> &termsUiStrings();

} // namespace kuvra
