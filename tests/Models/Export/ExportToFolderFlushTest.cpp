// The export's copies are counted only once they are on disk: a file system that reports its
// failure only when the copy is flushed (a full network share, a failing disk) leaves no copy
// behind that would pass for an exported transcript. The failing flush comes from the preloaded
// library tests/shims/NoRenameFlags.cpp.
#include "Models/Export/ExportToFolder.h"

#include "support/ExportFixture.h"
#include "support/SessionEventPrinter.h" // readable texts in failures

#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(ExportToFolderFlush, ACopyWhoseFlushFailsIsNotCountedNorLeftAndTheNextSaveWritesIt)
{
    const auto failFsyncOf = reinterpret_cast<void (*)(const char *)>(::dlsym(RTLD_DEFAULT, "pallwyn_shim_fail_fsync_of"));
    if (!failFsyncOf)
        GTEST_SKIP() << "the library that fails a flush is not preloaded";
    ExportFixture fixture;
    const ExportSession a = fixture.addSession("Work", "2026-03-05_143045_A_k3x9", "A\n");
    const ExportSession b = fixture.addSession("Ideas", "2026-03-06_090000_B_k3x9", "B\n");
    QTemporaryDir target;

    failFsyncOf("Session.md");
    ExportToFolder::Result result = ExportToFolder::run({a, b}, target.path());
    failFsyncOf("");
    EXPECT_EQ(result.exported, 0);
    EXPECT_EQ(result.failed, 2);
    EXPECT_EQ(ExportFixture::treeOf(target.path()),
              QStringList({"Ideas/2026-03-06_090000_B_k3x9/", "Work/2026-03-05_143045_A_k3x9/"}));

    result = ExportToFolder::run({a, b}, target.path());
    EXPECT_EQ(result.exported, 2);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(ExportFixture::treeOf(target.path()), QStringList({"Ideas/2026-03-06_090000_B_k3x9/Session.md=B\n",
                                                                 "Work/2026-03-05_143045_A_k3x9/Session.md=A\n"}));
}

} // namespace
