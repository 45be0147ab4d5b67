#pragma once

#include "Extensions/Scheduler.h"
#include "Platform/FolderPicker.h"
#include "Platform/TextClipboard.h"
#include "Platform/UrlOpener.h"

#include <QObject>
#include <QThreadPool>
#include <memory>

// What the pages reach outside the application state: the folder dialog, the clipboard, the
// desktop's opener of folders, delayed work and a pool for the file work that would hold the panel up (listing, reading and copying
// transcripts). Given to each page's model as it is made. The composition makes the shared one
// (the views' PageEnvironment) before the views load; tests make their own of fakes and a manual
// scheduler. Outlives the pages; going, it waits for the work it started.
//
// Thread: the main thread; only the pool's work runs elsewhere.
class PageEnvironment : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        std::shared_ptr<FolderPicker> folderPicker;
        std::shared_ptr<TextClipboard> clipboard;
        Scheduler *scheduler = nullptr; // Scheduler::main() when unset
        std::shared_ptr<UrlOpener> urlOpener; // Reveal
    };

    explicit PageEnvironment(Services services, QObject *parent = nullptr);
    ~PageEnvironment() override;

    // The one the views use: made by makeShared(), which the composition (or a test) calls once
    // before any view loads; until then, one without dialog or clipboard on the main scheduler.
    static PageEnvironment *shared();
    static void makeShared(Services services);

    FolderPicker *folderPicker() const { return m_services.folderPicker.get(); }
    TextClipboard *clipboard() const { return m_services.clipboard.get(); }
    UrlOpener *urlOpener() const { return m_services.urlOpener.get(); }
    Scheduler &scheduler() const { return *m_services.scheduler; }
    QThreadPool &workers() { return m_workers; }

private:
    Services m_services;
    QThreadPool m_workers;
};
