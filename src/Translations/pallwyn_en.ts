<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
    <context>
        <name>L</name>
        <message>
            <source>%1 could not be saved</source>
            <translation>%1 could not be saved</translation>
        </message>
        <message>
            <source>%1 skipped: Session.md already there</source>
            <translation>%1 skipped: Session.md already there</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>Add</translation>
        </message>
        <message>
            <source>Add to Project</source>
            <translation>Add to Project</translation>
        </message>
        <message>
            <source>Almost ready...</source>
            <translation>Almost ready...</translation>
        </message>
        <message>
            <source>App Language</source>
            <translation>App Language</translation>
        </message>
        <message>
            <source>Audio Input</source>
            <translation>Audio Input</translation>
        </message>
        <message>
            <source>Audio server unavailable. Transcription paused, reconnecting...</source>
            <translation>Audio server unavailable. Transcription paused, reconnecting...</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>Back</translation>
        </message>
        <message>
            <source>Best model for this Mac</source>
            <translation>Best model for this Mac</translation>
        </message>
        <message>
            <source>Both (Beta)</source>
            <translation>Both (Beta)</translation>
        </message>
        <message>
            <source>Capture Mode</source>
            <translation>Capture Mode</translation>
        </message>
        <message>
            <source>Capture everything.
Miss nothing.</source>
            <translation>Capture everything.
Miss nothing.</translation>
        </message>
        <message>
            <source>Capture your screen alongside the conversation.</source>
            <translation>Capture your screen alongside the conversation.</translation>
        </message>
        <message>
            <source>Captures mic + device audio — experimental, may have rough edges</source>
            <translation>Captures mic + device audio — experimental, may have rough edges</translation>
        </message>
        <message>
            <source>Captures microphone audio only</source>
            <translation>Captures microphone audio only</translation>
        </message>
        <message>
            <source>Captures system/device audio only</source>
            <translation>Captures system/device audio only</translation>
        </message>
        <message>
            <source>Change</source>
            <translation>Change</translation>
        </message>
        <message>
            <source>Choose</source>
            <translation>Choose</translation>
        </message>
        <message>
            <source>Companion</source>
            <translation>Companion</translation>
        </message>
        <message>
            <source>Continue</source>
            <translation>Continue</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>Dark</source>
            <translation>Dark</translation>
        </message>
        <message>
            <source>Deselect All</source>
            <translation>Deselect All</translation>
        </message>
        <message>
            <source>Device</source>
            <translation>Device</translation>
        </message>
        <message>
            <source>Download failed</source>
            <translation>Download failed</translation>
        </message>
        <message>
            <source>Downloading model...</source>
            <translation>Downloading model...</translation>
        </message>
        <message>
            <source>Downloading...</source>
            <translation>Downloading...</translation>
        </message>
        <message>
            <source>Enter this code on your iPhone to connect</source>
            <translation>Enter this code on your iPhone to connect</translation>
        </message>
        <message>
            <source>Error</source>
            <translation>Error</translation>
        </message>
        <message>
            <source>Everything runs on-device. No cloud, no account, no telemetry.</source>
            <translation>Everything runs on-device. No cloud, no account, no telemetry.</translation>
        </message>
        <message>
            <source>Fully Private</source>
            <translation>Fully Private</translation>
        </message>
        <message>
            <source>Get Started</source>
            <translation>Get Started</translation>
        </message>
        <message>
            <source>Global UI and menus</source>
            <translation>Global UI and menus</translation>
        </message>
        <message>
            <source>Horizontal</source>
            <translation>Horizontal</translation>
        </message>
        <message>
            <source>Inline Notes</source>
            <translation>Inline Notes</translation>
        </message>
        <message>
            <source>Integrations</source>
            <translation>Integrations</translation>
        </message>
        <message>
            <source>LANGUAGE</source>
            <translation>LANGUAGE</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>Layout</source>
            <translation>Layout</translation>
        </message>
        <message>
            <source>Light</source>
            <translation>Light</translation>
        </message>
        <message>
            <source>Listening...</source>
            <translation>Listening...</translation>
        </message>
        <message>
            <source>Live transcription language</source>
            <translation>Live transcription language</translation>
        </message>
        <message>
            <source>Loading speech engine...</source>
            <translation>Loading speech engine...</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>Loading...</translation>
        </message>
        <message>
            <source>Local Directory</source>
            <translation>Local Directory</translation>
        </message>
        <message>
            <source>Markdown Output</source>
            <translation>Markdown Output</translation>
        </message>
        <message>
            <source>Microphone</source>
            <translation>Microphone</translation>
        </message>
        <message>
            <source>New Topic...</source>
            <translation>New Topic...</translation>
        </message>
        <message>
            <source>No active session</source>
            <translation>No active session</translation>
        </message>
        <message>
            <source>No input devices</source>
            <translation>No input devices</translation>
        </message>
        <message>
            <source>No sessions selected</source>
            <translation>No sessions selected</translation>
        </message>
        <message>
            <source>Not Loaded</source>
            <translation>Not Loaded</translation>
        </message>
        <message>
            <source>On-device AI captures speech in real time — yours and your screen's.</source>
            <translation>On-device AI captures speech in real time — yours and your screen's.</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>Open</translation>
        </message>
        <message>
            <source>Open in Claude Code</source>
            <translation>Open in Claude Code</translation>
        </message>
        <message>
            <source>Open in Finder</source>
            <translation>Open in Finder</translation>
        </message>
        <message>
            <source>Opens in</source>
            <translation>Opens in</translation>
        </message>
        <message>
            <source>Pairing Code</source>
            <translation>Pairing Code</translation>
        </message>
        <message>
            <source>Pasted Image</source>
            <translation>Pasted Image</translation>
        </message>
        <message>
            <source>Photo</source>
            <translation>Photo</translation>
        </message>
        <message>
            <source>Preferences</source>
            <translation>Preferences</translation>
        </message>
        <message>
            <source>Quit Pallwyn</source>
            <translation>Quit Pallwyn</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>Ready</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Retry</translation>
        </message>
        <message>
            <source>Reveal</source>
            <translation>Reveal</translation>
        </message>
        <message>
            <source>SESSIONS</source>
            <translation>SESSIONS</translation>
        </message>
        <message>
            <source>STORAGE</source>
            <translation>STORAGE</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>Save</translation>
        </message>
        <message>
            <source>Screenshot</source>
            <translation>Screenshot</translation>
        </message>
        <message>
            <source>Screenshots</source>
            <translation>Screenshots</translation>
        </message>
        <message>
            <source>Select All</source>
            <translation>Select All</translation>
        </message>
        <message>
            <source>Select a folder for Pallwyn data</source>
            <translation>Select a folder for Pallwyn data</translation>
        </message>
        <message>
            <source>Select a folder to export sessions</source>
            <translation>Select a folder to export sessions</translation>
        </message>
        <message>
            <source>Select topic...</source>
            <translation>Select topic...</translation>
        </message>
        <message>
            <source>Session.md could not be written: %1</source>
            <translation>Session.md could not be written: %1</translation>
        </message>
        <message>
            <source>Sessions save as plain files in %1. Your data, your rules.</source>
            <translation>Sessions save as plain files in %1. Your data, your rules.</translation>
        </message>
        <message>
            <source>Setting up speech engine</source>
            <translation>Setting up speech engine</translation>
        </message>
        <message>
            <source>Settings</source>
            <translation>Settings</translation>
        </message>
        <message>
            <source>Share with your AI</source>
            <translation>Share with your AI</translation>
        </message>
        <message>
            <source>Skip</source>
            <translation>Skip</translation>
        </message>
        <message>
            <source>Speech Engine</source>
            <translation>Speech Engine</translation>
        </message>
        <message>
            <source>Speech engine ready</source>
            <translation>Speech engine ready</translation>
        </message>
        <message>
            <source>Start Session</source>
            <translation>Start Session</translation>
        </message>
        <message>
            <source>Start Using Pallwyn</source>
            <translation>Start Using Pallwyn</translation>
        </message>
        <message>
            <source>Stop Session</source>
            <translation>Stop Session</translation>
        </message>
        <message>
            <source>Storage</source>
            <translation>Storage</translation>
        </message>
        <message>
            <source>System</source>
            <translation>System</translation>
        </message>
        <message>
            <source>System Default</source>
            <translation>System Default</translation>
        </message>
        <message>
            <source>THEME</source>
            <translation>THEME</translation>
        </message>
        <message>
            <source>The end of the session could not be written to its log: %1</source>
            <translation>The end of the session could not be written to its log: %1</translation>
        </message>
        <message>
            <source>The note could not be saved: %1</source>
            <translation>The note could not be saved: %1</translation>
        </message>
        <message>
            <source>The pasted image could not be saved: %1</source>
            <translation>The pasted image could not be saved: %1</translation>
        </message>
        <message>
            <source>The photo could not be saved: %1</source>
            <translation>The photo could not be saved: %1</translation>
        </message>
        <message>
            <source>The screenshot could not be saved: %1</source>
            <translation>The screenshot could not be saved: %1</translation>
        </message>
        <message>
            <source>The session log was removed or replaced and is being written anew</source>
            <translation>The session log was removed or replaced and is being written anew</translation>
        </message>
        <message>
            <source>The session log's path no longer holds the log; events are still written to the original log file</source>
            <translation>The session log's path no longer holds the log; events are still written to the original log file</translation>
        </message>
        <message>
            <source>This only happens once</source>
            <translation>This only happens once</translation>
        </message>
        <message>
            <source>Title</source>
            <translation>Title</translation>
        </message>
        <message>
            <source>Topic</source>
            <translation>Topic</translation>
        </message>
        <message>
            <source>Transcription</source>
            <translation>Transcription</translation>
        </message>
        <message>
            <source>Type a note...</source>
            <translation>Type a note...</translation>
        </message>
        <message>
            <source>Type quick thoughts without leaving your workflow.</source>
            <translation>Type quick thoughts without leaving your workflow.</translation>
        </message>
        <message>
            <source>Vertical</source>
            <translation>Vertical</translation>
        </message>
        <message>
            <source>Voice Transcription</source>
            <translation>Voice Transcription</translation>
        </message>
        <message>
            <source>WHILE YOU WAIT</source>
            <translation>WHILE YOU WAIT</translation>
        </message>
        <message>
            <source>You can change these anytime in settings</source>
            <translation>You can change these anytime in settings</translation>
        </message>
        <message>
            <source>Your ambient context layer</source>
            <translation>Your ambient context layer</translation>
        </message>
        <message>
            <source>e.g. Weekly standup, Design review...</source>
            <translation>e.g. Weekly standup, Design review...</translation>
        </message>
        <message>
            <source>e.g. Work, Research, Ideas...</source>
            <translation>e.g. Work, Research, Ideas...</translation>
        </message>
        <message>
            <source>hr</source>
            <translation>hr</translation>
        </message>
        <message>
            <source>min</source>
            <translation>min</translation>
        </message>
        <message>
            <source>sec</source>
            <translation>sec</translation>
        </message>
        <message>
            <source>Start or stop a session</source>
            <translation>Start or stop a session</translation>
        </message>
        <message>
            <source>Show the expanded panel while recording</source>
            <translation>Show the expanded panel while recording</translation>
        </message>
        <message>
            <source>Take a screenshot while recording</source>
            <translation>Take a screenshot while recording</translation>
        </message>
        <message>
            <source>Take a screenshot while recording (second shortcut)</source>
            <translation>Take a screenshot while recording (second shortcut)</translation>
        </message>
        <message>
            <source>The screenshot was not taken.</source>
            <translation>The screenshot was not taken.</translation>
        </message>
        <message>
            <source>Screenshots are not available on this desktop.</source>
            <translation>Screenshots are not available on this desktop.</translation>
        </message>
        <message>
            <source>The new storage folder “%1” lies inside “%2”, which would have to move into itself. Choose a folder outside it.</source>
            <translation>The new storage folder “%1” lies inside “%2”, which would have to move into itself. Choose a folder outside it.</translation>
        </message>
        <message>
            <source>Undo</source>
            <translation>Undo</translation>
        </message>
        <message>
            <source>Redo</source>
            <translation>Redo</translation>
        </message>
        <message>
            <source>Cut</source>
            <translation>Cut</translation>
        </message>
        <message>
            <source>Paste</source>
            <translation>Paste</translation>
        </message>
        <message>
            <source>Delete</source>
            <translation>Delete</translation>
        </message>
    </context>
</TS>
