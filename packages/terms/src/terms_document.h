#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string_view>

namespace kuvra {

// The person's terms of use and privacy notice, or the company's terms of service that the owner
// accepts on the company's behalf. Stored and sent by name: "company", "person".
enum class TermsKind { company, person };
// The language of a document's text: Indonesian, which binds, or its English copy. "id", "en".
enum class TermsLanguage { id, en };

QString termsKindName(TermsKind kind);
std::optional<TermsKind> termsKindFromName(std::string_view name);
QString termsLanguageName(TermsLanguage language);
std::optional<TermsLanguage> termsLanguageFromName(std::string_view name);

// One version of a terms document with its text in both languages, in the small Markdown subset
// the terms screen shows: blocks at blank lines, "#" headings, ">" quotes, "**" dropped.
class TermsDocument {
public:
    using Texts = std::map<TermsLanguage, QString>;

    TermsDocument(TermsKind kind, QString version, Texts texts);

    TermsKind kind() const { return kind_; }
    const QString &version() const { return version_; }
    const Texts &texts() const { return texts_; }
    // ArgumentError (argument "language") when the document has no text in that language.
    const QString &text(TermsLanguage language) const;

    bool operator==(const TermsDocument &other) const = default;

private:
    TermsKind kind_;
    QString version_;
    Texts texts_;
};

// The documents built into this version of the app. The till asks people to accept the person
// document and offers the company document for reading.
const TermsDocument &personTerms();
const TermsDocument &companyTerms();

} // namespace kuvra
