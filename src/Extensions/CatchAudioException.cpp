#include "Extensions/CatchAudioException.h"

#include <typeinfo>

bool catchAudioException(const std::function<void()> &block, std::optional<Error> *error)
{
    try {
        block();
        return true;
    } catch (const Error &) {
        throw;
    } catch (const std::exception &exception) {
        QString reason = QString::fromLocal8Bit(exception.what());
        if (reason.isEmpty())
            reason = QString::fromLatin1(typeid(exception).name());
        if (error)
            error->emplace(audioExceptionDomain, -1, reason);
        return false;
    } catch (...) {
        if (error)
            error->emplace(audioExceptionDomain, -1, QStringLiteral("Unknown audio engine exception"));
        return false;
    }
}
