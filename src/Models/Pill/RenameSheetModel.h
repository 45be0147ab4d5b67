#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the end-of-session sheet collects: a topic, picked among the topic folders that exist or
// typed as a new one, and a title. Starts empty each time the sheet is made; the texts are kept
// exactly as typed. Main thread only.
class RenameSheetModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY topicChanged)
    Q_PROPERTY(QStringList existingTopics READ existingTopics NOTIFY existingTopicsChanged)
    Q_PROPERTY(bool isNewTopic READ isNewTopic NOTIFY isNewTopicChanged)
    Q_PROPERTY(bool showsTopicList READ showsTopicList NOTIFY showsTopicListChanged)
    Q_PROPERTY(int chosenTopicIndex READ chosenTopicIndex NOTIFY chosenTopicIndexChanged)
    Q_PROPERTY(bool hasInput READ hasInput NOTIFY hasInputChanged)

public:
    explicit RenameSheetModel(QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &topic() const { return m_topic; }
    const QStringList &existingTopics() const { return m_existingTopics; }
    bool isNewTopic() const { return m_isNewTopic; }
    // The list while there are topics to pick and no new one was asked for; else the topic field.
    bool showsTopicList() const { return !m_existingTopics.isEmpty() && !m_isNewTopic; }
    // The row of the topic list marked as chosen; -1 while the topic is empty or names no row.
    int chosenTopicIndex() const;
    // Add replaces Skip once both texts hold something (spaces count: nothing is trimmed).
    bool hasInput() const { return !m_topic.isEmpty() && !m_title.isEmpty(); }

    void setTitle(const QString &title);
    void setTopic(const QString &topic);

    // The sheet came on screen: the topic folders of the storage root, but "Untitled".
    Q_INVOKABLE void loadTopics();
    // A row of the topic list.
    Q_INVOKABLE void pickTopic(const QString &name);
    // The list's "New Topic..." row: from now on the topic is typed; nothing leads back to the list.
    Q_INVOKABLE void chooseNewTopic();

    // The names of the topic folders offered: every one but "Untitled" (compared exactly), in order.
    static QStringList offeredTopics(const QStringList &topicDirectories);

signals:
    void titleChanged();
    void topicChanged();
    void existingTopicsChanged();
    void isNewTopicChanged();
    void showsTopicListChanged();
    void chosenTopicIndexChanged();
    void hasInputChanged();

private:
    // Runs a change and emits the signals of the derived values that it changed.
    template <typename Change> void changing(Change &&change);

    QString m_title;
    QString m_topic;
    QStringList m_existingTopics;
    bool m_isNewTopic = false;
};
