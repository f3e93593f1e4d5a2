#pragma once
#include "platform/im/ImTypes.h"

#include <QAbstractListModel>

// The messages of one conversation, oldest first: the latest page at first,
// earlier pages on demand; follows the kit as messages arrive, are sent or
// change state.
class ImMessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        MessageRole = Qt::UserRole + 1,
        ShowsTimeRole, // the message starts a new run and shows its time above it
    };
    static constexpr int kPage = 20;

    ImMessageListModel(int conversationType, const QString &targetId, QObject *parent = nullptr);

    int conversationType() const { return m_type; }
    QString targetId() const { return m_target; }

    void loadLatest(int count = kPage);
    // Prepends an earlier page; false when there is none.
    bool loadEarlier(int count = kPage);
    ImMessage message(int row) const;
    int rowOf(qint64 messageId) const;
    bool showsTime(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // Messages were added at the end (new or sent).
    void appended(int first, int last);

private:
    bool belongs(const ImMessage &m) const;
    void append(const QList<ImMessage> &messages);
    void change(const ImMessage &m);

    int m_type;
    QString m_target;
    QList<ImMessage> m_rows;
};
