#pragma once

#include "Platform/ProcessRunner.h"

// Programs started with QProcess: arguments passed as they are, never through a shell.
class LinuxProcessRunner : public ProcessRunner
{
public:
    Outcome run(const Invocation &invocation) override;
    std::optional<QString> startDetached(const Invocation &invocation) override;
};
