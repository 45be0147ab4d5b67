#include "App/PageTypes.h"

#include <QQmlEngine>

PageEnvironment *PageEnvironmentForeign::create(QQmlEngine *, QJSEngine *)
{
    PageEnvironment *environment = PageEnvironment::shared();
    // Owned by C++: the engine must not delete it when it goes.
    QQmlEngine::setObjectOwnership(environment, QQmlEngine::CppOwnership);
    return environment;
}
