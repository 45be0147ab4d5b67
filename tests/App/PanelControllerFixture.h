#pragma once

// The panel controller on the offscreen platform's one 800 x 800 screen, with the application state
// on fakes and a root view that only has the real one's interface.
#include "App/PanelController.h"

#include "App/FloatingPanel.h"
#include "Extensions/UserDefaults.h"
#include "support/AppStateHarness.h"
#include "support/EventLoop.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <gtest/gtest.h>

#include <array>

// Frames in failure messages as x, y, width x height.
inline void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
}

// Stored positions in failure messages as {x, y}.
inline void PrintTo(const QVariantMap &position, std::ostream *out)
{
    *out << "{" << position.value(QStringLiteral("x")).toString().toStdString() << ", "
         << position.value(QStringLiteral("y")).toString().toStdString() << "}";
}

using PillSize = PillContentView::PillSize;

inline const QVariantMap onboarded{{QStringLiteral("hasCompletedOnboarding"), true}};

inline QVariantMap onboardedWith(const QString &key, const QVariant &value)
{
    QVariantMap settings = onboarded;
    settings.insert(key, value);
    return settings;
}

// The root view's content laid out anew at this size.
inline void setFittingSize(QQuickItem *root, qreal width, qreal height)
{
    root->setImplicitWidth(width);
    root->setImplicitHeight(height);
}

inline QVariantMap position(double x, double y)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

class PanelControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 800));
        QCursor::setPos(10, 10);
    }

    void make(const QVariantMap &settings = onboarded)
    {
        app = std::make_unique<AppStateHarness>(settings);
        controller = std::make_unique<PanelController>(app->state(), engine, [this] { return dark; },
                                                       QUrl::fromLocalFile(QStringLiteral(PALLWYN_SOURCE_DIR "/tests/App/TestRootView.qml")));
        controller->createPanel();
        ASSERT_NE(controller->panel(), nullptr);
        ASSERT_NE(controller->hostingView(), nullptr);
    }

    void startRecording()
    {
        app->loadModel();
        app->startSession();
        ASSERT_TRUE(app->state().isRecording());
    }

    FloatingPanel &panel() { return *controller->panel(); }
    QRect frame() { return panel().geometry(); }
    qreal radius() { return panel().cornerRadius(); }

    QQmlEngine engine;
    bool dark = true;
    std::unique_ptr<AppStateHarness> app;
    std::unique_ptr<PanelController> controller;
};
