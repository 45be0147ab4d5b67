#include "Extensions/UserDefaults.h"

std::unique_ptr<QSettings> userDefaults()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Pallwyn"), QStringLiteral("Pallwyn"));
}
