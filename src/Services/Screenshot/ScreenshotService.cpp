#include "Services/Screenshot/ScreenshotService.h"

ScreenshotService::ScreenshotService(std::shared_ptr<ScreenCapturer> capturer, QObject *parent)
    : QObject(parent), m_capturer(std::move(capturer))
{}
