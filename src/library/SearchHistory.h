#pragma once
#include <QStringList>
#include <QVariant>

class UserDefaults;

// The device's recent library search keys: at most eight, newest first, no
// two equal, kept in the user defaults under "HistoryArr". Cleared, the
// store holds the empty text "" instead of a list.
namespace SearchHistory {

inline const QString kKey = QStringLiteral("HistoryArr");
constexpr int kLimit = 8;

// A stored value as a list: a list as it is; a non-empty text as one key
// (the settings file keeps a one-entry list as plain text); anything else
// as no history.
QStringList fromStored(const QVariant &stored);
// `history` with `key` added: an empty key changes nothing; an equal key
// (exact text) moves to the front; a ninth key pushes out the oldest.
QStringList added(QStringList history, const QString &key);

QStringList read(const UserDefaults &defaults);
void write(UserDefaults &defaults, const QStringList &history);
// Adds `key` to the stored history and stores it; returns the new history.
QStringList add(UserDefaults &defaults, const QString &key);
void clear(UserDefaults &defaults);

// The history panel's height as a share of the view's width for n keys:
// the title and one row of chips for one to four, two rows for more; none
// (a hidden panel) keeps a title-high frame.
qreal panelHeight(qsizetype n);

} // namespace SearchHistory
