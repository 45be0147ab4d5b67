#pragma once

// The application state's flags that choose the pill's page and its size reports.
struct PillFlags
{
    bool showOnboarding = false;
    bool showSettings = false;
    bool showExportView = false;
    bool showRenameSheet = false;
    bool isRecording = false;
    bool isPillExpanded = false;

    bool operator==(const PillFlags &) const = default;
};
