#include "util/lirvel_storable.h"

#include <QFileInfo>

QString UnstorablePathReason(const QString& path)
{
    bool replacement = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c.category() == QChar::Other_Control)
            return "содержит управляющий символ";
        if (c.isHighSurrogate() && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return "не в кодировке UTF-8";
        if (c == QChar::ReplacementCharacter)
            replacement = true;
    }
    // The toolkit shows each byte that is not UTF-8 as the replacement character; a name that
    // truly holds that character still names an existing entry.
    if (replacement && !QFileInfo::exists(path))
        return "не в кодировке UTF-8";
    return {};
}
