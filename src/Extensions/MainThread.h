#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <utility>

// The ways back to the main thread. Every object whose state the views read lives there; work
// that ends on another thread hands its result back through one of these, never through a raw
// queued call.

// Queues fn on the thread of context (the main thread for every object the application state
// owns) and returns at once. fn does not run when context is destroyed before its turn. The
// caller must know that context is alive during this call, as an owner that joins the calling
// thread before it goes does; a caller that may outlive context uses the QPointer form below.
template <typename Fn>
void runOnMain(QObject *context, Fn &&fn)
{
    QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::QueuedConnection);
}

// For a caller on a thread that context does not wait for: fn runs on the main thread only if
// context still exists when its turn comes, and nothing happens when it is gone already.
template <typename T, typename Fn>
void runOnMain(const QPointer<T> &context, Fn &&fn)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, fn = std::forward<Fn>(fn)]() mutable {
            if (context)
                fn();
        },
        Qt::QueuedConnection);
}

// Runs at once, on context's own thread, the calls that runOnMain(context, …) queued and that have
// not had their turn yet, in the order they were queued: for an owner that has joined the thread
// that queued them and must see their outcome before it goes on.
inline void runQueuedCalls(QObject *context)
{
    QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
}

// Runs fn on the thread of context and returns once it has run; on that thread itself it runs
// at once. The calling thread must not be one that context's thread waits for, or both wait
// for ever. As with runOnMain, context must be alive during the call.
template <typename Fn>
void runOnMainAndWait(QObject *context, Fn &&fn)
{
    if (QThread::currentThread() == context->thread())
        fn();
    else
        QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
}
