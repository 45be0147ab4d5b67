#pragma once

#include <QSettings>
#include <memory>

// The user defaults: one settings file for organisation and application "Pallwyn".
// Tests point XDG_CONFIG_HOME at a temporary folder to get a private one.
std::unique_ptr<QSettings> userDefaults();
