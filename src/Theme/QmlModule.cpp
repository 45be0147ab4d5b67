#include "Theme/QmlModule.h"

#include <QQmlEngine>

void addPallwynImportPath(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}
