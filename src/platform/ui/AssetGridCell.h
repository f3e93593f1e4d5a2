#pragma once
#include "platform/Asset.h"

#include <QAbstractButton>
#include <QImage>

// One picture of the photo picker's grid: the thumbnail filling a square,
// and, while ticked, a tick with its place in the selection.
class AssetGridCell : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AssetGridCell(const Asset &asset, QWidget *parent = nullptr);

    Asset asset() const { return m_asset; }
    void setThumbnail(const QImage &image);
    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    // 0: not ticked; otherwise the place in the selection, from 1.
    void setSelectionNumber(int number);
    int selectionNumber() const { return m_number; }
    bool isTicked() const { return m_number > 0; }

    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Asset m_asset;
    QImage m_thumbnail;
    int m_number = 0;
};
