#pragma once

#include "Models/SessionStatus.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

// The open session. Held in memory only; identified by its id.
struct Session
{
    QUuid id = QUuid::createUuid();
    QString title;
    QString topic;
    QDateTime created;
    QString audioSource;   // the label written into the start event
    QString directory;     // sessions/<topic folder>/<session folder>: Session.md and images/
    QString dataDirectory; // data/<topic folder>/<session folder>: session.jsonl and CLAUDE.md
    SessionStatus status = SessionStatus::recording;
};
