#pragma once
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class AsmMode;
class QLabel;
class StuAsmMode;

// One tile of a grid of an assignment's children: a status picture on the
// left, the child's name and a short status text on the right, and, once the
// child's work is marked, one flower per score point (at most five).
class CollectionViewCell : public QWidget
{
    Q_OBJECT
public:
    enum class Presentation {
        New,        // "新到", red, "body_new.png"
        InProgress, // "进行中", orange, "body_process.png"
        ToUpload,   // "待上传", light blue, "body_commit.png"
        Finished,   // no text, green, "body_finish.png", flowers
        None,       // no text, colour unchanged, "body_.png"
        Unchanged,  // text, colour and picture stay as they were
    };
    static constexpr int kMaxFlowers = 5;
    static constexpr int kFlowerSide = 9;

    explicit CollectionViewCell(const QRect &frame, QWidget *parent = nullptr);

    // With a local answer row the status is compared as text; without one
    // the status and the assignment type are read as whole numbers.
    static Presentation presentationFor(const QString &statusId, const QString &assignmentType, bool isLocalExit);

    void setWithStuAsmMode(const StuAsmMode &child, const AsmMode &assignment, bool isLocalExit);

    QLabel *imageV() const { return m_image; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *statusLabel() const { return m_status; }
    QList<QLabel *> flowerMarks() const { return m_flowers; }
    // The picture shown ("" before any).
    QString pictureName() const { return m_picture; }

private:
    void setPicture(const QString &name);

    QLabel *m_image;
    QLabel *m_name;
    QLabel *m_status;
    QList<QLabel *> m_flowers;
    QString m_picture;
};
