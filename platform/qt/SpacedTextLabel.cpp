#include "platform/qt/SpacedTextLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace platform {

QStringList BreakIntoLines(const QString& text, int width, const QFontMetrics& metrics) {
    // Widths are measured on the whole line as it would be drawn: summing the rounded widths of
    // its pieces drifts by a pixel or more on a long run of spaces.
    auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
    auto sentenceAt = [&](qsizetype from) {
        qsizetype end = text.indexOf(QStringLiteral("  "), from);
        return text.mid(from, (end < 0 ? text.size() : end) - from).trimmed();
    };
    QStringList lines;
    QString line;
    // Ends the line; the spaces that did not fit on it indent the next sentence, unless the
    // sentence would then no longer fit on its line.
    auto breakBefore = [&](qsizetype sentenceStart, qsizetype overflowingSpaces) {
        lines.append(line);
        const QString indent(overflowingSpaces, u' ');
        line = fits(indent + sentenceAt(sentenceStart)) ? indent : QString();
    };

    for (qsizetype at = 0; at < text.size();) {
        if (text[at] == u' ') {
            qsizetype runEnd = at;
            while (runEnd < text.size() && text[runEnd] == u' ') ++runEnd;
            const QString run(runEnd - at, u' ');
            const bool betweenSentences = !line.trimmed().isEmpty() && run.size() >= 2;
            if (betweenSentences && !fits(line + run + sentenceAt(runEnd))) {
                // The run pushes the next sentence onto a new line.
                qsizetype onThisLine = 0;
                while (onThisLine < run.size() && fits(line + QString(onThisLine + 1, u' '))) ++onThisLine;
                breakBefore(runEnd, run.size() - onThisLine);
            } else {
                // Spaces fill the line one by one; at its end the rest of the run goes on below.
                for (qsizetype i = 0; i < run.size(); ++i) {
                    if (!line.isEmpty() && !fits(line + u' ')) {
                        if (!line.trimmed().isEmpty() && run.size() == 1) {
                            lines.append(line); // a single space at the end of a line is a plain break
                            line.clear();
                        } else {
                            breakBefore(runEnd, run.size() - i);
                        }
                        break;
                    }
                    line += u' ';
                }
            }
            at = runEnd;
            continue;
        }
        qsizetype end = at;
        while (end < text.size() && text[end] != u' ') ++end;
        QString word = text.mid(at, end - at);
        at = end;
        if (!line.isEmpty() && !fits(line + word)) {
            lines.append(line);
            line.clear();
        }
        // A word wider than a whole line is cut where the line ends.
        while (!fits(line + word) && word.size() > 1) {
            qsizetype keep = 1;
            while (keep < word.size() && fits(line + word.left(keep + 1))) ++keep;
            lines.append(line + word.left(keep));
            line.clear();
            word = word.mid(keep);
        }
        line += word;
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
        if (top >= area.bottom()) break;
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        top += lineHeight;
    }
}

} // namespace platform
