/*
 * Declares the hot-search topic record, whose two fields come from the field-list macro, and a
 * reader for a JSON array of them.
 */
#pragma once
#include "core/Record.h"

#include <QJsonArray>
#include <QList>
#include <QSharedPointer>

// One hot search topic and how often it was searched.
#define SEARCH_MODE_FIELDS(X)                                                                                          \
    X(topicName)                                                                                                       \
    X(count)

class SearchMode : public Record
{
    TC_RECORD(SearchMode, SEARCH_MODE_FIELDS)

public:
    SearchMode() = default;
    SearchMode(const SearchMode &) = default;
    SearchMode &operator=(const SearchMode &) = default;
};

using SearchModeList = QList<QSharedPointer<SearchMode>>;
// Entries that are not objects are skipped; each record is filled by fillFromJson.
SearchModeList topicsFromJson(const QJsonArray &topicList);
