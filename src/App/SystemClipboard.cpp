#include "App/SystemClipboard.h"

#include "Platform/Qt/QtPasteboard.h"

namespace {
std::shared_ptr<Pasteboard> &applicationPasteboard()
{
    static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<QtPasteboard>();
    return pasteboard;
}
}

SystemClipboard::SystemClipboard(std::shared_ptr<Pasteboard> pasteboard) : m_pasteboard(std::move(pasteboard)) {}

SystemClipboard *SystemClipboard::create(QQmlEngine *, QJSEngine *)
{
    return new SystemClipboard(applicationPasteboard());
}

void SystemClipboard::setPasteboard(std::shared_ptr<Pasteboard> pasteboard)
{
    applicationPasteboard() = std::move(pasteboard);
}

bool SystemClipboard::hasImage() const
{
    return m_pasteboard->hasImage();
}
