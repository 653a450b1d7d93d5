/*
 * Holds the two terms documents compiled into the app, one for the person and one for the company,
 * each in Indonesian and English. Each function builds its document on the first call and returns
 * a reference to that same object from then on. The texts are written in the small Markdown subset
 * that TermsDocument describes, so their line breaks and leading marks carry meaning.
 */
#include "terms_document.h"

// Drafts: the texts say so in their own words, and no release carries them as terms in force.
namespace kuvra {

const TermsDocument &personTerms()
{
    // A function-local static is initialised once even when several threads call at the same time,
    // and callers may keep the reference while the program runs. An acceptance row records the
    // version and language but not the wording, so two wordings under one version could not be
    // told apart from it.
    static const TermsDocument document(
        TermsKind::person, QStringLiteral("draft-1"),
        {{TermsLanguage::id,
          QStringLiteral("# Ketentuan Penggunaan dan Pemberitahuan Privasi\n"
                         "\n"
                         "> **Ini rancangan, bukan ketentuan yang berlaku.** Teks ini hanya untuk pengembangan\n"
                         "> dan belum dirilis.\n"
                         "\n"
                         "Dokumen ini menjelaskan cara memakai aplikasi perusahaan, data apa yang disimpan\n"
                         "perusahaan tentang Anda, di mana dan berapa lama data itu disimpan, serta hak Anda\n"
                         "menurut Undang-Undang Pelindungan Data Pribadi (UU PDP).")},
         {TermsLanguage::en,
          QStringLiteral("# Acceptable Use and Privacy Notice\n"
                         "\n"
                         "> **This is a draft, not the terms in force.** It is for development only and has not\n"
                         "> been released.\n"
                         "\n"
                         "This document explains how to use the company's apps, which data the company keeps\n"
                         "about you, where and for how long, and your rights under Indonesia's personal data\n"
                         "protection law (UU PDP). The Indonesian text is binding; this English text is a copy.")}});
    return document;
}

const TermsDocument &companyTerms()
{
    // Both documents carry the version "draft-1", so a version alone does not say which one is
    // meant; the kind does. A lone "\n" line ends a block, and each line of a quote starts with
    // its own ">". Both languages need an entry, because text() throws for one that is absent.
    static const TermsDocument document(
        TermsKind::company, QStringLiteral("draft-1"),
        {{TermsLanguage::id,
          QStringLiteral("# Syarat Layanan Kuvra\n"
                         "\n"
                         "> **Ini rancangan, bukan syarat yang berlaku.** Teks ini hanya untuk pengembangan dan\n"
                         "> belum dirilis.\n"
                         "\n"
                         "Syarat ini berlaku antara Kuvra dan perusahaan yang memakai aplikasinya. Pemilik\n"
                         "menyetujuinya atas nama perusahaan sebelum Head disiapkan.")},
         {TermsLanguage::en,
          QStringLiteral("# Kuvra Terms of Service\n"
                         "\n"
                         "> **This is a draft, not the terms in force.** It is for development only and has not\n"
                         "> been released.\n"
                         "\n"
                         "These terms hold between Kuvra and the company that uses its apps. The owner accepts\n"
                         "them on the company's behalf before the Head is set up. The Indonesian text is binding.")}});
    return document;
}

} // namespace kuvra
