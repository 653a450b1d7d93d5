#include "language.h"

namespace kuvra {
namespace {
Language current = Language::indonesian;
} // namespace

void setAppLanguage(Language language) { current = language; }

Language appLanguage() { return current; }

} // namespace kuvra
