#pragma once
#include "marking/AnswerItems.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The marked answer of one child: the marked JSON in the teacher's marking
// folder and the package made of that folder for the upload.
class MarkedPackage
{
public:
    MarkedPackage() = delete;

    // Everything packing needs, taken on the main thread before it starts.
    struct Job
    {
        QString asmId;
        QString stuId;
        QString answerFolder;              // the child's answer folder, holding the answer JSON
        QString markingFolder;             // "<answerFolder>/<stuId>_c"
        QString packagePath;               // "<answerFolder>/<stuId>_c.zip"
        AnswerItems::ItemList workingList; // the child's working list (with a batch remark)
        QString score;                     // goes into every entry's "studentScore"
        qint64 now = 0;                    // seconds since 1970
    };

    // The marked JSON made from the child's answer JSON: a
    // "beginSendbackTime" of "0" becomes `now`; every answer entry gets
    // "studentScore" = `score` and an "answerItemList" ordered by
    // "createTime" (as text): the first entry the working list, each later
    // entry its own items of the child with the teacher's items of the
    // working list. Every other key and the order of the entries stay.
    static QJsonObject markedJson(const QJsonObject &answerJson, const AnswerItems::ItemList &workingList,
                                  const QString &score, qint64 now);

    // Writes "<asmId>.json" into the marking folder (made when missing) as
    // compact UTF-8 JSON, replacing the old file in one step.
    static bool writeMarkedJson(const Job &job);

    // Zips the marking folder into `packagePath` (replaced in one step, only
    // when the whole package could be written): each file at the top as an
    // entry of its own name, each file inside a folder at the top as
    // "/<folder>/<file>". Names ending in ".DS_Store" and the unfinished
    // files of a killed run (LeftoverFiles::isUnfinished: hidden, ".part",
    // atomic-write temporaries) are left out, and inside the folders also
    // names ending in ".mp4"; links are never
    // followed and deeper folders are not taken. Deflated at the default
    // level, names in UTF-8 with the UTF-8 flag. False (and no package) when
    // nothing could be added or a file could not be read or written.
    //
    // With `workingList`, the teacher's comment files inside the folders
    // ("<number>.cmaud", "<number>.cmimg") go in only when a teacher's item
    // of the list names them (its "answerItem", or for a voice file a voice
    // item's "answerNum"): a file whose comment was never stored (the run
    // ended between the two) is not sent.
    static bool writePackage(const QString &markingFolder, const QString &packagePath, QStringList *entries = nullptr,
                             const AnswerItems::ItemList *workingList = nullptr);

    // Both, for one child, with the job's working list; the package is made
    // only after the JSON is in place.
    static bool pack(const Job &job, QStringList *entries = nullptr);
};
