/*
 * Builds the search history panel: a grey back, an orange title, a trash button and a grid of
 * shadowed white chips. setKeys rebuilds all the chips and sizes every part from the given width.
 * Taps come out as chipTapped with the chip's key, or as trashTapped.
 */
#include "library/ui/SearchHistoryView.h"

#include "core/ui/Common.h"
#include "library/SearchHistory.h"
#include "platform/AppSettings.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>

SearchHistoryView::SearchHistoryView(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(QStringLiteral("历史搜索"), this)),
      m_trash(Common::GetButtonWithPic(QStringLiteral("Btn_trash.png"))), m_grid(new QWidget(this))
{
    setObjectName(QStringLiteral("HistoryPanel"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(238, 238, 238));
    setPalette(pal);
    m_title->setObjectName(QStringLiteral("HistoryLab"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(AppSettings::instance().isPad() ? 22 : 15);
    m_title->setFont(font);
    m_title->setStyleSheet(QStringLiteral("QLabel { color: rgb(241,145,73); }"));
    // Reparented so the trash button draws inside the panel and is deleted with it.
    m_trash->setParent(this);
    m_trash->setObjectName(QStringLiteral("Trashbtn"));
    connect(m_trash, &QPushButton::clicked, this, &SearchHistoryView::trashTapped);
    m_grid->setObjectName(QStringLiteral("HistoryKeyView"));
}

void SearchHistoryView::setKeys(const QStringList &keys, int w)
{
    // The previous chips are deleted first, so repeated calls never stack chips.
    qDeleteAll(m_chips);
    m_chips.clear();
    const qreal W = w;
    setFixedSize(w, qRound(SearchHistory::panelHeight(keys.size()) * W));
    setVisible(!keys.isEmpty());
    m_title->setGeometry(qRound(0.03 * W), 0, qRound(0.5 * W), qRound(0.09375 * W));
    m_trash->setGeometry(qRound(0.9075 * W), qRound(0.015 * W), qRound(0.0625 * W), qRound(0.0625 * W));
    // The grid starts just below the title and takes the remaining height, or zero.
    m_grid->setGeometry(0, m_title->geometry().bottom() + 1, w, std::max(0, height() - m_title->height()));

    const qreal inset = 0.0125 * W;
    const qreal chipW = 0.234 * W;
    // At width 400: the inset is 5 and chips are 93.6 by 37.44, so four chips and five insets span
    // 399.4.
    const qreal chipH = 0.0936 * W;
    const bool pad = AppSettings::instance().isPad();
    for (int i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        auto *chip = new QPushButton(m_grid);
        chip->setObjectName(QStringLiteral("historyChip"));
        chip->setText(Common::buttonTitle(key)); // the key whole, "&" included
        chip->setFocusPolicy(Qt::NoFocus);
        // The key's size in pixels, smaller where a long key needs it.
        chip->setFont(Common::fittingFont(key, pad ? 23 : 14, qRound(chipW) - 4));
        chip->setStyleSheet(QStringLiteral(
            "QPushButton { background: white; color: black; border: 1px solid white; border-radius: 5px; }"));
        auto *shadow = new QGraphicsDropShadowEffect(chip);
        shadow->setColor(QColor(0, 0, 0, 26));
        shadow->setOffset(0.1, 0.2);
        shadow->setBlurRadius(3);
        chip->setGraphicsEffect(shadow);
        const int row = i / 4;
        const int column = i % 4;
        // At width 400, chip i = 5 lands in row 1, column 1: x = 5 + 98.6 rounds to 104, and y = 5
        // + 42.44 rounds to 47.
        chip->setGeometry(qRound(inset + column * (chipW + inset)), qRound(inset + row * (chipH + inset)),
                          qRound(chipW), qRound(chipH));
        // The key is captured by value, so each chip reports its own key.
        connect(chip, &QPushButton::clicked, this, [this, key] { Q_EMIT chipTapped(key); });
        chip->show();
        m_chips.append(chip);
    }
}
