#pragma once

#include <QLabel>
#include <QStringList>

class QFontMetrics;

namespace app {

// Breaks `text` into lines no wider than `width`. Words are never split (unless one is wider than
// a line) and every space takes its width: a run of spaces that reaches the end of a line goes on
// at the start of the next, so long runs push the following sentence onto a new line, as the
// windows' texts were written to do.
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

} // namespace app
