/*
 * Wraps text by measured width without dropping spaces, and paints the lines top-down in the
 * contents rectangle. Lines wraps again on each call, so every paint uses the current text, width
 * and font.
 */
#include "app/SpacedTextLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace app {

QStringList BreakIntoLines(const QString& text, int width, const QFontMetrics& metrics) {
    QStringList lines;
    QString line;
    int lineWidth = 0;
    auto endLine = [&] {
        lines.append(line);
        line.clear();
        lineWidth = 0;
    };
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] == u' ') {
            const int space = metrics.horizontalAdvance(u' ');
            if (lineWidth + space > width && lineWidth > 0) endLine();
            line += u' ';
            lineWidth += space;
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && text[end] != u' ') ++end;
        QString word = text.mid(at, end - at);
        at = end;
        int wordWidth = metrics.horizontalAdvance(word);
        if (lineWidth + wordWidth > width && lineWidth > 0) endLine();
        // A word wider than a whole line is cut where the line ends.
        while (wordWidth > width && word.size() > 1) {
            // Starting at one character makes each cut at least one character long, so the word
            // always shrinks even when a single character is wider than the line.
            qsizetype fits = 1;
            while (fits < word.size() && metrics.horizontalAdvance(word.left(fits + 1)) <= width) ++fits;
            line += word.left(fits);
            endLine();
            word = word.mid(fits);
            wordWidth = metrics.horizontalAdvance(word);
        }
        line += word;
        lineWidth += wordWidth;
    }
    if (!line.isEmpty()) lines.append(line);
    return lines;
}

QStringList SpacedTextLabel::Lines() const { return BreakIntoLines(text(), contentsRect().width(), fontMetrics()); }

void SpacedTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    int top = area.top();
    const int lineHeight = fontMetrics().lineSpacing();
    for (const QString& line : Lines()) {
        // A line that would start at or below the bottom edge is not drawn.
        if (top >= area.bottom()) break;
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        top += lineHeight;
    }
}

} // namespace app
