#pragma once

namespace kuvra {

// The languages of the user texts; Indonesian is the base.
enum class Language { indonesian, english };

// Set once at start-up, before any screen is built; texts are looked up when a screen or value
// is built.
void setAppLanguage(Language language);
Language appLanguage();

} // namespace kuvra
