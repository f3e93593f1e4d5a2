#pragma once
#include <QWidget>

class QLabel;

// One attendance tile: the child's portrait, the name under it and the
// status badge in the top-right corner.
class ATCollectionViewCell : public QWidget
{
    Q_OBJECT
public:
    // A square tile of side `side`; the badge starts hidden.
    explicit ATCollectionViewCell(double side, QWidget *parent = nullptr);

    // Name, portrait address (empty: the placeholder) and status: 1, 2 and
    // 3 show their badge, any other status none.
    void SetStateATInfo(const QString &name, const QString &iconUrl, qint64 status);

    QLabel *ATImgView() const { return m_image; }
    QLabel *ATStuView() const { return m_badge; }
    QLabel *ATText() const { return m_text; }

private:
    double m_side;
    QLabel *m_image;
    QLabel *m_badge;
    QLabel *m_text;
};
