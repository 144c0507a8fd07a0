/*
 * Qt side of the wrapped label: BreakIntoLines converts the text to UTF-16 for the shared
 * BreakSpacedText and measures each candidate line by the font's horizontal advance. paintEvent
 * draws the lines that come back one under another, worked out afresh on each paint from the
 * current text, width and font.
 */
#include "platform/qt/SpacedTextLabel.h"

#include "platform/SpacedTextLines.h"

#include <QFontMetrics>
#include <QPainter>

namespace platform {

QStringList BreakIntoLines(const QString& text, int width, const QFontMetrics& metrics) {
    const std::function<int(const std::u16string&)> measure = [&](const std::u16string& line) {
        return metrics.horizontalAdvance(QString::fromStdU16String(line));
    };
    QStringList lines;
    for (const std::u16string& line : BreakSpacedText(text.toStdU16String(), width, measure))
        lines.append(QString::fromStdU16String(line));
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
        // A line that starts inside the area is drawn even if it is cut off. With a height of 40
        // and lines of 16, lines are drawn at 0, 16 and 32.
        if (top >= area.bottom()) break;
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        top += lineHeight;
    }
}

} // namespace platform
