#pragma once

class QQmlEngine;

// Makes the views' QML module "Pallwyn", linked into the program, importable by engine: its
// files live in the program's resources. Every engine that shows a view is prepared with it.
void addPallwynImportPath(QQmlEngine &engine);
