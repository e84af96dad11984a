#pragma once

#include <QString>

// Why the configuration file could not hold this path as the user gave it, or an empty text when
// it can. A control character (a tab or a line feed included) cannot be stored in a way that
// reads back exactly, and the XML file cannot hold most of them at all; a lone surrogate, or the
// replacement character in a path that names nothing, stands for a name whose bytes are not
// UTF-8, which the file cannot hold either.
QString UnstorablePathReason(const QString& path);
