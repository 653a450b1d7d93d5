#include "terms_ui/terms_text.h"

#include "ui/atoms/styled_text.h"

#include "theme/material/app_theme.h"
#include "theme/material/theme_context.h"

#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kuvra {
namespace {

constexpr int kBlockGap = 12;

QString joined(QString text)
{
    text.remove(QStringLiteral("**"));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Indentation of a block's first line would show as a gap before its first word.
    return text.trimmed();
}

// A quote's box: the block's text on the theme's highest surface container, full width.
class QuoteBox final : public QWidget {
public:
    explicit QuoteBox(const QString &text)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(new StyledText(text, [](const AppTheme &theme) { return theme.textTheme.bodyMedium; }));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appThemeOf(this).scheme.surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

std::vector<TermsBlock> termsBlocks(const QString &text)
{
    static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
    static const QRegularExpression headingMarks(QStringLiteral("^#+\\s*"));

    QString whole = text.trimmed();
    whole.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    std::vector<TermsBlock> blocks;
    if (whole.isEmpty())
        return blocks;
    for (QString block : whole.split(blankLine)) {
        if (block.startsWith(QLatin1Char('#'))) {
            block.remove(headingMarks);
            blocks.push_back({TermsBlock::Kind::heading, joined(block)});
        } else if (block.startsWith(QLatin1Char('>'))) {
            // At most one white-space character goes with each marker; a line break right after
            // a marker must stay, or two lines would run into one word.
            static const QRegularExpression quoteMark(QStringLiteral("^>[ \\t]?"), QRegularExpression::MultilineOption);
            block.remove(quoteMark);
            blocks.push_back({TermsBlock::Kind::quote, joined(block)});
        } else {
            blocks.push_back({TermsBlock::Kind::paragraph, joined(block)});
        }
    }
    return blocks;
}

TermsText::TermsText(const QString &text, QWidget *parent) : QWidget(parent), blocks_(termsBlocks(text))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kBlockGap);
    for (const TermsBlock &block : blocks_) {
        QWidget *shown = nullptr;
        switch (block.kind) {
        case TermsBlock::Kind::heading:
            shown = new StyledText(block.text, [](const AppTheme &theme) { return theme.textTheme.titleMedium; });
            break;
        case TermsBlock::Kind::quote:
            shown = new QuoteBox(block.text);
            break;
        case TermsBlock::Kind::paragraph:
            shown = new StyledText(block.text, [](const AppTheme &theme) { return theme.textTheme.bodyMedium; });
            break;
        }
        shown->setObjectName(QStringLiteral("terms-block"));
        layout->addWidget(shown);
    }
    // The gap that follows the last block too.
    layout->addSpacing(kBlockGap);
}

} // namespace kuvra
