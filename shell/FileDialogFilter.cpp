/*
 * Splits a filter at its bars and rebuilds each label and pattern pair as one choice: "Images
 * (*.bmp;*.tga)|*.bmp;*.tga|All|*.*|" gives "Images (*.bmp *.tga)" and "All (*)".
 */
#include "FileDialogFilter.h"

#include "TextBytes.h"

#include <QString>

QStringList FileDialogFilters(const char* filter) {
    const QStringList parts = WordsText(filter).split(QLatin1Char('|'));
    QStringList choices;
    // Stops where no partner is left, so the empty part after a closing bar, or a label without
    // patterns, is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts.at(i);
        // The label's own pattern list would be read as patterns, separators and all.
        if (const qsizetype open = label.lastIndexOf(QLatin1String(" ("));
            open >= 0 && label.endsWith(QLatin1Char(')'))) {
            label.truncate(open);
        }
        QStringList patterns;
        for (const QString& pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty()) {
                patterns.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
            }
        }
        // A pair with either half empty yields no choice.
        if (!label.isEmpty() && !patterns.isEmpty()) {
            choices.append(label + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) +
                           QLatin1Char(')'));
        }
    }
    return choices;
}
