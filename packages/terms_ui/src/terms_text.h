#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace kuvra {

// One block of a terms text, its markers removed and its lines joined.
struct TermsBlock {
    enum class Kind { heading, quote, paragraph };
    Kind kind;
    QString text;

    bool operator==(const TermsBlock &other) const = default;
};

// Cuts a terms text into blocks at blank lines: "#" starts a heading, ">" a quote, anything else
// is a paragraph. Bold markers are dropped, not rendered; nothing else of Markdown is understood.
std::vector<TermsBlock> termsBlocks(const QString &text);

// A read-only view of a terms text: its blocks one below the other, headings in the medium
// title style, quotes in a full-width box on the highest surface container.
class TermsText final : public QWidget {
    Q_OBJECT
public:
    explicit TermsText(const QString &text, QWidget *parent = nullptr);

    const std::vector<TermsBlock> &blocks() const { return blocks_; }

private:
    std::vector<TermsBlock> blocks_;
};

} // namespace kuvra
