#include "platform/Base.h"

const QString emptyString = QStringLiteral("");
