#pragma once

#include <QLabel>
#include <QStringList>

class QFontMetrics;

namespace platform {

// Breaks `text` into lines no wider than `width` by BreakSpacedText, measured in the label's font.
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
