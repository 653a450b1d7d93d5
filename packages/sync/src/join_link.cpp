/*
 * Packs a code text into the fragment of an https link and reads it back. Neither direction checks
 * that the text is a well-formed join code.
 */
#include "join_link.h"

#include "bytes.h"

#include <QStringDecoder>

namespace kuvra {

QUrl joinLink(const QString &codeText)
{
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(joinLinkHost);
    link.setPath(QStringLiteral("/join"));
    link.setFragment(QString::fromLatin1(bytes::toBase64UrlUnpadded(codeText.trimmed().toUtf8())),
                     QUrl::StrictMode);
    return link;
}

std::optional<QString> joinCode(const QUrl &uri)
{
    if (uri.scheme() != u"https" || uri.host() != joinLinkHost || uri.path() != u"/join")
        return std::nullopt;
    QByteArray fragment = uri.fragment(QUrl::FullyEncoded).toLatin1();
    if (fragment.isEmpty())
        return std::nullopt;
    // Restores the padding joinLink() leaves off: eight bytes encode to 11 characters, so one "="
    // is added.
    while (fragment.size() % 4 != 0)
        fragment.append('=');
    QByteArray utf8;
    try {
        utf8 = bytes::fromBase64Url(std::string_view(fragment.constData(), size_t(fragment.size())));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() converts lazily; storing it as a QString runs the conversion, which must happen
    // before hasError() is asked.
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace kuvra
