/*
 * Checks the terms documents without a database or widgets: the names of kinds and languages
 * convert both ways, a text in a language the document lacks is refused, and the two built-in
 * drafts keep their expected shape. The shape matters to the terms page, which cuts these texts at
 * blank lines and styles each block by its first character.
 */
#include "terms/terms_document.h"

#include "sync/errors.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kuvra {
namespace {

TEST(TermsDocumentTest, NamesReadBackAndNothingElseReads)
{
    for (TermsKind kind : {TermsKind::company, TermsKind::person})
        EXPECT_EQ(termsKindFromName(termsKindName(kind).toStdString()), kind);
    for (TermsLanguage language : {TermsLanguage::id, TermsLanguage::en})
        EXPECT_EQ(termsLanguageFromName(termsLanguageName(language).toStdString()), language);
    EXPECT_EQ(termsKindName(TermsKind::person), "person");
    EXPECT_EQ(termsLanguageName(TermsLanguage::id), "id");
    // Reading is exact: a capital letter is enough to get no kind, and a code close to "id" gets
    // no language.
    EXPECT_EQ(termsKindFromName("Person"), std::nullopt);
    EXPECT_EQ(termsLanguageFromName("in"), std::nullopt);
}

TEST(TermsDocumentTest, ATextInAMissingLanguageIsRefused)
{
    const TermsDocument english(TermsKind::person, "v9", {{TermsLanguage::en, "# Hello"}});
    EXPECT_EQ(english.text(TermsLanguage::en), "# Hello");
    // A missing language throws and does not fall back to the other text, so a screen that offers
    // both languages needs documents that have both.
    EXPECT_THROW(english.text(TermsLanguage::id), ArgumentError);
}

// The built-in drafts: a heading, a quote led by a bold sentence saying it is a draft, and one
// paragraph, in both languages; the English text says that the Indonesian one binds.
TEST(TermsDocumentTest, TheBuiltInDraftsHaveTheirThreeBlocks)
{
    const struct {
        const TermsDocument &document;
        TermsKind kind;
        const char *indonesianTitle;
        const char *englishTitle;
    } documents[] = {
        {personTerms(), TermsKind::person, "Ketentuan Penggunaan dan Pemberitahuan Privasi",
         "Acceptable Use and Privacy Notice"},
        {companyTerms(), TermsKind::company, "Syarat Layanan Kuvra", "Kuvra Terms of Service"},
    };
    for (const auto &d : documents) {
        SCOPED_TRACE(d.englishTitle);
        EXPECT_EQ(d.document.kind(), d.kind);
        // The till tests spell out this version in their rows too, so a new version has to be
        // changed there as well.
        EXPECT_EQ(d.document.version(), "draft-1");
        EXPECT_EQ(d.document.texts().size(), 2u);
        for (TermsLanguage language : {TermsLanguage::id, TermsLanguage::en}) {
            const QStringList blocks = d.document.text(language).split("\n\n");
            // An assertion and not an expectation, because the lines below index blocks 0 to 2.
            ASSERT_EQ(blocks.size(), 3);
            const QString title = QString::fromUtf8(language == TermsLanguage::id ? d.indonesianTitle : d.englishTitle);
            EXPECT_EQ(blocks[0], "# " + title);
            EXPECT_TRUE(blocks[1].startsWith("> **")) << blocks[1].toStdString();
            // A quote may span several lines, and each one must carry its own marker.
            for (const QString &line : blocks[1].split('\n'))
                EXPECT_TRUE(line.startsWith("> ")) << line.toStdString();
            EXPECT_FALSE(blocks[2].startsWith('#') || blocks[2].startsWith('>'));
        }
        EXPECT_TRUE(d.document.text(TermsLanguage::en).contains("The Indonesian text is binding"));
    }
}

} // namespace
} // namespace kuvra
