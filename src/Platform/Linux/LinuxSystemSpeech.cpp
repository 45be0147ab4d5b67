#include "Platform/Linux/LinuxSystemSpeech.h"

bool LinuxSystemSpeech::isAvailable() const
{
    return false;
}
