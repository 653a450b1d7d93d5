/*
 * Converts terms kinds and languages to the names they are stored under and back, and finds a
 * document's text by language.
 */
#include "terms_document.h"

#include "sync/errors.h"

namespace kuvra {

QString termsKindName(TermsKind kind)
{
    return kind == TermsKind::company ? QStringLiteral("company") : QStringLiteral("person");
}

std::optional<TermsKind> termsKindFromName(std::string_view name)
{
    // The match is exact: "Company" or an empty name gives nullopt.
    if (name == "company")
        return TermsKind::company;
    if (name == "person")
        return TermsKind::person;
    return std::nullopt;
}

QString termsLanguageName(TermsLanguage language)
{
    // Whatever is not id comes out as "en", so a further language needs a branch here and in
    // termsLanguageFromName.
    return language == TermsLanguage::id ? QStringLiteral("id") : QStringLiteral("en");
}

std::optional<TermsLanguage> termsLanguageFromName(std::string_view name)
{
    if (name == "id")
        return TermsLanguage::id;
    if (name == "en")
        return TermsLanguage::en;
    return std::nullopt;
}

TermsDocument::TermsDocument(TermsKind kind, QString version, Texts texts)
    : kind_(kind), version_(std::move(version)), texts_(std::move(texts))
{
}

const QString &TermsDocument::text(TermsLanguage language) const
{
    // A missing language is an error, with no fallback to the other text.
    const auto it = texts_.find(language);
    if (it == texts_.end())
        throw ArgumentError("No text in this language", "language", termsLanguageName(language).toStdString());
    return it->second;
}

} // namespace kuvra
