#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <utility>

// The one way back to the main thread: queue fn on the thread of context (the main thread for
// every object the application state owns). When context is gone by then, fn does not run.
template <typename Fn>
void runOnMain(QObject *context, Fn &&fn)
{
    QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::QueuedConnection);
}

// Queue fn on the application's main thread without a context object.
template <typename Fn>
void runOnMain(Fn &&fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<Fn>(fn), Qt::QueuedConnection);
}
