#pragma once

#include <QLabel>
#include <QStringList>

class QFontMetrics;

namespace platform {

// Breaks `text` into lines no wider than `width`, as the windows' texts were written to show:
// every space takes its width, and a run of spaces between two sentences pushes the next one onto
// a new line unless the whole of it still fits on the current line. The spaces that run past the
// end of a line indent the sentence below, unless it would then not fit; the texts were spaced for
// another font, so their sentences, not their exact columns, are what is kept. Words are never
// split unless one is wider than a line.
QStringList BreakIntoLines(const QString& text, int width, const QFontMetrics& metrics);

// A label of fixed size whose text wraps by BreakIntoLines. The toolkit's own word wrap lets
// spaces hang past the end of a line instead, which would run the sentences together.
class SpacedTextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    QStringList Lines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace platform
