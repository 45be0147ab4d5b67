#pragma once

#include "Platform/FolderPicker.h"

#include <QList>
#include <functional>

// A folder dialog that answers at once with what the test set (nothing: cancelled), and keeps the
// options of each showing.
class FakeFolderPicker final : public FolderPicker
{
public:
    std::optional<QString> chooseFolder(const Options &options) override
    {
        shown.append(options);
        if (whileShown)
            whileShown();
        return answer;
    }

    std::optional<QString> answer;
    // Runs while the dialog "shows", as the dialog's own event loop would run other work.
    std::function<void()> whileShown;
    QList<Options> shown;
};
