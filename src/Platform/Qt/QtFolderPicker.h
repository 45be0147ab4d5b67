#pragma once

#include "Platform/FolderPicker.h"

// Qt's file dialog in folder mode, modal, kept in front of the always-on-top panel. Needs a
// QApplication.
class QtFolderPicker final : public FolderPicker
{
public:
    std::optional<QString> chooseFolder(const Options &options) override;
};
