/*
 * Holds the state of the end-of-session rename sheet and keeps its derived properties in step with
 * the stored fields. Each setter and action writes its field through changing(). That helper
 * samples showsTopicList, chosenTopicIndex and hasInput before and after the write, emits only the
 * signals of those that moved, and then lets the caller emit the field's own signal. loadTopics
 * fills the list from storage, while pickTopic and chooseNewTopic switch between choosing from the
 * list and typing a topic.
 */
#include "Models/Pill/RenameSheetModel.h"

#include "Extensions/Storage.h"

#include <QFileInfo>

RenameSheetModel::RenameSheetModel(QObject *parent) : QObject(parent) {}

int RenameSheetModel::chosenTopicIndex() const
{
    // indexOf gives -1 for a typed topic that names no folder. For example, with topics ["Math",
    // "Art"], the topic "Art" gives 1 and "Music" gives -1.
    return m_topic.isEmpty() ? -1 : int(m_existingTopics.indexOf(m_topic));
}

template <typename Change> void RenameSheetModel::changing(Change &&change)
{
    // The before-values are taken ahead of the change, so a single change that moves several
    // derived values emits each of their signals exactly once. For example, setTopic can change
    // both chosenTopicIndex and hasInput.
    const bool listBefore = showsTopicList();
    const int chosenBefore = chosenTopicIndex();
    const bool inputBefore = hasInput();
    change();
    if (showsTopicList() != listBefore)
        emit showsTopicListChanged();
    if (chosenTopicIndex() != chosenBefore)
        emit chosenTopicIndexChanged();
    if (hasInput() != inputBefore)
        emit hasInputChanged();
}

void RenameSheetModel::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    changing([&] { m_title = title; });
    emit titleChanged();
}

void RenameSheetModel::setTopic(const QString &topic)
{
    if (topic == m_topic)
        return;
    changing([&] { m_topic = topic; });
    emit topicChanged();
}

void RenameSheetModel::loadTopics()
{
    const QStringList topics = offeredTopics(Storage::allTopicDirectories());
    if (topics == m_existingTopics)
        return;
    changing([&] { m_existingTopics = topics; });
    emit existingTopicsChanged();
}

void RenameSheetModel::pickTopic(const QString &name)
{
    setTopic(name);
    // setTopic runs first, so its signals come before isNewTopicChanged. The flag's signal fires
    // only when the flag actually flips.
    if (m_isNewTopic) {
        changing([&] { m_isNewTopic = false; });
        emit isNewTopicChanged();
    }
}

void RenameSheetModel::chooseNewTopic()
{
    setTopic(QString());
    if (!m_isNewTopic) {
        changing([&] { m_isNewTopic = true; });
        emit isNewTopicChanged();
    }
}

QStringList RenameSheetModel::offeredTopics(const QStringList &topicDirectories)
{
    QStringList names;
    for (const QString &directory : topicDirectories) {
        const QString name = QFileInfo(directory).fileName();
        // The match is exact and case-sensitive, so a folder named "untitled" is still offered.
        if (name != QLatin1String("Untitled"))
            names.append(name);
    }
    return names;
}
